/*
 * Declares the internal settings page. Each public pointer is set by its constructor call and is
 * null before it.
 */
#pragma once
// The registration, authentication and media settings of the internal SIP profile.
#include "ui/fmeGlobalsBase.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

class TframeGlobalsSIPIntSettings : public TframeGlobalsBase {
    Q_OBJECT
public:
    explicit TframeGlobalsSIPIntSettings(QWidget* parent = nullptr);

    // Declared in the same order as the constructor creates the rows.
    QCheckBox* chkSIPIntInboundLateNegotiation = nullptr;
    QSpinBox* seSIPIntRTPTimeoutSec = nullptr;
    QSpinBox* seSIPIntRTPHoldTimeoutSec = nullptr;
    QCheckBox* chkSIPIntInboundZRTPPassthru = nullptr;
    QSpinBox* seSIPIntNonceTTL = nullptr;
    QLineEdit* edtSIPIntAuthCalls = nullptr;
    QLineEdit* edtSIPIntForceRegisterDomain = nullptr;
    QLineEdit* edtSIPIntForceSubscriptionDomain = nullptr;
    QCheckBox* chkSIPIntInboundRegForceMatchingUsername = nullptr;
    QCheckBox* chkSIPIntAuthAllPackets = nullptr;
    QLineEdit* edtSIPIntForceRegisterDBDomain = nullptr;
    QLineEdit* edtSIPIntChallengeRealm = nullptr;
    QLineEdit* edtSIPIntExtRTPIP = nullptr;
    QLineEdit* edtSIPIntExtSIPIP1 = nullptr;
};
