// Transfers between the working directory and the server, and commands run
// there. The work is done in the sync layer; these operations give it the
// working directory, the progress window and the pending changes.
#include "core/DBInterface.h"
#include "core/CommitHistory.h"
#include "core/NetworkChecks.h"
#include "store/KxError.h"
#include "store/Store.h"
#include "sync/ServerCopy.h"

#include <QFile>

namespace {
const QString NetworkFolder = QStringLiteral("/etc/network/");
const QString NetworkFile = QStringLiteral("interfaces");

// Pending changes from the list and from the stored files of the last exit
// (at startup the download runs before those are read back).
std::vector<TFileNeedingCommiting> pendingChanges(const TFilesNeedingCommitingList& list)
{
    std::vector<TFileNeedingCommiting> all = RemoteTransfer::PeekStoredPendingChanges(TDBInterface::PendingChangesFolder());
    for (int i = 0; i < list.Count(); ++i) all.push_back(*list.Items(i));
    return all;
}

// The host of an address that may carry a port ("10.0.2.15:2222").
QString hostOf(const QString& address)
{
    const QString a = address.trimmed();
    return a.count(u':') == 1 ? a.section(u':', 0, 0) : a;
}

void append(TTransferResult& into, const TTransferResult& from)
{
    into.Ok = into.Ok && from.Ok;
    into.Cancelled = into.Cancelled || from.Cancelled;
    into.HostKeyChanged = into.HostKeyChanged || from.HostKeyChanged;
    if (from.HostKeyChanged) {
        into.HostKeyFingerprint = from.HostKeyFingerprint;
        into.HostKeyLines = from.HostKeyLines;
    }
    into.Messages += from.Messages;
    into.Failures.insert(into.Failures.end(), from.Failures.begin(), from.Failures.end());
    into.Transferred += from.Transferred;
    into.Output += from.Output;
}
} // namespace

TTransferResult TDBInterface::DownloadFile(const TServerLogin& login, const QString& remoteFolder,
                                           const QString& fileName, const QString& localFolder)
{
    return RemoteTransfer::DownloadFile({WorkingDir(), ProgressForm, {}}, login, remoteFolder, fileName, localFolder);
}

TTransferResult TDBInterface::UploadFile(const TServerLogin& login, const QString& localFolder,
                                         const QString& fileName, const QString& remoteFolder)
{
    return RemoteTransfer::UploadFile({WorkingDir(), ProgressForm, {}}, login, localFolder, fileName, remoteFolder);
}

TTransferResult TDBInterface::RunServerCommand(const TServerLogin& login, const QString& command)
{
    return RemoteTransfer::RunServerCommand({WorkingDir(), ProgressForm, {}}, login, command);
}

