/*
 * Keeps a history of commit, rollback and download operations, one JSON object per line in
 * history.jsonl under the application's config directory. CommitEntry, RollbackEntry and
 * DownloadEntry each build an entry from a TTransferResult. Every entry starts from the fields
 * base sets (UTC time, action, operator, server, domain, Ok, transfer count, messages) and adds a
 * Files array. Append writes an entry as one compact line and syncs it to disk. Read parses the
 * lines back and counts the ones it cannot parse instead of failing.
 */
#include "core/CommitHistory.h"

#include "store/KxError.h"
#include "store/Store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace CommitHistory {

QString FilePath() { return Store::AppConfigDir() + QStringLiteral("history.jsonl"); }

QString OperatorName()
{
    // Uses the login name of the real user id, falling back to USER and then to USERNAME; the
    // result can be empty.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return QString::fromLocal8Bit(pw->pw_name);
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? qEnvironmentVariable("USERNAME") : user;
}

namespace {
QJsonObject base(const QString& action, const QString& server, const QString& domain, const TTransferResult& r)
{
    return QJsonObject{{QStringLiteral("Time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                       {QStringLiteral("Action"), action},
                       {QStringLiteral("Operator"), OperatorName()},
                       {QStringLiteral("Server"), server},
                       {QStringLiteral("Domain"), domain},
                       {QStringLiteral("Ok"), r.Ok},
                       {QStringLiteral("Transferred"), r.Transferred},
                       {QStringLiteral("Messages"), QJsonArray::fromStringList(r.Messages)}};
}
// Adds a trailing slash when one is missing, so "dir" and "dir/" compare equal and join the same
// way.
QString withSlash(const QString& f) { return f.endsWith(u'/') ? f : f + u'/'; }
} // namespace

QJsonObject CommitEntry(const QString& server, const QString& domain, const std::vector<TFileNeedingCommiting>& sent,
                        const TTransferResult& result)
{
    QJsonObject o = base(QStringLiteral("commit"), server, domain, result);
    QJsonArray files;
    for (const TFileNeedingCommiting& e : sent) {
        QString outcome = QStringLiteral("done");
        // A failure matches a sent file by both name and folder, also when its name or folder
        // equals the first 200 characters, so shortened reports still match. The last matching
        // failure's reason wins; otherwise the outcome stays "done".
        for (const TTransferFailure& f : result.Failures)
            if ((f.File == e.SrcFile || f.File == e.SrcFile.left(200))
                && (withSlash(f.ServerFolder) == withSlash(e.DestFolder)
                    || f.ServerFolder == e.DestFolder.left(200)))
                outcome = f.Reason;
        // Before the transfer started, or broken off before the script ran.
        if (result.Transferred == 0 && !result.Ok && result.Failures.empty()) outcome = QStringLiteral("not sent");
        files.append(QJsonObject{{QStringLiteral("File"), withSlash(e.DestFolder) + e.SrcFile},
                                 {QStringLiteral("Action"), e.ActionType == fnaaDelete ? QStringLiteral("delete")
                                                                                       : QStringLiteral("upload")},
                                 {QStringLiteral("Outcome"), outcome}});
    }
    o.insert(QStringLiteral("Files"), files);
    // Reload is always written, while Backup is written only when there is one.
    o.insert(QStringLiteral("Reload"), result.ReloadReply);
    if (!result.Backup.isEmpty()) o.insert(QStringLiteral("Backup"), result.Backup);
    return o;
}

QJsonObject RollbackEntry(const QString& server, const QString& domain, const QString& rolledBack,
                          const TTransferResult& result)
{
    QJsonObject o = base(QStringLiteral("rollback"), server, domain, result);
    o.insert(QStringLiteral("RolledBack"), rolledBack);
    QJsonArray files;
    // Changes of kind "deleted" are logged as delete and every other kind as restore, all "done".
    // Failures follow as restores that carry their reason.
    for (const TServerChange& c : result.Changes)
        files.append(QJsonObject{{QStringLiteral("File"), c.Path},
                                 {QStringLiteral("Action"), c.Kind == QLatin1String("deleted") ? QStringLiteral("delete")
                                                                                                : QStringLiteral("restore")},
                                 {QStringLiteral("Outcome"), QStringLiteral("done")}});
    for (const TTransferFailure& f : result.Failures)
        files.append(QJsonObject{{QStringLiteral("File"), withSlash(f.ServerFolder) + f.File},
                                 {QStringLiteral("Action"), QStringLiteral("restore")},
                                 {QStringLiteral("Outcome"), f.Reason}});
    o.insert(QStringLiteral("Files"), files);
    o.insert(QStringLiteral("Reload"), result.ReloadReply);
    if (!result.Backup.isEmpty()) o.insert(QStringLiteral("Backup"), result.Backup);
    return o;
}

QJsonObject DownloadEntry(const QString& server, const QString& domain, const TTransferResult& result)
{
    QJsonObject o = base(QStringLiteral("download"), server, domain, result);
    // Download lines are scanned in output order; the "removed:" form is tried first, and the
    // capture is the remote path.
    static const QRegularExpression got(QStringLiteral("^remote:(.*) => local:"));
    // A file the server no longer had, removed from the working directory.
    static const QRegularExpression removed(QStringLiteral("^removed:(.*)$"));
    QJsonArray files;
    for (const QString& l : result.Output) {
        const QRegularExpressionMatch r = removed.match(l.trimmed());
        if (r.hasMatch()) {
            files.append(QJsonObject{{QStringLiteral("File"), r.captured(1)},
                                     {QStringLiteral("Action"), QStringLiteral("remove")},
                                     {QStringLiteral("Outcome"), QStringLiteral("done")}});
            continue;
        }
        const QRegularExpressionMatch m = got.match(l.trimmed());
        if (m.hasMatch())
            files.append(QJsonObject{{QStringLiteral("File"), m.captured(1)},
                                     {QStringLiteral("Action"), QStringLiteral("download")},
                                     {QStringLiteral("Outcome"), result.Ok ? QStringLiteral("done")
                                                                           : QStringLiteral("see messages")}});
    }
    o.insert(QStringLiteral("Files"), files);
    return o;
}

void Append(const QJsonObject& entry, const QString& path)
{
    // The parent directory is created before the file is opened.
    Store::EnsureDir(Store::WithTrailingDelimiter(QFileInfo(path).absolutePath()));
    QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
    const QByteArray native = QFile::encodeName(path);
    // O_APPEND places every write at the end, 0600 limits a newly created file to its owner, and
    // O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    auto fail = [&](int err) {
        throw EKXError(QStringLiteral("Unable to add to the history %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err))));
    };
    if (fd < 0) fail(errno);
    // A line cut short by a crash is ended first, so this entry stays readable.
    const off_t size = ::lseek(fd, 0, SEEK_END);
    char last = '\n';
    // If the file ends in "…}" without a newline, the entry is written as "\n{…}\n"; an empty file
    // is not read at all.
    if (size > 0 && ::pread(fd, &last, 1, size - 1) == 1 && last != '\n') line.prepend('\n');
    // One write call: appends of one line do not interleave.
    qsizetype done = 0;
    // Repeats until the whole line is written, retrying on EINTR. A write of zero bytes is
    // reported as ENOSPC.
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            fail(err);
        }
        done += n;
    }
    // The line reaches the disk before Append returns. errno is saved before close, which can
    // change it.
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        fail(err);
    }
    if (::close(fd) != 0) fail(errno);
}

TReadResult Read(const QString& path)
{
    TReadResult r;
    QFile f(path);
    // A missing history gives an empty result, not an error.
    if (!f.exists()) return r;
    if (!f.open(QIODevice::ReadOnly))
        throw EKXError(QStringLiteral("Unable to read the history %1: %2").arg(path, f.errorString()));
    // Blank lines are skipped, and a line that is not a JSON object only raises Unreadable.
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        const QJsonDocument d = QJsonDocument::fromJson(line);
        if (d.isObject()) r.Entries.push_back(d.object());
        else ++r.Unreadable;
    }
    return r;
}

} // namespace CommitHistory
