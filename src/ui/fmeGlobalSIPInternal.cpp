/*
 * Builds the general page of the internal SIP profile row by row, in the order of the calls, and
 * keeps each control in its public member. All hints point at internal.xml; the SIP port and hold
 * music can follow a vars.xml variable.
 */
#include "ui/fmeGlobalSIPInternal.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

TframeGlobalsSIPInt::TframeGlobalsSIPInt(QWidget* parent) : TframeGlobalsBase(parent)
{
    edtSIPIntContext = AddEdit("edtSIPIntContext", tr("Context"), InternalHint("context"));
    chkSIPIntLogAuthFailures =
        AddCheck("chkSIPIntLogAuthFailures", tr("Log Auth Failures"), InternalHint("log-auth-failures"));
    // Range 0 to 1000, the same as the external page's rfc2833-pt.
    seSIPIntrfc2833pt = AddSpin("seSIPIntrfc2833pt", tr("rfc2833-pt"), 1000, InternalHint("rfc2833-pt"));
    edtSIPIntRecordPath = AddEdit("edtSIPIntRecordPath", tr("Record path"), InternalHint("record-path"));
    // Same pattern as the external port: a line edit whose hint has a description, a blank line
    // and the note about internal_sip_port.
    edtSIPIntSIPPort = AddEdit("edtSIPIntSIPPort", tr("SIP Port"),
                               tr("port to bind to for sip traffic") + QStringLiteral("\n\n") +
                                   InternalReferenceHint("sip-port", "internal_sip_port"));
    edtSIPIntRecordTemplate =
        AddEdit("edtSIPIntRecordTemplate", tr("Record template"), InternalHint("record-template"));
    // DTMF duration allows up to 10000.
    seSIPIntDTMFDuration = AddSpin("seSIPIntDTMFDuration", tr("DTMF Duration"), 10000, InternalHint("dtmf-duration"));
    edtSIPIntRTPTimerName = AddEdit("edtSIPIntRTPTimerName", tr("RTP Timer name"), InternalHint("rtp-timer-name"));
    edtSIPIntRTPIP = AddEdit("edtSIPIntRTPIP", tr("RTPIP"), InternalHint("rtp-ip"));
    edtSIPIntSIPIP = AddEdit("edtSIPIntSIPIP", tr("SIPIP"), InternalHint("sip-ip"));
    // Follows hold_music, the same variable the external page's hold music refers to.
    edtSIPIntHoldMusic =
        AddEdit("edtSIPIntHoldMusic", tr("Hold music"), InternalReferenceHint("hold-music", "hold_music"));
}
