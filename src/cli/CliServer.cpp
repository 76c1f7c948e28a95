// download, commit, reload: the server operations of the window, with the
// root password from a prompt, a file or standard input.
#include "cli/CliCheck.h"
#include "cli/CliRecords.h"
#include "cli/CliSession.h"
#include "core/CommitHistory.h"
#include "core/DBInterface.h"
#include "store/Store.h"
#include "sync/RemoteTransfer.h"

#include <QDir>

namespace {

// The fingerprint given here becomes the login's AcceptedHostKey; report names this option when
// the stored host key no longer matches.
const QCommandLineOption AcceptHostKey(QStringLiteral("accept-host-key"),
                                       QStringLiteral("Accept this changed host key of the server (the SHA256:... "
                                                      "fingerprint shown when it changed)."),
                                       QStringLiteral("FINGERPRINT"));
// Read only by runCommit, where it makes the check's verdict let the commit go despite errors.
const QCommandLineOption Force(QStringLiteral("force"),
                               QStringLiteral("Send the changes although the configuration check found errors."));

// The address comes from the session, which takes --server or the stored last address. A password
// is asked for only when the address is not local, so a local address never prompts. Without
// --accept-host-key the accepted key is an empty string.
TServerLogin login(TCliContext& ctx)
{
    TServerLogin l;
    l.Address = ctx.Session().Server();
    if (l.Address.isEmpty())
        throw ECliUsage(QStringLiteral("No server address is stored from an earlier connection: give one with --server."));
    if (!l.IsLocal()) l.Password = ctx.RootPassword();
    l.AcceptedHostKey = ctx.Args.value(AcceptHostKey);
    return l;
}

// The host-key fields are added only when the key changed, so JSON readers find them in that case
// alone.
QJsonObject resultJson(const TTransferResult& r)
{
    QJsonArray failures;
    for (const TTransferFailure& f : r.Failures)
        failures.append(QJsonObject{{QStringLiteral("File"), f.File},
                                    {QStringLiteral("ServerFolder"), f.ServerFolder},
                                    {QStringLiteral("Reason"), f.Reason}});
    QJsonObject o{{QStringLiteral("Ok"), r.Ok},
                  {QStringLiteral("Transferred"), r.Transferred},
                  {QStringLiteral("Messages"), QJsonArray::fromStringList(r.Messages)},
                  {QStringLiteral("Failures"), failures}};
    if (r.HostKeyChanged) {
        o.insert(QStringLiteral("HostKeyChanged"), true);
        o.insert(QStringLiteral("HostKeyFingerprint"), r.HostKeyFingerprint);
        o.insert(QStringLiteral("HostKeyLines"), QJsonArray::fromStringList(r.HostKeyLines));
    }
    return o;
}

// Prints the outcome; a failure ends the command with a non-zero status.
void report(TCliContext& ctx, const TTransferResult& r, QJsonObject extra = {})
{
    // The JSON object is printed before any failure is thrown, so a failed run still writes its
    // full result. Keys in extra replace keys of the same name from resultJson.
    if (ctx.Json()) {
        QJsonObject o = resultJson(r);
        for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
        CliOut::PrintJson(o);
    }
    // A changed host key is checked before cancellation and failure, so its message and
    // fingerprint win over a generic failure.
    if (r.HostKeyChanged) {
        QStringList details = r.HostKeyLines;
        throw ECliFailure(QStringLiteral("The host key of the server %1 is not the one stored for it: nothing was sent. "
                                         "If the server was replaced, run the command again with --accept-host-key %2.")
                              .arg(ctx.Session().Server(), r.HostKeyFingerprint),
                          details);
    }
    if (r.Cancelled) throw ECliFailure(QStringLiteral("The operation was cancelled."));
    if (!r.Ok) {
        QStringList details;
        // A message of several lines becomes several detail lines, e.g. "a\nb" gives "a" and "b".
        for (const QString& m : r.Messages) details += m.split(u'\n');
        throw ECliFailure(QStringLiteral("The operation on the server %1 failed (see above).").arg(ctx.Session().Server()),
                          details);
    }
    // In text mode the server's messages are printed only on success; on failure they travel as
    // the exception's details.
    if (!ctx.Json())
        for (const QString& m : r.Messages) CliOut::Print(m);
}

// An empty pending list ends the command before login, so no password is asked for.
void runCommit(TCliContext& ctx)
{
    TDBInterface& db = ctx.DbWithoutRecords();
    if (db.FilesNeedingCommiting->Count() == 0) {
        if (ctx.Json())
            CliOut::PrintJson(QJsonObject{{QStringLiteral("Ok"), true}, {QStringLiteral("Transferred"), 0},
                                          {QStringLiteral("Pending"), 0}});
        else CliOut::Print(QStringLiteral("Nothing is waiting to be committed."));
        return;
    }
    // The check comes first: with errors nothing is sent unless --force.
    TConfigCheckResult check;
    const bool forced = ctx.Args.isSet(Force);
    // The result goes into check, captured by reference, which refuse and the final report read
    // later. The lambda returns whether sending may go ahead: errors without --force give false,
    // and warnings alone give true.
    const auto look = [&] {
        check = db.CheckConfiguration();
        if (!ctx.Json())
            for (const QString& line : CliCheck::Lines(check)) CliOut::Warn(line);
        if (check.HasErrors() && forced && !ctx.Json())
            CliOut::Warn(QStringLiteral("Sending despite %1 (--force).").arg(check.Summary()));
        return !check.HasErrors() || forced;
    };
    // This always throws, so the code after a refusal is never reached; in JSON mode the object
    // with the still-pending count is printed first.
    const auto refuse = [&] {
        if (ctx.Json())
            CliOut::PrintJson(QJsonObject{{QStringLiteral("Ok"), false},
                                          {QStringLiteral("Transferred"), 0},
                                          {QStringLiteral("Pending"), db.FilesNeedingCommiting->Count()},
                                          {QStringLiteral("Check"), CliCheck::Json(check)}});
        throw ECliFailure(QStringLiteral("Nothing was sent to the server: the configuration check found %1 (listed "
                                         "above). Correct them, or commit with --force to send anyway.")
                              .arg(check.Summary()));
    };
    TTransferResult r;
    if (ctx.Options.PasswordFile.isEmpty() && !ctx.Options.PasswordStdin) {
        // Someone types the password: only once the check let the commit go.
        if (!look()) refuse();
        // login is called only after look let the commit go, so a refused commit never prompts for
        // the password.
        r = db.CommitFiles(login(ctx));
    } else {
        // The check runs while plink logs in; nothing is sent before it ends.
        r = db.CommitFiles(login(ctx), look);
        // A held result ends in the same refusal as the prompted branch.
        if (r.Held) refuse();
    }
    // What did not go through stays in the list, stored for the next commit.
    ctx.Finish();
    if (!ctx.Json() && !r.ReloadReply.isEmpty())
        CliOut::Print(QStringLiteral("FreeSWITCH answered the reload: ") + r.ReloadReply);
    // Forced is true only when errors were present and overridden, not merely when --force was
    // given.
    report(ctx, r,
           {{QStringLiteral("Pending"), db.FilesNeedingCommiting->Count()},
            {QStringLiteral("Reload"), r.ReloadReply},
            {QStringLiteral("Forced"), forced && check.HasErrors()},
            {QStringLiteral("Check"), CliCheck::Json(check)}});
}

void runReload(TCliContext& ctx)
{
    TDBInterface& db = ctx.DbWithoutRecords();
    // Logging in here also makes a missing server address fail before the local check below.
    const TServerLogin l = login(ctx);
    if (l.IsLocal()) throw ECliFailure(QStringLiteral("The server address is \"local\": there is no server to reload."));
    TCliProgress progress(ctx.Options.Verbose);
    // report throws on any failure, so the confirmation below prints only after a successful
    // reload.
    report(ctx, RemoteTransfer::ReloadEngine({db.WorkingDir(), &progress}, l));
    if (!ctx.Json()) CliOut::Print(QStringLiteral("FreeSWITCH on %1 reloaded its configuration.").arg(l.Address));
}

void runDownload(TCliContext& ctx)
{
    TCliSession& session = ctx.Session();
    // No domain is required, and the working directory need not exist because the download fills
    // it.
    session.Open(false, false);
    TDBInterface& db = session.Db();
    const TServerLogin l = login(ctx);
    if (l.IsLocal())
        throw ECliFailure(QStringLiteral("The server address is \"local\": the working directory is the configuration "
                                         "itself, there is nothing to download."));
    const QString wd = db.WorkingDir();
    const TTransferResult r = db.DownloadConfiguration(l, QString::fromLatin1(Store::ServerConfDir), wd);
    // This call always throws when reached; on success reporting waits until the records are read,
    // so the load warnings come before the summary.
    if (!r.Ok || r.HostKeyChanged) report(ctx, r);
    // What the window would now show: records that cannot be read are named.
    if (Store::IsSafeFileBase(session.Domain())) {
        db.Domain = session.Domain();
        db.LoadGlobals();
        session.LoadRecords();
    }
    // Reaching this point means the transfer succeeded, so report only prints, adding WorkingDir
    // to the JSON.
    report(ctx, r, {{QStringLiteral("WorkingDir"), wd}});
    if (!ctx.Json())
        CliOut::Print(QStringLiteral("Downloaded the configuration of %1 into %2.").arg(l.Address, QDir::toNativeSeparators(wd)));
}

const QCommandLineOption ListBackups(QStringLiteral("list"),
                                     QStringLiteral("List the backups the server keeps instead of rolling back."));

// Counts only the three known kinds and ignores others; e.g. replaced, replaced, created gives "2
// replaced, 1 created, 0 deleted".
QString describeChanges(const std::vector<TServerChange>& changes)
{
    int replaced = 0, created = 0, deleted = 0;
    for (const TServerChange& c : changes) {
        if (c.Kind == QLatin1String("replaced")) ++replaced;
        else if (c.Kind == QLatin1String("created")) ++created;
        else if (c.Kind == QLatin1String("deleted")) ++deleted;
    }
    return QStringLiteral("%1 replaced, %2 created, %3 deleted").arg(replaced).arg(created).arg(deleted);
}

void runRollback(TCliContext& ctx)
{
    TDBInterface& db = ctx.DbWithoutRecords();
    const TServerLogin l = login(ctx);
    // A local address is refused before the --list branch, so backups are never listed for it.
    if (l.IsLocal()) throw ECliFailure(QStringLiteral("The server address is \"local\": there is no server to roll back."));
    if (ctx.Args.isSet(ListBackups)) {
        TTransferResult r;
        const std::vector<TServerBackup> backups = db.ServerBackups(l, r);
        // A failed listing throws here, before anything is printed.
        if (!r.Ok || r.HostKeyChanged) report(ctx, r);
        if (ctx.Json()) {
            QJsonArray all;
            for (const TServerBackup& b : backups) {
                QJsonArray files;
                for (const TServerChange& c : b.Changes)
                    files.append(QJsonObject{{QStringLiteral("File"), c.Path}, {QStringLiteral("Kind"), c.Kind}});
                all.append(QJsonObject{{QStringLiteral("Id"), b.Id}, {QStringLiteral("Time"), b.Time},
                                       {QStringLiteral("Operator"), b.Operator}, {QStringLiteral("Action"), b.Action},
                                       {QStringLiteral("Of"), b.Of}, {QStringLiteral("Files"), files}});
            }
            CliOut::PrintJson(all);
            return;
        }
        if (backups.empty()) CliOut::Print(QStringLiteral("The server %1 keeps no backup yet.").arg(l.Address));
        for (const TServerBackup& b : backups) {
            // The " of ..." part appears only when the backup names what it undid.
            CliOut::Print(QStringLiteral("%1  %2 by %3%4: %5")
                              .arg(b.Id, b.Action, b.Operator,
                                   b.Of.isEmpty() ? QString() : QStringLiteral(" of ") + b.Of, describeChanges(b.Changes)));
            for (const TServerChange& c : b.Changes) CliOut::Print(QStringLiteral("    %1 %2").arg(c.Kind, c.Path));
        }
        return;
    }
    const QStringList args = ctx.Positional();
    // value(0) gives an empty string when no COMMIT was given.
    const TTransferResult r = db.RollbackCommit(l, args.value(0));
    // As in commit, this runs before report can throw on a failed rollback.
    ctx.Finish();
    QJsonArray files;
    for (const TServerChange& c : r.Changes)
        files.append(QJsonObject{{QStringLiteral("File"), c.Path}, {QStringLiteral("Kind"), c.Kind}});
    report(ctx, r, {{QStringLiteral("Backup"), r.Backup}, {QStringLiteral("Files"), files}});
    if (!ctx.Json())
        for (const TServerChange& c : r.Changes)
            CliOut::Print(QStringLiteral("    %1 %2").arg(c.Kind == QLatin1String("deleted") ? QStringLiteral("deleted")
                                                                                            : QStringLiteral("put back"),
                                                         c.Path));
}

void runLog(TCliContext& ctx)
{
    const CommitHistory::TReadResult h = CommitHistory::Read();
    // Unreadable lines only produce a warning; the readable entries are still shown.
    if (h.Unreadable > 0)
        CliOut::Warn(QStringLiteral("%1 line(s) of the history %2 cannot be read and are left out.")
                         .arg(h.Unreadable)
                         .arg(QDir::toNativeSeparators(CommitHistory::FilePath())));
    if (ctx.Json()) {
        QJsonArray all;
        // JSON mode passes the stored entries through unchanged, whatever keys they hold.
        for (const QJsonObject& e : h.Entries) all.append(e);
        CliOut::PrintJson(all);
        return;
    }
    if (h.Entries.empty()) {
        CliOut::Print(QStringLiteral("The history is empty: nothing was committed or downloaded yet."));
        return;
    }
    for (const QJsonObject& e : h.Entries) {
        // A missing key gives an empty string, so the optional lines below are skipped for entries
        // without it.
        const auto str = [&e](const char* key) { return e.value(QLatin1String(key)).toString(); };
        CliOut::Print(QStringLiteral("%1  %2 by %3 on %4 (domain %5): %6")
                          .arg(str("Time"), str("Action"), str("Operator"), str("Server"), str("Domain"),
                               e.value(QStringLiteral("Ok")).toBool() ? QStringLiteral("ok") : QStringLiteral("failed")));
        for (const QJsonValue& f : e.value(QStringLiteral("Files")).toArray())
            CliOut::Print(QStringLiteral("    %1 %2: %3")
                              .arg(f[QStringLiteral("Action")].toString(), f[QStringLiteral("File")].toString(),
                                   f[QStringLiteral("Outcome")].toString()));
        if (!str("RolledBack").isEmpty()) CliOut::Print(QStringLiteral("    rolled back: ") + str("RolledBack"));
        if (!str("Backup").isEmpty()) CliOut::Print(QStringLiteral("    backup on the server: ") + str("Backup"));
        if (!str("Reload").isEmpty()) CliOut::Print(QStringLiteral("    reload: ") + str("Reload"));
        // Messages are printed only for failed entries, and each line of a multi-line message gets
        // the same indent.
        if (!e.value(QStringLiteral("Ok")).toBool())
            for (const QJsonValue& m : e.value(QStringLiteral("Messages")).toArray())
                CliOut::Print(QStringLiteral("    ") + m.toString().split(u'\n').join(QStringLiteral("\n    ")));
    }
}

} // namespace

