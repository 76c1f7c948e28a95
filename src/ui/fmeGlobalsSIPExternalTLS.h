/*
 * Declares the external TLS page with one public control pointer per row, each null until the
 * constructor has run.
 */
#pragma once
// The TLS settings of the external SIP profile.
#include "ui/fmeGlobalsBase.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

class TframeGlobalsSIPExtTLS : public TframeGlobalsBase {
    Q_OBJECT
public:
    explicit TframeGlobalsSIPExtTLS(QWidget* parent = nullptr);

    // Declared in the same order as the constructor creates the rows.
    QLineEdit* edtSIPExtTLS = nullptr;
    QLineEdit* edtSIPExtTLSVerifyInSubjects = nullptr;
    QCheckBox* chkSIPExtTLSOnly = nullptr;
    QLineEdit* edtSIPExtTLSVersion = nullptr;
    QLineEdit* edtSIPExtTLSBindParams = nullptr;
    QLineEdit* edtSIPExtTLSSIPPort = nullptr;
    QLineEdit* edtSIPExtTLSCertDir = nullptr;
    QLineEdit* edtSIPExtTLSPassPhrase = nullptr;
    QCheckBox* chkSIPExtTLSVerifyDate = nullptr;
    QLineEdit* edtSIPExtTLSVerifyPolicy = nullptr;
    QSpinBox* seSIPExtTLSVerifyDepth = nullptr;
};
