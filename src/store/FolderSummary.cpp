#include "store/FolderSummary.h"
#include "store/Store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>
#include <thread>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Store {

namespace {

// The cache file: a header, the folder and the rules it was made for, an
// array of fixed-size entries, then the names and summaries they point into.
// Read with one read() and used in place; no entry is copied.
constexpr char Magic[8] = {'K', 'X', 'S', 'U', 'M', '0', '0', '2'};

struct THeader {
    char Magic[8];
    quint64 Checksum; // of every byte after the header
    qint64 ClockNs;   // the latest file system clock reading the entries were judged by
    quint32 Count;
    quint32 FolderLen;
    quint32 RulesLen;
    quint32 PoolLen;
};

struct TStamp {
    quint64 Dev = 0;
    quint64 Inode = 0;
    qint64 Size = -1;
    qint64 MTime = 0;
    qint64 CTime = 0;
    bool operator==(const TStamp&) const = default;
};

struct TEntry {
    TStamp Stamp;
    quint32 NameOff;
    quint32 NameLen;
    quint32 SumOff;
    quint32 SumLen;
};
static_assert(sizeof(THeader) == 40 && sizeof(TEntry) == 56);

// A file's summary is kept only when its change time is older than the file
// system's clock when it was read. Where the clock cannot be read in the
// folder, the machine's clock with this margin stands in for it.
constexpr qint64 FallbackMarginNs = 2'000'000'000;

// The cache is written again once this many of its entries are missing or
// out of date (or files it lacks could be added); until then those few files
// are read on each run.
// A small folder's cache is written at every change.
qsizetype driftAllowed(qsizetype files) { return std::min<qsizetype>(64, files / 1024); }

// The number of entries in the cache file, from its header alone.
qsizetype cachedCount(const QString& path)
{
    QFile f(path);
    THeader h{};
    if (!f.open(QIODevice::ReadOnly) || f.read(reinterpret_cast<char*>(&h), sizeof h) != qint64(sizeof h)
        || std::memcmp(h.Magic, Magic, 8) != 0)
        return 0;
    return qsizetype(h.Count);
}

qint64 ns(const timespec& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

TStamp stampOf(const struct stat& st)
{
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

qint64 realtimeNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ns(ts);
}

// The file system's clock as the folder's own file system reads it: the
// change time of a probe file created (and removed at once) in the folder.
// -1 where the folder cannot be written.
qint64 folderClock(int dirFd)
{
    char name[64];
    std::snprintf(name, sizeof name, ".kestrix-clock-%d", int(::getpid()));
    ::unlinkat(dirFd, name, 0);
    const int fd = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    ::unlinkat(dirFd, name, 0);
    return ok ? ns(st.st_ctim) : -1;
}

// The time a file's change time must be older than for its summary, read
// now, to be kept: the folder's clock, or the machine's less the margin.
qint64 keepBefore(int dirFd)
{
    const qint64 clock = folderClock(dirFd);
    return clock >= 0 ? clock : realtimeNs() - FallbackMarginNs;
}

quint64 checksum(const char* p, size_t n)
{
    quint64 h = 0x9e3779b97f4a7c15ULL ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x100000001b3ULL;
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ quint8(p[i])) * 0x100000001b3ULL;
    return h;
}

quint64 nameHash(QByteArrayView n)
{
    quint64 h = 0xcbf29ce484222325ULL;
    for (char c : n) h = (h ^ quint8(c)) * 0x100000001b3ULL;
    return h;
}

QString cleanFolder(const QString& folder) { return QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); }

bool endsWithSuffix(QByteArrayView name, const QByteArray& suffix)
{
    if (name.size() <= suffix.size()) return name.size() == suffix.size() && name.compare(suffix, Qt::CaseInsensitive) == 0;
    return name.last(suffix.size()).compare(suffix, Qt::CaseInsensitive) == 0;
}

