#include "sync/ServerCopy.h"
#include "store/KxError.h"
#include "store/Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QByteArray Magic = QByteArrayLiteral("kestrix-server-copy 1");

QString withSlash(const QString& folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

// A relative path that stays below its folder.
bool plainRelative(const QString& rel)
{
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

TManifest ReadManifest(const QString& workingDir, const QString& serverFolder)
{
    QByteArray bytes;
    if (!Store::ReadFileBytes(Folder(workingDir) + QStringLiteral("manifest"), bytes)) return {};
    const qsizetype l1 = bytes.indexOf('\n');
    const qsizetype l2 = l1 < 0 ? -1 : bytes.indexOf('\n', l1 + 1);
    if (l2 < 0 || bytes.left(l1) != Magic) return {};
    if (QFile::decodeName(bytes.mid(l1 + 1, l2 - l1 - 1)) != withSlash(serverFolder)) return {};
    TManifest m;
    if (!ParseListing(bytes.mid(l2 + 1), m)) return {};
    return m;
}

void WriteManifest(const QString& workingDir, const QString& serverFolder, const TManifest& manifest)
{
    Store::EnsureDir(Folder(workingDir));
    Store::WriteFileAtomically(Folder(workingDir) + QStringLiteral("manifest"),
                               Magic + '\n' + QFile::encodeName(withSlash(serverFolder)) + '\n'
                                   + ListingRecords(manifest));
}

QString RelativeToServer(const QString& serverFolder, const QString& fileServerFolder, const QString& file)
{
    const QString root = withSlash(serverFolder);
    const QString folder = withSlash(fileServerFolder);
    if (!folder.startsWith(root)) return {};
    const QString rel = folder.mid(root.size()) + file;
    return plainRelative(rel) ? rel : QString();
}

QString PathOf(const QString& workingDir, const QString& serverFolder, const QString& fileServerFolder,
               const QString& file)
{
    const QString rel = RelativeToServer(serverFolder, fileServerFolder, file);
    return rel.isEmpty() ? QString() : FilesFolder(workingDir) + rel;
}

bool IsInside(const QString& workingDir, const QString& path)
{
    if (workingDir.isEmpty() || path.isEmpty()) return false;
    const QString folder = QDir::cleanPath(QFileInfo(Folder(workingDir)).absoluteFilePath());
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return p == folder || p.startsWith(folder + u'/');
}

void RecordCommitted(const QString& workingDir, const QString& serverFolder,
                     const std::vector<TFileNeedingCommiting>& confirmed)
{
    if (confirmed.empty()) return;
    TManifest manifest = ReadManifest(workingDir, serverFolder);
    const bool hadCopy = QFileInfo(Folder(workingDir)).isDir();
    for (const TFileNeedingCommiting& e : confirmed) {
        const QString rel = RelativeToServer(serverFolder, e.DestFolder, e.SrcFile);
        if (rel.isEmpty()) continue;
        const QString copy = FilesFolder(workingDir) + rel;
        if (e.ActionType == fnaaDelete) {
            Store::DeleteFileIfExists(copy);
            manifest.remove(rel);
            continue;
        }
        if (e.ActionType != fnaaPut) continue;
        QByteArray bytes;
        if (!Store::ReadFileBytes(Store::WithTrailingDelimiter(e.SrcFolder) + e.SrcFile, bytes)) {
            // What the server holds is not known here: the next download fetches it.
            Store::DeleteFileIfExists(copy);
            manifest.remove(rel);
            continue;
        }
        Store::EnsureDir(QFileInfo(copy).absolutePath());
        Store::WriteFileAtomically(copy, bytes);
        manifest.insert(rel, TEntry{bytes.size(), QStringLiteral("-")});
    }
    if (hadCopy || !manifest.isEmpty()) WriteManifest(workingDir, serverFolder, manifest);
}

} // namespace ServerCopy
