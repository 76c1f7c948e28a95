/*
 * Keeps a local copy of the server's configuration files in the working folder, with a manifest
 * that maps each path relative to the server folder to its size, time and location. The manifest's
 * first line names its format and its second the server folder; NUL-ended records follow. Format 1
 * points at loose files below files/, format 2 at byte ranges in numbered pack files. TPackWriter
 * appends bytes to a temporary pack and renames it into place. Save moves loose files and wasteful
 * packs into such a pack, writes the manifest, then deletes what nothing references.
 */
#include "sync/ServerCopy.h"
#include "store/KxError.h"
#include "store/Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <memory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Format 1 manifests are still read, but WriteManifest always writes format 2, so the first save
// converts an older copy.
const QByteArray MagicFiles = QByteArrayLiteral("kestrix-server-copy 1"); // files of their own below files/
const QByteArray Magic = QByteArrayLiteral("kestrix-server-copy 2");      // packs
// Packs are named pack-N in the copy's folder; packPath and packsOnDisk both use this prefix.
const QString PackPrefix = QStringLiteral("pack-");

// Both folder comparisons on the manifest go through this, so /x and /x/ count as the same server
// folder.
QString withSlash(const QString& folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

// A relative path that stays below its folder.
bool plainRelative(const QString& rel)
{
    // Rejects empty, absolute and NUL-containing paths, and any path with an empty, . or ..
    // component. So a/b passes, while a//b, ./a and a/../b fail.
    if (rel.isEmpty() || rel.startsWith(u'/') || rel.contains(QChar(0))) return false;
    for (const QStringView part : QStringView(rel).split(u'/'))
        if (part.isEmpty() || part == u"." || part == u"..") return false;
    return true;
}
} // namespace