// The cache as stored, checked whole; empty when it is missing, damaged, or
// made for another folder or under other rules.
struct TCache {
    QByteArray Bytes;
    const TEntry* Entries = nullptr;
    const char* Pool = nullptr;
    quint32 Count = 0;
    qint64 ClockNs = 0;
    QByteArrayView name(const TEntry& e) const { return {Pool + e.NameOff, qsizetype(e.NameLen)}; }
    QByteArrayView summary(const TEntry& e) const { return {Pool + e.SumOff, qsizetype(e.SumLen)}; }
};

TCache readCache(const QString& path, const QByteArray& folder, const QByteArray& rules)
{
    TCache c;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return c;
    struct stat st {};
    QByteArray bytes;
    if (::fstat(fd, &st) == 0 && st.st_size >= qint64(sizeof(THeader)) && st.st_size < (qint64(1) << 31)) {
        bytes = QByteArray(qsizetype(st.st_size), Qt::Uninitialized);
        if (Store::ReadFd(fd, bytes.data(), bytes.size()) != bytes.size()) bytes.clear();
    }
    ::close(fd);
    if (bytes.isEmpty()) return c;
    THeader h;
    std::memcpy(&h, bytes.constData(), sizeof h);
    const qint64 entriesAt = ((qint64(sizeof h) + h.FolderLen + h.RulesLen + 7) / 8) * 8;
    const qint64 poolAt = entriesAt + qint64(h.Count) * qint64(sizeof(TEntry));
    if (std::memcmp(h.Magic, Magic, 8) != 0 || poolAt + h.PoolLen != bytes.size()
        || checksum(bytes.constData() + sizeof h, size_t(bytes.size()) - sizeof h) != h.Checksum)
        return c;
    const char* p = bytes.constData() + sizeof h;
    if (QByteArrayView(p, h.FolderLen) != folder || QByteArrayView(p + h.FolderLen, h.RulesLen) != rules) return c;
    c.Entries = reinterpret_cast<const TEntry*>(bytes.constData() + entriesAt);
    c.Pool = bytes.constData() + poolAt;
    for (quint32 i = 0; i < h.Count; ++i) {
        const TEntry& e = c.Entries[i];
        if (quint64(e.NameOff) + e.NameLen > h.PoolLen || quint64(e.SumOff) + e.SumLen > h.PoolLen) {
            c.Entries = nullptr;
            return c;
        }
    }
    c.Count = h.Count;
    c.ClockNs = h.ClockNs;
    c.Bytes = std::move(bytes);
    return c;
}

// Finds a cache entry by name: open addressing over the entries' indexes.
class TNameIndex {
public:
    explicit TNameIndex(const TCache& cache) : m_cache(cache)
    {
        size_t size = 16;
        while (size < size_t(cache.Count) * 2) size *= 2;
        m_slots.assign(size, 0);
        m_mask = size - 1;
        for (quint32 i = 0; i < cache.Count; ++i) {
            size_t at = nameHash(cache.name(cache.Entries[i])) & m_mask;
            while (m_slots[at]) at = (at + 1) & m_mask;
            m_slots[at] = i + 1;
        }
    }
    const TEntry* find(QByteArrayView name) const
    {
        for (size_t at = nameHash(name) & m_mask; m_slots[at]; at = (at + 1) & m_mask) {
            const TEntry& e = m_cache.Entries[m_slots[at] - 1];
            if (m_cache.name(e) == name) return &e;
        }
        return nullptr;
    }

private:
    const TCache& m_cache;
    std::vector<quint32> m_slots;
    size_t m_mask = 0;
};

struct TNewEntry {
    TStamp Stamp;
    QByteArrayView Name;
    QByteArrayView Summary;
};

