// The main window's Save, Commit and root password, and the status bar's
// count of the changes that wait for a commit.
#include "ui/main.h"

#include "core/DBInterface.h"
#include "store/KxError.h"
#include "store/filesneedingcommitinglist.h"
#include "sync/RemoteTransfer.h"
#include "ui/getrootpassword.h"
#include "ui/kfsProgress.h"
#include "ui/kxMessages.h"

#include <QLabel>
#include <QStatusBar>

namespace {

// The engine's answer to the reload, as the tools printed it.
QString reloadReply(const QStringList& output)
{
    for (auto it = output.crbegin(); it != output.crend(); ++it) {
        const QString line = it->trimmed();
        if (line.startsWith(QLatin1String("+OK")) || line.startsWith(QLatin1String("-ERR"))) return line;
    }
    return {};
}

QString PendingCountText(int count)
{
    return count == 1 ? TfrmMain::tr("1 change waits for a commit")
                      : TfrmMain::tr("%1 changes wait for a commit").arg(count);
}

} // namespace

void TfrmMain::actSaveExecute()
{
    if (!CanEdit()) return;
    Guarded([&] {
        if (!StoreGlobalsPages()) return;
        DBInterface->SaveGlobals();
        SetStatus(0, tr("Idle..."));
    });
    RunConfigurationCheck();
}

bool TfrmMain::AskRootPassword()
{
    TfrmGetRootPassword dialog(this);
    QString password;
    if (dialog.ShowModal(password) != QDialog::Accepted) return false;
    RootPassword = password;
    return true;
}

void TfrmMain::actGetRootPasswordExecute()
{
    if (!AskRootPassword()) RootPassword.clear();
}

void TfrmMain::actCommitExecute()
{
    if (!CanEdit() || DBInterface->FilesNeedingCommiting->Count() == 0) return;
    if (!ConfirmUnsavedGlobals(tr("The commit sends the settings as last saved. Commit without them?"))) return;
    // The check comes first: errors would break calls once the engine
    // reloads, so the administrator decides (the default answer is No).
    const TConfigCheckResult check = RunConfigurationCheck();
    if (check.HasErrors()) {
        QStringList lines;
        for (const TConfigProblem& p : check.Problems)
            if (p.IsError() && lines.size() < 10) lines << p.Location() + QStringLiteral(": ") + p.Message;
        if (check.Errors > lines.size()) lines << tr("... and %1 more (see the Problems list)").arg(check.Errors - lines.size());
        if (!KxUi::Confirm(this, tr("Configuration problems"),
                           tr("The configuration check found %1:\r\r%2\r\rCommit anyway?")
                               .arg(check.Summary(), lines.join(u'\r')))) {
            SetStatus(0, tr("Nothing was committed: the configuration check found %1").arg(check.Summary()));
            return;
        }
    }
    TServerLogin login;
    login.Address = ServerAddress;
    // A change that cannot be sent (its local file is gone) would fail every
    // commit: offer to take it out of the list.
    const auto unsendable = DBInterface->UnsendablePendingChanges();
    if (!unsendable.empty()) {
        QStringList lines;
        std::vector<TFileNeedingCommiting> entries;
        for (const auto& [entry, why] : unsendable) {
            lines << entry.DestFolder + entry.SrcFile + QStringLiteral(": ") + why;
            entries.push_back(entry);
        }
        if (KxUi::Confirm(this, tr("Changes that cannot be sent"),
                          tr("These changes cannot be sent to the server:\r\r%1\r\rTake them out of the list of "
                             "changes? The server keeps the files it has.")
                              .arg(lines.join(u'\r')))) {
            if (!Guarded([&] { DBInterface->DropPendingChanges(entries); })) return;
            alMainUpdate();
            if (DBInterface->FilesNeedingCommiting->Count() == 0) return;
        }
    }
    if (RootPassword.isEmpty() && !login.IsLocal() && !AskRootPassword()) return;
    login.Password = RootPassword;

    TTransferResult result;
    if (!Guarded([&] {
            for (;;) {
                RunServerOperation([&] {
                    ProgressWindow->ClearLog();
                    ProgressWindow->SetProgressMax(3); // upload, put in place, reload
                    result = DBInterface->CommitFiles(login);
                });
                // A server key other than the one stored: only the administrator
                // can tell whether the server was replaced or someone is in between.
                if (result.HostKeyChanged && login.AcceptedHostKey.isEmpty()
                    && KxUi::Confirm(this, tr("Server key changed"),
                                     result.HostKeyLines.join(u'\r')
                                         + tr("\r\rAccept the new key of %1 and commit?").arg(ServerAddress))) {
                    login.AcceptedHostKey = result.HostKeyFingerprint;
                    continue;
                }
                break;
            }
        }))
        return;

    const int left = DBInterface->FilesNeedingCommiting->Count();
    QString text = result.Text();
    const QString reply = reloadReply(result.Output);
    if (!reply.isEmpty()) text += tr("\r\rFreeSWITCH answered the reload: %1").arg(reply);
    if (result.Ok && !result.Cancelled) {
        ProgressWindow->hide();
        SetStatus(0, tr("Committed to %1").arg(ServerAddress));
        KxUi::Inform(this, text, tr("Commit"));
        return;
    }
    if (left > 0) text += QStringLiteral("\r\r") + PendingCountText(left);
    SetStatus(0, tr("The commit to %1 did not complete").arg(ServerAddress));
    KxUi::Warn(this, result.Cancelled ? tr("Commit cancelled") : tr("Commit failed"), text);
}

void TfrmMain::ShowPendingCount()
{
    auto* label = sbMain ? sbMain->findChild<QLabel*>(QStringLiteral("sbMainPending")) : nullptr;
    if (!label) return;
    const int count = DBInterface ? DBInterface->FilesNeedingCommiting->Count() : 0;
    const QString text = count == 0 ? tr("Nothing to commit") : PendingCountText(count);
    if (label->text() != text) label->setText(text);
}
