/*
 * Declares the internal TLS page with one public control pointer per row, each null until the
 * constructor has run.
 */
#pragma once
// The TLS settings of the internal SIP profile.
#include "ui/fmeGlobalsBase.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

class TframeGlobalsSIPIntTLS : public TframeGlobalsBase {
    Q_OBJECT
public:
    explicit TframeGlobalsSIPIntTLS(QWidget* parent = nullptr);

    // Declared in the same order as the constructor creates the rows, with TLS Only after TLS
    // Version.
    QLineEdit* edtSIPIntTLS = nullptr;
    QLineEdit* edtSIPIntTLSVerifyInSubjects = nullptr;
    QLineEdit* edtSIPIntTLSVersion = nullptr;
    QCheckBox* chkSIPIntTLSOnly = nullptr;
    QLineEdit* edtSIPIntTLSBindParams = nullptr;
    QLineEdit* edtSIPIntTLSCiphers = nullptr;
    QLineEdit* edtSIPIntTLSSIPPort = nullptr;
    QLineEdit* edtSIPIntTLSCertDir = nullptr;
    QLineEdit* edtSIPIntTLSPassPhrase = nullptr;
    QCheckBox* chkSIPIntTLSVerifyDate = nullptr;
    QLineEdit* edtSIPIntTLSVerifyPolicy = nullptr;
    QSpinBox* seSIPIntTLSVerifyDepth = nullptr;
};
