/*
 * Dialplan dialog for an extension without voicemail: the constructor hands its frame to the
 * base's SetUp, and ShowModal leaves filling, running and copying back to ShowEntry.
 */
#include "ui/formDPExtensionNoVoicemail.h"

#include "records/DPEExtensionNoVM.h"
#include "ui/fmeExtensionNoVoicemail.h"

TfrmDPExtensionNoVM::TfrmDPExtensionNoVM(QWidget* owner) : TfrmDPExtensionBase(owner)
{
    frameExtensionNoVoicemail1 = new TframeExtensionNoVoicemail;
    frameExtensionNoVoicemail1->setObjectName(QStringLiteral("frameExtensionNoVoicemail1"));
    SetUp(frameExtensionNoVoicemail1);
    setObjectName(QStringLiteral("frmDPExtensionNoVM"));
    setWindowTitle(tr("DP Extension No Voicemail"));
}

int TfrmDPExtensionNoVM::ShowModal(TEditMode mode, TDBInterface& db, TDPEExtensionNoVM& entry) 
{
    return ShowEntry(mode, db, entry);
}
