#pragma once
// The dialog of a dialplan entry that rings an extension with voicemail.
#include "ui/formDPExtensionBase.h"

class TDPEExtensionWithVM;
class TframeExtensionWithVoicemail;

class TfrmDPExtensionWithVM : public TfrmDPExtensionBase {
    Q_OBJECT
public:
    explicit TfrmDPExtensionWithVM(QWidget* owner = nullptr);
    int ShowModal(TEditMode mode, TDBInterface& db, TDPEExtensionWithVM& entry);

    TframeExtensionWithVoicemail* frameExtensionWithVoicemail1 = nullptr;
};