namespace ServerCopy {

QString Folder(const QString& workingDir)
{
    return Store::WithTrailingDelimiter(workingDir) + QLatin1String(FolderName) + u'/';
}

QString FilesFolder(const QString& workingDir) { return Folder(workingDir) + QStringLiteral("files/"); }

bool ParseListing(const QByteArray& records, TManifest& into)
{
    qsizetype at = 0;
    while (at < records.size()) {
        const qsizetype end = records.indexOf('\0', at);
        if (end < 0) return false;
        const QByteArray rec = records.mid(at, end - at);
        at = end + 1;
        const qsizetype s1 = rec.indexOf(' ');
        const qsizetype s2 = s1 < 0 ? -1 : rec.indexOf(' ', s1 + 1);
        if (s2 < 0) return false;
        bool ok = false;
        const qint64 size = rec.left(s1).toLongLong(&ok);
        if (!ok || size < 0) return false;
        const QString rel = QFile::decodeName(rec.mid(s2 + 1));
        if (!plainRelative(rel)) return false;
        into.insert(rel, TEntry{size, QString::fromLatin1(rec.mid(s1 + 1, s2 - s1 - 1))});
    }
    return true;
}

// Writes records that ParseListing reads back. An empty time is written as -, and it reads back as
// the text -, not as empty.
QByteArray ListingRecords(const TManifest& manifest)
{
    QByteArray out;
    out.reserve(manifest.size() * 64);
    for (auto it = manifest.cbegin(); it != manifest.cend(); ++it) {
        out += QByteArray::number(it->Size);
        out += ' ';
        out += it->Time.isEmpty() ? QByteArrayLiteral("-") : it->Time.toLatin1();
        out += ' ';
        out += QFile::encodeName(it.key());
        out += '\0';
    }
    return out;
}

namespace {
// "<size> <time> <pack> <offset> <path>" NUL records.
bool parsePacked(const QByteArray& records, TManifest& into)
{
    qsizetype at = 0;
    while (at < records.size()) {
        const qsizetype end = records.indexOf('\0', at);
        if (end < 0) return false;
        qsizetype sp[4];
        qsizetype from = at;
        // All four separators must lie before this record's NUL; otherwise a short record would
        // borrow spaces from the next one.
        for (qsizetype& s : sp) {
            s = records.indexOf(' ', from);
            if (s < 0 || s > end) return false;
            from = s + 1;
        }
        bool ok = false, okOffset = false;
        const qint64 size = QByteArrayView(records.constData() + at, sp[0] - at).toLongLong(&ok);
        const QByteArrayView pack(records.constData() + sp[1] + 1, sp[2] - sp[1] - 1);
        const qint64 offset = QByteArrayView(records.constData() + sp[2] + 1, sp[3] - sp[2] - 1).toLongLong(&okOffset);
        if (!ok || size < 0 || !okOffset || offset < 0) return false;
        TEntry e{size, QString::fromLatin1(records.constData() + sp[0] + 1, sp[1] - sp[0] - 1), -1, offset};
        if (pack != "-") {
            e.Pack = pack.toInt(&ok);
            if (!ok || e.Pack < 0) return false;
        }
        const QString rel = QFile::decodeName(records.mid(sp[3] + 1, end - sp[3] - 1));
        if (!plainRelative(rel)) return false;
        into.insert(rel, e);
        at = end + 1;
    }
    return true;
}

// The manifest parsed last, with the bytes it was parsed from: reading the
// file again is cheap, parsing ten thousand entries is not.
struct TManifestCache {
    QMutex Lock;
    // Holds the whole manifest file. A call whose file bytes equal these reuses Manifest without
    // parsing.
    QByteArray Bytes;
    // Holds the server folder named in those bytes, compared with the caller's on every hit.
    QString Folder;
    TManifest Manifest;
};
// One cache serves the whole process, and every access goes through its Lock.
TManifestCache& cache()
{
    static TManifestCache c;
    return c;
}

QString packPath(const QString& workingDir, int pack) { return Folder(workingDir) + PackPrefix + QString::number(pack); }

// The pack numbers present in the copy's folder.
QList<int> packsOnDisk(const QString& workingDir)
{
    // Skips names after pack- that are not a non-negative number. Temporary .pack- files do not
    // match the filter.
    QList<int> out;
    for (const QString& name : QDir(Folder(workingDir)).entryList({PackPrefix + u'*'}, QDir::Files | QDir::Hidden)) {
        bool ok = false;
        const int n = name.mid(PackPrefix.size()).toInt(&ok);
        if (ok && n >= 0) out << n;
    }
    return out;
}

// Turns a write error code into an EKXError naming path. TPackWriter passes the pack's final name
// even while it still writes the temporary file.
void writeAll(int fd, const char* bytes, qint64 size, const QString& path)
{
    if (const int err = Store::WriteFd(fd, bytes, size)) throw EKXError(Store::WriteFailureText(path, err));
}
} // namespace

// Returns an empty manifest when the file is missing, its format is unknown, a record is
// malformed, or it names another server folder. A parse is cached even when its folder differs, so
// the cache keys on the bytes alone and the folder check is repeated on each hit.
TManifest ReadManifest(const QString& workingDir, const QString& serverFolder)
{
    QByteArray bytes;
    if (!Store::ReadFileBytes(Folder(workingDir) + QStringLiteral("manifest"), bytes)) return {};
    TManifestCache& c = cache();
    {
        QMutexLocker lock(&c.Lock);
        // The lock is held only to compare and copy, not while parsing.
        if (!c.Bytes.isEmpty() && c.Bytes == bytes) return c.Folder == withSlash(serverFolder) ? c.Manifest : TManifest();
    }
    // Line one is the format and line two the server folder; a file without a second newline reads
    // as empty.
    const qsizetype l1 = bytes.indexOf('\n');
    const qsizetype l2 = l1 < 0 ? -1 : bytes.indexOf('\n', l1 + 1);
    if (l2 < 0) return {};
    const QByteArray magic = bytes.left(l1);
    if (magic != Magic && magic != MagicFiles) return {};
    const QString folder = QFile::decodeName(bytes.mid(l1 + 1, l2 - l1 - 1));
    TManifest m;
    const QByteArray records = bytes.mid(l2 + 1);
    if (!(magic == Magic ? parsePacked(records, m) : ParseListing(records, m))) return {};
    {
        QMutexLocker lock(&c.Lock);
        c.Bytes = bytes;
        c.Folder = folder;
        c.Manifest = m;
    }
    if (folder != withSlash(serverFolder)) return {};
    return m;
}

// Always writes format 2: a loose entry gets pack - and offset 0, so parsePacked reads it back
// with Pack -1.
void WriteManifest(const QString& workingDir, const QString& serverFolder, const TManifest& manifest)
{
    Store::EnsureDir(Folder(workingDir));
    QByteArray out = Magic + '\n' + QFile::encodeName(withSlash(serverFolder)) + '\n';
    out.reserve(out.size() + manifest.size() * 80);
    for (auto it = manifest.cbegin(); it != manifest.cend(); ++it) {
        out += QByteArray::number(it->Size);
        out += ' ';
        out += it->Time.isEmpty() ? QByteArrayLiteral("-") : it->Time.toLatin1();
        out += ' ';
        out += it->Pack < 0 ? QByteArrayLiteral("-") : QByteArray::number(it->Pack);
        out += ' ';
        out += QByteArray::number(it->Pack < 0 ? 0 : it->Offset);
        out += ' ';
        out += QFile::encodeName(it.key());
        out += '\0';
    }
    Store::WriteFileAtomically(Folder(workingDir) + QStringLiteral("manifest"), out);
}

// A loose entry is read whole from files/; a packed one reads exactly Size bytes at Offset in its
// pack. Size zero succeeds with no bytes, and a negative size fails. A short read fails and leaves
// bytes empty.
bool ReadEntry(const QString& workingDir, const QString& rel, const TEntry& entry, QByteArray& bytes)
{
    if (entry.Pack < 0) return Store::ReadFileBytes(FilesFolder(workingDir) + rel, bytes);
    bytes.clear();
    if (entry.Size <= 0) return entry.Size == 0;
    const int fd = ::open(QFile::encodeName(packPath(workingDir, entry.Pack)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.resize(entry.Size);
    const qint64 got = Store::ReadFd(fd, bytes.data(), entry.Size, entry.Offset);
    ::close(fd);
    if (got != entry.Size) {
        bytes.clear();
        return false;
    }
    return true;
}

bool ReadServerFile(const QString& workingDir, const QString& serverFolder, const QString& fileServerFolder,
                    const QString& file, QByteArray& bytes)
{
    // A file outside serverFolder, or one missing from the manifest, reads as false.
    const QString rel = RelativeToServer(serverFolder, fileServerFolder, file);
    if (rel.isEmpty()) return false;
    const TManifest m = ReadManifest(workingDir, serverFolder);
    const auto it = m.constFind(rel);
    if (it != m.cend()) return ReadEntry(workingDir, rel, *it, bytes);
    return false;
}

// Returns the seconds before the first dot of Time: 1700000000.25 gives 1700000000, while - or any
// non-number gives -1.
qint64 EntrySeconds(const TEntry& entry)
{
    bool ok = false;
    const qint64 s = entry.Time.section(u'.', 0, 0).toLongLong(&ok);
    return ok ? s : -1;
}

// Checks only that the bytes are present, not their content. A loose file must be a regular file
// of exactly Size bytes; a packed entry must end within its pack. Each pack's size is stat'ed once
// and kept in m_packSizes, with -1 for a missing pack. So offset 100 with size 50 needs a pack of
// at least 150 bytes.
bool TPresence::Has(const QString& rel, const TEntry& entry)
{
    struct stat st {};
    if (entry.Pack < 0)
        return ::stat(QFile::encodeName(FilesFolder(m_workingDir) + rel).constData(), &st) == 0 && S_ISREG(st.st_mode)
               && st.st_size == entry.Size;
    if (entry.Size == 0) return true;
    auto it = m_packSizes.constFind(entry.Pack);
    if (it == m_packSizes.cend())
        it = m_packSizes.insert(entry.Pack, ::stat(QFile::encodeName(packPath(m_workingDir, entry.Pack)).constData(), &st) == 0
                                                ? qint64(st.st_size) : qint64(-1));
    return entry.Offset + entry.Size <= *it;
}

// ---- packs ----------------------------------------------------------------------

TPackWriter::TPackWriter(const QString& workingDir, const QString& folder) : m_workingDir(workingDir)
{
    // The new pack takes the number one above the highest pack on disk, or 0 when there are none.
    // Until Place, it lives as a temporary .pack- file made by mkostemp in folder.
    Store::EnsureDir(folder);
    int highest = -1;
    for (const int n : packsOnDisk(workingDir)) highest = std::max(highest, n);
    m_number = highest + 1;
    QByteArray temp = QFile::encodeName(Store::WithTrailingDelimiter(folder) + QStringLiteral(".pack-XXXXXX"));
    m_fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (m_fd < 0)
        throw EKXError(QStringLiteral("Unable to create a file in %1: %2").arg(folder, QString::fromLocal8Bit(strerror(errno))));
    m_temp = QFile::decodeName(temp);
}

// Without Place the temporary file is removed, so a writer abandoned by an exception leaves no
// pack behind.
TPackWriter::~TPackWriter()
{
    if (m_fd >= 0) ::close(m_fd);
    if (!m_placed) ::unlink(QFile::encodeName(m_temp).constData());
}

void TPackWriter::flush()
{
    if (m_buffered == 0) return;
    writeAll(m_fd, m_buffer, m_buffered, packPath(m_workingDir, m_number));
    m_buffered = 0;
}

// Returns the offset where these bytes start in the pack. Small writes gather in m_buffer, which
// is flushed first when the next write would not fit. A write at least as big as the buffer then
// goes straight to the file, so bytes reach the file in Append order.
qint64 TPackWriter::Append(const char* bytes, qint64 size)
{
    if (m_fd < 0) throw EKXError(QStringLiteral("The copy's pack %1 is closed.").arg(m_temp));
    const qint64 at = m_size;
    if (m_buffered + size > qint64(sizeof m_buffer)) flush();
    if (size >= qint64(sizeof m_buffer)) writeAll(m_fd, bytes, size, packPath(m_workingDir, m_number));
    else {
        memcpy(m_buffer + m_buffered, bytes, size_t(size));
        m_buffered += size;
    }
    m_size += size;
    return at;
}

// A second call does nothing. Flushes, syncs the data unless the caller says it is already synced,
// closes, and renames the temporary file to pack-N. A later Append throws because the descriptor
// is closed.
void TPackWriter::Place(bool synced)
{
    if (m_placed) return;
    flush();
    const QString to = packPath(m_workingDir, m_number);
    if (!synced && ::fdatasync(m_fd) != 0) throw EKXError(Store::WriteFailureText(to, errno));
    ::close(m_fd);
    m_fd = -1;
    Store::EnsureDir(Folder(m_workingDir));
    if (::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(to).constData()) != 0)
        throw EKXError(QStringLiteral("Unable to put %1 in place: %2").arg(to, QString::fromLocal8Bit(strerror(errno))));
    m_placed = true;
}

// Rewrites the copy around manifest and may change it: entries whose bytes cannot be read are
// dropped. pack is a writer the caller has already filled, or null; when null, a pack is made here
// only if some entry has to move.
void Save(const QString& workingDir, const QString& serverFolder, TManifest& manifest, TPackWriter* pack, bool synced)
{
    std::unique_ptr<TPackWriter> own;
    const auto into = [&]() -> TPackWriter& {
        if (pack) return *pack;
        if (!own) own = std::make_unique<TPackWriter>(workingDir, Folder(workingDir));
        return *own;
    };
    // The caller's new pack is left out of the tally, so it is never chosen for rewriting.
    const int fresh = pack ? pack->Number() : -1;

    // Which packs are worth keeping: most of their bytes still in use.
    QHash<int, qint64> live;
    for (auto it = manifest.cbegin(); it != manifest.cend(); ++it)
        if (it->Pack >= 0 && it->Pack != fresh) live[it->Pack] += it->Size;
    QSet<int> rewrite;
    const bool many = live.size() > 16;
    for (auto it = live.cbegin(); it != live.cend(); ++it) {
        const qint64 onDisk = QFileInfo(packPath(workingDir, it.key())).size();
        // A pack is rewritten when more than 16 packs are in use, or when its file exceeds twice
        // its live bytes plus 65536. For example, 10000 live bytes in a 100000-byte file exceed
        // 85536, so that pack is rewritten.
        if (many || onDisk > 2 * it.value() + 65536) rewrite.insert(it.key());
    }
    // Files of their own, and the entries of packs mostly unused, move into the new pack.
    QHash<int, QByteArray> packBytes;
    for (auto it = manifest.begin(); it != manifest.end();) {
        const bool loose = it->Pack < 0;
        if (!loose && !rewrite.contains(it->Pack)) {
            ++it;
            continue;
        }
        QByteArray bytes;
        bool ok;
        if (loose) ok = ReadEntry(workingDir, it.key(), *it, bytes);
        else {
            // Reads each rewritten pack whole once and reuses it for all of its entries.
            auto p = packBytes.find(it->Pack);
            if (p == packBytes.end()) {
                QByteArray all;
                Store::ReadFileBytes(packPath(workingDir, it->Pack), all);
                p = packBytes.insert(it->Pack, all);
            }
            // Drops an entry that reaches past the end of its pack, including one whose pack could
            // not be read at all.
            ok = it->Offset + it->Size <= p->size();
            if (ok) bytes = p->mid(it->Offset, it->Size);
        }
        if (!ok) {
            // What the server holds is not known here: the next download fetches it.
            it = manifest.erase(it);
            continue;
        }
        TPackWriter& w = into();
        // The entry now points at its new offset in the pack being written.
        it->Offset = w.Append(bytes);
        it->Pack = w.Number();
        ++it;
    }
    // Packs are placed before the manifest that points at them is written. The pack made here is
    // always synced; the caller's is synced only when synced is false.
    if (pack) pack->Place(synced);
    if (own) own->Place(false);
    WriteManifest(workingDir, serverFolder, manifest);

    // What nothing points to any more goes: old packs, the files of an
    // older copy, a pack of an update that broke off.
    QSet<int> used;
    for (auto it = manifest.cbegin(); it != manifest.cend(); ++it)
        if (it->Pack >= 0) used.insert(it->Pack);
    for (const int n : packsOnDisk(workingDir))
        if (!used.contains(n)) QFile::remove(packPath(workingDir, n));
    // By this point every loose entry has moved into a pack or been dropped, so a format 1 files/
    // folder is no longer referenced.
    if (QFileInfo(FilesFolder(workingDir)).isDir()) QDir(FilesFolder(workingDir)).removeRecursively();
    // Also removes temporary .pack- files left by writers that never reached Place.
    for (const QString& name : QDir(Folder(workingDir)).entryList({QStringLiteral(".pack-*")}, QDir::Files | QDir::Hidden))
        QFile::remove(Folder(workingDir) + name);
}

// For server folder /a/b, folder /a/b/sip and file x.xml this gives sip/x.xml. A folder outside
// the server folder, or a result with empty, . or .. parts, gives an empty string. The added slash
// keeps /a/bc from counting as inside /a/b.
QString RelativeToServer(const QString& serverFolder, const QString& fileServerFolder, const QString& file)
{
    const QString root = withSlash(serverFolder);
    const QString folder = withSlash(fileServerFolder);
    if (!folder.startsWith(root)) return {};
    const QString rel = folder.mid(root.size()) + file;
    return plainRelative(rel) ? rel : QString();
}

// Compares cleaned absolute paths, so a path through .. is judged by where it lands. The copy's
// folder itself counts as inside.
bool IsInside(const QString& workingDir, const QString& path)
{
    if (workingDir.isEmpty() || path.isEmpty()) return false;
    const QString folder = QDir::cleanPath(QFileInfo(Folder(workingDir)).absoluteFilePath());
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return p == folder || p.startsWith(folder + u'/');
}

// Updates the copy with changes the server confirmed. A delete removes its entry; a put stores the
// local file's bytes in a new pack with time -, which EntrySeconds reads as -1. Other actions, and
// files outside the server folder, are skipped.
void RecordCommitted(const QString& workingDir, const QString& serverFolder,
                     const std::vector<TFileNeedingCommiting>& confirmed)
{
    if (confirmed.empty()) return;
    TManifest manifest = ReadManifest(workingDir, serverFolder);
    // Checked before any pack writer exists, because creating one makes the folder.
    const bool hadCopy = QFileInfo(Folder(workingDir)).isDir();
    std::unique_ptr<TPackWriter> pack;
    for (const TFileNeedingCommiting& e : confirmed) {
        const QString rel = RelativeToServer(serverFolder, e.DestFolder, e.SrcFile);
        if (rel.isEmpty()) continue;
        if (e.ActionType == fnaaDelete) {
            manifest.remove(rel);
            continue;
        }
        if (e.ActionType != fnaaPut) continue;
        QByteArray bytes;
        if (!Store::ReadFileBytes(Store::WithTrailingDelimiter(e.SrcFolder) + e.SrcFile, bytes)) {
            // What the server holds is not known here: the next download fetches it.
            manifest.remove(rel);
            continue;
        }
        if (!pack) pack = std::make_unique<TPackWriter>(workingDir, Folder(workingDir));
        manifest.insert(rel, TEntry{bytes.size(), QStringLiteral("-"), pack->Number(), pack->Append(bytes)});
    }
    // Saves only when a copy existed before or there is something to store, so no copy folder is
    // created for nothing.
    if (hadCopy || !manifest.isEmpty()) Save(workingDir, serverFolder, manifest, pack.get());
}

} // namespace ServerCopy