TTransferResult TDBInterface::EditNetworkInterfaces(const TServerLogin& login, const QString& newAddress,
                                                    const QString& netmask, const QString& gateway)
{
    // An address the server cannot use would leave it unreachable after the
    // reboot: nothing goes to the server unless all four are sound.
    const QString host = hostOf(login.Address);
    const TCheckResult check = NetworkChecks::CheckNewAddress(host, newAddress, netmask, gateway);
    if (!check.Ok()) throw EKXError(check.Message);

    const QString local = WorkingDir();
    const QString path = local + NetworkFile;
    ShowStatus(QStringLiteral("Downloading network config file from server..."));
    // A copy left from an earlier run must never be edited and sent back.
    Store::DeleteFileIfExists(path);
    TTransferResult result = DownloadFile(login, NetworkFolder, NetworkFile, local);
    StepProgress();
    if (!result.Ok) return result;
    if (!QFile::exists(path))
        throw EKXError(QStringLiteral("Unable to read the network configuration: the file %1%2 did not arrive from "
                                      "the server %3.")
                           .arg(NetworkFolder, NetworkFile, login.Address));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EKXError(QStringLiteral("Unable to read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    file.close();
    // The file goes back to a Linux server: keep its own line ends.
    const QByteArray eol = bytes.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    QStringList lines = QString::fromUtf8(bytes).split(QString::fromLatin1(eol));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();

    // The stanza to rewrite is that of the interface carrying the address the
    // server is reached on (ens3, enp0s3, eth0, ...): a static stanza names
    // it, else the server's own list of addresses does.
    QString iface = RemoteTransfer::InterfaceCarryingAddress(lines, {}, host);
    if (iface.isEmpty()) {
        ShowStatus(QStringLiteral("Looking up the server's network interfaces..."));
        const TTransferResult ip = RunServerCommand(login, QStringLiteral("ip -o -4 addr"));
        StepProgress();
        if (!ip.Ok) {
            append(result, ip);
            return result;
        }
        QStringList out;
        for (const QString& chunk : ip.Output) out += chunk.split(u'\n');
        iface = RemoteTransfer::InterfaceCarryingAddress(lines, out, host);
    }
    if (iface.isEmpty())
        throw EKXError(QStringLiteral("Unable to tell which network interface of the server %1 carries that address: "
                                      "neither %2%3 nor \"ip -o -4 addr\" on the server names it. Nothing was changed.")
                           .arg(login.Address, NetworkFolder, NetworkFile));
    try {
        RemoteTransfer::EditInterfacesLines(lines, iface, newAddress, netmask, gateway);
    } catch (const EKXError& e) {
        throw EKXError(QStringLiteral("%1 in %2%3 of the server %4 (the interface %5 carries its address). Nothing "
                                      "was changed.")
                           .arg(e.Message, NetworkFolder, NetworkFile, login.Address, iface));
    }
    Store::WriteFileAtomically(path, (lines.join(QString::fromLatin1(eol)) + QString::fromLatin1(eol)).toUtf8());

    ShowStatus(QStringLiteral("Uploading modified network file back to server..."));
    append(result, UploadFile(login, local, NetworkFile, NetworkFolder));
    StepProgress();
    return result;
}

TTransferResult TDBInterface::DownloadConfiguration(const TServerLogin& login, const QString& remoteFolder,
                                                    const QString& localFolder)
{
    // The stored settings are read into a copy: this object's working
    // directory and address may differ from the stored ones (kestrix-cli
    // --workdir, --server) and must stay as they are.
    TKXControlBlock stored;
    stored.LoadFromFile();
    ControlBlock->MaxProgBarInitialTransfer = stored.MaxProgBarInitialTransfer;
    if (ProgressForm) ProgressForm->SetProgressMax(stored.MaxProgBarInitialTransfer);
    ShowStatus(QStringLiteral("Downloading configuration files from server..."));
    TTransferResult result = RemoteTransfer::DownloadTree({WorkingDir(), ProgressForm, {}}, login, remoteFolder,
                                                          localFolder, pendingChanges(*FilesNeedingCommiting));
    if (!login.IsLocal() && result.Ok) {
        // The next download's progress bar is scaled by this one's output.
        stored.LoadFromFile();
        stored.MaxProgBarInitialTransfer = int(result.Output.size());
        stored.SaveToFile();
        ControlBlock->MaxProgBarInitialTransfer = stored.MaxProgBarInitialTransfer;
    }
    if (!login.IsLocal() && !result.HostKeyChanged)
        EnterInHistory(CommitHistory::DownloadEntry(login.Address, Domain, result), result);
    return result;
}

// Enters a transfer in the local history; a history that cannot be written
// is reported with the transfer's outcome, which stays as it was.
void TDBInterface::EnterInHistory(const QJsonObject& entry, TTransferResult& result)
{
    try {
        CommitHistory::Append(entry);
    } catch (const EKXError& e) {
        result.Messages << e.Message;
    }
}

// The entries that left the list reached the server: the untouched copy of
// the server's files follows them, so a preview compares with what the
// server now holds. A copy that cannot be updated is reported; the commit's
// outcome stays as it was.
void TDBInterface::RecordCommittedInServerCopy(const std::vector<TFileNeedingCommiting>& sent, TTransferResult& result)
{
    std::vector<TFileNeedingCommiting> confirmed;
    for (const TFileNeedingCommiting& e : sent) {
        bool stayed = false;
        for (int i = 0; i < FilesNeedingCommiting->Count() && !stayed; ++i) {
            const TFileNeedingCommiting* p = FilesNeedingCommiting->Items(i);
            stayed = p->SrcFile == e.SrcFile && p->DestFolder == e.DestFolder;
        }
        if (!stayed) confirmed.push_back(e);
    }
    try {
        ServerCopy::RecordCommitted(WorkingDir(), QLatin1String(Store::ServerConfDir), confirmed);
    } catch (const EKXError& e) {
        result.Messages << QStringLiteral("The local copy of the server's files could not be brought up to date (%1); "
                                          "the next download does it.")
                               .arg(e.Message);
    }
}

TTransferResult TDBInterface::CommitFiles(const TServerLogin& login, const std::function<bool()>& beforeSending)
{
    std::vector<TFileNeedingCommiting> sent;
    for (int i = 0; i < FilesNeedingCommiting->Count(); ++i) sent.push_back(*FilesNeedingCommiting->Items(i));
    TTransferResult result =
        RemoteTransfer::Commit({WorkingDir(), ProgressForm, CommitHistory::OperatorName()}, login, *FilesNeedingCommiting,
                               beforeSending);
    // Held by the caller's check: nothing was tried, nothing changed.
    if (result.Held) return result;
    // Something was tried on a server: it goes in the history.
    if (!sent.empty() && !login.IsLocal())
        EnterInHistory(CommitHistory::CommitEntry(login.Address, Domain, sent, result), result);
    if (!login.IsLocal()) RecordCommittedInServerCopy(sent, result);
    // The entries that reached the server leave the stored list too.
    try {
        SaveFilesNeedingCommiting();
    } catch (const EKXError& e) {
        result.Fail(QStringLiteral("The list of pending changes could not be stored: %1").arg(e.Message));
    }
    return result;
}

TTransferResult TDBInterface::SetupWizardDownload(const TServerLogin& login, TKXControlBlock& settings,
                                                  TProgressSink* progress)
{
    auto show = [progress](const QString& text) {
        if (!progress) return;
        progress->ShowStatus(text);
        progress->ProcessEvents();
    };
    if (progress) progress->SetProgressMax(387);
    show(QStringLiteral("Checking remote installation..."));
    settings.LastIPAddress = login.Address;
    settings.SaveToFile();
    show(QStringLiteral("Copying files from server (Stage 5/5)..."));
    const QString local = Store::WithTrailingDelimiter(settings.WorkingDir);
    TTransferResult result = RemoteTransfer::DownloadTree({local, progress, {}}, login, QLatin1String(Store::ServerConfDir),
                                                          local, pendingChanges(*FilesNeedingCommiting));
    if (!login.IsLocal() && result.Ok && !QFile::exists(local + QStringLiteral("freeswitch.xml")))
        result.Fail(QStringLiteral("The server %1 has no freeswitch.xml in %2: it does not look like a FreeSWITCH "
                                   "server.")
                        .arg(login.Address, QLatin1String(Store::ServerConfDir)));
    if (!login.IsLocal() && !result.HostKeyChanged)
        EnterInHistory(CommitHistory::DownloadEntry(login.Address, settings.LastDomain, result), result);
    return result;
}

std::vector<TServerBackup> TDBInterface::ServerBackups(const TServerLogin& login, TTransferResult& result)
{
    return RemoteTransfer::ListBackups({WorkingDir(), ProgressForm, CommitHistory::OperatorName()}, login, result);
}

TTransferResult TDBInterface::RollbackCommit(const TServerLogin& login, const QString& id)
{
    const TTransferContext ctx{WorkingDir(), ProgressForm, CommitHistory::OperatorName()};
    TTransferResult result;
    const std::vector<TServerBackup> backups = RemoteTransfer::ListBackups(ctx, login, result);
    if (!result.Ok) return result;
    if (backups.empty()) {
        result.Fail(QStringLiteral("The server %1 keeps no backup of a commit: there is nothing to roll back.")
                        .arg(login.Address));
        return result;
    }
    const TServerBackup* chosen = id.isEmpty() ? &backups.back() : nullptr;
    for (const TServerBackup& b : backups)
        if (b.Id == id) chosen = &b;
    if (!chosen) {
        QStringList ids;
        for (const TServerBackup& b : backups) ids << b.Id;
        result.Fail(QStringLiteral("The server %1 has no backup %2. It keeps these: %3")
                        .arg(login.Address, id.left(200), ids.join(QStringLiteral(", "))));
        return result;
    }
    // A change the administrator has not committed yet is never overwritten
    // by a rollback of the same file.
    QStringList blocked;
    for (const TFileNeedingCommiting& e : pendingChanges(*FilesNeedingCommiting)) {
        const QString path = (e.DestFolder.endsWith(u'/') ? e.DestFolder : e.DestFolder + u'/') + e.SrcFile;
        for (const TServerChange& c : chosen->Changes)
            if (c.Path == path && !blocked.contains(path)) blocked << path;
    }
    if (!blocked.isEmpty()) {
        result.Fail(QStringLiteral("These files of the backup %1 have changes that are not committed yet: commit them, "
                                   "or take them out of the list of changes (\"kestrix-cli pending drop FILE\"), then "
                                   "roll back. Nothing was changed.\n%2")
                        .arg(chosen->Id, blocked.join(u'\n')));
        return result;
    }
    const QString rolledBack = chosen->Id;
    result = RemoteTransfer::Rollback(ctx, login, rolledBack);
    if (!result.Changes.empty()) {
        // The working directory follows the server.
        QStringList fetch;
        QStringList gone;
        for (const TServerChange& c : result.Changes)
            (c.Kind == QLatin1String("deleted") ? gone : fetch) << c.Path;
        try {
            const TTransferResult local = RemoteTransfer::FetchFiles(ctx, login, fetch, gone, WorkingDir());
            result.Output += local.Output;
            if (!local.Ok) {
                result.Ok = false;
                result.Messages += local.Messages;
            } else {
                // The untouched copy of the server's files follows too, so a
                // preview compares with what the server holds after the rollback.
                std::vector<TFileNeedingCommiting> placed;
                const QString wd = Store::WithTrailingDelimiter(WorkingDir());
                const QString conf = Store::WithTrailingDelimiter(QLatin1String(Store::ServerConfDir));
                auto entry = [&](const QString& path, qint32 action) {
                    if (!path.startsWith(conf)) return;
                    const QString rel = path.mid(conf.size());
                    const int slash = rel.lastIndexOf(u'/');
                    const QString folder = slash < 0 ? QString() : rel.left(slash + 1);
                    placed.emplace_back(action == fnaaPut ? wd + folder : QString(), rel.mid(slash + 1),
                                        conf + folder, action);
                };
                for (const QString& p : fetch) entry(p, fnaaPut);
                for (const QString& p : gone) entry(p, fnaaDelete);
                try {
                    ServerCopy::RecordCommitted(WorkingDir(), QLatin1String(Store::ServerConfDir), placed);
                } catch (const EKXError& e) {
                    result.Messages << QStringLiteral("The local copy of the server's files could not be brought up "
                                                      "to date (%1); the next download does it.")
                                           .arg(e.Message);
                }
            }
        } catch (const EKXError& e) {
            result.Fail(e.Message);
        }
    }
    EnterInHistory(CommitHistory::RollbackEntry(login.Address, Domain, rolledBack, result), result);
    return result;
}
