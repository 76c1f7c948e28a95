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
    bool Seen = false; // the file is still there, unchanged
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

void appendEscaped(QByteArray& out, QByteArrayView in)
{
    qsizetype plain = 0;
    while (plain < in.size() && in[plain] != '\\' && in[plain] != '\t' && in[plain] != '\n' && in[plain] != '\r')
        ++plain;
    out.append(in.first(plain));
    for (qsizetype i = plain; i < in.size(); ++i) {
        switch (in[i]) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += in[i];
        }
    }
}

bool unescaped(QByteArrayView in, QByteArray& out)
{
    if (!in.contains('\\')) {
        out = in.toByteArray();
        return true;
    }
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

// Splits the next field off `rest` at `sep`; false when there is none.
bool nextField(QByteArrayView& rest, char sep, QByteArrayView& field)
{
    const qsizetype at = rest.indexOf(sep);
    if (at < 0) return false;
    field = rest.first(at);
    rest = rest.sliced(at + 1);
    return true;
}

template <class N>
bool number(QByteArrayView v, N& n)
{
    bool ok = false;
    if constexpr (std::is_unsigned_v<N>) n = N(v.toULongLong(&ok));
    else n = N(v.toLongLong(&ok));
    return ok;
}

// The cache as stored, or nothing when it is missing, damaged or made for
// another folder or under other rules.
QHash<QString, TCached> readCache(const QString& path, const QString& folder, const QByteArray& rules)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    QByteArrayView rest(all);
    QByteArrayView line;
    QByteArray field;
    // Magic, folder, rules, the entries, then "end\t<count>" as the last line.
    if (!nextField(rest, '\n', line) || line != Magic) return {};
    if (!nextField(rest, '\n', line) || !unescaped(line, field) || field != folder.toUtf8()) return {};
    if (!nextField(rest, '\n', line) || !unescaped(line, field) || field != rules) return {};
    QHash<QString, TCached> cache;
    cache.reserve(qsizetype(rest.count('\n')));
    while (nextField(rest, '\n', line)) {
        if (line.startsWith("end\t")) {
            qsizetype count = -1;
            if (!rest.isEmpty() || !number(line.sliced(4), count) || count != cache.size()) return {};
            return cache;
        }
        QByteArrayView parts[6];
        for (int i = 0; i < 5; ++i)
            if (!nextField(line, '\t', parts[i])) return {};
        parts[5] = line;
        TCached c;
        QByteArray name;
        if (!number(parts[1], c.Stamp.Size) || !number(parts[2], c.Stamp.Inode) || !number(parts[3], c.Stamp.MTime)
            || !number(parts[4], c.Stamp.CTime) || !unescaped(parts[0], name) || !unescaped(parts[5], c.Summary))
            return {};
        cache.insert(QString::fromUtf8(name), std::move(c));
    }
    return {}; // no end line: cut short
}

void writeCache(const QString& path, const QString& folder, const QByteArray& rules,
                const QHash<QString, TCached>& cached, const std::vector<std::pair<QString, TCached>>& added)
{
    QByteArray out;
    out.reserve((cached.size() + qsizetype(added.size())) * 80 + 256);
    out += Magic + '\n';
    appendEscaped(out, folder.toUtf8());
    out += '\n';
    appendEscaped(out, rules);
    out += '\n';
    qsizetype count = 0;
    const auto entry = [&](const QString& name, const TCached& c) {
        const TStamp& s = c.Stamp;
        appendEscaped(out, name.toUtf8());
        out += '\t';
        out += QByteArray::number(s.Size);
        out += '\t';
        out += QByteArray::number(s.Inode);
        out += '\t';
        out += QByteArray::number(s.MTime);
        out += '\t';
        out += QByteArray::number(s.CTime);
        out += '\t';
        appendEscaped(out, c.Summary);
        out += '\n';
        ++count;
    };
    for (auto it = cached.cbegin(); it != cached.cend(); ++it)
        if (it->Seen) entry(it.key(), *it);
    for (const auto& [name, c] : added) entry(name, c);
    out += "end\t" + QByteArray::number(count) + '\n';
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

std::vector<TFileSummary> SummariseFolder(const QString& folder, const QString& suffix, const QString& kind,
                                          const QByteArray& rules,
                                          const std::function<QByteArray(const QString& path)>& summarise)
{
    std::vector<TFileSummary> result;
    const QString clean = cleanFolder(folder);
    DIR* dir = opendir(QFile::encodeName(clean).constData());
    if (!dir) return result;
    const QString cachePath = FolderSummaryCachePath(clean, kind);
    QHash<QString, TCached> cached = readCache(cachePath, clean, rules);
    std::vector<std::pair<QString, TCached>> added;
    qsizetype hits = 0;
    const QString prefix = clean + u'/';
    const int fd = dirfd(dir);
    result.reserve(size_t(cached.size()) + 16);
    while (dirent* d = readdir(dir)) {
        if (d->d_name[0] == '.') continue;
        const QString name = QFile::decodeName(d->d_name);
        if (!name.endsWith(suffix, Qt::CaseInsensitive)) continue;
        struct stat st {};
        // Symbolic links count by what they point to, as the folder listing does.
        if (fstatat(fd, d->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        const TStamp stamp = stampOf(st);
        const auto hit = cached.find(name);
        if (hit != cached.end() && hit->Stamp == stamp) {
            result.push_back({name, hit->Summary});
            hit->Seen = true;
            ++hits;
            continue;
        }
        const qint64 readAt = nowNs();
        QByteArray summary = summarise(prefix + name);
        result.push_back({name, summary});
        // Kept only when the file did not change while it was read and had
        // settled before.
        struct stat after {};
        if (stamp.CTime < readAt - SettleNs && fstatat(fd, d->d_name, &after, 0) == 0 && stampOf(after) == stamp)
            added.push_back({name, {stamp, std::move(summary), true}});
    }
    closedir(dir);
    // Written again when it gains or loses an entry.
    if (!added.empty() || hits != cached.size()) writeCache(cachePath, clean, rules, cached, added);
    return result;
}

} // namespace Store
