#pragma once
// The presence settings of the internal SIP profile.
#include "ui/fmeGlobalsBase.h"

class QCheckBox;
class QLineEdit;

class TframeGlobalsSIPIntPresence : public TframeGlobalsBase {
    Q_OBJECT
public:
    explicit TframeGlobalsSIPIntPresence(QWidget* parent = nullptr);

    QCheckBox* chkSIPIntManagePresence = nullptr;
    QLineEdit* edtSIPIntPresenceHosts = nullptr;
    QLineEdit* edtSIPIntPresencePrivacy = nullptr;
};
