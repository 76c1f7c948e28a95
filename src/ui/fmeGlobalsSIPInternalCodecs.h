#pragma once
// The codec settings of the internal SIP profile.
#include "ui/fmeGlobalsBase.h"

class QLineEdit;

class TframeGlobalsSIPIntCodecs : public TframeGlobalsBase {
    Q_OBJECT
public:
    explicit TframeGlobalsSIPIntCodecs(QWidget* parent = nullptr);

    QLineEdit* edtSIPIntInboundCodecPrefs = nullptr;
    QLineEdit* edtSIPIntOutboundCodecPrefs = nullptr;
    QLineEdit* edtSIPIntInboundCodecNegotiation = nullptr;
};
