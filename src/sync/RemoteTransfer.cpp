#include "sync/RemoteTransfer.h"
#include "store/IniFile.h"
#include "store/KxError.h"
#include "store/ProgressSink.h"
#include "store/Store.h"
#include "sync/AutoResponseProcess.h"
#include "sync/ServerBackup.h"
#include "sync/ServerCopy.h"
#include "sync/TarStream.h"
#include "store/filesneedingcommitinglist.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QProcess>
#include <optional>
#include <QFile>
#include <algorithm>
#include <functional>
#include <memory>
#include <filesystem>
#include <system_error>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace SecureShell;

namespace {

const QString PsftpEcho = QStringLiteral("psftp> ");

void status(const TTransferContext& ctx, const QString& text)
{
    if (!ctx.Sink) return;
    ctx.Sink->ShowStatus(text);
    ctx.Sink->ProcessEvents();
}

void step(const TTransferContext& ctx)
{
    if (!ctx.Sink) return;
    ctx.Sink->StepProgress();
    ctx.Sink->ProcessEvents();
}

// ---- one tool run ---------------------------------------------------------

struct TToolRun {
    QStringList Output;
    TAutoResponseResult Process;
    bool Reached = false; // logged in and got to run the script or command
    // psftp had logged in when the connection broke (or psftp died): what it
    // reports up to there may be true, but the line it was working on did
    // not complete.
    bool Lost = false;
};

// The lines around the fingerprint that a tool prints with a host key question.
void readHostKey(const QStringList& out, QString& fingerprint, QStringList& lines)
{
    fingerprint.clear();
    lines.clear();
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (!out[i].contains(QLatin1String("key fingerprint is:"))) continue;
        lines << out[i].trimmed();
        if (i + 1 < out.size()) {
            const QString key = out[i + 1].trimmed();
            lines << key;
            const QStringList words = key.split(u' ', Qt::SkipEmptyParts);
            if (!words.isEmpty()) fingerprint = words.last();
        }
    }
}

QString lastLines(const QStringList& out, int n)
{
    QStringList shown;
    for (qsizetype i = out.size() - 1; i >= 0 && shown.size() < n; --i) {
        if (!out[i].trimmed().isEmpty()) shown.prepend(out[i].trimmed());
    }
    return shown.join(u'\n');
}

// Runs psftp or plink. Connection-level failures (tool missing or too old,
// server unreachable, password refused, changed host key, cancel) go into
// `result`; Reached tells whether the tool got to do its work.
TToolRun runTool(const TTransferContext& ctx, const TServerLogin& login, const QString& toolName,
                 const std::function<QStringList(const QString&)>& arguments, TTransferResult& result,
                 const std::function<void(const QByteArray&)>& rawOutput = {},
                 const QByteArray& input = {}, const std::function<QByteArray()>& inputLater = {})
{
    const QString exe = FindTool(toolName);
    TToolRun run;
    QString seenFingerprint;
    {
        const TPasswordFile password(login.Password);
        // A run that streams data into the tool answers no question: its
        // input is the stream (the tool runs with -batch and asks nothing).
        const bool streams = !input.isEmpty() || inputLater;
        const QStringList prompts = !streams ? QStringList{QLatin1String(PromptStoreKey), QLatin1String(PromptUpdateKey),
                                                                  QLatin1String(PromptPassword), QLatin1String(PromptPasswordKbd)}
                                                    : QStringList{};
        const QStringList responses = !streams ? QStringList{QStringLiteral("y"), QStringLiteral("y"), QString(), QString()}
                                                      : QStringList{};
        TAutoResponseOptions opt;
        if (QFileInfo(ctx.WorkingDir).isDir()) opt.WorkingDirectory = ctx.WorkingDir;
        opt.Sink = ctx.Sink;
        opt.SilenceTimeoutMs = SilenceTimeoutMs();
        opt.StandardOutput = rawOutput;
        opt.Input = input;
        opt.InputLater = inputLater;
        TProgressSink* sink = ctx.Sink;
        opt.CancelRequested = [sink] { return sink && sink->CancelRequested(); };
        opt.ConfirmAnswer = [&](int i, const QString& seen) {
            if (i == 0) return TAutoResponseOptions::Answer; // a key seen for the first time is stored, as always
            if (i == 1) {
                // A changed key is taken only when the administrator accepted exactly this one.
                QStringList lines;
                readHostKey(run.Output, seenFingerprint, lines);
                return !login.AcceptedHostKey.isEmpty() && seenFingerprint == login.AcceptedHostKey
                           ? TAutoResponseOptions::Answer
                           : TAutoResponseOptions::Refuse;
            }
            // The password comes from the file only: a tool that waits for one
            // more has had it refused. The same words in a finished line (a file
            // name, a command's output) are no question.
            if (seen.mid(seen.lastIndexOf(prompts[i])).contains(u'\n')) return TAutoResponseOptions::Skip;
            return TAutoResponseOptions::Refuse;
        };
        run.Process = RunAutoResponseProcess(exe, arguments(password.Path()), &run.Output, prompts, responses,
                                             [sink] {
                                                 if (sink) sink->ProcessEvents();
                                             },
                                             opt);
    } // the password file is gone from here on
    result.Output += run.Output;

    const QString host = login.Address;
    if (run.Process.Cancelled) {
        result.Cancelled = true;
        result.Fail(QStringLiteral("The transfer was cancelled. Nothing more was sent to %1.").arg(host));
        // What psftp confirmed before it was stopped did happen.
        if (toolName == QLatin1String(PsftpName)
            && std::any_of(run.Output.cbegin(), run.Output.cend(), [](const QString& l) {
                   return l.contains(QLatin1String("Remote working directory is "));
               })) {
            run.Reached = true;
            run.Lost = true;
        }
        return run;
    }
    if (run.Process.TimedOut) {
        result.Fail(QStringLiteral("The server %1 did not answer for %2 seconds, so Kestrix gave up (the time is set "
                                   "by KESTRIX_TRANSFER_TIMEOUT). Nothing that was not confirmed counts as sent.")
                        .arg(host)
                        .arg(SilenceTimeoutMs() / 1000));
        // What psftp confirmed before it went silent did happen.
        if (toolName == QLatin1String(PsftpName)
            && std::any_of(run.Output.cbegin(), run.Output.cend(), [](const QString& l) {
                   return l.contains(QLatin1String("Remote working directory is "));
               })) {
            run.Reached = true;
            run.Lost = true;
        }
        return run;
    }
    if (run.Process.RefusedPrompt == 1) {
        result.HostKeyChanged = true;
        readHostKey(run.Output, result.HostKeyFingerprint, result.HostKeyLines);
        result.Fail(QStringLiteral("The server %1 identified itself with a host key that differs from the one "
                                   "stored for it. This happens when the server was reinstalled, but it can also "
                                   "mean that another computer answers at this address. Nothing was sent, the "
                                   "password neither.\n%2\nAccept the new key only when you know why it changed.")
                        .arg(host, result.HostKeyLines.join(u'\n')));
        return run;
    }
    if (run.Process.RefusedPrompt >= 2) {
        result.Fail(QStringLiteral("The server %1 did not accept the root password.").arg(host));
        return run;
    }
    // psftp writes its error messages unbuffered and everything else in
    // blocks, so after a log-in a fatal error can show up anywhere, even in
    // the middle of a line, and before the lines that came first.
    const bool isPsftp = toolName == QLatin1String(PsftpName);
    const bool loggedIn = isPsftp && std::any_of(run.Output.cbegin(), run.Output.cend(), [](const QString& l) {
                              return l.contains(QLatin1String("Remote working directory is "));
                          });
    if (loggedIn) {
        QString why;
        for (const QString& line : run.Output) {
            const qsizetype at = line.indexOf(QLatin1String("FATAL ERROR:"));
            if (at >= 0) {
                why = line.mid(at + 12).trimmed();
                break;
            }
        }
        if (!why.isEmpty() || run.Process.Crashed) {
            if (why.isEmpty()) why = QStringLiteral("psftp ended abnormally");
            run.Reached = true;
            run.Lost = true;
            result.Fail(QStringLiteral("The connection to the server %1 was lost in the middle of the transfer (%2).")
                            .arg(host, why.left(200)));
            return run;
        }
    }
    for (const QString& line : run.Output) {
        const QString l = line.trimmed();
        // Lines about files name files, whatever their names say.
        if (l.startsWith(PsftpEcho) || l.startsWith(QLatin1String("remote:")) || l.startsWith(QLatin1String("local:")))
            continue;
        if (l.contains(QLatin1String("unknown option"))) {
            result.Fail(QStringLiteral("%1 does not understand how Kestrix calls it (%2). Kestrix needs PuTTY "
                                       "0.77 or later.").arg(toolName, l));
            return run;
        }
        if (l.startsWith(QLatin1String("FATAL ERROR:")) || l.startsWith(QLatin1String("Fatal:"))) {
            const QString why = l.section(u':', 1).trimmed();
            if (why.contains(QLatin1String("password was not accepted")) || why.contains(QLatin1String("Access denied")))
                result.Fail(QStringLiteral("The server %1 did not accept the root password.").arg(host));
            else
                result.Fail(QStringLiteral("Unable to connect to the server %1: %2.").arg(host, why));
            return run;
        }
        if (l == QLatin1String("Connection abandoned.")) {
            result.Fail(QStringLiteral("The connection to %1 was abandoned at the host key question.").arg(host));
            return run;
        }
    }
    if (run.Process.Crashed) {
        result.Fail(QStringLiteral("%1 ended abnormally while working with %2.").arg(toolName, host));
        return run;
    }
    if (toolName == QLatin1String(PsftpName)
        && std::none_of(run.Output.cbegin(), run.Output.cend(), [](const QString& l) {
               return l.startsWith(QLatin1String("Remote working directory is "));
           })) {
        result.Fail(QStringLiteral("Unable to connect to the server %1 (psftp ended with exit status %2).%3")
                        .arg(host)
                        .arg(run.Process.ExitCode)
                        .arg(run.Output.isEmpty() ? QString() : QStringLiteral(" It printed:\n") + lastLines(run.Output, 4)));
        return run;
    }
    run.Reached = true;
    return run;
}

// ---- what psftp printed for each script line --------------------------------

struct TLineOutcome {
    bool Ran = false;   // psftp got to this line
    QStringList Lines;  // what it printed for it
};

// With "-bc" psftp echoes each line ("psftp> " + the line) before its output.
// The script is given without its final "quit"; the result has one more
// entry, for the "quit".
std::vector<TLineOutcome> outcomesPerLine(const QStringList& output, const QStringList& scriptWithoutQuit)
{
    const QStringList script = QStringList(scriptWithoutQuit) << QStringLiteral("quit");
    std::vector<TLineOutcome> outcomes(size_t(script.size()));
    qsizetype next = 0;
    TLineOutcome* current = nullptr;
    for (const QString& line : output) {
        if (line.startsWith(PsftpEcho)) {
            current = nullptr;
            if (next < script.size() && line.mid(PsftpEcho.size()).trimmed() == script[next].trimmed()) {
                current = &outcomes[size_t(next++)];
                current->Ran = true;
            } else {
                next = script.size(); // out of step: trust no later line
            }
        } else if (current && !line.trimmed().isEmpty()) {
            current->Lines << line.trimmed();
        }
    }
    return outcomes;
}

// Lines that are not of the expected form are psftp's error messages.
QStringList errorsAmong(const QStringList& lines, const QRegularExpression& good)
{
    QStringList errors;
    for (const QString& l : lines)
        if (!good.match(l).hasMatch()) errors << l;
    return errors;
}

const QRegularExpression& putDone()
{
    static const QRegularExpression re(QStringLiteral("^local:.* => remote:"));
    return re;
}
const QRegularExpression& getDone()
{
    static const QRegularExpression re(QStringLiteral("^remote:.* => local:"));
    return re;
}

