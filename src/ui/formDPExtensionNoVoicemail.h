#pragma once
// The dialog of a dialplan entry that rings an extension without voicemail.
#include "ui/formDPExtensionBase.h"

class TDPEExtensionNoVM;
class TframeExtensionNoVoicemail;

class TfrmDPExtensionNoVM : public TfrmDPExtensionBase {
    Q_OBJECT
public:
    explicit TfrmDPExtensionNoVM(QWidget* owner = nullptr);
    int ShowModal(TEditMode mode, TDBInterface& db, TDPEExtensionNoVM& entry);

    TframeExtensionNoVoicemail* frameExtensionNoVoicemail1 = nullptr;
};
