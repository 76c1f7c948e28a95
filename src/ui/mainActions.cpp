// The window's actions: their enabling rules, server runs, and the handlers
// of the actions that need no dialog.
#include "ui/main.h"

#include "core/DBInterface.h"
#include "store/KxError.h"
#include "ui/kxMessages.h"
#include "store/filesneedingcommitinglist.h"
#include "ui/fmeStatus.h"
#include "ui/kfsProgress.h"

#include <QAction>
#include <QPushButton>
#include <QStackedWidget>

// ---------------------------------------------------------------------------
// Enabling rules

void TfrmMain::alMainUpdate()
{
    // When actCommit is null the update stops here, before the pending count is shown or the
    // pending list is stored; the other actions below are then used without null checks.
    if (!actCommit) return;
    // Every enabling rule below is combined with idle, so while any server run goes on the edit,
    // delete, add and commit actions are all off.
    const bool idle = !ServerRunActive();
    // With no DBInterface the list is not read and Commit stays off.
    const bool pending = DBInterface && DBInterface->FilesNeedingCommiting->Count() > 0;
    actCommit->setEnabled(idle && pending);
    if (actRollback) actRollback->setEnabled(idle && DBInterface != nullptr);
    ShowPendingCount();
    // Runs on every update, so the pending list is written after each change of state;
    // StorePendingChanges reports its own failures.
    StorePendingChanges();
    // One login at a time: no refresh of the status while another server run goes on.
    if (frameStatus1) frameStatus1->btnRefresh->setEnabled(idle && DBInterface != nullptr);
    RefreshPendingPage();

    // An edit or delete applies only when the selected key lies above its section's top key and
    // CurrentKind names that section; the kind numbers are the same as in SelectedRecordAction.
    const bool user = SelectedUserKey > tsUsers && CurrentKind == 0;
    const bool dialplan = SelectedDialplanKey > tsDialplan && CurrentKind == 1;
    const bool callGroup = SelectedCallGroupKey > tsCallGroups && CurrentKind == 8;
    const bool trunk = SelectedTrunkKey > tsTrunks && CurrentKind == 3;
    const bool inbound = SelectedInboundKey > tsInboundRoutes && CurrentKind == 4;
    const bool outbound = SelectedOutboundKey > tsOutboundRoutes && CurrentKind == 5;
    actEditUser->setEnabled(idle && user);
    actDeleteUser->setEnabled(idle && user);
    actEditDialplanEntry->setEnabled(idle && dialplan);
    actDeleteDialplanEntry->setEnabled(idle && dialplan);
    actEditCallGroup->setEnabled(idle && callGroup);
    actDeleteCallGroup->setEnabled(idle && callGroup);
    actEditTrunk->setEnabled(idle && trunk);
    actDeleteTrunk->setEnabled(idle && trunk);
    actEditInboundRoute->setEnabled(idle && inbound);
    actDeleteInboundRoute->setEnabled(idle && inbound);
    actEditOutboundRoute->setEnabled(idle && outbound);
    actDeleteOutboundRoute->setEnabled(idle && outbound);
    // Cancel is turned off on every update, whatever the state.
    actCancel->setEnabled(false);

    // While a server run is under way nothing may change the model or start
    // another run (two runs would write the same transfer script at once).
    for (QAction* a : {actAddUser, actAddDialplanEntry, actAddCallGroup, actAddTrunk, actAddInboundRoute,
                       actAddOutboundRoute, actSave, actSettings, actNewInstall, actSetupWizard,
                       actChangeIPAddress, actGetRootPassword, actExit, actEdit, actAddCallgroupMember,
                       actRemoveCallgroupMember})
        a->setEnabled(idle);
}

void TfrmMain::StorePendingChanges()
{
    // Nothing is written while DBInterface is null or before m_pendingRead is set.
    if (!DBInterface || !m_pendingRead) return;
    try {
        DBInterface->SaveFilesNeedingCommiting();
        // A success forgets the last problem, so a later failure with the same message is reported
        // again.
        m_pendingStoreProblem.clear();
    } catch (const EKXError& e) {
        // The same message twice in a row warns only once, since alMainUpdate calls this on every
        // update.
        if (e.Message == m_pendingStoreProblem) return;
        m_pendingStoreProblem = e.Message;
        KxUi::Warn(this, tr("Pending changes not stored"),
                   e.Message + tr("\r\rThe changes stay in this window's list; they are stored as soon as "
                                  "that works again."));
    }
}

void TfrmMain::RunServerOperation(const std::function<void()>& operation)
{
    // The counter goes up before alMainUpdate, so that update already sees a run and turns the
    // actions off before the progress window appears.
    ++m_serverRuns;
    alMainUpdate();
    ProgressWindow->BeginRun();
    ProgressWindow->show();
    ProgressWindow->raise();
    // TEnd's destructor runs both when operation returns and when it throws, so EndRun, the
    // counter drop and the re-enabling happen in either case.
    struct TEnd {
        TfrmMain* w;
        ~TEnd()
        {
            w->ProgressWindow->EndRun();
            --w->m_serverRuns;
            w->alMainUpdate();
        }
    } end{this};
    operation();
}

void TfrmMain::actHomeExecute() { nbMain->setCurrentIndex(pgiWelcome); }

void TfrmMain::actExitExecute() { close(); }