// "" when the line did its work, else why not. psftp reports a transfer
// when it opens the files, before any data moves: only its going on to the
// next line (`next`, "quit" after the last) shows that the transfer ended.
QString transferProblem(const TLineOutcome& o, const QRegularExpression& done, const TLineOutcome& next)
{
    if (!o.Ran) return QStringLiteral("psftp did not get to it");
    const QStringList errors = errorsAmong(o.Lines, done);
    if (!errors.isEmpty()) return errors.join(QStringLiteral("; "));
    if (!next.Ran) return QStringLiteral("the transfer did not complete");
    for (const QString& l : o.Lines)
        if (done.match(l).hasMatch()) return QString();
    return QStringLiteral("psftp did not report the transfer");
}

QString deleteProblem(const TLineOutcome& o)
{
    if (!o.Ran) return QStringLiteral("psftp did not get to it");
    for (const QString& l : o.Lines) {
        if (l.startsWith(QLatin1String("rm ")) && l.endsWith(QLatin1String(": OK"))) return QString();
        // Already gone (never uploaded, or deleted by hand): the goal is reached.
        if (l.contains(QLatin1String("no such file or directory"), Qt::CaseInsensitive)) return QString();
    }
    return o.Lines.isEmpty() ? QStringLiteral("psftp did not report the deletion") : o.Lines.join(QStringLiteral("; "));
}

QString withSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

TToolRun runScript(const TTransferContext& ctx, const TServerLogin& login, const QStringList& script,
                   bool continueOnErrors, TTransferResult& result)
{
    const QString path = BatchScriptPath(ctx.WorkingDir);
    Store::EnsureDir(Store::WithTrailingDelimiter(ctx.WorkingDir));
    WriteBatchScript(path, script);
    return runTool(ctx, login, QLatin1String(PsftpName),
                   [&](const QString& pw) { return PsftpArguments(login, pw, path, continueOnErrors); }, result);
}

QString shellQuote(const QString& text)
{
    QString q = text;
    q.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + q + u'\'';
}

QString absoluteClean(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// What went wrong with a cd or lcd line of a script, or an empty text when
// psftp confirmed the change of folder.
QString folderChangeProblem(const TLineOutcome& o, QLatin1String confirmation, const QString& fallback)
{
    if (o.Ran && o.Lines.join(u' ').startsWith(confirmation)) return {};
    return o.Lines.isEmpty() ? fallback : o.Lines.join(QStringLiteral("; "));
}
QString remoteFolderProblem(const TLineOutcome& o)
{
    return folderChangeProblem(o, QLatin1String("Remote directory is now"),
                               QStringLiteral("psftp did not change to the folder"));
}
QString localFolderProblem(const TLineOutcome& o)
{
    return folderChangeProblem(o, QLatin1String("New local directory is"),
                               QStringLiteral("psftp did not change to the local folder"));
}

} // namespace

namespace RemoteTransfer {

// ---- single operations ----------------------------------------------------

TTransferResult DownloadFile(const TTransferContext& ctx, const TServerLogin& login, const QString& remoteFolder,
                             const QString& fileName, const QString& localFolder)
{
    TTransferResult result;
    const QStringList script{ScriptLine(QStringLiteral("cd"), {remoteFolder}),
                             ScriptLine(QStringLiteral("lcd"), {localFolder}),
                             ScriptLine(QStringLiteral("get"), {fileName})};
    status(ctx, QStringLiteral("Downloading \"%1\" from server...").arg(fileName));
    if (login.IsLocal()) {
        result.Fail(QStringLiteral("The server address is \"local\": there is no server to download %1 from.").arg(fileName));
        return result;
    }
    const TToolRun run = runScript(ctx, login, script, false, result);
    step(ctx);
    if (!run.Reached) return result;
    const std::vector<TLineOutcome> o = outcomesPerLine(run.Output, script);
    QString problem = remoteFolderProblem(o[0]);
    if (problem.isEmpty()) problem = localFolderProblem(o[1]);
    if (problem.isEmpty()) problem = transferProblem(o[2], getDone(), o[3]);
    if (problem.isEmpty()) {
        result.Transferred = 1;
    } else {
        result.Failures.push_back({fileName, remoteFolder, problem});
        result.Fail(QStringLiteral("Unable to download %1%2 from %3: %4").arg(remoteFolder, fileName, login.Address, problem));
    }
    return result;
}

TTransferResult UploadFile(const TTransferContext& ctx, const TServerLogin& login, const QString& localFolder,
                           const QString& fileName, const QString& remoteFolder)
{
    TTransferResult result;
    const QStringList script{ScriptLine(QStringLiteral("lcd"), {localFolder}),
                             ScriptLine(QStringLiteral("cd"), {remoteFolder}),
                             ScriptLine(QStringLiteral("put"), {fileName})};
    status(ctx, QStringLiteral("Uploading \"%1\" to server...").arg(fileName));
    if (login.IsLocal()) {
        result.Fail(QStringLiteral("The server address is \"local\": there is no server to upload %1 to.").arg(fileName));
        return result;
    }
    const TToolRun run = runScript(ctx, login, script, false, result);
    step(ctx);
    if (!run.Reached) return result;
    const std::vector<TLineOutcome> o = outcomesPerLine(run.Output, script);
    QString problem = localFolderProblem(o[0]);
    if (problem.isEmpty()) problem = remoteFolderProblem(o[1]);
    if (problem.isEmpty()) problem = transferProblem(o[2], putDone(), o[3]);
    if (problem.isEmpty()) {
        result.Transferred = 1;
    } else {
        result.Failures.push_back({fileName, remoteFolder, problem});
        result.Fail(QStringLiteral("Unable to upload %1 to %2 on %3: %4").arg(fileName, remoteFolder, login.Address, problem));
    }
    return result;
}

TTransferResult RunServerCommand(const TTransferContext& ctx, const TServerLogin& login, const QString& command)
{
    TTransferResult result;
    status(ctx, QStringLiteral("Issuing command to server..."));
    if (login.IsLocal()) {
        result.Fail(QStringLiteral("The server address is \"local\": there is no server to run \"%1\" on.").arg(command));
        return result;
    }
    const TToolRun run = runTool(ctx, login, QLatin1String(PlinkName),
                                 [&](const QString& pw) { return PlinkArguments(login, pw, command); }, result);
    step(ctx);
    if (run.Reached && run.Process.ExitCode != 0) {
        result.Fail(QStringLiteral("The command \"%1\" failed on the server %2 (exit status %3).%4")
                        .arg(command, login.Address)
                        .arg(run.Process.ExitCode)
                        .arg(run.Output.isEmpty() ? QString() : QStringLiteral(" It printed:\n") + lastLines(run.Output, 6)));
    }
    return result;
}

} // namespace RemoteTransfer

namespace {
// The engine's answer to reloadxml among what the command printed; a
// failure unless it is "+OK [Success]".
void readReloadReply(TTransferResult& result, const QStringList& output)
{
    // On a first connection plink's host key question ends without a line
    // break, so the engine's answer follows it on the same line.
    static const QRegularExpression keyQuestion(QStringLiteral("^.*(?:Store key in cache\\?|Update cached key\\?)[^)]*\\)\\s*"));
    QStringList reply;
    for (const QString& l : output) {
        const QString answer = QString(l).remove(keyQuestion).trimmed();
        if (!answer.isEmpty()) reply << answer;
    }
    // The engine's own lines, without what the server's login shell printed.
    QStringList engine;
    for (const QString& l : reply)
        if (l.startsWith(QLatin1String("+OK")) || l.startsWith(QLatin1String("-ERR"))) engine << l;
    result.ReloadReply = (engine.isEmpty() ? reply : engine).join(u'\n');
    if (!reply.contains(QStringLiteral("+OK [Success]"))) {
        result.Fail(QStringLiteral("FreeSWITCH did not reload its configuration; it keeps running the configuration "
                                   "it had before. Its answer:\n%1")
                        .arg(reply.isEmpty() ? QStringLiteral("(nothing)") : reply.join(u'\n')));
    }
}
} // namespace

