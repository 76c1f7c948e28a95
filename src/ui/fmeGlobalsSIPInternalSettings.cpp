/*
 * Builds the settings page of the internal profile row by row, in call order. Spins take the RTP
 * timeouts and the nonce lifetime. Auth calls follows internal_auth_calls, and the three
 * domain-forcing rows follow the global variable domain while they show its value. The other rows
 * are fixed in internal.xml.
 */
#include "ui/fmeGlobalsSIPInternalSettings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

TframeGlobalsSIPIntSettings::TframeGlobalsSIPIntSettings(QWidget* parent) : TframeGlobalsBase(parent)
{
    chkSIPIntInboundLateNegotiation = AddCheck("chkSIPIntInboundLateNegotiation", tr("Inbound Late Negotiation"),
                                               InternalHint("inbound-late-negotiation"));
    // RTP timeout goes up to 1000 and the hold timeout up to 10000.
    seSIPIntRTPTimeoutSec =
        AddSpin("seSIPIntRTPTimeoutSec", tr("RTP Timeout Sec"), 1000, InternalHint("rtp-timeout-sec"));
    seSIPIntRTPHoldTimeoutSec =
        AddSpin("seSIPIntRTPHoldTimeoutSec", tr("RTP Hold Timeout Sec"), 10000, InternalHint("rtp-hold-timeout-sec"));
    chkSIPIntInboundZRTPPassthru =
        AddCheck("chkSIPIntInboundZRTPPassthru", tr("Inbound ZRTP Passthru"), InternalHint("inbound-zrtp-passthru"));
    seSIPIntNonceTTL = AddSpin("seSIPIntNonceTTL", tr("Nonce TTL"), 1000, InternalHint("nonce-ttl"));
    // A line edit here, whereas the external general page has a check box for auth-calls.
    edtSIPIntAuthCalls =
        AddEdit("edtSIPIntAuthCalls", tr("Auth Calls"), InternalReferenceHint("auth-calls", "internal_auth_calls"));
    // Register, subscription and register-DB domain all refer to the same variable, domain.
    edtSIPIntForceRegisterDomain = AddEdit("edtSIPIntForceRegisterDomain", tr("Force Register Domain"),
                                           InternalReferenceHint("force-register-domain", "domain"));
    // This caption is the text the base class measures for the width of the caption column.
    edtSIPIntForceSubscriptionDomain = AddEdit("edtSIPIntForceSubscriptionDomain", tr("Force Subscription Domain"),
                                               InternalReferenceHint("force-subscription-domain", "domain"));
    // The longest text of the page belongs to a check box. It sits in the control column, so it
    // does not widen the caption column.
    chkSIPIntInboundRegForceMatchingUsername =
        AddCheck("chkSIPIntInboundRegForceMatchingUsername", tr("Inbound Reg Force Matching Username"),
                 InternalHint("inbound-reg-force-matching-username"));
    chkSIPIntAuthAllPackets =
        AddCheck("chkSIPIntAuthAllPackets", tr("Auth All Packets"), InternalHint("auth-all-packets"));
    edtSIPIntForceRegisterDBDomain = AddEdit("edtSIPIntForceRegisterDBDomain", tr("Force Register DB Domain"),
                                             InternalReferenceHint("force-register-db-domain", "domain"));
    edtSIPIntChallengeRealm =
        AddEdit("edtSIPIntChallengeRealm", tr("Challenge Realm"), InternalHint("challenge-realm"));
    edtSIPIntExtRTPIP = AddEdit("edtSIPIntExtRTPIP", tr("Ext RTP IP"), InternalHint("ext-rtp-ip"));
    edtSIPIntExtSIPIP1 = AddEdit("edtSIPIntExtSIPIP1", tr("Ext SIP IP"), InternalHint("ext-sip-ip"));
}