void writeCache(const QString& path, const QByteArray& folder, const QByteArray& rules, qint64 clockNs,
                const std::vector<TNewEntry>& entries)
{
    THeader h{};
    std::memcpy(h.Magic, Magic, 8);
    h.ClockNs = clockNs;
    h.Count = quint32(entries.size());
    h.FolderLen = quint32(folder.size());
    h.RulesLen = quint32(rules.size());
    qint64 pool = 0;
    for (const TNewEntry& e : entries) pool += e.Name.size() + e.Summary.size();
    if (pool >= (qint64(1) << 31)) return;
    h.PoolLen = quint32(pool);
    const qint64 entriesAt = ((qint64(sizeof h) + h.FolderLen + h.RulesLen + 7) / 8) * 8;
    const qint64 poolAt = entriesAt + qint64(entries.size()) * qint64(sizeof(TEntry));
    QByteArray out(poolAt + pool, '\0');
    char* base = out.data();
    std::memcpy(base + sizeof h, folder.constData(), size_t(folder.size()));
    std::memcpy(base + sizeof h + folder.size(), rules.constData(), size_t(rules.size()));
    auto* slot = reinterpret_cast<TEntry*>(base + entriesAt);
    char* p = base + poolAt;
    quint32 off = 0;
    for (const TNewEntry& e : entries) {
        slot->Stamp = e.Stamp;
        slot->NameOff = off;
        slot->NameLen = quint32(e.Name.size());
        std::memcpy(p + off, e.Name.data(), size_t(e.Name.size()));
        off += quint32(e.Name.size());
        slot->SumOff = off;
        slot->SumLen = quint32(e.Summary.size());
        std::memcpy(p + off, e.Summary.data(), size_t(e.Summary.size()));
        off += quint32(e.Summary.size());
        ++slot;
    }
    h.Checksum = checksum(base + sizeof h, size_t(out.size()) - sizeof h);
    std::memcpy(base, &h, sizeof h);
    // Only an index: no flush to the disk. A cache cut short or damaged by a
    // crash fails its checksum and is read as missing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".new." + QByteArray::number(::getpid());
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    bool ok = Store::WriteFd(fd, out.constData(), out.size()) == 0;
    if (::close(fd) != 0) ok = false;
    if (!ok || ::rename(temp.constData(), target.constData()) != 0) ::unlink(temp.constData());
}

// The entries of the folder that may be summarised: names (into one buffer)
// and what they are when listed.
struct TListed {
    quint32 NameOff;
    quint32 NameLen;
    TStamp Stamp;
    bool Regular = false;
};

// Looks at every listed file; with many files, two threads share the work
// (each look is a system call that waits on nothing but the CPU).
void statAll(int dirFd, const QByteArray& names, std::vector<TListed>& listed)
{
    const auto work = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            struct stat st {};
            // Symbolic links count by what they point to, as the folder listing does.
            if (::fstatat(dirFd, names.constData() + listed[i].NameOff, &st, 0) == 0 && S_ISREG(st.st_mode)) {
                listed[i].Stamp = stampOf(st);
                listed[i].Regular = true;
            }
        }
    };
    const size_t n = listed.size();
    if (n < 4096 || std::thread::hardware_concurrency() < 2) return work(0, n);
    std::thread helper;
    try {
        helper = std::thread(work, n / 2, n);
    } catch (const std::system_error&) {
        return work(0, n);
    }
    work(0, n / 2);
    helper.join();
}

} // namespace

QStringList ListFileNames(const QString& folder, const QString& suffix)
{
    QStringList names;
    DIR* dir = opendir(QFile::encodeName(cleanFolder(folder)).constData());
    if (!dir) return names;
    while (dirent* d = readdir(dir)) {
        if (d->d_name[0] == '.' || d->d_type == DT_DIR) continue;
        const QString name = QFile::decodeName(d->d_name);
        if (name.endsWith(suffix, Qt::CaseInsensitive)) names << name;
    }
    closedir(dir);
    return names;
}

