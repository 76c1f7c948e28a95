#include "store/filesneedingcommitinglist.h"
#include "store/IniFile.h"
#include "store/KxError.h"
#include "store/Store.h"
#include "store/WriteBatch.h"

#include <QDateTime>

#include <QDir>
#include <QFile>
#include <algorithm>

namespace {
const QString G = QStringLiteral("General");
}

void TFilesNeedingCommitingList::Add(TFileNeedingCommiting* entry)
{
    std::unique_ptr<TFileNeedingCommiting> owned(entry);
    if (!m_indexValid) rebuildIndex();
    const QString key = keyOf(*owned);
    const auto it = m_index.constFind(key);
    if (it != m_index.constEnd()) {
        auto& item = m_items[size_t(*it)];
        if (item->SrcFile == owned->SrcFile && item->DestFolder == owned->DestFolder) {
            item = std::move(owned);
            return;
        }
        // An entry was renamed in place: find by scanning, as before.
        rebuildIndex();
        for (auto& other : m_items) {
            if (other->SrcFile == owned->SrcFile && other->DestFolder == owned->DestFolder) {
                other = std::move(owned);
                return;
            }
        }
    }
    m_index.insert(key, int(m_items.size()));
    m_items.push_back(std::move(owned));
}

void TFilesNeedingCommitingList::rebuildIndex()
{
    m_index.clear();
    // The first entry of an identity wins, as the scan from the first did.
    for (int i = int(m_items.size()) - 1; i >= 0; --i) m_index.insert(keyOf(*m_items[size_t(i)]), i);
    m_indexValid = true;
}

QString TFilesNeedingCommitingList::EntryProblem(const TFileNeedingCommiting& e)
{
    if (e.ActionType != fnaaPut && e.ActionType != fnaaDelete)
        return QStringLiteral("its action (%1) is neither an upload nor a deletion").arg(e.ActionType);
    bool plainName = !e.SrcFile.trimmed().isEmpty() && e.SrcFile != u"." && e.SrcFile != u".."
                     && !e.SrcFile.contains(u'/') && !e.SrcFile.contains(u'\\');
    for (QChar c : e.SrcFile)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) plainName = false;
    if (!plainName)
        return QStringLiteral("its file name \"%1\" is missing or not a plain file name").arg(e.SrcFile.left(200));
    // The server's configuration folder and nothing outside it.
    const QString conf = QString::fromLatin1(Store::ServerConfDir);
    const QString dest = e.DestFolder.endsWith(u'/') ? e.DestFolder : e.DestFolder + u'/';
    if (!dest.startsWith(conf) || dest.contains(QLatin1String("/../")) || dest.contains(QLatin1String("/./"))
        || dest.contains(QLatin1String("//")) || dest.contains(u'\\'))
        return QStringLiteral("its server folder \"%1\" is not inside %2").arg(e.DestFolder.left(200), conf);
    for (QChar c : dest)
        if (c.unicode() < 0x20 || c == u'"') return QStringLiteral("its server folder holds a control character or a quote");
    if (e.ActionType == fnaaPut && (e.SrcFolder.isEmpty() || QDir::isRelativePath(e.SrcFolder)))
        return QStringLiteral("it names no local folder to upload from");
    // Kestrix's own hidden folders (the untouched copy of the server's files
    // in the working directory, the back-ups on the server) never travel.
    const QString src = QDir::fromNativeSeparators(e.SrcFolder);
    if (dest.contains(QLatin1String("/.kestrix-")) || src.contains(QLatin1String("/.kestrix-")))
        return QStringLiteral("it points into one of Kestrix's own hidden folders (%1)")
            .arg((dest.contains(QLatin1String("/.kestrix-")) ? e.DestFolder : e.SrcFolder).left(200));
    return {};
}

