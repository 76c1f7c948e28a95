#pragma once
// The global settings page: the global variables an administrator changes most
// and the ring-back country of the dialplan entries.
#include "ui/fmeGlobalsBase.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class TframeGlobals : public TframeGlobalsBase {
    Q_OBJECT
public:
    explicit TframeGlobals(QWidget* parent = nullptr);

    QLineEdit* edtDefaultAreaCode = nullptr;
    QLineEdit* edtOutboundCallerId = nullptr;
    QCheckBox* chkZRTPSecureMedia = nullptr;
    QLineEdit* edtDefaultCountry = nullptr;
    QLineEdit* edtOutboundCallerName = nullptr;
    QLineEdit* edtDefaultPassword = nullptr;
    QComboBox* cboCountryRingtone = nullptr;
};