QString FolderSummaryCachePath(const QString& folder, const QString& kind)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QByteArray hash =
        QCryptographicHash::hash(cleanFolder(folder).toUtf8(), QCryptographicHash::Sha256).toHex().left(20);
    return QDir(base).filePath(QString::fromLatin1(ApplicationName) + QStringLiteral("/") + kind + u'-'
                               + QString::fromLatin1(hash) + QStringLiteral(".cache"));
}

TFolderSummaries SummariseFolder(const QString& folder, const QString& suffix, const QString& kind,
                                 const QByteArray& rules, const std::function<QByteArray(const QString& path)>& summarise)
{
    TFolderSummaries result;
    const QString clean = cleanFolder(folder);
    const QByteArray folderName = QFile::encodeName(clean);
    DIR* dir = opendir(folderName.constData());
    if (!dir) return result;
    const int fd = dirfd(dir);
    // Only files on the folder's own file system are judged by its clock.
    struct stat dirStat {};
    const quint64 folderDev = ::fstat(fd, &dirStat) == 0 ? quint64(dirStat.st_dev) : ~quint64(0);
    const QByteArray suffixName = QFile::encodeName(suffix);

    // The listing, then a look at each file.
    std::vector<TListed> listed;
    QByteArray& names = result.m_names;
    while (dirent* d = readdir(dir)) {
        if (d->d_name[0] == '.' || d->d_type == DT_DIR) continue;
        const QByteArrayView name(d->d_name);
        if (!endsWithSuffix(name, suffixName)) continue;
        listed.push_back({quint32(names.size()), quint32(name.size()), {}, false});
        names.append(name.data(), name.size());
        names.append('\0');
    }
    statAll(fd, names, listed);

    const QString cachePath = FolderSummaryCachePath(clean, kind);
    const TCache cache = readCache(cachePath, folderName, rules);
    const TNameIndex index(cache);
    struct TState {
        const TEntry* Hit = nullptr;
        bool Keep = false; // its new entry is kept
    };
    std::vector<TState> state(listed.size());
    std::vector<size_t> misses;
    for (size_t i = 0; i < listed.size(); ++i) {
        if (!listed[i].Regular) continue;
        const TEntry* e = index.find({names.constData() + listed[i].NameOff, qsizetype(listed[i].NameLen)});
        if (e && e->Stamp == listed[i].Stamp) state[i].Hit = e;
        else misses.push_back(i);
    }
    qint64 clock = cache.ClockNs;
    if (!misses.empty()) {
        const qint64 before = keepBefore(fd);
        if (before < cache.ClockNs) {
            // The clock went back since the cache was made: nothing in it
            // can be judged by its times any more.
            misses.clear();
            for (size_t i = 0; i < listed.size(); ++i) {
                state[i].Hit = nullptr;
                if (listed[i].Regular) misses.push_back(i);
            }
            clock = 0;
        }
        const QString prefix = clean + u'/';
        result.m_fresh.reserve(misses.size());
        for (const size_t i : misses) {
            const char* cname = names.constData() + listed[i].NameOff;
            result.m_fresh.push_back(summarise(prefix + QFile::decodeName(cname)));
            // Kept only when the file did not change while it was read and had
            // last changed before the clock was read.
            struct stat after {};
            const TStamp& s = listed[i].Stamp;
            state[i].Keep = s.CTime < before && s.Dev == folderDev && ::fstatat(fd, cname, &after, 0) == 0
                            && stampOf(after) == s;
        }
        clock = std::max(clock, before);
    }
    result.Read = qsizetype(misses.size());
    closedir(dir);

    // The result, and the cache again when it gained or lost an entry.
    std::vector<TNewEntry> entries;
    entries.reserve(listed.size());
    result.Files.reserve(listed.size());
    size_t fresh = 0;
    qsizetype hits = 0, kept = 0;
    for (size_t i = 0; i < listed.size(); ++i) {
        if (!listed[i].Regular) continue;
        const QByteArrayView name(names.constData() + listed[i].NameOff, qsizetype(listed[i].NameLen));
        if (state[i].Hit) {
            const QByteArrayView summary = cache.summary(*state[i].Hit);
            result.Files.push_back({name, summary});
            entries.push_back({listed[i].Stamp, name, summary});
            ++hits;
            continue;
        }
        const QByteArray& summary = result.m_fresh[fresh++];
        result.Files.push_back({name, summary});
        if (state[i].Keep) {
            entries.push_back({listed[i].Stamp, name, summary});
            ++kept;
        }
    }
    // A few files read again on each run cost less than writing the whole
    // cache each time: it is written once enough has changed.
    if (kept + qsizetype(cache.Count) - hits > driftAllowed(qsizetype(listed.size())))
        writeCache(cachePath, folderName, rules, clock, entries);
    result.m_cache = cache.Bytes;
    return result;
}