namespace {
// The stored entries' files in the order written: n.fnc was written n-th;
// names that are not numbers come last, by name.
QStringList storedNames(const QString& f)
{
    QStringList names = QDir(f).entryList({QStringLiteral("*.fnc")}, QDir::Files, QDir::Unsorted);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        bool okA = false, okB = false;
        const qlonglong na = a.chopped(4).toLongLong(&okA);
        const qlonglong nb = b.chopped(4).toLongLong(&okB);
        if (okA != okB) return okA;
        if (okA && na != nb) return na < nb;
        return a < b;
    });
    return names;
}
} // namespace

void TFilesNeedingCommitingList::SaveToFolder(const QString& folder) const
{
    Store::EnsureDir(folder);
    const QString f = Store::WithTrailingDelimiter(folder);
    {
        // All entries reach the disk together, after one flush.
        TWriteBatch batch;
        for (int n = 1; n <= Count(); ++n) {
            const TFileNeedingCommiting* e = Items(n - 1);
            TIniFile ini(f + QString::number(n) + QStringLiteral(".fnc"));
            ini.WriteInteger(G, QStringLiteral("ActionType"), e->ActionType);
            ini.WriteString(G, QStringLiteral("SrcFile"), e->SrcFile);
            ini.WriteString(G, QStringLiteral("SrcFolder"), e->SrcFolder);
            ini.WriteString(G, QStringLiteral("DestFolder"), e->DestFolder);
            ini.UpdateFile();
        }
        batch.Commit();
    }
    // The files 1..n now hold the list; a longer list stored before leaves
    // files numbered above n, which no longer belong to it.
    for (const QString& name : QDir(f).entryList({QStringLiteral("*.fnc")}, QDir::Files)) {
        bool ok = false;
        const int n = name.chopped(4).toInt(&ok);
        if (ok && n >= 1 && n <= Count() && name == QString::number(n) + QStringLiteral(".fnc")) continue;
        TWriteBatch::DeleteWhenDone(f + name);
    }
}

void TFilesNeedingCommitingList::ReadFromFolder(const QString& folder, QStringList* problems)
{
    Store::EnsureDir(folder);
    const QString f = Store::WithTrailingDelimiter(folder);
    for (const QString& name : storedNames(f)) {
        const QString path = f + name;
        QString problem;
        auto e = std::make_unique<TFileNeedingCommiting>();
        QByteArray bytes;
        if (!Store::ReadFileBytes(path, bytes)) {
            problem = QStringLiteral("the file cannot be read");
        } else {
            const TIniFile ini(path);
            bool ok = false;
            e->ActionType = ini.ReadString(G, QStringLiteral("ActionType"), QString()).trimmed().toInt(&ok);
            if (!ok) e->ActionType = -1;
            e->SrcFile = ini.ReadString(G, QStringLiteral("SrcFile"), QString());
            e->SrcFolder = ini.ReadString(G, QStringLiteral("SrcFolder"), QString());
            e->DestFolder = ini.ReadString(G, QStringLiteral("DestFolder"), QString());
            problem = EntryProblem(*e);
        }
        if (problem.isEmpty()) {
            Add(e.release());
            continue;
        }
        // Kept aside, out of the numbered files the list is stored in.
        const QString aside = f + QStringLiteral("unreadable/");
        QString moved;
        try {
            Store::EnsureDir(aside);
            moved = aside + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz-")) + name;
            if (!QFile::rename(path, moved)) moved.clear();
        } catch (const EKXError&) {
            moved.clear();
        }
        if (problems)
            *problems << QStringLiteral("The stored pending change %1 was skipped: %2. %3")
                             .arg(path, problem,
                                  moved.isEmpty() ? QStringLiteral("It stays where it is.")
                                                  : QStringLiteral("It was moved to %1.").arg(moved));
    }
}

void TFilesNeedingCommitingList::LoadFromFolder(const QString& folder)
{
    const QString f = Store::WithTrailingDelimiter(folder);
    ReadFromFolder(folder);
    for (const QString& name : storedNames(f)) {
        QFile file(f + name);
        if (!file.remove())
            throw EKXError(QStringLiteral("Unable to delete the file \"") + f + name + QStringLiteral("\" ")
                           + file.errorString());
    }
}
