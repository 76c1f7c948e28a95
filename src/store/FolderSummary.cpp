#include "store/FolderSummary.h"
#include "store/Store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Store {

namespace {

const QByteArray Magic = QByteArrayLiteral("kestrix-folder-summary 1");
// A summary is kept only for a file whose change time is older than this
// when it is read: far beyond the tick of any file system's clock.
constexpr qint64 SettleNs = 2'000'000'000;

struct TStamp {
    qint64 Size = -1;
    quint64 Inode = 0;
    qint64 MTime = 0;
    qint64 CTime = 0;
    bool operator==(const TStamp&) const = default;
};

struct TCached {
    TStamp Stamp;
    QByteArray Summary;
};

qint64 nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

TStamp stampOf(const struct stat& st)
{
    TStamp s;
    s.Size = st.st_size;
    s.Inode = st.st_ino;
    s.MTime = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.CTime = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return s;
}

QByteArray escaped(const QByteArray& in)
{
    QByteArray out;
    out.reserve(in.size());
    for (char c : in) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

bool unescaped(const QByteArray& in, QByteArray& out)
{
    out.clear();
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= in.size()) return false;
        switch (in[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return false;
        }
    }
    return true;
}

QString cleanFolder(const QString& folder) { return QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); }

// The cache as stored, or nothing when it is missing, damaged or made for
// another folder or under other rules.
QHash<QString, TCached> readCache(const QString& path, const QString& folder, const QByteArray& rules)
{
    QHash<QString, TCached> cache;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return cache;
    const QByteArray all = f.readAll();
    const QList<QByteArray> lines = all.split('\n');
    // Magic, folder, rules, entries, "end\t<count>", and the empty rest after the last newline.
    if (lines.size() < 5 || lines[0] != Magic || !lines.last().isEmpty()) return cache;
    QByteArray field;
    if (!unescaped(lines[1], field) || field != folder.toUtf8()) return cache;
    if (!unescaped(lines[2], field) || field != rules) return cache;
    const QByteArray& end = lines[lines.size() - 2];
    const qsizetype entries = lines.size() - 5;
    if (end != "end\t" + QByteArray::number(entries)) return cache;
    cache.reserve(entries);
    for (qsizetype i = 3; i < 3 + entries; ++i) {
        const QList<QByteArray> parts = lines[i].split('\t');
        if (parts.size() != 6) return {};
        TCached c;
        bool ok[4] = {};
        c.Stamp.Size = parts[1].toLongLong(&ok[0]);
        c.Stamp.Inode = parts[2].toULongLong(&ok[1]);
        c.Stamp.MTime = parts[3].toLongLong(&ok[2]);
        c.Stamp.CTime = parts[4].toLongLong(&ok[3]);
        QByteArray name;
        if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || !unescaped(parts[0], name) || !unescaped(parts[5], c.Summary))
            return {};
        cache.insert(QString::fromUtf8(name), std::move(c));
    }
    return cache;
}

void writeCache(const QString& path, const QString& folder, const QByteArray& rules,
                const QHash<QString, TCached>& cache)
{
    QByteArray out;
    out.reserve(cache.size() * 64 + 256);
    out += Magic + '\n' + escaped(folder.toUtf8()) + '\n' + escaped(rules) + '\n';
    for (auto it = cache.cbegin(); it != cache.cend(); ++it) {
        const TStamp& s = it->Stamp;
        out += escaped(it.key().toUtf8()) + '\t' + QByteArray::number(s.Size) + '\t' + QByteArray::number(s.Inode)
               + '\t' + QByteArray::number(s.MTime) + '\t' + QByteArray::number(s.CTime) + '\t'
               + escaped(it->Summary) + '\n';
    }
    out += "end\t" + QByteArray::number(cache.size()) + '\n';
    // Only an index: no flush to the disk. A cache cut short by a crash
    // fails the end-line check and is read as missing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString temp = path + QStringLiteral(".new");
    QFile f(temp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(out) != out.size() || !f.flush()) {
        f.close();
        QFile::remove(temp);
        return;
    }
    f.close();
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) QFile::remove(temp);
}

} // namespace

QString FolderSummaryCachePath(const QString& folder, const QString& kind)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QByteArray hash =
        QCryptographicHash::hash(cleanFolder(folder).toUtf8(), QCryptographicHash::Sha256).toHex().left(20);
    return QDir(base).filePath(QString::fromLatin1(ApplicationName) + QStringLiteral("/") + kind + u'-'
                               + QString::fromLatin1(hash) + QStringLiteral(".cache"));
}

std::vector<TFileSummary> SummariseFolder(const QString& folder, const QString& suffix, const QString& kind,
                                          const QByteArray& rules,
                                          const std::function<QByteArray(const QString& path)>& summarise)
{
    std::vector<TFileSummary> result;
    const QString clean = cleanFolder(folder);
    DIR* dir = opendir(QFile::encodeName(clean).constData());
    if (!dir) return result;
    const QString cachePath = FolderSummaryCachePath(clean, kind);
    const QHash<QString, TCached> cached = readCache(cachePath, clean, rules);
    QHash<QString, TCached> fresh;
    fresh.reserve(cached.size() + 16);
    // The cache is written again when it gains or loses an entry.
    bool gained = false;
    qsizetype hits = 0;
    const QString prefix = clean + u'/';
    const int fd = dirfd(dir);
    while (dirent* d = readdir(dir)) {
        if (d->d_name[0] == '.') continue;
        const QString name = QFile::decodeName(d->d_name);
        if (!name.endsWith(suffix, Qt::CaseInsensitive)) continue;
        struct stat st {};
        // Symbolic links count by what they point to, as the folder listing does.
        if (fstatat(fd, d->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        const TStamp stamp = stampOf(st);
        const auto hit = cached.constFind(name);
        if (hit != cached.cend() && hit->Stamp == stamp) {
            result.push_back({name, hit->Summary});
            fresh.insert(name, *hit);
            ++hits;
            continue;
        }
        const qint64 readAt = nowNs();
        QByteArray summary = summarise(prefix + name);
        result.push_back({name, summary});
        // Kept only when the file did not change while it was read and had
        // settled before.
        struct stat after {};
        if (stamp.CTime < readAt - SettleNs && fstatat(fd, d->d_name, &after, 0) == 0 && stampOf(after) == stamp) {
            fresh.insert(name, {stamp, std::move(summary)});
            gained = true;
        }
    }
    closedir(dir);
    if (gained || hits != cached.size()) writeCache(cachePath, clean, rules, fresh);
    return result;
}

} // namespace Store
