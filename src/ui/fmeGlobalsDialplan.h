#pragma once
// The feature codes and the local call timeout of the default dialplan context.
#include "ui/fmeGlobalsBase.h"

class QLineEdit;

class TframeGlobalsDialplan : public TframeGlobalsBase {
    Q_OBJECT
public:
    explicit TframeGlobalsDialplan(QWidget* parent = nullptr);

    QLineEdit* edtDPCallReturn = nullptr;
    QLineEdit* edtDPCallTimeout = nullptr;
    QLineEdit* edtDPEcho = nullptr;
    QLineEdit* edtDPLocalExtension = nullptr;
    QLineEdit* edtDPRedial = nullptr;
    QLineEdit* edtDPSendToVoicemail = nullptr;
    QLineEdit* edtDPVoicemailMain1 = nullptr;
    QLineEdit* edtDPVoicemailMain2 = nullptr;
};
