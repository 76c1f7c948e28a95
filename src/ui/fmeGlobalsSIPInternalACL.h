#pragma once
// The access control lists of the internal SIP profile.
#include "ui/fmeGlobalsBase.h"

class QLineEdit;

class TframeGlobalsSIPIntACL : public TframeGlobalsBase {
    Q_OBJECT
public:
    explicit TframeGlobalsSIPIntACL(QWidget* parent = nullptr);

    QLineEdit* edtSIPIntApplyNATACL = nullptr;
    QLineEdit* edtSIPIntApplyInboundACL = nullptr;
    QLineEdit* edtSIPIntLocalNetworkACL = nullptr;
};