namespace RemoteTransfer {

TTransferResult ReloadEngine(const TTransferContext& ctx, const TServerLogin& login)
{
    TTransferResult result = RunServerCommand(ctx, login, QStringLiteral("fs_cli -x reloadxml"));
    if (!result.Ok) return result;
    readReloadReply(result, result.Output);
    return result;
}

// ---- the commit -----------------------------------------------------------

QString UnsendableReason(const TFileNeedingCommiting& e)
{
    const QString problem = TFilesNeedingCommitingList::EntryProblem(e);
    if (!problem.isEmpty()) return problem;
    if (e.ActionType == fnaaPut && !QFileInfo(Store::WithTrailingDelimiter(e.SrcFolder) + e.SrcFile).isFile())
        return QStringLiteral("its local file %1%2 does not exist").arg(Store::WithTrailingDelimiter(e.SrcFolder), e.SrcFile);
    return {};
}

QString UploadTemporaryName(const QString& fileName)
{
    return u'.' + fileName + QStringLiteral(".kxnew");
}

QStringList PlaceUploadsCommands(const std::vector<TPlacedUpload>& uploads)
{
    // rename(2) replaces the target in one step: a reader sees the old file
    // or the new one. The new file takes over the old one's owner and mode.
    // The server's shell takes one argument of at most 128 KiB, hence parts.
    const QString function = QStringLiteral(
        "p() { if [ -e \"$2\" ]; then chown --reference=\"$2\" \"$1\" 2>/dev/null; chmod --reference=\"$2\" \"$1\" "
        "2>/dev/null; fi; mv -f \"$1\" \"$2\" && echo %1$3; }").arg(QLatin1String(PlacedMark));
    const QString end = QStringLiteral("echo ") + QLatin1String(PlacedAllMark);
    QStringList commands;
    QString current;
    for (size_t i = 0; i < uploads.size(); ++i) {
        const QString folder = withSlash(uploads[i].ServerFolder);
        const QString call = QStringLiteral("; p %1 %2 %3")
                                 .arg(shellQuote(folder + UploadTemporaryName(uploads[i].File)),
                                      shellQuote(folder + uploads[i].File))
                                 .arg(i);
        if (!current.isEmpty() && current.size() + call.size() > 60000) {
            commands << current + QStringLiteral("; ") + end;
            current.clear();
        }
        if (current.isEmpty()) current = function;
        current += call;
    }
    if (!current.isEmpty()) commands << current + QStringLiteral("; ") + end;
    return commands;
}

TCommitScript BuildCommitScript(const TFilesNeedingCommitingList& list)
{
    TCommitScript s;
    for (int i = 0; i < list.Count(); ++i) {
        const TFileNeedingCommiting& e = *list.Items(i);
        if (!TFilesNeedingCommitingList::EntryProblem(e).isEmpty()) {
            s.EntryLine.push_back(-1); // never sent
            continue;
        }
        if (e.ActionType == fnaaPut) {
            s.Lines << ScriptLine(QStringLiteral("lcd"), {e.SrcFolder})
                    << ScriptLine(QStringLiteral("mkdir"), {e.DestFolder})
                    << ScriptLine(QStringLiteral("cd"), {e.DestFolder});
            s.EntryLine.push_back(int(s.Lines.size()));
            s.Lines << ScriptLine(QStringLiteral("put"), {Store::WithTrailingDelimiter(e.SrcFolder) + e.SrcFile,
                                                          withSlash(e.DestFolder) + UploadTemporaryName(e.SrcFile)});
        } else if (e.ActionType == fnaaDelete) {
            s.Lines << ScriptLine(QStringLiteral("cd"), {e.DestFolder});
            s.EntryLine.push_back(int(s.Lines.size()));
            s.Lines << ScriptLine(QStringLiteral("del"), {withSlash(e.DestFolder) + e.SrcFile});
        }
    }
    return s;
}

namespace {
bool sameEntry(const TFileNeedingCommiting& a, const TFileNeedingCommiting& b)
{
    return a.SrcFile == b.SrcFile && a.DestFolder == b.DestFolder && a.SrcFolder == b.SrcFolder
           && a.ActionType == b.ActionType;
}

// Stops each changed or deleted trunk's gateway by name and lets the external
// profile start the gateways it now finds; a reload alone does neither.
void restartGateways(const TTransferContext& ctx, const TServerLogin& login, const QStringList& names,
                     TTransferResult& result)
{
    QStringList kills;
    for (const QString& n : names)
        kills << QStringLiteral("fs_cli -x ") + shellQuote(QStringLiteral("sofia profile external killgw ") + n);
    status(ctx, QStringLiteral("Restarting changed trunks on server..."));
    TTransferResult stop = RunServerCommand(ctx, login, kills.join(QStringLiteral("; ")));
    result.Output += stop.Output;
    if (!stop.Ok) {
        result.Fail(QStringLiteral("The changed trunks could not be stopped: ") + stop.Text());
        return;
    }
    TTransferResult scan =
        RunServerCommand(ctx, login, QStringLiteral("fs_cli -x 'sofia profile external rescan'"));
    result.Output += scan.Output;
    bool ok = scan.Ok;
    if (ok) {
        ok = false;
        for (const QString& l : scan.Output)
            if (l.trimmed().startsWith(QLatin1String("+OK"))) ok = true;
    }
    if (!ok)
        result.Fail(QStringLiteral("FreeSWITCH did not start the changed trunks (sofia profile external rescan). "
                                   "It answered:\n%1")
                        .arg(scan.Ok ? lastLines(scan.Output, 6) : scan.Text()));
}
} // namespace

// Once every entry has its outcome: entries that went through leave the
// list, the others stay, and the engine reloads when something changed and
// the run got to its end.
static void settleCommit(const TTransferContext& ctx, const TServerLogin& login, TFilesNeedingCommitingList& list,
                         const std::vector<TFileNeedingCommiting>& sent, const std::vector<int>& entryLine,
                         const std::vector<QString>& problems, bool broken, TTransferResult& result,
                         const QStringList* reloaded = nullptr)
{
    const QString gatewayFolder = Store::ServerFolder(QStringLiteral("sip_profiles/external"));
    QStringList gateways;
    QStringList failed;
    for (size_t i = 0; i < sent.size(); ++i) {
        const TFileNeedingCommiting& e = sent[i];
        if (!problems[i].isEmpty()) {
            if (entryLine[i] < 0) {
                result.Failures.push_back({e.SrcFile.left(200), e.DestFolder.left(200), problems[i]});
                failed << QStringLiteral("%1 in %2: %3").arg(e.SrcFile.left(200), e.DestFolder.left(200), problems[i]);
            } else {
                result.Failures.push_back({e.SrcFile, e.DestFolder, problems[i]});
                failed << (e.ActionType == fnaaPut ? QStringLiteral("upload of %1 to %2: %3")
                                                   : QStringLiteral("deletion of %1 in %2: %3"))
                              .arg(e.SrcFile, e.DestFolder, problems[i]);
            }
            continue;
        }
        ++result.Transferred;
        for (int k = 0; k < list.Count(); ++k) {
            if (sameEntry(*list.Items(k), e)) {
                list.Delete(k);
                break;
            }
        }
        if (withSlash(e.DestFolder) == gatewayFolder
            && (e.SrcFile.endsWith(QLatin1String(".xml")) || e.SrcFile.endsWith(QLatin1String(".trk")))) {
            const QString name = Store::GatewayName(QFileInfo(e.SrcFile).completeBaseName());
            if (!gateways.contains(name)) gateways << name;
        }
    }
    if (broken) {
        result.Fail(QStringLiteral("The commit to %1 broke off: %2 of %3 changes were made on the server before "
                                   "the connection ended; the other %4 stay in the list of changes. Files are sent "
                                   "under a temporary name and replace the old ones only once they arrived whole, so "
                                   "no file on the server is incomplete; FreeSWITCH was not asked to reload. Commit "
                                   "again once the server can be reached.")
                        .arg(login.Address)
                        .arg(result.Transferred)
                        .arg(sent.size())
                        .arg(failed.size()));
        return;
    }
    if (!failed.isEmpty()) {
        result.Fail(QStringLiteral("%1 of %2 changes could not be made on the server %3 and stay in the list of "
                                   "changes, to be sent again at the next commit:\n%4")
                        .arg(failed.size())
                        .arg(sent.size())
                        .arg(login.Address, failed.join(u'\n')));
        if (std::find(entryLine.cbegin(), entryLine.cend(), -1) != entryLine.cend())
            result.Messages << QStringLiteral("A change that cannot be sent can be taken out of the list: in the "
                                              "window when you commit, or with \"kestrix-cli pending drop FILE\".");
    }
    if (result.Transferred == 0) {
        result.Messages << QStringLiteral("Nothing was transferred, so FreeSWITCH was not asked to reload.");
        return;
    }
    if (!result.Backup.isEmpty())
        result.Messages << QStringLiteral("The server keeps the files this commit replaced or deleted in %1%2 "
                                          "(\"kestrix-cli rollback %2\" puts them back).")
                               .arg(ServerBackup::Folder(), result.Backup);

    status(ctx, QStringLiteral("Reloading files on server..."));
    TTransferResult reload;
    if (reloaded) {
        // The server command asked for it already, right after the files.
        readReloadReply(reload, *reloaded);
    } else {
        reload = ReloadEngine(ctx, login);
        result.Output += reload.Output;
    }
    result.ReloadReply = reload.ReloadReply;
    if (!reload.Ok) {
        result.Ok = false;
        result.Messages += reload.Messages;
        result.Cancelled = result.Cancelled || reload.Cancelled;
        return;
    }
    if (!gateways.isEmpty()) restartGateways(ctx, login, gateways, result);
    if (result.Ok)
        result.Messages << QStringLiteral("%1 changes were made on the server %2 and FreeSWITCH reloaded its "
                                          "configuration.")
                               .arg(result.Transferred)
                               .arg(login.Address);
}

// The commit as made where the server has no perl: psftp sends and deletes,
// one shell command renames; no backup is kept.
static TTransferResult commitPlain(const TTransferContext& ctx, const TServerLogin& login, TFilesNeedingCommitingList& list)
{
    // Entries that cannot be sent (also uploads whose local file is gone)
    // are left out of the script; the others keep their order.
    TCommitScript script;
    {
        TFilesNeedingCommitingList sendable;
        std::vector<int> position;
        for (int i = 0; i < list.Count(); ++i) {
            if (UnsendableReason(*list.Items(i)).isEmpty()) {
                position.push_back(sendable.Count());
                sendable.Add(*list.Items(i));
            } else {
                position.push_back(-1);
            }
        }
        const TCommitScript built = BuildCommitScript(sendable);
        script.Lines = built.Lines;
        for (int p : position) script.EntryLine.push_back(p < 0 ? -1 : built.EntryLine[size_t(p)]);
    }
    TTransferResult result;
    if (list.Count() == 0) {
        result.Messages << QStringLiteral("There is nothing to commit.");
        return result;
    }
    if (login.IsLocal()) {
        result.Messages << QStringLiteral("The server address is \"local\": nothing was sent to a server and the "
                                          "list of changes stays as it is.");
        return result;
    }
    std::vector<TFileNeedingCommiting> sent;
    for (int i = 0; i < list.Count(); ++i) sent.push_back(*list.Items(i));
    if (script.Lines.isEmpty()) {
        QStringList why;
        for (const TFileNeedingCommiting& e : sent)
            why << QStringLiteral("%1 in %2: %3").arg(e.SrcFile.left(200), e.DestFolder.left(200), UnsendableReason(e));
        result.Fail(QStringLiteral("None of the %1 changes can be sent; they stay in the list of changes. Take "
                                   "them out in the window when you commit, or with \"kestrix-cli pending drop "
                                   "FILE\":\n%2")
                        .arg(sent.size())
                        .arg(why.join(u'\n')));
        return result;
    }

    status(ctx, QStringLiteral("Uploading file(s) to server..."));
    const TToolRun run = runScript(ctx, login, script.Lines, true, result);
    step(ctx);
    if (!run.Reached) {
        result.Messages << QStringLiteral("No file was changed on the server; all %1 changes stay in the list.")
                               .arg(list.Count());
        return result;
    }

    const std::vector<TLineOutcome> outcome = outcomesPerLine(run.Output, script.Lines);
    // psftp did not get to the end of the script: nothing it sent is put in
    // place (a file it was sending may be cut short under its temporary name).
    bool broken = run.Lost || !outcome.back().Ran;
    // Uploads psftp confirmed are renamed into place in one server command;
    // only a rename the command confirmed counts.
    std::vector<TPlacedUpload> toPlace;
    std::vector<size_t> toPlaceEntry;
    for (size_t i = 0; i < sent.size(); ++i) {
        const TFileNeedingCommiting& e = sent[i];
        if (script.EntryLine[i] < 0 || e.ActionType != fnaaPut) continue;
        if (!transferProblem(outcome[size_t(script.EntryLine[i])], putDone(), outcome[size_t(script.EntryLine[i]) + 1])
                 .isEmpty())
            continue;
        toPlace.push_back({e.SrcFile, e.DestFolder});
        toPlaceEntry.push_back(i);
    }
    std::vector<bool> placed(sent.size(), false);
    QString placeProblem = broken ? QStringLiteral("the connection broke before it could be put in place") : QString();
    if (!broken && !toPlace.empty()) {
        status(ctx, QStringLiteral("Putting the files in place on server..."));
        for (const QString& command : PlaceUploadsCommands(toPlace)) {
            const TTransferResult place = RunServerCommand(ctx, login, command);
            result.Output += place.Output;
            bool all = false;
            for (const QString& l : place.Output) {
                const QString t = l.trimmed();
                if (t == QLatin1String(PlacedAllMark)) {
                    all = true;
                } else if (t.startsWith(QLatin1String(PlacedMark))) {
                    bool ok = false;
                    const qsizetype k = t.mid(qsizetype(qstrlen(PlacedMark))).toLongLong(&ok);
                    if (ok && k >= 0 && size_t(k) < toPlaceEntry.size()) placed[toPlaceEntry[size_t(k)]] = true;
                }
            }
            placeProblem = QStringLiteral("it arrived but could not be put in place: ") +
                           (place.Ok ? lastLines(place.Output, 4) : place.Text());
            if (!all) {
                broken = true;
                break;
            }
        }
    }
    std::vector<QString> problems(sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        const TFileNeedingCommiting& e = sent[i];
        if (script.EntryLine[i] < 0) {
            problems[i] = QStringLiteral("it was not sent because ") + UnsendableReason(e);
            continue;
        }
        const TLineOutcome& o = outcome[size_t(script.EntryLine[i])];
        problems[i] = e.ActionType == fnaaPut ? transferProblem(o, putDone(), outcome[size_t(script.EntryLine[i]) + 1])
                                              : deleteProblem(o);
        if (problems[i].isEmpty() && e.ActionType == fnaaPut && !placed[i]) problems[i] = placeProblem;
    }
    settleCommit(ctx, login, list, sent, script.EntryLine, problems, broken, result);
    return result;
}

// ---- the commit with the server's helper: backups, bulk transfer -----------

namespace {

// The helper needs perl; the bulk transfer tar as well.
const QString HelperCheck = QStringLiteral(
    "command -v perl >/dev/null 2>&1 || { echo kestrix-tools-missing; exit 0; }; ");
// A compressed archive also needs gzip.
QString streamCheck(bool compressed)
{
    return QStringLiteral("command -v tar >/dev/null 2>&1 && command -v perl >/dev/null 2>&1 || { echo "
                          "kestrix-tools-missing; command -v perl >/dev/null 2>&1 && echo kestrix-has-perl; exit 0; }; ")
           + (compressed ? QStringLiteral("command -v gzip >/dev/null 2>&1 || { echo kestrix-no-gzip; exit 0; }; ")
                         : QString())
           + QStringLiteral("echo kestrix-stream-started; ");
}

// plink in batch mode asks nothing: a host key it does not know yet ends it.
bool hostKeyUnconfirmed(const QStringList& out)
{
    return std::any_of(out.cbegin(), out.cend(), [](const QString& l) {
        return l.contains(QLatin1String("host key")) && l.contains(QLatin1String("batch mode"));
    });
}

QString fatalReason(const QStringList& out)
{
    for (const QString& line : out) {
        const qsizetype at = line.indexOf(QLatin1String("FATAL ERROR:"));
        if (at >= 0) return line.mid(at + 12).trimmed().left(200);
    }
    return {};
}

void takeOver(TTransferResult& into, const TTransferResult& from)
{
    into.Ok = into.Ok && from.Ok;
    into.Cancelled = into.Cancelled || from.Cancelled;
    if (from.HostKeyChanged) {
        into.HostKeyChanged = true;
        into.HostKeyFingerprint = from.HostKeyFingerprint;
        into.HostKeyLines = from.HostKeyLines;
    }
    into.Messages += from.Messages;
}

// Reads an upload's local file for the plan: its bytes, size and sha256.
bool readUpload(const TFileNeedingCommiting& e, QByteArray& data, QString& problem)
{
    QFile f(Store::WithTrailingDelimiter(e.SrcFolder) + e.SrcFile);
    if (!f.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("its local file could not be read: ") + f.errorString();
        return false;
    }
    data = f.readAll();
    return true;
}

ServerBackup::TPlanItem planItem(int index, const TFileNeedingCommiting& e, const QByteArray& data, const QString& staged)
{
    ServerBackup::TPlanItem it;
    it.Index = index;
    it.Delete = e.ActionType == fnaaDelete;
    it.Path = withSlash(e.DestFolder) + e.SrcFile;
    it.Staged = staged;
    it.Size = data.size();
    if (!it.Delete) it.Sha256Hex = QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
    return it;
}

// The helper's plan for the entries sent: each upload's local file is read
// and handed to `stage`, which says where its bytes travel (an archive
// member, a staged path on the server); a delete travels as a name only.
// An entry that cannot go gets its reason in `problems` and no plan line.
std::vector<ServerBackup::TPlanItem>
planCommit(const std::vector<TFileNeedingCommiting>& sent, const std::vector<int>& entryLine,
           std::vector<QString>& problems,
           const std::function<QString(size_t, const TFileNeedingCommiting&, const QByteArray&)>& stage)
{
    std::vector<ServerBackup::TPlanItem> items;
    for (size_t i = 0; i < sent.size(); ++i) {
        const TFileNeedingCommiting& e = sent[i];
        if (entryLine[i] < 0) {
            problems[i] = QStringLiteral("it was not sent because ") + UnsendableReason(e);
            continue;
        }
        QByteArray data;
        if (e.ActionType == fnaaPut) {
            if (!readUpload(e, data, problems[i])) continue;
            items.push_back(planItem(int(i), e, data, stage(i, e, data)));
        } else {
            items.push_back(planItem(int(i), e, data, QString()));
        }
    }
    return items;
}

// Each entry's outcome from what the helper reported: "" when it was done.
void readOutcomes(const ServerBackup::TReport& report, const std::vector<TFileNeedingCommiting>& sent,
                  std::vector<QString>& problems, bool broken, TTransferResult& result)
{
    for (size_t i = 0; i < sent.size(); ++i) {
        if (!problems[i].isEmpty()) continue;
        const int k = int(i);
        if (report.Placed.count(k)) {
            const TServerChange& c = report.Placed.at(k);
            if (c.Kind != QLatin1String("unchanged")) result.Changes.push_back(c);
        } else if (report.Failed.count(k)) {
            problems[i] = report.Failed.at(k).second;
        } else if (!report.FailedAll.isEmpty()) {
            problems[i] = QStringLiteral("nothing was changed because no backup could be made on the server: ")
                          + report.FailedAll;
        } else if (!report.StreamProblem.isEmpty()) {
            problems[i] = QStringLiteral("the files did not arrive whole on the server (%1), so none was put in place")
                              .arg(report.StreamProblem);
        } else if (report.PlanIncomplete) {
            problems[i] = QStringLiteral("the list of changes did not arrive whole on the server, so nothing was changed");
        } else {
            problems[i] = broken ? QStringLiteral("the connection broke before it could be put in place")
                                 : QStringLiteral("the server did not report it");
        }
    }
    result.Backup = report.Backup;
}

} // namespace


namespace {

enum class TBulkRun { Done, NoTar, NoPerl };

// Runs plink in batch mode with `input` as the command's standard input.
TToolRun runStream(const TTransferContext& ctx, const TServerLogin& login, const QString& command,
                   const std::function<QByteArray()>& input, TTransferResult& result)
{
    return runTool(ctx, login, QLatin1String(PlinkName),
                   [&](const QString& pw) {
                       QStringList args = PlinkArguments(login, pw, command);
                       args.insert(1, QStringLiteral("-batch"));
                       args.insert(2, QStringLiteral("-T"));
                       return args;
                   },
                   result, {}, {}, input);
}

// The caller's last look before anything is sent, asked once.
struct TSendGate {
    const std::function<bool()>& Ask;
    std::optional<bool> Answer;
    bool Pass()
    {
        if (!Answer) Answer = Ask ? Ask() : true;
        return *Answer;
    }
};

void holdCommit(TTransferResult& result, int count)
{
    result = TTransferResult();
    result.Held = true;
    result.Ok = false;
    result.Messages << QStringLiteral("Nothing was sent to the server; all %1 changes stay in the list.").arg(count);
}

// All uploads in one tar stream over one plink login, unpacked into a
// staging folder on the server and put in place by the helper, which checks
// each file's size and sha256 first and keeps a backup.
TBulkRun commitInBulk(const TTransferContext& ctx, const TServerLogin& login, TFilesNeedingCommitingList& list,
                      const std::vector<TFileNeedingCommiting>& sent, const std::vector<int>& entryLine,
                      TSendGate& gate, TTransferResult& result)
{
    std::vector<QString> problems(sent.size());
    // The archive is made while plink logs in, once the caller's last look
    // let it go; a stream without bytes changes nothing on the server.
    QByteArray plainArchive, archive;
    bool built = false;
    const auto build = [&] {
        if (built) return;
        built = true;
        ServerBackup::TTarWriter tar;
        const std::vector<ServerBackup::TPlanItem> items =
            planCommit(sent, entryLine, problems, [&](size_t i, const TFileNeedingCommiting&, const QByteArray& data) {
                const QString member = QStringLiteral("f/%1").arg(i);
                tar.Add(member, data);
                return member;
            });
        // The plan comes last: when it arrived whole, so did every file.
        tar.Add(QStringLiteral(".kestrix-plan"), ServerBackup::Plan(ctx.Operator, items));
        // Compressed: plink passes the bytes on slowly, and configuration
        // text shrinks to a tenth or less.
        plainArchive = tar.Finish();
        archive = ServerBackup::Gzip(plainArchive);
    };
    bool compressed = true;
    const auto input = [&]() -> QByteArray {
        if (!gate.Pass()) return {};
        build();
        return compressed ? archive : plainArchive;
    };
    // The engine reloads in the same login once the helper changed something.
    const auto commandFor = [](bool gz) {
        return streamCheck(gz) + ServerBackup::Command(QStringLiteral("stream"), gz ? QStringList{QStringLiteral("gzip")} : QStringList{})
               + QStringLiteral("; if [ $? -eq 0 ]; then echo kestrix-reload; fs_cli -x reloadxml; fi");
    };

    status(ctx, QStringLiteral("Uploading file(s) to server..."));
    TTransferResult run1;
    TToolRun run = runStream(ctx, login, commandFor(compressed), input, run1);
    if (!gate.Pass()) {
        holdCommit(result, list.Count());
        return TBulkRun::Done;
    }
    if (hostKeyUnconfirmed(run.Output)) {
        // The host key question is asked (and a changed key refused) by a
        // run that may answer it; then the stream goes again.
        const TTransferResult probe = RunServerCommand(ctx, login, QStringLiteral("true"));
        result.Output += run.Output;
        result.Output += probe.Output;
        if (!probe.Ok) {
            takeOver(result, probe);
            result.Messages << QStringLiteral("No file was changed on the server; all %1 changes stay in the list.")
                                   .arg(list.Count());
            return TBulkRun::Done;
        }
        run1 = TTransferResult();
        run = runStream(ctx, login, commandFor(compressed), input, run1);
    }
    if (ServerBackup::ReadReport(run.Output).NoGzip) {
        // A server without gzip gets the archive as it is.
        result.Output += run.Output;
        compressed = false;
        run1 = TTransferResult();
        run = runStream(ctx, login, commandFor(compressed), input, run1);
    }
    result.Output += run.Output;
    step(ctx);
    const ServerBackup::TReport report = ServerBackup::ReadReport(run.Output);
    if (report.ToolsMissing) return report.HasPerl ? TBulkRun::NoTar : TBulkRun::NoPerl;
    // Nothing reached the server only when the tool says so (no login, host
    // key, password); a connection lost, a cancel or a time-out after the
    // login may have left the whole stream with the server, which then puts
    // in place what arrived whole.
    const QString fatal = fatalReason(run.Output);
    const bool lost = run.Process.TimedOut || run1.Cancelled || fatal.contains(QLatin1String("unexpectedly closed"))
                      || fatal.contains(QLatin1String("connection abort")) || fatal.contains(QLatin1String("reset by peer"))
                      || fatal.contains(QLatin1String("Broken pipe"));
    const bool started = lost || std::any_of(run.Output.cbegin(), run.Output.cend(), [](const QString& l) {
        return l.contains(QLatin1String("kestrix-stream-started"));
    });
    if (!started && report.Placed.empty()) {
        takeOver(result, run1);
        if (run1.Ok)
            result.Fail(QStringLiteral("The server %1 did not run the commit's command.%2")
                            .arg(login.Address)
                            .arg(run.Output.isEmpty() ? QString() : QStringLiteral(" It printed:\n") + lastLines(run.Output, 6)));
        result.Messages << QStringLiteral("No file was changed on the server; all %1 changes stay in the list.")
                               .arg(list.Count());
        return TBulkRun::Done;
    }
    status(ctx, QStringLiteral("Putting the files in place on server..."));
    step(ctx);
    const bool broken = !report.All && report.StreamProblem.isEmpty();
    if (broken) {
        result.Ok = false;
        result.Cancelled = result.Cancelled || run1.Cancelled;
        if (run1.Cancelled || run.Process.TimedOut) {
            result.Messages += run1.Messages;
        } else {
            result.Messages << QStringLiteral("The connection to the server %1 was lost in the middle of the transfer (%2).")
                                   .arg(login.Address, fatal.isEmpty() ? QStringLiteral("plink ended early") : fatal);
        }
    }
    readOutcomes(report, sent, problems, broken, result);
    QStringList reloadOutput;
    bool reloaded = false;
    for (const QString& l : run.Output) {
        if (reloaded) reloadOutput << l;
        else if (l.trimmed() == QLatin1String("kestrix-reload")) reloaded = true;
    }
    settleCommit(ctx, login, list, sent, entryLine, problems, broken, result, reloaded ? &reloadOutput : nullptr);
    return TBulkRun::Done;
}

// Without tar on the server: psftp sends the uploads into a staging folder
// and then the plan, and the helper puts them in place with a backup.
void commitWithHelper(const TTransferContext& ctx, const TServerLogin& login, TFilesNeedingCommitingList& list,
                      const std::vector<TFileNeedingCommiting>& sent, const std::vector<int>& entryLine,
                      TTransferResult& result)
{
    std::vector<QString> problems(sent.size());
    std::vector<int> putLine(sent.size(), -1);
    const QString staging = ServerBackup::StagingFolder()
                            + QStringLiteral("psftp-%1/").arg(QDateTime::currentMSecsSinceEpoch());
    QStringList lines{ScriptLine(QStringLiteral("mkdir"), {ServerBackup::StagingFolder()}),
                      ScriptLine(QStringLiteral("mkdir"), {staging})};
    const std::vector<ServerBackup::TPlanItem> items =
        planCommit(sent, entryLine, problems, [&](size_t i, const TFileNeedingCommiting& e, const QByteArray&) {
            const QString staged = staging + QString::number(i);
            putLine[i] = int(lines.size());
            lines << ScriptLine(QStringLiteral("put"), {Store::WithTrailingDelimiter(e.SrcFolder) + e.SrcFile, staged});
            return staged;
        });
    const QString localPlan = Store::WithTrailingDelimiter(ctx.WorkingDir) + QStringLiteral(".kestrix-plan");
    Store::WriteFileAtomically(localPlan, ServerBackup::Plan(ctx.Operator, items));
    const QString serverPlan = staging + QStringLiteral(".kestrix-plan");
    const int planLine = int(lines.size());
    lines << ScriptLine(QStringLiteral("put"), {localPlan, serverPlan});

    status(ctx, QStringLiteral("Uploading file(s) to server..."));
    const TToolRun run = runScript(ctx, login, lines, true, result);
    QFile::remove(localPlan);
    step(ctx);
    if (!run.Reached) {
        result.Messages << QStringLiteral("No file was changed on the server; all %1 changes stay in the list.")
                               .arg(list.Count());
        return;
    }
    const std::vector<TLineOutcome> outcome = outcomesPerLine(run.Output, lines);
    bool broken = run.Lost || !outcome.back().Ran;
    for (size_t i = 0; i < sent.size(); ++i) {
        if (!problems[i].isEmpty() || putLine[i] < 0) continue;
        const size_t line = size_t(putLine[i]);
        problems[i] = transferProblem(outcome[line], putDone(), outcome[line + 1]);
    }
    ServerBackup::TReport report;
    if (!broken) {
        const QString planProblem = transferProblem(outcome[size_t(planLine)], putDone(), outcome[size_t(planLine) + 1]);
        if (!planProblem.isEmpty()) {
            report.PlanIncomplete = true;
        } else {
            status(ctx, QStringLiteral("Putting the files in place on server..."));
            const TTransferResult place =
                RunServerCommand(ctx, login, HelperCheck + ServerBackup::Command(QStringLiteral("place"), {serverPlan}));
            result.Output += place.Output;
            report = ServerBackup::ReadReport(place.Output);
            if (report.ToolsMissing) {
                result.Fail(QStringLiteral("The server %1 has no perl, which Kestrix needs there to put files in place "
                                           "with a backup.").arg(login.Address));
                report.PlanIncomplete = true;
            } else if (!report.All) {
                broken = true;
                if (!place.Ok) result.Messages += place.Messages;
            }
        }
    }
    readOutcomes(report, sent, problems, broken, result);
    settleCommit(ctx, login, list, sent, entryLine, problems, broken, result);
}

} // namespace

TTransferResult Commit(const TTransferContext& ctx, const TServerLogin& login, TFilesNeedingCommitingList& list,
                       const std::function<bool()>& beforeSending)
{
    TSendGate gate{beforeSending, {}};
    // Entries that cannot be sent (also uploads whose local file is gone)
    // are left out; the others keep their order.
    TTransferResult result;
    if (list.Count() == 0) {
        result.Messages << QStringLiteral("There is nothing to commit.");
        return result;
    }
    if (login.IsLocal()) {
        if (!gate.Pass()) {
            holdCommit(result, list.Count());
            return result;
        }
        result.Messages << QStringLiteral("The server address is \"local\": nothing was sent to a server and the "
                                          "list of changes stays as it is.");
        return result;
    }
    std::vector<TFileNeedingCommiting> sent;
    std::vector<int> entryLine;
    for (int i = 0; i < list.Count(); ++i) {
        sent.push_back(*list.Items(i));
        entryLine.push_back(UnsendableReason(sent.back()).isEmpty() ? 0 : -1);
    }
    // KESTRIX_COMMIT_TRANSPORT: "psftp" sends file by file even where the
    // server has tar; "plain" also does without the helper (no backup).
    const QString transport = qEnvironmentVariable("KESTRIX_COMMIT_TRANSPORT");
    const bool bulk = transport != QLatin1String("psftp") && transport != QLatin1String("plain")
                      && std::find(entryLine.cbegin(), entryLine.cend(), 0) != entryLine.cend();
    // The bulk stream asks while plink logs in; the other ways first.
    if (!bulk && !gate.Pass()) {
        holdCommit(result, list.Count());
        return result;
    }
    if (std::find(entryLine.cbegin(), entryLine.cend(), 0) == entryLine.cend()) return commitPlain(ctx, login, list);
    if (transport == QLatin1String("plain")) return commitPlain(ctx, login, list);
    if (transport != QLatin1String("psftp")) {
        switch (commitInBulk(ctx, login, list, sent, entryLine, gate, result)) {
        case TBulkRun::Done:
            return result;
        case TBulkRun::NoPerl: {
            TTransferResult plain = commitPlain(ctx, login, list);
            plain.Output = result.Output + plain.Output;
            plain.Messages << QStringLiteral("The server %1 has no perl, so it keeps no backup of the files this "
                                             "commit replaced or deleted, and the commit cannot be rolled back.")
                                  .arg(login.Address);
            return plain;
        }
        case TBulkRun::NoTar:
            break;
        }
    }
    commitWithHelper(ctx, login, list, sent, entryLine, result);
    return result;
}

// ---- backups on the server and rolling back ---------------------------------

std::vector<TServerBackup> ListBackups(const TTransferContext& ctx, const TServerLogin& login, TTransferResult& result)
{
    if (login.IsLocal()) {
        result.Fail(QStringLiteral("The server address is \"local\": there is no server that keeps backups."));
        return {};
    }
    status(ctx, QStringLiteral("Reading the list of backups on server..."));
    const TTransferResult run = RunServerCommand(ctx, login, HelperCheck + ServerBackup::Command(QStringLiteral("list")));
    result.Output += run.Output;
    takeOver(result, run);
    if (!run.Ok) return {};
    const ServerBackup::TReport report = ServerBackup::ReadReport(run.Output);
    if (report.ToolsMissing) {
        result.Fail(QStringLiteral("The server %1 has no perl, which Kestrix needs there to keep and read backups.")
                        .arg(login.Address));
        return {};
    }
    if (!report.All) {
        result.Fail(QStringLiteral("The list of backups did not arrive whole from the server %1.").arg(login.Address));
        return {};
    }
    return report.Backups;
}

TTransferResult Rollback(const TTransferContext& ctx, const TServerLogin& login, const QString& id)
{
    TTransferResult result;
    if (login.IsLocal()) {
        result.Fail(QStringLiteral("The server address is \"local\": there is no server to roll back."));
        return result;
    }
    status(ctx, QStringLiteral("Rolling back on server..."));
    const TTransferResult run =
        RunServerCommand(ctx, login, HelperCheck + ServerBackup::Command(QStringLiteral("rollback"), {id, ctx.Operator}));
    result.Output += run.Output;
    const ServerBackup::TReport report = ServerBackup::ReadReport(run.Output);
    if (report.ToolsMissing) {
        result.Fail(QStringLiteral("The server %1 has no perl, which Kestrix needs there to roll back.").arg(login.Address));
        return result;
    }
    if (report.NoSuchBackup) {
        result.Fail(QStringLiteral("The server %1 has no backup %2 (in %3).").arg(login.Address, id, ServerBackup::Folder()));
        return result;
    }
    for (const auto& [k, c] : report.Placed)
        if (c.Kind != QLatin1String("unchanged")) result.Changes.push_back(c);
    QStringList failed;
    for (const auto& [k, f] : report.Failed) {
        const QFileInfo fi(f.first);
        result.Failures.push_back({fi.fileName(), withSlash(fi.path()), f.second});
        failed << QStringLiteral("%1: %2").arg(f.first, f.second);
    }
    if (!report.FailedAll.isEmpty())
        failed << QStringLiteral("nothing was changed because no backup could be made: ") + report.FailedAll;
    result.Backup = report.Backup;
    if (!report.All) {
        takeOver(result, run);
        result.Fail(QStringLiteral("The rollback on %1 broke off before the server reported its end: the server "
                                   "completes it by itself, but FreeSWITCH was not asked to reload. Look at the "
                                   "backups with \"kestrix-cli rollback --list\" and reload with \"kestrix-cli reload\".")
                        .arg(login.Address));
        return result;
    }
    if (!failed.isEmpty())
        result.Fail(QStringLiteral("%1 files could not be put back on the server %2:\n%3")
                        .arg(failed.size())
                        .arg(login.Address, failed.join(u'\n')));
    if (result.Changes.empty()) {
        result.Messages << QStringLiteral("Nothing was changed, so FreeSWITCH was not asked to reload.");
        return result;
    }
    status(ctx, QStringLiteral("Reloading files on server..."));
    const TTransferResult reload = ReloadEngine(ctx, login);
    result.Output += reload.Output;
    result.ReloadReply = reload.ReloadReply;
    if (!reload.Ok) {
        result.Ok = false;
        result.Messages += reload.Messages;
        return result;
    }
    result.Messages << QStringLiteral("%1 files of the backup %2 were put back on the server %3 and FreeSWITCH "
                                      "reloaded its configuration. What they replaced is kept in the backup %4.")
                           .arg(result.Changes.size())
                           .arg(id, login.Address, result.Backup);
    return result;
}

TTransferResult FetchFiles(const TTransferContext& ctx, const TServerLogin& login, const QStringList& serverPaths,
                           const QStringList& gone, const QString& localRoot)
{
    TTransferResult result;
    const QString local = Store::WithTrailingDelimiter(localRoot);
    const QString remote = QString::fromLatin1(Store::ServerConfDir);
    auto localOf = [&](const QString& p) { return local + p.mid(remote.size()); };
    for (const QString& p : gone) {
        if (!p.startsWith(remote)) continue;
        try {
            Store::DeleteFileIfExists(localOf(p));
            ++result.Transferred;
        } catch (const EKXError& e) {
            result.Fail(e.Message);
        }
    }
    if (serverPaths.isEmpty()) return result;
    const QString stagingPrefix = QStringLiteral(".kestrix-fetch-");
    QTemporaryDir staging(local + stagingPrefix + QStringLiteral("XXXXXX"));
    if (!staging.isValid())
        throw EKXError(QStringLiteral("Unable to create a temporary folder in %1: %2").arg(local, staging.errorString()));
    QStringList script;
    QStringList targets;
    for (int i = 0; i < serverPaths.size(); ++i) {
        script << ScriptLine(QStringLiteral("get"), {serverPaths[i], staging.path() + QStringLiteral("/%1").arg(i)});
        targets << localOf(serverPaths[i]);
    }
    status(ctx, QStringLiteral("Downloading configuration files from server..."));
    const TToolRun run = runScript(ctx, login, script, true, result);
    if (!run.Reached) return result;
    const std::vector<TLineOutcome> o = outcomesPerLine(run.Output, script);
    QStringList failed;
    for (int i = 0; i < serverPaths.size(); ++i) {
        QString problem = transferProblem(o[size_t(i)], getDone(), o[size_t(i) + 1]);
        if (problem.isEmpty()) {
            try {
                Store::EnsureDir(QFileInfo(targets[i]).absolutePath());
                std::error_code ec;
                std::filesystem::rename(std::filesystem::path((staging.path() + QStringLiteral("/%1").arg(i)).toStdU16String()),
                                        std::filesystem::path(targets[i].toStdU16String()), ec);
                if (ec) problem = QString::fromLocal8Bit(ec.message().c_str());
            } catch (const EKXError& e) {
                problem = e.Message;
            }
        }
        if (problem.isEmpty()) ++result.Transferred;
        else failed << QStringLiteral("%1: %2").arg(serverPaths[i], problem);
    }
    if (!failed.isEmpty())
        result.Fail(QStringLiteral("The local copies of these files could not be brought up to date from %1; the "
                                   "next download brings them:\n%2")
                        .arg(login.Address, failed.join(u'\n')));
    return result;
}

// ---- the configuration download --------------------------------------------

std::vector<TFileNeedingCommiting> PeekStoredPendingChanges(const QString& folder)
{
    std::vector<TFileNeedingCommiting> entries;
    const QString f = Store::WithTrailingDelimiter(folder);
    const QString g = QStringLiteral("General");
    for (const QString& name : QDir(f).entryList({QStringLiteral("*.fnc")}, QDir::Files)) {
        const TIniFile ini(f + name);
        TFileNeedingCommiting e;
        e.ActionType = ini.ReadInteger(g, QStringLiteral("ActionType"), 2);
        e.SrcFile = ini.ReadString(g, QStringLiteral("SrcFile"), QString());
        e.SrcFolder = ini.ReadString(g, QStringLiteral("SrcFolder"), QString());
        e.DestFolder = ini.ReadString(g, QStringLiteral("DestFolder"), QString());
        entries.push_back(e);
    }
    return entries;
}

TTransferResult DownloadTreeWithPsftp(const TTransferContext& ctx, const TServerLogin& login, const QString& remoteFolder,
                                      const QString& localFolder, const std::vector<TFileNeedingCommiting>& keepLocal)
{
    TTransferResult result;
    if (login.IsLocal()) {
        result.Messages << QStringLiteral("The server address is \"local\": nothing was downloaded.");
        return result;
    }
    const QString local = Store::WithTrailingDelimiter(localFolder);
    const QString remote = withSlash(remoteFolder);
    Store::EnsureDir(local);

    // Files whose pending change must survive: by the upload's own path and by
    // the server path mapped into the local folder.
    QSet<QString> keep;
    for (const TFileNeedingCommiting& e : keepLocal) {
        if (e.SrcFile.isEmpty()) continue;
        if (e.ActionType == fnaaPut && !e.SrcFolder.isEmpty())
            keep.insert(absoluteClean(Store::WithTrailingDelimiter(e.SrcFolder) + e.SrcFile));
        const QString dest = withSlash(e.DestFolder);
        if (dest.startsWith(remote)) keep.insert(absoluteClean(local + dest.mid(remote.size()) + e.SrcFile));
    }

    // Everything arrives in a folder of its own first: a failed or partial
    // download never leaves half-replaced files behind it. Such a folder left
    // by a run that was killed is removed first.
    const QString stagingPrefix = QStringLiteral(".kestrix-download-");
    for (const QString& old : QDir(local).entryList({stagingPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        QDir(local + old).removeRecursively();
    QTemporaryDir staging(local + stagingPrefix + QStringLiteral("XXXXXX"));
    if (!staging.isValid())
        throw EKXError(QStringLiteral("Unable to create a temporary folder in %1: %2").arg(local, staging.errorString()));
    const QStringList script{ScriptLine(QStringLiteral("get -r"), {remote, staging.path()})};
    // psftp takes "get -r" as one command with its option; quoting keeps the two paths apart.
    const TToolRun run = runScript(ctx, login, script, false, result);
    if (!run.Reached) return result;

    const std::vector<TLineOutcome> o = outcomesPerLine(run.Output, script);
    QStringList errors = o[0].Ran ? errorsAmong(o[0].Lines, getDone()) : QStringList{QStringLiteral("psftp did not get to the download")};
    // psftp names each file as it begins to fetch it, and names the next one
    // (or goes on to "quit") only once the file is complete; an error about
    // it comes in between. Only files so confirmed replace local ones: a file
    // psftp created but never filled stays in the staging folder.
    QSet<QString> complete;
    {
        static const QRegularExpression named(QStringLiteral("^remote:.* => local:(.*)$"));
        const QStringList& lines = o[0].Lines;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch m = named.match(lines[i]);
            if (!m.hasMatch()) continue;
            const bool followed = i + 1 < lines.size() ? named.match(lines[i + 1]).hasMatch() : o[1].Ran;
            if (followed) complete.insert(absoluteClean(m.captured(1)));
        }
    }

    int copied = 0;
    QStringList kept;
    QStringList incomplete;
    ServerCopy::TManifest manifest = ServerCopy::ReadManifest(local, remote);
    std::unique_ptr<ServerCopy::TPackWriter> pack;
    try {
        // Not in the staging folder: everything there is taken as downloaded.
        pack = std::make_unique<ServerCopy::TPackWriter>(local, ServerCopy::Folder(local));
    } catch (const EKXError& e) {
        result.Messages << e.Message;
    }
    const QDir stagingDir(staging.path());
    QDirIterator it(staging.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString rel = stagingDir.relativeFilePath(from);
        const QString to = local + rel;
        if (!complete.contains(absoluteClean(from))) {
            incomplete << rel;
            continue;
        }
        // The untouched copy follows what the server sent (its time is not
        // known on this path).
        {
            QByteArray bytes;
            try {
                if (pack && Store::ReadFileBytes(from, bytes))
                    manifest.insert(rel, ServerCopy::TEntry{bytes.size(), QStringLiteral("-"), pack->Number(), pack->Append(bytes)});
                else manifest.remove(rel);
            } catch (const EKXError&) {
                manifest.remove(rel);
            }
        }
        if (keep.contains(absoluteClean(to))) {
            kept << rel;
            continue;
        }
        try {
            Store::EnsureDir(QFileInfo(to).absolutePath());
        } catch (const EKXError& e) {
            errors << e.Message;
            continue;
        }
        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()), ec);
        if (ec) {
            errors << QStringLiteral("Unable to replace %1: %2").arg(to, QString::fromLocal8Bit(ec.message().c_str()));
            continue;
        }
        ++copied;
    }
    result.Transferred = copied;
    try {
        ServerCopy::Save(local, remote, manifest, pack.get());
    } catch (const EKXError& e) {
        result.Messages << e.Message;
    }
    if (!kept.isEmpty()) {
        kept.sort();
        result.Messages << QStringLiteral("These files have changes that are not yet committed and kept their local "
                                          "content:\n%1")
                               .arg(kept.join(u'\n'));
    }
    if (!incomplete.isEmpty()) {
        incomplete.sort();
        result.Fail(QStringLiteral("These files did not arrive complete from %1 and the local copies were left as "
                                   "they were:\n%2")
                        .arg(login.Address, incomplete.join(u'\n')));
    }
    if (!errors.isEmpty() && !run.Lost)
        result.Fail(QStringLiteral("Some files could not be downloaded from %1%2:\n%3")
                        .arg(login.Address, remote, errors.join(u'\n')));
    return result;
}

} // namespace RemoteTransfer