void SeedFolderSummaries(const QString& folder, const QString& kind, const QByteArray& rules,
                         const std::vector<TSummarySeed>& seeds)
{
    const QString clean = cleanFolder(folder);
    const QString cachePath = FolderSummaryCachePath(clean, kind);
    // A few files in a large folder are cheaper to read on the next run.
    if (qsizetype(seeds.size()) <= driftAllowed(cachedCount(cachePath) + qsizetype(seeds.size()))) return;
    const QByteArray folderName = QFile::encodeName(clean);
    const int dirFd = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    struct stat dirStat {};
    const quint64 folderDev = ::fstat(dirFd, &dirStat) == 0 ? quint64(dirStat.st_dev) : ~quint64(0);
    // The files were put in place before this first reading of the clock;
    // once the clock has moved past it, each is read back: a file whose change
    // time is still older than the second reading has not changed since.
    const qint64 first = folderClock(dirFd);
    qint64 clock = first;
    for (int tries = 0; first >= 0 && clock <= first && tries < 200; ++tries) {
        const timespec pause{0, 500'000};
        nanosleep(&pause, nullptr);
        clock = folderClock(dirFd);
    }
    if (first < 0 || clock <= first) {
        ::close(dirFd);
        return;
    }
    const TCache cache = readCache(cachePath, folderName, rules);
    if (clock < cache.ClockNs) {
        ::close(dirFd);
        return;
    }
    std::vector<TNewEntry> entries;
    entries.reserve(cache.Count + seeds.size());
    std::vector<QByteArray> seedNames;
    seedNames.reserve(seeds.size());
    QByteArray buffer;
    for (const TSummarySeed& s : seeds) {
        const QByteArray name = QFile::encodeName(s.Name);
        const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        // One byte more than expected shows a file that grew.
        buffer.resize(s.Content.size() + 1);
        const qsizetype got = qsizetype(Store::ReadFd(fd, buffer.data(), buffer.size()));
        struct stat st {};
        const bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && got == s.Content.size()
                          && QByteArrayView(buffer.constData(), got) == s.Content;
        ::close(fd);
        const TStamp stamp = stampOf(st);
        if (!same || stamp.CTime >= clock || stamp.Dev != folderDev) continue;
        seedNames.push_back(name);
        entries.push_back({stamp, seedNames.back(), s.Summary});
    }
    ::close(dirFd);
    if (entries.empty()) return;
    // Every other entry stays as it was: it is judged by its times when used.
    std::unordered_set<std::string_view> seeded;
    seeded.reserve(seedNames.size());
    for (const QByteArray& n : seedNames) seeded.insert(std::string_view(n.constData(), size_t(n.size())));
    for (quint32 i = 0; i < cache.Count; ++i) {
        const TEntry& e = cache.Entries[i];
        const QByteArrayView n = cache.name(e);
        if (!seeded.count(std::string_view(n.data(), size_t(n.size()))))
            entries.push_back({e.Stamp, cache.name(e), cache.summary(e)});
    }
    writeCache(cachePath, folderName, rules, std::max(clock, cache.ClockNs), entries);
}

} // namespace Store
