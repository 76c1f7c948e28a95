#include "store/WriteBatch.h"
#include "store/KxError.h"
#include "store/Store.h"
#include "store/FolderSummary.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <filesystem>
#include <system_error>

#include <csignal>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#elif defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#include <windows.h>
#endif

namespace {
struct TBatchState {
    int Depth = 0;
    QHash<QString, QByteArray> Content; // target path -> its new content
    QStringList Order;                  // targets in the order first written
    QSet<QString> Folders;              // folders known to exist
    QStringList Deletes;                // deleted once all files are in place
    struct TNote {
        QString Kind;
        QByteArray Rules;
        QByteArray Summary;
    };
    QHash<QString, TNote> Notes; // target path -> its summary, for the folder caches
};

thread_local TBatchState g_batch;

QString tempPathFor(const QString& path) { return path + QStringLiteral(".kxbatch"); }

std::filesystem::path fsPath(const QString& p) { return std::filesystem::path(p.toStdU16String()); }

// A batch of at most this many files is flushed file by file; a larger one
// (an import) with one flush of each file system.
constexpr int SmallBatch = 64;

// Makes what was written to the files durable. A small batch starts the
// writing of every file first and then waits for each, so the disk sees them
// together (one journal commit on most file systems) without flushing what
// other programs have written; a large one flushes each file system once.
// Returns the system's error (0 when the flush succeeded).
int flushToDisk(const QStringList& files)
{
#if defined(Q_OS_UNIX)
#if defined(Q_OS_LINUX)
    if (files.size() > SmallBatch) {
        QSet<QString> folders;
        for (const QString& f : files) folders.insert(QFileInfo(f).absolutePath());
        QSet<dev_t> flushed;
        for (const QString& folder : folders) {
            const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
            if (fd < 0) continue;
            struct stat st {};
            if (::fstat(fd, &st) == 0 && flushed.contains(st.st_dev)) {
                ::close(fd);
                continue;
            }
            flushed.insert(st.st_dev);
            const int rc = ::syncfs(fd);
            const int err = errno;
            ::close(fd);
            if (rc != 0) return err;
        }
        return 0;
    }
#endif
    std::vector<int> fds;
    int err = 0;
    for (const QString& f : files) {
        const int fd = ::open(QFile::encodeName(f).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            err = errno;
            break;
        }
        fds.push_back(fd);
#if defined(Q_OS_LINUX)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    }
    for (const int fd : fds) {
        if (!err && ::fdatasync(fd) != 0) err = errno;
        ::close(fd);
    }
    return err;
#else
    Q_UNUSED(files);
    return 0;
#endif
}

// Makes renames and deletions of the files durable: their folders are flushed
// (each file system once for a large batch).
void flushFolders(const QStringList& files)
{
#if defined(Q_OS_LINUX)
    if (files.size() > SmallBatch) return void(flushToDisk(files));
#endif
    QSet<QString> folders;
    for (const QString& f : files) folders.insert(QFileInfo(f).absolutePath());
    for (const QString& folder : folders) Store::SyncFolder(folder);
}

QString journalPath() { return Store::AppConfigDir() + QStringLiteral("kestrix-batch.journal"); }

// The journal names every rename and deletion of a batch. Once it is on the
// disk the batch counts as done: a program killed while putting the files in
// place leaves it behind, and the next start finishes the batch from it. It is
// written beside its place first (and flushed with the batch's files), then
// put in place.
QString writeJournalBeside(const QStringList& targets, const QStringList& deletes)
{
    QJsonArray renames;
    for (const QString& t : targets) renames.append(QJsonArray{tempPathFor(t), t});
    QJsonArray removals;
    for (const QString& d : deletes) removals.append(d);
    const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("Renames"), renames},
                                                      {QStringLiteral("Deletes"), removals}})
                                .toJson(QJsonDocument::Compact);
    const QString path = journalPath();
    Store::EnsureDir(Store::AppConfigDir());
    Store::WriteNewFile(path + QStringLiteral(".kxnew"), text, path, false);
    return path + QStringLiteral(".kxnew");
}