// ---- the incremental download -------------------------------------------------

namespace {

const QByteArray ListBegin = QByteArrayLiteral("kestrix-list-begin\n");
const QByteArray ListEnd = QByteArrayLiteral("kestrix-list-end ");
const QByteArray NoTools = QByteArrayLiteral("kestrix-no-tools");
const QByteArray TarBegin = QByteArrayLiteral("kestrix-tar-begin\n");
// Longest list of file names given to the server's tar on its command line;
// more changed files than that fetch the whole tree instead.
constexpr qsizetype MaxNamesInCommand = 60000;

// What is left out on the server: Kestrix's own hidden folders there (the
// commit's back-ups) and temporary files of a commit that broke off.
const char* ServerPrune = "\\( -path './.kestrix-*' -o -name '.*.kxnew' \\) -prune -o -type f";

// One command that lists the server's tree, NUL separated (any file name is
// safe): "<size> <time> <path>" per regular file, between two marks; or says
// that the server lacks the tools of the fast path.
QString listingCommand(const QString& remote)
{
    return QStringLiteral("cd -- %1 || exit 97; "
                          "if command -v tar >/dev/null 2>&1 && command -v find >/dev/null 2>&1 "
                          "&& find . -maxdepth 0 -printf '' >/dev/null 2>&1; then "
                          "printf 'kestrix-list-begin\\n'; "
                          "find . %2 -printf '%s %T@ %P\\0'; s=$?; "
                          "printf 'kestrix-list-end %d\\n' \"$s\"; "
                          "else echo kestrix-no-tools; fi")
        .arg(shellQuote(remote), QLatin1String(ServerPrune));
}

// One command that sends the named files (or, with no names, every listed
// file) as a tar stream on its standard output, after a mark.
QString tarCommand(const QString& remote, const QStringList& names)
{
    QString cmd = QStringLiteral("cd -- %1 || exit 97; printf 'kestrix-tar-begin\\n'; ").arg(shellQuote(remote));
    if (names.isEmpty())
        return cmd + QStringLiteral("find . %1 -print0 | tar -c -f - --null --no-recursion -T -").arg(QLatin1String(ServerPrune));
    cmd += QStringLiteral("tar -c -f - --no-recursion --");
    for (const QString& n : names) cmd += QStringLiteral(" ") + shellQuote(QStringLiteral("./") + n);
    return cmd;
}

// A local tar that unpacks a stream into a folder as it arrives. It reads
// from a pipe of its own with a large buffer, so that the stream goes on
// coming from the server while tar writes the files: the download waits for
// tar only when it is a megabyte behind.
class TUnpacker {
public:
    explicit TUnpacker(const QString& folder) : m_errors(folder + QStringLiteral("/../.tar-errors"))
    {
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0) return;
        ::fcntl(p[1], F_SETPIPE_SZ, 1 << 20); // as large as an ordinary user may make it; a smaller one only waits more
        // Writing to a tar that ended must give an error here, not end this program.
        struct sigaction sa {};
        if (::sigaction(SIGPIPE, nullptr, &sa) == 0 && sa.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
        const QByteArray dir = QFile::encodeName(folder);
        const QByteArray errors = QFile::encodeName(m_errors);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, p[0], 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, errors.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const char* argv[] = {"tar", "-x", "-f", "-", "--no-same-owner", "--no-same-permissions", "-C", dir.constData(), nullptr};
        m_started = ::posix_spawnp(&m_pid, "tar", &fa, nullptr, const_cast<char* const*>(argv), environ) == 0;
        posix_spawn_file_actions_destroy(&fa);
        ::close(p[0]);
        if (m_started) m_fd = p[1];
        else ::close(p[1]);
    }
    ~TUnpacker()
    {
        if (m_fd >= 0) ::close(m_fd);
        if (m_started && !m_reaped) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        QFile::remove(m_errors);
    }
    bool Started() const { return m_started; }
    void Write(const QByteArray& bytes)
    {
        const char* at = bytes.constData();
        qint64 left = bytes.size();
        while (m_fd >= 0 && left > 0) {
            const ssize_t n = ::write(m_fd, at, size_t(left));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) { // tar ended: what it said tells why
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            at += n;
            left -= n;
        }
    }
    // Ends the stream; the problem tar reported, or empty.
    QString Finish()
    {
        if (!m_started) return QStringLiteral("tar could not be started here");
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        int status = 0;
        pid_t got;
        do got = ::waitpid(m_pid, &status, 0);
        while (got < 0 && errno == EINTR);
        m_reaped = true;
        if (got == m_pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
        QByteArray said;
        Store::ReadFileBytes(m_errors, said);
        const QString text = QString::fromLocal8Bit(said).trimmed();
        if (!text.isEmpty()) return text.left(400);
        return WIFEXITED(status) ? QStringLiteral("tar ended with status %1").arg(WEXITSTATUS(status))
                                 : QStringLiteral("tar was ended by signal %1").arg(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }

private:
    QString m_errors;
    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_started = false;
    bool m_reaped = false;
};

struct TStat {
    bool Exists = false;
    qint64 Size = -1;
    qint64 MTime = 0;
};
TStat statOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {true, qint64(st.st_size), qint64(st.st_mtime)};
}

// Folders known to exist, so that thousands of files in one folder make it once.
thread_local QSet<QString> g_madeFolders;

bool renameFile(const QString& from, const QString& to, QString& error)
{
    const QString folder = to.left(to.lastIndexOf(u'/') + 1);
    if (!g_madeFolders.contains(folder)) {
        Store::EnsureDir(folder);
        g_madeFolders.insert(folder);
    }
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
    error = QStringLiteral("Unable to replace %1: %2").arg(to, QString::fromLocal8Bit(strerror(errno)));
    return false;
}

// The copy's bytes of a file, with the server's time (when known), put in
// place by a rename.
bool writeWithTime(const QByteArray& bytes, qint64 seconds, const QString& to, QString& error)
{
    const QString tmp = QFileInfo(to).absolutePath() + QStringLiteral("/.") + QFileInfo(to).fileName() + QStringLiteral(".kxcopy");
    try {
        Store::EnsureDir(QFileInfo(to).absolutePath());
        Store::WriteNewFile(tmp, bytes, to, true);
    } catch (const EKXError& e) {
        error = QStringLiteral("Unable to restore %1: %2").arg(to, e.Message);
        return false;
    }
    if (seconds >= 0) {
        const struct timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(tmp).constData(), times, 0);
    }
    return renameFile(tmp, to, error);
}

void syncFileSystemOf(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

} // namespace

namespace RemoteTransfer {

TTransferResult DownloadTree(const TTransferContext& ctx, const TServerLogin& login, const QString& remoteFolder,
                             const QString& localFolder, const std::vector<TFileNeedingCommiting>& keepLocal)
{
    TTransferResult result;
    if (login.IsLocal()) {
        result.Messages << QStringLiteral("The server address is \"local\": nothing was downloaded.");
        return result;
    }
    const QString local = Store::WithTrailingDelimiter(localFolder);
    const QString remote = withSlash(remoteFolder);
    Store::EnsureDir(local);

    // Folders of earlier runs that were killed are removed first.
    const QString stagingPrefix = QStringLiteral(".kestrix-download-");
    for (const QString& old : QDir(local).entryList({stagingPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        QDir(local + old).removeRecursively();

    // Where the tar stream goes as it comes: unpacked by tar for the working
    // directory, and read here into one new pack of the untouched copy.
    std::unique_ptr<QTemporaryDir> staging;
    QString work;
    std::unique_ptr<TUnpacker> toWork;
    std::unique_ptr<ServerCopy::TPackWriter> pack;
    struct TGot {
        qint64 Offset = 0;
        qint64 Size = 0;
    };
    QHash<QString, TGot> got;
    QString current;       // the member whose bytes are coming
    QString packProblem;   // the pack could not be written
    TTarStreamReader reader(TTarStreamReader::TSink{
        [&](const QString& name, qint64 size, qint64) {
            current = name;
            got.insert(name, TGot{pack ? pack->Size() : 0, 0});
            Q_UNUSED(size);
        },
        [&](const char* bytes, qint64 size) {
            if (!packProblem.isEmpty() || !pack) return;
            try {
                pack->Append(bytes, size);
                got[current].Size += size;
            } catch (const EKXError& e) {
                packProblem = e.Message;
            }
        },
        [&](const QString& name, const QString& target) {
            const auto t = got.constFind(target);
            if (t != got.cend()) got.insert(name, *t);
        }});
    const auto prepareStaging = [&] {
        staging = std::make_unique<QTemporaryDir>(local + stagingPrefix + QStringLiteral("XXXXXX"));
        if (!staging->isValid())
            throw EKXError(QStringLiteral("Unable to create a temporary folder in %1: %2").arg(local, staging->errorString()));
        work = staging->path() + QStringLiteral("/work/");
        Store::EnsureDir(work);
        pack = std::make_unique<ServerCopy::TPackWriter>(local, staging->path());
        toWork = std::make_unique<TUnpacker>(work);
        return toWork->Started();
    };
    // The stream begins after its mark; what comes before it (the login
    // shell's chatter, or the listing) is kept in head.
    QByteArray head;
    bool streaming = false;
    qsizetype markFrom = 0;
    const auto feed = [&](const QByteArray& b) {
        if (!streaming) {
            head += b;
            const qsizetype at = head.indexOf(TarBegin, markFrom);
            if (at < 0) {
                markFrom = std::max<qsizetype>(markFrom, head.size() - TarBegin.size());
                return;
            }
            streaming = true;
            const QByteArray rest = head.mid(at + TarBegin.size());
            head.truncate(at);
            toWork->Write(rest);
            reader.Write(rest);
            return;
        }
        toWork->Write(b);
        reader.Write(b);
    };
    // Whether the stream read here ended whole and went into the pack.
    const auto packedProblem = [&]() -> QString {
        if (!packProblem.isEmpty()) return packProblem;
        if (!reader.Error().isEmpty()) return QStringLiteral("the stream has %1").arg(reader.Error());
        if (!reader.Complete()) return QStringLiteral("the stream ended before its end");
        return {};
    };

    // 1. What the server holds: one short command. With no copy from an
    //    earlier download everything is new, and the same login goes on to
    //    send the whole tree.
    const bool firstTime = ServerCopy::ReadManifest(local, remote).isEmpty();
    if (firstTime && !prepareStaging()) {
        staging.reset();
        TTransferResult r = DownloadTreeWithPsftp(ctx, login, remoteFolder, localFolder, keepLocal);
        r.Messages.prepend(QStringLiteral("tar could not be started on this computer; the files came one by one."));
        return r;
    }
    QByteArray listing;
    TToolRun listRun = runTool(ctx, login, QLatin1String(PlinkName),
                               [&](const QString& pw) {
                                   return PlinkArguments(login, pw,
                                                         firstTime ? listingCommand(remote) + QStringLiteral("; ")
                                                                         + tarCommand(remote, {})
                                                                   : listingCommand(remote));
                               },
                               result, [&](const QByteArray& b) {
                                   if (firstTime) {
                                       // The listing ends before the stream's mark: look for it only after the end of the listing.
                                       if (!streaming && markFrom == 0) {
                                           const qsizetype end = (head + b).lastIndexOf(ListEnd);
                                           if (end < 0) {
                                               head += b;
                                               return;
                                           }
                                           markFrom = end;
                                           feed(b);
                                           return;
                                       }
                                       feed(b);
                                   } else {
                                       listing += b;
                                   }
                               });
    QString firstWorkProblem, firstBaseProblem;
    if (firstTime) {
        firstWorkProblem = toWork->Finish();
        firstBaseProblem = packedProblem();
        listing = head;
    }
    if (!listRun.Reached) {
        if (firstTime) result.Messages << QStringLiteral("Nothing was changed locally.");
        return result;
    }
    if (listRun.Process.ExitCode == 97) {
        result.Fail(QStringLiteral("Unable to download from %1: the folder %2 does not exist there.").arg(login.Address, remote));
        return result;
    }
    const qsizetype begin = listing.indexOf(ListBegin);
    if (begin < 0 && listing.contains(NoTools)) {
        // A server without GNU find and tar: file by file, as before.
        staging.reset();
        return DownloadTreeWithPsftp(ctx, login, remoteFolder, localFolder, keepLocal);
    }
    const qsizetype end = listing.lastIndexOf(ListEnd);
    ServerCopy::TManifest server;
    if (begin < 0 || end < begin || (listRun.Process.ExitCode != 0 && !firstTime)
        || listing.mid(end + ListEnd.size()).trimmed() != "0"
        || !ServerCopy::ParseListing(listing.mid(begin + ListBegin.size(), end - begin - ListBegin.size()), server)) {
        result.Fail(QStringLiteral("Unable to list the files of %1 on the server %2; nothing was changed locally.%3")
                        .arg(remote, login.Address,
                             listRun.Output.isEmpty() ? QString() : QStringLiteral(" It printed:\n") + lastLines(listRun.Output, 4)));
        return result;
    }

    // Files whose pending change must survive: by the upload's own path and by
    // the server path mapped into the local folder.
    QSet<QString> keep;
    for (const TFileNeedingCommiting& e : keepLocal) {
        if (e.SrcFile.isEmpty()) continue;
        if (e.ActionType == fnaaPut && !e.SrcFolder.isEmpty())
            keep.insert(absoluteClean(Store::WithTrailingDelimiter(e.SrcFolder) + e.SrcFile));
        const QString dest = withSlash(e.DestFolder);
        if (dest.startsWith(remote)) keep.insert(absoluteClean(local + dest.mid(remote.size()) + e.SrcFile));
    }
    const auto kept = [&](const QString& rel) { return keep.contains(absoluteClean(local + rel)); };

    // 2. Compared with the untouched copy of the last download.
    ServerCopy::TManifest manifest = ServerCopy::ReadManifest(local, remote);
    ServerCopy::TPresence present(local);
    QStringList need;
    qsizetype namesLength = 0;
    for (auto it = server.cbegin(); it != server.cend(); ++it) {
        const auto had = manifest.constFind(it.key());
        if (had == manifest.cend() || had->Size != it->Size || had->Time != it->Time || it->Time == u'-'
            || !present.Has(it.key(), *had)) {
            need << it.key();
            namesLength += it.key().size() + 5;
        }
    }
    need.sort();
    QStringList gone;
    for (auto it = manifest.cbegin(); it != manifest.cend(); ++it)
        if (!server.contains(it.key())) gone << it.key();
    gone.sort();

    g_madeFolders.clear();
    struct TForgetFolders {
        ~TForgetFolders() { g_madeFolders.clear(); }
    } forgetFolders;
    QStringList errors;
    QStringList keptNames;
    int fetched = 0;
    qsizetype listedBefore = result.Output.size();
    if (!need.isEmpty()) {
        // 3. The new and changed files in one tar stream, unpacked twice as it
        //    comes: for the working directory and for the untouched copy. All
        //    of it lands in a folder of its own first; nothing is put in place
        //    unless every file arrived whole.
        TToolRun tarRun;
        QString workProblem = firstWorkProblem;
        QString baseProblem = firstBaseProblem;
        if (!firstTime) {
            if (!prepareStaging()) {
                staging.reset();
                TTransferResult r = DownloadTreeWithPsftp(ctx, login, remoteFolder, localFolder, keepLocal);
                r.Messages.prepend(QStringLiteral("tar could not be started on this computer; the files came one by one."));
                return r;
            }
            const bool whole = need.size() == server.size() || namesLength > MaxNamesInCommand;
            tarRun = runTool(
                ctx, login, QLatin1String(PlinkName),
                [&](const QString& pw) { return PlinkArguments(login, pw, tarCommand(remote, whole ? QStringList() : need)); },
                result, feed);
            workProblem = toWork->Finish();
            baseProblem = packedProblem();
            if (!tarRun.Reached) {
                result.Messages << QStringLiteral("Nothing was changed locally.");
                return result;
            }
        }
        const TToolRun& run = firstTime ? listRun : tarRun;
        QStringList missing;
        for (const QString& rel : need) {
            const qint64 size = server[rel].Size;
            const auto g = got.constFind(rel);
            if (g == got.cend() || g->Size != size) {
                missing << rel;
                continue;
            }
            const TStat w = statOf(work + rel);
            if (!w.Exists || w.Size != size) missing << rel;
        }
        if (run.Process.ExitCode != 0 || !streaming || !workProblem.isEmpty() || !baseProblem.isEmpty() || !missing.isEmpty()) {
            QString why;
            if (run.Process.ExitCode != 0) why = QStringLiteral("the transfer ended with status %1").arg(run.Process.ExitCode);
            else if (!workProblem.isEmpty()) why = workProblem;
            else if (!baseProblem.isEmpty()) why = baseProblem;
            else if (!streaming) why = QStringLiteral("the server sent no files");
            else why = QStringLiteral("%1 file(s) did not arrive whole, for example %2 (a file may have changed on the "
                                      "server meanwhile; try again)").arg(missing.size()).arg(missing.first());
            result.Fail(QStringLiteral("The download from %1 did not complete (%2). Nothing was changed locally.%3")
                            .arg(login.Address, why.left(400),
                                 run.Output.isEmpty() ? QString() : QStringLiteral(" It printed:\n") + lastLines(run.Output, 4)));
            return result;
        }

        // 4. Everything arrived: on the disk first, then put in place.
        try {
            pack->Flush();
        } catch (const EKXError& e) {
            result.Fail(QStringLiteral("The download from %1 did not complete (%2). Nothing was changed locally.")
                            .arg(login.Address, e.Message));
            return result;
        }
        syncFileSystemOf(staging->path());
        // A folder the working directory does not have yet moves in with one
        // rename (on a first download, thousands of files) when every file
        // in it is to be placed and none has a pending change.
        const auto topFolder = [](const QString& rel) {
            const qsizetype slash = rel.indexOf(u'/');
            return slash > 0 ? rel.left(slash) : QString();
        };
        QSet<QString> moved;
        {
            QHash<QString, int> needIn, gotIn;
            QSet<QString> blocked;
            for (const QString& rel : need) {
                const QString top = topFolder(rel);
                if (top.isEmpty()) continue;
                ++needIn[top];
                if (kept(rel)) blocked.insert(top);
            }
            for (auto it = got.cbegin(); it != got.cend(); ++it) {
                const QString top = topFolder(it.key());
                if (!top.isEmpty()) ++gotIn[top];
            }
            for (auto it = needIn.cbegin(); it != needIn.cend(); ++it) {
                struct stat st {};
                if (blocked.contains(it.key()) || gotIn.value(it.key()) != it.value()
                    || ::lstat(QFile::encodeName(local + it.key()).constData(), &st) == 0)
                    continue;
                if (::rename(QFile::encodeName(work + it.key()).constData(), QFile::encodeName(local + it.key()).constData()) == 0)
                    moved.insert(it.key());
            }
        }
        listedBefore = result.Output.size();
        for (const QString& rel : need) {
            QString error;
            ServerCopy::TEntry entry = server[rel];
            entry.Pack = pack->Number();
            entry.Offset = got[rel].Offset;
            manifest.insert(rel, entry);
            if (kept(rel)) {
                keptNames << rel;
                continue;
            }
            if (!moved.contains(topFolder(rel)) && !renameFile(work + rel, local + rel, error)) {
                errors << error;
                manifest.remove(rel); // fetched again next time
                continue;
            }
            ++fetched;
            // Named as psftp names what it fetched, for the history.
            result.Output << QStringLiteral("remote:%1%2 => local:%3%2").arg(remote, rel, local);
        }
    }

    // 5. What the server deleted goes here too, unless a change of it is pending.
    int removed = 0;
    for (const QString& rel : gone) {
        manifest.remove(rel);
        if (kept(rel)) {
            keptNames << rel;
            continue;
        }
        if (QFileInfo::exists(local + rel)) {
            if (QFile::remove(local + rel)) {
                ++removed;
                result.Output << QStringLiteral("removed:%1%2").arg(remote, rel);
            }
            else errors << QStringLiteral("Unable to delete %1, which the server no longer has.").arg(local + rel);
        }
    }

    // 6. A working file that is missing or differs from the server's copy (and
    //    has no pending change) gets the server's content, as a full download
    //    would give it.
    int restored = 0;
    bool older = false; // files of their own in the copy, from an older version: moved into a pack
    const QSet<QString> fresh(need.cbegin(), need.cend());
    for (auto it = server.cbegin(); it != server.cend(); ++it) {
        const auto had = manifest.constFind(it.key());
        if (had == manifest.cend()) continue;
        older = older || had->Pack < 0;
        if (fresh.contains(it.key()) || kept(it.key())) continue;
        const TStat mine = statOf(local + it.key());
        const qint64 seconds = ServerCopy::EntrySeconds(*had);
        if (mine.Exists && mine.Size == had->Size && mine.MTime == seconds) continue;
        QByteArray bytes;
        if (!ServerCopy::ReadEntry(local, it.key(), *had, bytes)) continue;
        QString error;
        if (writeWithTime(bytes, seconds, local + it.key(), error)) ++restored;
        else errors << error;
    }

    // Nothing moved: the manifest and the disk are as they were.
    if (!need.isEmpty() || !gone.isEmpty() || restored > 0 || older) {
        try {
            ServerCopy::Save(local, remote, manifest, pack.get());
        } catch (const EKXError& e) {
            errors << e.Message;
        }
        syncFileSystemOf(local);
    }

    result.Transferred = fetched;
    result.Output << QStringLiteral("%1 of %2 files fetched from %3, %4 removed, %5 restored from the server's copy.")
                         .arg(fetched).arg(server.size()).arg(login.Address).arg(removed).arg(restored);
    // The progress window's log shows what came and what went, in one piece.
    if (ctx.Sink) {
        QString shown;
        for (qsizetype i = listedBefore; i < result.Output.size(); ++i) shown += result.Output[i] + u'\n';
        ctx.Sink->AppendOutput(shown);
        ctx.Sink->ProcessEvents();
    }
    // Every pending file the server has its own version of.
    for (auto it = server.cbegin(); it != server.cend(); ++it)
        if (kept(it.key()) && !keptNames.contains(it.key())) keptNames << it.key();
    if (!keptNames.isEmpty()) {
        keptNames.sort();
        result.Messages << QStringLiteral("These files have changes that are not yet committed and kept their local "
                                          "content:\n%1")
                               .arg(keptNames.join(u'\n'));
    }
    if (!errors.isEmpty())
        result.Fail(QStringLiteral("Some files could not be put in place from %1%2:\n%3")
                        .arg(login.Address, remote, errors.join(u'\n')));
    return result;
}

} // namespace RemoteTransfer

namespace RemoteTransfer {

// ---- the network file -------------------------------------------------------

namespace {
QString firstWord(const QString& line) { return line.simplified().section(u' ', 0, 0); }

// A line that begins a new stanza of the interfaces file ends the one before.
bool beginsStanza(const QString& line)
{
    const QString w = firstWord(line);
    return w == QLatin1String("iface") || w == QLatin1String("auto") || w == QLatin1String("mapping")
           || w == QLatin1String("source") || w == QLatin1String("source-directory") || w.startsWith(QLatin1String("allow-"));
}

QStringList staticBlock(const QString& iface, const QString& address, const QString& netmask,
                        const QString& gateway)
{
    return {QStringLiteral("iface %1 inet static").arg(iface), QStringLiteral("     address ") + address,
            QStringLiteral("     netmask ") + netmask, QStringLiteral("     gateway ") + gateway};
}

QStringList words(const QString& line) { return line.simplified().split(u' ', Qt::SkipEmptyParts); }

// "10.0.2.15/24" -> "10.0.2.15"
QString withoutPrefixLength(const QString& address) { return address.section(u'/', 0, 0); }
} // namespace

QString InterfaceCarryingAddress(const QStringList& lines, const QStringList& ipOutput, const QString& address)
{
    const QString wanted = address.trimmed();
    if (wanted.isEmpty()) return {};
    // The file tells when a static stanza gives the address.
    QString stanza; // the interface of the stanza being read ("" outside one)
    for (const QString& line : lines) {
        const QStringList w = words(line);
        if (w.isEmpty() || w[0].startsWith(u'#')) continue;
        if (beginsStanza(line)) {
            stanza = w[0] == QLatin1String("iface") && w.size() >= 4 && w[3] == QLatin1String("static") ? w[1]
                                                                                                       : QString();
            continue;
        }
        if (!stanza.isEmpty() && w.size() >= 2 && w[0] == QLatin1String("address")
            && withoutPrefixLength(w[1]) == wanted)
            return stanza;
    }
    // Else what the server says, one address a line:
    // "2: ens3    inet 10.0.2.15/24 brd 10.0.2.255 scope global ens3\ ..."
    for (const QString& line : ipOutput) {
        const QStringList w = words(line);
        const qsizetype at = w.indexOf(QStringLiteral("inet"));
        if (at < 2 || at + 1 >= w.size() || !w[0].endsWith(u':')) continue;
        const QString name = w[1].section(u'@', 0, 0);
        // The loopback is never the card to rewrite (a server reached through
        // a tunnel or a forwarded port shows no card with the address).
        if (name == QLatin1String("lo")) continue;
        if (withoutPrefixLength(w[at + 1]) == wanted) return name;
    }
    return {};
}

void EditInterfacesLines(QStringList& lines, const QString& iface, const QString& newAddress,
                         const QString& netmask, const QString& gateway)
{
    const QString dhcp = QStringLiteral("iface %1 inet dhcp").arg(iface);
    const QString staticLine = QStringLiteral("iface %1 inet static").arg(iface);
    bool found = false;
    int commentedAt = -1;
    const qsizetype n = lines.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!lines[i].contains(dhcp)) continue;
        found = true;
        if (lines[i].trimmed().startsWith(u'#')) {
            if (commentedAt < 0) commentedAt = int(i); // already made static once
            continue;
        }
        lines[i] = u'#' + lines[i];
        const QStringList block = staticBlock(iface, newAddress, netmask, gateway);
        for (qsizetype k = 0; k < block.size(); ++k) lines.insert(i + 1 + k, block[k]);
    }
    // A stanza made static by hand (no DHCP line left) is rewritten as well.
    bool staticOnly = false;
    if (!found)
        for (const QString& line : lines)
            if (line.simplified() == staticLine) staticOnly = true;
    if (!found && !staticOnly) throw EKXError(QStringLiteral("Unable to find the line \"%1\"").arg(dhcp));
    if (commentedAt < 0 && !staticOnly) return;

    // Already static: give the interface's stanza the new values; only its own
    // lines change, so other interfaces keep theirs.
    bool stanzaFound = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].simplified() != staticLine) continue;
        stanzaFound = true;
        const QStringList keys{QStringLiteral("address"), QStringLiteral("netmask"), QStringLiteral("gateway")};
        const QStringList values{newAddress, netmask, gateway};
        QList<bool> seen{false, false, false};
        qsizetype last = i;
        qsizetype j = i + 1;
        for (; j < lines.size() && !beginsStanza(lines[j]); ++j) {
            const QString w = firstWord(lines[j]);
            if (w.startsWith(u'#') || w.isEmpty()) continue;
            last = j;
            const qsizetype k = keys.indexOf(w);
            if (k >= 0) {
                lines[j] = QStringLiteral("     ") + keys[k] + u' ' + values[k];
                seen[k] = true;
            }
        }
        for (qsizetype k = 0; k < keys.size(); ++k) {
            if (seen[k]) continue;
            lines.insert(++last, QStringLiteral("     ") + keys[k] + u' ' + values[k]);
        }
        i = last;
    }
    if (!stanzaFound) {
        const QStringList block = staticBlock(iface, newAddress, netmask, gateway);
        for (qsizetype k = 0; k < block.size(); ++k) lines.insert(commentedAt + 1 + k, block[k]);
    }
}

} // namespace RemoteTransfer
