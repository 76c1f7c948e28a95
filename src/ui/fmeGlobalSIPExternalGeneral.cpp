/*
 * Builds the page of general settings of the external SIP profile. Each Add call places one row
 * below the previous one, so the order of the calls is the order on screen. Each created control
 * is kept in the public member that other code reads and fills. Most hints name only the
 * external.xml parameter. The SIP port and hold-music rows use a reference hint, since those
 * parameters can follow a vars.xml global variable.
 */
#include "ui/fmeGlobalSIPExternalGeneral.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

TframeGlobalsSIPExtGen::TframeGlobalsSIPExtGen(QWidget* parent) : TframeGlobalsBase(parent)
{
    edtSIPExtSIPTrace = AddEdit("edtSIPExtSIPTrace", tr("SIP Trace"), ExternalHint("sip-trace"));
    edtSIPExtSIPCapture = AddEdit("edtSIPExtSIPCapture", tr("SIP Capture"), ExternalHint("sip-capture"));
    edtSIPExtContext = AddEdit("edtSIPExtContext", tr("Context"), ExternalHint("context"));
    // Spin ranges run from 0 to the given maximum, here 1000, so a larger value cannot be entered.
    seSIPExtrfc2833pt = AddSpin("seSIPExtrfc2833pt", tr("rfc2833-pt"), 1000, ExternalHint("rfc2833-pt"));
    // A line edit rather than a spin, so no numeric range is imposed. The hint puts a short
    // description, then a blank line, then the note that the port follows external_sip_port.
    edtSIPExtSIPPort = AddEdit("edtSIPExtSIPPort", tr("SIP Port"),
                               tr("port to bind to for sip traffic") + QStringLiteral("\n\n") +
                                   ExternalReferenceHint("sip-port", "external_sip_port"));
    // DTMF duration allows up to 10000, ten times the 1000 of most spins here.
    seSIPExtDTMFDuration = AddSpin("seSIPExtDTMFDuration", tr("DTMF Duration"), 10000, ExternalHint("dtmf-duration"));
    edtSIPExtExtRTPIP = AddEdit("edtSIPExtExtRTPIP", tr("Ext RTP IP"), ExternalHint("ext-rtp-ip"));
    edtSIPExtExtSIPIP = AddEdit("edtSIPExtExtSIPIP", tr("Ext SIP IP"), ExternalHint("ext-sip-ip"));
    edtSIPExtRTPIP = AddEdit("edtSIPExtRTPIP", tr("RTPIP"), ExternalHint("rtp-ip"));
    edtSIPExtSIPIP = AddEdit("edtSIPExtSIPIP", tr("SIPIP"), ExternalHint("sip-ip"));
    // Follows hold_music while showing its value. The internal general page refers to the same
    // variable.
    edtSIPExtHoldMusic =
        AddEdit("edtSIPExtHoldMusic", tr("Hold music"), ExternalReferenceHint("hold-music", "hold_music"));
    edtSIPExtRTPTimerName = AddEdit("edtSIPExtRTPTimerName", tr("RTP Timer name"), ExternalHint("rtp-timer-name"));
    seSIPExtRTPTimeoutSec =
        AddSpin("seSIPExtRTPTimeoutSec", tr("RTP Timeout Sec"), 1000, ExternalHint("rtp-timeout-sec"));
    seSIPExtRTPHoldTimeoutSec =
        AddSpin("seSIPExtRTPHoldTimeoutSec", tr("RTP Hold Timeout Sec"), 10000, ExternalHint("rtp-hold-timeout-sec"));
    // Check boxes carry their caption as their own text, so their row has no separate caption
    // label.
    chkSIPExtInboundLateNegotiation = AddCheck("chkSIPExtInboundLateNegotiation", tr("Inbound Late Negotiation"),
                                               ExternalHint("inbound-late-negotiation"));
    chkSIPExtInboundZRTPPassthru =
        AddCheck("chkSIPExtInboundZRTPPassthru", tr("Inbound ZRTP Passthru"), ExternalHint("inbound-zrtp-passthru"));
    seSIPExtNonceTTL = AddSpin("seSIPExtNonceTTL", tr("Nonce TTL"), 1000, ExternalHint("nonce-ttl"));
    chkSIPExtAuthCalls = AddCheck("chkSIPExtAuthCalls", tr("Auth Calls"), ExternalHint("auth-calls"));
    chkSIPExtManagePresence =
        AddCheck("chkSIPExtManagePresence", tr("Manage Presence"), ExternalHint("manage-presence"));
}
