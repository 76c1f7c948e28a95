#pragma once
// The codec settings of the external SIP profile.
#include "ui/fmeGlobalsBase.h"

class QLineEdit;

class TframeGlobalsSIPExtCodecs : public TframeGlobalsBase {
    Q_OBJECT
public:
    explicit TframeGlobalsSIPExtCodecs(QWidget* parent = nullptr);

    QLineEdit* edtSIPExtInboundCodecPrefs = nullptr;
    QLineEdit* edtSIPExtOutboundCodecPrefs = nullptr;
    QLineEdit* edtSIPExtInboundCodecNegotiation = nullptr;
};
