/*
 * Declares the external general page. The constructor creates every control, and the pointers are
 * public so other code reads and writes the values directly.
 */
#pragma once
// The general settings of the external SIP profile, the one facing the providers.
#include "ui/fmeGlobalsBase.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

class TframeGlobalsSIPExtGen : public TframeGlobalsBase {
    Q_OBJECT
public:
    explicit TframeGlobalsSIPExtGen(QWidget* parent = nullptr);

    // Each pointer stays null until its constructor call has run. The grid layout reparents the
    // widgets to the frame, which then owns and deletes them.
    QLineEdit* edtSIPExtSIPTrace = nullptr;
    QLineEdit* edtSIPExtSIPCapture = nullptr;
    QLineEdit* edtSIPExtContext = nullptr;
    QSpinBox* seSIPExtrfc2833pt = nullptr;
    QLineEdit* edtSIPExtSIPPort = nullptr;
    QSpinBox* seSIPExtDTMFDuration = nullptr;
    QLineEdit* edtSIPExtExtRTPIP = nullptr;
    QLineEdit* edtSIPExtExtSIPIP = nullptr;
    QLineEdit* edtSIPExtRTPIP = nullptr;
    QLineEdit* edtSIPExtSIPIP = nullptr;
    QLineEdit* edtSIPExtHoldMusic = nullptr;
    QLineEdit* edtSIPExtRTPTimerName = nullptr;
    QSpinBox* seSIPExtRTPTimeoutSec = nullptr;
    QSpinBox* seSIPExtRTPHoldTimeoutSec = nullptr;
    QCheckBox* chkSIPExtInboundLateNegotiation = nullptr;
    QCheckBox* chkSIPExtInboundZRTPPassthru = nullptr;
    QSpinBox* seSIPExtNonceTTL = nullptr;
    QCheckBox* chkSIPExtAuthCalls = nullptr;
    QCheckBox* chkSIPExtManagePresence = nullptr;
};