void putJournalInPlace()
{
    const QString path = journalPath();
    std::error_code ec;
    std::filesystem::rename(fsPath(path + QStringLiteral(".kxnew")), fsPath(path), ec);
    if (ec) {
        QFile::remove(path + QStringLiteral(".kxnew"));
        throw EKXError(QStringLiteral("Unable to write file %1: %2").arg(path, QString::fromLocal8Bit(ec.message())));
    }
    Store::SyncFolder(Store::AppConfigDir());
}

// Enters the noted files in their folders' summary caches, now that they are
// in place (all of them, or none when something failed).
void seedSummaries(TBatchState& b, bool allInPlace)
{
    if (b.Notes.isEmpty()) return;
    struct TGroup {
        QString Folder; // with its trailing "/"
        const TBatchState::TNote* Note;
        std::vector<Store::TSummarySeed> Seeds;
    };
    std::vector<TGroup> groups;
    if (allInPlace) {
        // In the order written; files of one folder and kind mostly follow
        // one another.
        for (const QString& target : b.Order) {
            const auto note = b.Notes.constFind(target);
            if (note == b.Notes.cend()) continue;
            const qsizetype slash = target.lastIndexOf(u'/');
            const QStringView folder = QStringView(target).left(slash + 1);
            TGroup* group = nullptr;
            for (TGroup& g : groups)
                if (g.Folder == folder && g.Note->Kind == note->Kind && g.Note->Rules == note->Rules) group = &g;
            if (!group) group = &groups.emplace_back(TGroup{folder.toString(), &*note, {}});
            group->Seeds.push_back({target.mid(slash + 1), b.Content.value(target), note->Summary});
        }
        for (const TGroup& g : groups) Store::SeedFolderSummaries(g.Folder, g.Note->Kind, g.Note->Rules, g.Seeds);
    }
    b.Notes.clear();
}

// A test can end the program with SIGKILL after this many renames, to show
// that a batch cut off there still ends up complete.
int killAfterRenames()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("KESTRIX_TEST_KILL_AFTER_RENAMES", &ok);
    return ok ? n : -1;
}

// Writes every batched file beside its target and makes them durable; only
// when all of them are, records the batch in the journal and puts each in
// place. Returns the failures; on a failure before the journal nothing is
// changed. The batch is empty afterwards.
QStringList putInPlace()
{
    TBatchState& b = g_batch;
    QStringList failures;
    QStringList written; // targets whose new content lies beside them
    const auto discard = [&] {
        for (const QString& target : written) QFile::remove(tempPathFor(target));
        failures << QStringLiteral("None of the %1 files of this change was changed.").arg(b.Order.size() + b.Deletes.size());
        b.Content.clear();
        b.Order.clear();
        b.Deletes.clear();
        b.Notes.clear();
        return failures;
    };
    for (const QString& target : b.Order) {
        try {
            const QString folder = QFileInfo(target).absolutePath();
            if (!b.Folders.contains(folder)) {
                Store::EnsureDir(folder);
                b.Folders.insert(folder);
            }
            Store::WriteNewFile(tempPathFor(target), b.Content.value(target), target, false);
        } catch (const EKXError& e) {
            // One file that does not fit (a full disk) keeps the others out too:
            // a user's record file never goes in without its directory file.
            failures << e.Message;
            return discard();
        }
        written << target;
    }
    QStringList temps;
    for (const QString& target : written) temps << tempPathFor(target);
    try {
        temps << writeJournalBeside(written, b.Deletes);
    } catch (const EKXError& e) {
        failures << e.Message;
        return discard();
    }
    if (const int err = flushToDisk(temps)) {
        QFile::remove(temps.last());
        failures << Store::WriteFailureText(written.value(0), err);
        return discard();
    }
    try {
        putJournalInPlace();
    } catch (const EKXError& e) {
        failures << e.Message;
        return discard();
    }
    const int killAfter = killAfterRenames();
    int renamed = 0;
    for (const QString& target : written) {
        if (renamed++ == killAfter) ::kill(::getpid(), SIGKILL);
        const QString temp = tempPathFor(target);
        std::error_code ec;
        std::filesystem::rename(fsPath(temp), fsPath(target), ec);
        if (ec) {
            failures << QStringLiteral("Unable to write file %1: %2").arg(target, QString::fromLocal8Bit(ec.message()));
            QFile::remove(temp);
        }
    }
    for (const QString& path : b.Deletes) {
        QFile file(path);
        if (file.exists() && !file.remove())
            failures << QStringLiteral("Unable to delete file %1: %2").arg(path, file.errorString());
    }
    written += b.Deletes;
    flushFolders(written); // the renames themselves
    QFile::remove(journalPath());
    seedSummaries(b, failures.isEmpty());
    b.Content.clear();
    b.Order.clear();
    b.Deletes.clear();
    return failures;
}
} // namespace

