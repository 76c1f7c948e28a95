/*
 * Builds the codec page of the external profile. The inbound preferences follow global_codec_prefs
 * and the outbound follow outbound_codec_prefs, while negotiation is fixed in external.xml.
 */
#include "ui/fmeGlobalsSIPExternalCodecs.h"

#include <QLineEdit>

TframeGlobalsSIPExtCodecs::TframeGlobalsSIPExtCodecs(QWidget* parent) : TframeGlobalsBase(parent)
{
    edtSIPExtInboundCodecPrefs = AddEdit("edtSIPExtInboundCodecPrefs", tr("Inbound Codec Prefs"),
                                         ExternalReferenceHint("inbound-codec-prefs", "global_codec_prefs"));
    edtSIPExtOutboundCodecPrefs = AddEdit("edtSIPExtOutboundCodecPrefs", tr("Outbound Codec Prefs"),
                                          ExternalReferenceHint("outbound-codec-prefs", "outbound_codec_prefs"));
    edtSIPExtInboundCodecNegotiation = AddEdit("edtSIPExtInboundCodecNegotiation", tr("Inbound Codec Negotiation"),
                                               ExternalHint("inbound-codec-negotiation"));
}
