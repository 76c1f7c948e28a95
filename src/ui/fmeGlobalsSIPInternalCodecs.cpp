/*
 * Builds the codec page of the internal profile. Unlike the external page, both preference rows
 * follow the same variable, global_codec_prefs, while negotiation is fixed in internal.xml.
 */
#include "ui/fmeGlobalsSIPInternalCodecs.h"

#include <QLineEdit>

TframeGlobalsSIPIntCodecs::TframeGlobalsSIPIntCodecs(QWidget* parent) : TframeGlobalsBase(parent)
{
    edtSIPIntInboundCodecPrefs = AddEdit("edtSIPIntInboundCodecPrefs", tr("Inbound Codec Prefs"),
                                         InternalReferenceHint("inbound-codec-prefs", "global_codec_prefs"));
    edtSIPIntOutboundCodecPrefs = AddEdit("edtSIPIntOutboundCodecPrefs", tr("Outbound Codec Prefs"),
                                          InternalReferenceHint("outbound-codec-prefs", "global_codec_prefs"));
    edtSIPIntInboundCodecNegotiation = AddEdit("edtSIPIntInboundCodecNegotiation", tr("Inbound Codec Negotiation"),
                                               InternalHint("inbound-codec-negotiation"));
}
