#pragma once
// The general settings of the internal SIP profile, the one the office phones register with.
#include "ui/fmeGlobalsBase.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

class TframeGlobalsSIPInt : public TframeGlobalsBase {
    Q_OBJECT
public:
    explicit TframeGlobalsSIPInt(QWidget* parent = nullptr);

    QLineEdit* edtSIPIntContext = nullptr;
    QCheckBox* chkSIPIntLogAuthFailures = nullptr;
    QSpinBox* seSIPIntrfc2833pt = nullptr;
    QLineEdit* edtSIPIntRecordPath = nullptr;
    QLineEdit* edtSIPIntSIPPort = nullptr;
    QLineEdit* edtSIPIntRecordTemplate = nullptr;
    QSpinBox* seSIPIntDTMFDuration = nullptr;
    QLineEdit* edtSIPIntRTPTimerName = nullptr;
    QLineEdit* edtSIPIntRTPIP = nullptr;
    QLineEdit* edtSIPIntSIPIP = nullptr;
    QLineEdit* edtSIPIntHoldMusic = nullptr;
};
