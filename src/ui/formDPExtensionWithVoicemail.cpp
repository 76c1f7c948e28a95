/*
 * Dialplan dialog for an extension with voicemail: the constructor hands its frame to the base's
 * SetUp, and ShowModal leaves filling, running and copying back to ShowEntry.
 */
#include "ui/formDPExtensionWithVoicemail.h"

#include "records/DPEExtensionWithVM.h"
#include "ui/fmeExtensionWithVoicemail.h"

TfrmDPExtensionWithVM::TfrmDPExtensionWithVM(QWidget* owner) : TfrmDPExtensionBase(owner)
{
    frameExtensionWithVoicemail1 = new TframeExtensionWithVoicemail;
    frameExtensionWithVoicemail1->setObjectName(QStringLiteral("frameExtensionWithVoicemail1"));
    SetUp(frameExtensionWithVoicemail1);
    setObjectName(QStringLiteral("frmDPExtensionWithVM"));
    setWindowTitle(tr("frmDPExtensionWithVM"));
}

int TfrmDPExtensionWithVM::ShowModal(TEditMode mode, TDBInterface& db, TDPEExtensionWithVM& entry)
{
    return ShowEntry(mode, db, entry);
}
