// The main window's rollback: a commit chosen from the backups the server
// keeps is undone there, and the records are read again.
#include "ui/main.h"

#include "core/DBInterface.h"
#include "store/KxError.h"
#include "sync/RemoteTransfer.h"
#include "ui/kfsProgress.h"
#include "ui/kxMessages.h"

#include <QInputDialog>

namespace {

// Builds one combo-box line per backup by counting its changes by kind; a kind other than
// "replaced", "created" or "deleted" is counted nowhere. For example, a commit with two replaced
// files and one created file reads "<Id>  commit by <Operator>: 2 replaced, 1 created, 0 deleted".
QString describe(const TServerBackup& b)
{
    int replaced = 0, created = 0, deleted = 0;
    for (const TServerChange& c : b.Changes) {
        if (c.Kind == QLatin1String("replaced")) ++replaced;
        else if (c.Kind == QLatin1String("created")) ++created;
        else if (c.Kind == QLatin1String("deleted")) ++deleted;
    }
    const QString what = b.Action == QLatin1String("rollback")
                             ? TfrmMain::tr("rollback of %1").arg(b.Of)
                             : TfrmMain::tr("commit");
    return TfrmMain::tr("%1  %2 by %3: %4 replaced, %5 created, %6 deleted")
        .arg(b.Id, what, b.Operator)
        .arg(replaced)
        .arg(created)
        .arg(deleted);
}

} // namespace

// Runs in order: check the window and the address, get the root password, list the server's
// backups, let the administrator pick one and confirm it, roll it back, then reload the records if
// the working directory changed.
void TfrmMain::actRollbackExecute()
{
    if (!CanEdit()) return;
    if (Store::IsLocalAddress(ServerAddress)) {
        KxUi::Inform(this, tr("This window works on the local configuration (\"local\"): there is no server with "
                              "commits to roll back."),
                     tr("Roll back a commit"));
        return;
    }
    TServerLogin login;
    login.Address = ServerAddress;
    // The password is asked for only when none is held yet; if the administrator refuses, the
    // action stops.
    if (RootPassword.isEmpty() && !AskRootPassword()) return;
    login.Password = RootPassword;

    // Which commit: from the backups the server keeps, newest first.
    TTransferResult listed;
    std::vector<TServerBackup> backups;
    if (!Guarded([&] {
            // The listing runs at most twice. A changed host key that the administrator accepts
            // sets AcceptedHostKey, so a second key change does not prompt again and the loop
            // ends.
            for (;;) {
                RunServerOperation([&] {
                    ProgressWindow->ClearLog();
                    ProgressWindow->SetProgressMax(1);
                    // The result is reset on each pass so that a retry never reports the first
                    // attempt's outcome.
                    listed = TTransferResult();
                    backups = DBInterface->ServerBackups(login, listed);
                });
                if (listed.HostKeyChanged && login.AcceptedHostKey.isEmpty()
                    && KxUi::Confirm(this, tr("Server key changed"),
                                     listed.HostKeyLines.join(u'\r')
                                         + tr("\r\rAccept the new key of %1 and go on?").arg(ServerAddress))) {
                    login.AcceptedHostKey = listed.HostKeyFingerprint;
                    continue;
                }
                break;
            }
        }))
        return;
    ProgressWindow->hide();
    if (!listed.Ok || listed.Cancelled) {
        KxUi::Warn(this, tr("Roll back a commit"), listed.Text());
        return;
    }
    if (backups.empty()) {
        KxUi::Inform(this, tr("The server %1 keeps no backup of a commit yet: there is nothing to roll back.")
                               .arg(ServerAddress),
                     tr("Roll back a commit"));
        return;
    }
    QStringList items;
    // The combo box shows the backups in reverse vector order, so index 0 in the list is the last
    // element of the vector.
    for (auto it = backups.crbegin(); it != backups.crend(); ++it) items << describe(*it);
    QInputDialog choice(this);
    choice.setObjectName(QStringLiteral("dlgRollbackChoice"));
    choice.setWindowTitle(tr("Roll back a commit"));
    choice.setLabelText(tr("The server %1 keeps the files of its last commits. Which commit is to be undone?")
                            .arg(ServerAddress));
    choice.setComboBoxItems(items);
    choice.setComboBoxEditable(false);
    // The first entry is preselected, so accepting the dialog straight away picks it.
    choice.setTextValue(items.first());
    if (KxUi::ExecModal(choice) != QDialog::Accepted) return;
    // Maps the chosen text back to a backup. With 5 backups, at 0 gives backups[4] and at 4 gives
    // backups[0]. A text that is not in the list gives -1 and ends the action.
    const qsizetype at = items.indexOf(choice.textValue());
    if (at < 0) return;
    const TServerBackup& chosen = backups[backups.size() - 1 - size_t(at)];
    QStringList back, gone;
    // Files the commit created are deleted by the rollback. Every other change kind is listed as
    // going back to its earlier content.
    for (const TServerChange& c : chosen.Changes)
        (c.Kind == QLatin1String("created") ? gone : back) << c.Path;
    QString question = tr("Roll back %1 (%2)?").arg(chosen.Id, chosen.Time);
    if (!back.isEmpty()) question += tr("\r\rThese files go back to what they were before it:\r%1").arg(back.join(u'\r'));
    if (!gone.isEmpty()) question += tr("\r\rThese files it created are deleted:\r%1").arg(gone.join(u'\r'));
    question += tr("\r\rFreeSWITCH then reloads its configuration. The rollback keeps a backup of its own, so it can be "
                   "rolled back as well.");
    if (!KxUi::Confirm(this, tr("Roll back a commit"), question)) return;

    TTransferResult result;
    if (!Guarded([&] {
            RunServerOperation([&] {
                ProgressWindow->ClearLog();
                ProgressWindow->SetProgressMax(3);
                result = DBInterface->RollbackCommit(login, chosen.Id);
            });
        }))
        return;
    // The working directory now holds the server's files again.
    if (!result.Changes.empty()) {
        StartupProblems.clear();
        Guarded([&] { DBInterface->LoadGlobals(); });
        LoadRecords();
        RebuildTree();
        ReportStartupProblems();
    }
    // The reload reply is added before the outcome is checked, so it appears in both the success
    // message and the failure message.
    QString text = result.Text();
    if (!result.ReloadReply.isEmpty()) text += tr("\r\rFreeSWITCH answered the reload: %1").arg(result.ReloadReply);
    if (result.Ok && !result.Cancelled) {
        ProgressWindow->hide();
        SetStatus(0, tr("Rolled back %1 on %2").arg(chosen.Id, ServerAddress));
        KxUi::Inform(this, text, tr("Roll back a commit"));
        return;
    }
    SetStatus(0, tr("The rollback on %1 did not complete").arg(ServerAddress));
    KxUi::Warn(this, tr("Roll back a commit"), text);
}