void Cli::RegisterServerCommands(TCliApp& app)
{
    using CliRecords::Command;
    // This text is appended to the details of each command that logs in to the server.
    const QString password = QStringLiteral(
        "The root password is asked for on the terminal, or read with --password-file FILE or\n--password-stdin; "
        "it never goes on the command line.");
    TCliCommand download = Command(
        QStringLiteral("download"), QString(), QString(), 0, 0,
        QStringLiteral("Download the server's /etc/freeswitch/ into the working directory."),
        QStringLiteral("As the window does at every start. Files with a pending change keep their local content.\n")
            + password,
        runDownload);
    // Options are attached after Command builds the description and before Add registers it.
    download.Options = {AcceptHostKey};
    app.Add(download);
    TCliCommand commit = Command(
        QStringLiteral("commit"), QString(), QString(), 0, 0,
        QStringLiteral("Send the pending changes to the server and make FreeSWITCH reload."),
        QStringLiteral("As the window's Commit. Changes that did not go through stay pending (and are named), and\n"
                       "the status is then non-zero; FreeSWITCH reloads only when something was sent.\n")
            + QStringLiteral("The configuration is checked first (as by check): with errors nothing is sent unless\n"
                             "--force is given; warnings are printed and do not stop the commit.\n")
            + password,
        runCommit);
    commit.Options = {AcceptHostKey, Force};
    app.Add(commit);
    TCliCommand reload = Command(QStringLiteral("reload"), QString(), QString(), 0, 0,
                                 QStringLiteral("Make FreeSWITCH reload its configuration (fs_cli -x reloadxml)."),
                                 password, runReload);
    reload.Options = {AcceptHostKey};
    app.Add(reload);
    // Zero or one positional argument: COMMIT may be left out.
    TCliCommand rollback = Command(
        QStringLiteral("rollback"), QString(), QStringLiteral("[COMMIT]"), 0, 1,
        QStringLiteral("Undo a commit on the server from the backup it left there (default: the newest)."),
        QStringLiteral("Every commit keeps the files it replaced or deleted on the server in\n"
                       "/etc/freeswitch/.kestrix-backup/COMMIT/ (the last 20 commits). A rollback puts them back,\n"
                       "deletes the files the commit created, makes FreeSWITCH reload and brings the local copies\n"
                       "of those files up to date. It keeps a backup of its own, so it can be rolled back too.\n"
                       "COMMIT is a backup's name, as \"rollback --list\" and \"log\" show it. Refused while one of\n"
                       "its files has a pending change.\n")
            + password,
        runRollback);
    rollback.Options = {AcceptHostKey, ListBackups};
    app.Add(rollback);
    // log is built without Command, so Verb, Arguments and the argument counts keep the defaults
    // of TCliCommand.
    TCliCommand log;
    log.Group = QStringLiteral("log");
    log.Summary = QStringLiteral("Show the history of commits and downloads, oldest first.");
    log.Details = QStringLiteral(
        "Each commit and download made from this account is entered with its time, the operator's\n"
        "account name, the server, the domain, each file and its outcome, and FreeSWITCH's answer to\n"
        "the reload. The history is history.jsonl in the configuration folder, one JSON object a line.");
    log.Run = runLog;
    app.Add(log);
}