TWriteBatch::TWriteBatch() : m_outer(g_batch.Depth == 0) { ++g_batch.Depth; }

TWriteBatch::~TWriteBatch()
{
    if (m_outer && (!g_batch.Order.isEmpty() || !g_batch.Deletes.isEmpty())) putInPlace();
    --g_batch.Depth;
}

void TWriteBatch::Commit()
{
    if (!m_outer || (g_batch.Order.isEmpty() && g_batch.Deletes.isEmpty())) return;
    const QStringList failures = putInPlace();
    if (!failures.isEmpty()) throw EKXError(failures.join(u'\n'));
}

bool TWriteBatch::Active() { return g_batch.Depth > 0; }

void TWriteBatch::Write(const QString& path, const QByteArray& data)
{
    TBatchState& b = g_batch;
    b.Deletes.removeOne(path);
    b.Notes.remove(path);
    auto it = b.Content.find(path);
    if (it != b.Content.end()) {
        *it = data;
        return;
    }
    // A file that would not change is left as it is.
    QFile current(path);
    if (current.size() == data.size() && current.open(QIODevice::ReadOnly) && current.readAll() == data) return;
    b.Content.insert(path, data);
    b.Order << path;
}

bool TWriteBatch::Read(const QString& path, QByteArray& data)
{
    const auto it = g_batch.Content.constFind(path);
    if (it == g_batch.Content.constEnd()) return false;
    data = *it;
    return true;
}

void TWriteBatch::Forget(const QString& path)
{
    TBatchState& b = g_batch;
    b.Notes.remove(path);
    if (b.Content.remove(path)) b.Order.removeOne(path);
}

void TWriteBatch::NoteSummary(const QString& path, const QString& kind, const QByteArray& rules,
                              const QByteArray& summary)
{
    if (!Active()) return;
    g_batch.Notes.insert(path, {kind, rules, summary});
}

void TWriteBatch::DeleteWhenDone(const QString& path)
{
    if (!Active()) return Store::DeleteFileIfExists(path);
    Forget(path);
    if (!g_batch.Deletes.contains(path)) g_batch.Deletes << path;
}

QStringList TWriteBatch::FinishInterrupted()
{
    const QString path = journalPath();
    QFile file(path);
    if (!file.exists()) return {};
    QStringList problems;
    QJsonParseError parseError;
    const QJsonDocument doc = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &parseError)
                                                             : QJsonDocument();
    file.close();
    if (!doc.isObject()) {
        // Not complete: the batch had not begun to put its files in place.
        QFile::remove(path);
        return {};
    }
    QStringList touched;
    for (const QJsonValue& v : doc.object().value(QStringLiteral("Renames")).toArray()) {
        const QString temp = v.toArray().at(0).toString();
        const QString target = v.toArray().at(1).toString();
        if (temp.isEmpty() || target.isEmpty() || !QFileInfo::exists(temp)) continue;
        std::error_code ec;
        std::filesystem::rename(fsPath(temp), fsPath(target), ec);
        if (ec)
            problems << QStringLiteral("Unable to finish writing %1: %2").arg(target, QString::fromLocal8Bit(ec.message()));
        touched << target;
    }
    for (const QJsonValue& v : doc.object().value(QStringLiteral("Deletes")).toArray()) {
        const QString target = v.toString();
        if (!target.isEmpty() && QFileInfo::exists(target) && !QFile::remove(target))
            problems << QStringLiteral("Unable to delete file %1").arg(target);
        touched << target;
    }
    flushFolders(touched);
    if (problems.isEmpty()) QFile::remove(path);
    return problems;
}
