#include "store/filesneedingcommitinglist.h"
#include "store/FolderSummary.h"
#include "store/IniFile.h"
#include "store/KxError.h"
#include "store/Store.h"
#include "store/WriteBatch.h"

#include <climits>
#include <QDateTime>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>

namespace {
const QString G = QStringLiteral("General");
}

void TFilesNeedingCommitingList::Add(TFileNeedingCommiting* entry)
{
    std::unique_ptr<TFileNeedingCommiting> owned(entry);
    if (!m_indexValid) rebuildIndex();
    const TKey key = keyOf(*owned);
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
// The number of a stored entry's file name ("12.fnc" gives 12), or -1 for a
// name that is not a number.
qlonglong storedNumber(const QString& name)
{
    bool ok = false;
    const qlonglong n = name.chopped(4).toLongLong(&ok);
    return ok ? n : -1;
}

// Orders stored names as written: n.fnc was written n-th; names that are not
// numbers come last, by name.
template <class T, class NameOf>
void sortStored(std::vector<T>& items, NameOf nameOf)
{
    std::vector<std::pair<qlonglong, size_t>> keys;
    keys.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) keys.emplace_back(storedNumber(nameOf(items[i])), i);
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const bool okA = a.first >= 0, okB = b.first >= 0;
        if (okA != okB) return okA;
        if (okA && a.first != b.first) return a.first < b.first;
        return nameOf(items[a.second]) < nameOf(items[b.second]);
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const auto& k : keys) sorted.push_back(std::move(items[k.second]));
    items = std::move(sorted);
}

QStringList storedNames(const QString& f)
{
    const QStringList listed = QDir(f).entryList({QStringLiteral("*.fnc")}, QDir::Files, QDir::Unsorted);
    std::vector<QString> names(listed.begin(), listed.end());
    sortStored(names, [](const QString& n) -> const QString& { return n; });
    return QStringList(names.begin(), names.end());
}

// Reads one stored entry; gives why it is not a sound entry, or nothing.
QString readEntry(const QString& path, TFileNeedingCommiting& e)
{
    QByteArray bytes;
    if (!Store::ReadFileBytes(path, bytes)) return QStringLiteral("the file cannot be read");
    const TIniFile ini(path);
    bool ok = false;
    e.ActionType = ini.ReadString(G, QStringLiteral("ActionType"), QString()).trimmed().toInt(&ok);
    if (!ok) e.ActionType = -1;
    e.SrcFile = ini.ReadString(G, QStringLiteral("SrcFile"), QString());
    e.SrcFolder = ini.ReadString(G, QStringLiteral("SrcFolder"), QString());
    e.DestFolder = ini.ReadString(G, QStringLiteral("DestFolder"), QString());
    return TFilesNeedingCommitingList::EntryProblem(e);
}

// A stored entry as the summary cache keeps it: "E", the action and the
// byte lengths of the three texts, then the texts; or "X" and why the file is
// not a sound entry.
QByteArray summaryOf(const QString& problem, const TFileNeedingCommiting& e)
{
    if (!problem.isEmpty()) return "X" + problem.toUtf8();
    const QByteArray a = e.SrcFile.toUtf8(), b = e.SrcFolder.toUtf8(), c = e.DestFolder.toUtf8();
    return "E" + QByteArray::number(e.ActionType) + ' ' + QByteArray::number(a.size()) + ' '
           + QByteArray::number(b.size()) + ' ' + QByteArray::number(c.size()) + ' ' + a + b + c;
}

// Texts that repeat from entry to entry (the folders) are made once and
// shared.
class TSharedTexts {
public:
    QString text(QByteArrayView utf8)
    {
        if (utf8.isEmpty()) return QString();
        for (auto& [bytes, text] : m_recent)
            if (bytes == utf8) return text;
        QString t = QString::fromUtf8(utf8);
        m_recent[m_next] = {utf8.toByteArray(), t};
        m_next = (m_next + 1) % m_recent.size();
        return t;
    }

private:
    std::array<std::pair<QByteArray, QString>, 4> m_recent;
    size_t m_next = 0;
};

bool fromSummary(QByteArrayView summary, QString& problem, TFileNeedingCommiting& e, TSharedTexts& shared)
{
    if (summary.startsWith('X')) {
        problem = QString::fromUtf8(summary.sliced(1));
        return true;
    }
    if (!summary.startsWith('E')) return false;
    QByteArrayView rest = summary.sliced(1);
    qlonglong n[4] = {};
    for (qlonglong& v : n) {
        const qsizetype at = rest.indexOf(' ');
        bool ok = false;
        if (at < 0) return false;
        v = rest.first(at).toLongLong(&ok);
        if (!ok) return false;
        rest = rest.sliced(at + 1);
    }
    if (n[1] < 0 || n[2] < 0 || n[3] < 0 || n[1] + n[2] + n[3] != rest.size() || n[0] < INT_MIN || n[0] > INT_MAX)
        return false;
    e.ActionType = qint32(n[0]);
    e.SrcFile = QString::fromUtf8(rest.first(n[1]));
    e.SrcFolder = shared.text(rest.sliced(n[1], n[2]));
    e.DestFolder = shared.text(rest.sliced(n[1] + n[2]));
    problem.clear();
    return true;
}

// Whether an entry reads back from its stored file exactly as it is (values
// are read trimmed), so its summary can be known without reading the file.
bool readsBackAsIs(const TFileNeedingCommiting& e)
{
    for (const QString* t : {&e.SrcFile, &e.SrcFolder, &e.DestFolder}) {
        if (!t->isEmpty() && (t->front().isSpace() || t->back().isSpace())) return false;
        for (QChar c : *t)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    }
    return true;
}

const QString PendingKind = QStringLiteral("pending");
const QByteArray PendingRules = QByteArrayLiteral("fnc 4");

// The number of a stored file's name when it is exactly "<n>.fnc" as the list
// stores it (no sign, no leading zero, lower case), else -1.
qlonglong canonicalNumber(QByteArrayView name)
{
    if (name.size() < 5 || name.size() > 14 || !name.endsWith(".fnc") || name[0] == '0') return -1;
    qlonglong n = 0;
    for (char c : name.first(name.size() - 4)) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}
} // namespace

void TFilesNeedingCommitingList::SaveToFolder(const QString& folder, int unchanged, int storedCount) const
{
    Store::EnsureDir(folder);
    const QString f = Store::WithTrailingDelimiter(folder);
    {
        // All entries reach the disk together, after one flush.
        TWriteBatch batch;
        for (int n = std::clamp(unchanged, 0, Count()) + 1; n <= Count(); ++n) {
            const TFileNeedingCommiting* e = Items(n - 1);
            TIniFile ini(f + QString::number(n) + QStringLiteral(".fnc"));
            ini.WriteInteger(G, QStringLiteral("ActionType"), e->ActionType);
            ini.WriteString(G, QStringLiteral("SrcFile"), e->SrcFile);
            ini.WriteString(G, QStringLiteral("SrcFolder"), e->SrcFolder);
            ini.WriteString(G, QStringLiteral("DestFolder"), e->DestFolder);
            ini.UpdateFile();
            if (readsBackAsIs(*e))
                TWriteBatch::NoteSummary(ini.FileName(), PendingKind, PendingRules, summaryOf(EntryProblem(*e), *e));
        }
        batch.Commit();
    }
    // The files 1..n now hold the list; a longer list stored before leaves
    // files numbered above n, which no longer belong to it.
    if (storedCount >= 0) {
        for (int n = Count() + 1; n <= storedCount; ++n)
            TWriteBatch::DeleteWhenDone(f + QString::number(n) + QStringLiteral(".fnc"));
        return;
    }
    for (const QString& name : Store::ListFileNames(f, QStringLiteral(".fnc"))) {
        bool ok = false;
        const int n = name.chopped(4).toInt(&ok);
        if (ok && n >= 1 && n <= Count() && name == QString::number(n) + QStringLiteral(".fnc")) continue;
        TWriteBatch::DeleteWhenDone(f + name);
    }
}

bool TFilesNeedingCommitingList::ReadFromFolder(const QString& folder, QStringList* problems)
{
    Store::EnsureDir(folder);
    const QString f = Store::WithTrailingDelimiter(folder);
    const Store::TFolderSummaries stored =
        Store::SummariseFolder(f, QStringLiteral(".fnc"), PendingKind, PendingRules, [](const QString& path) {
            TFileNeedingCommiting e;
            const QString problem = readEntry(path, e);
            return summaryOf(problem, e);
        });
    // In the order written: n.fnc was written n-th; names that are not
    // numbers come last, by name.
    struct TOrder {
        qlonglong Number;
        const Store::TFileSummaryView* File;
        QString Name; // only for names that are not plain numbers
    };
    std::vector<TOrder> order;
    order.reserve(stored.Files.size());
    for (const Store::TFileSummaryView& s : stored.Files) {
        const qlonglong n = canonicalNumber(s.Name);
        if (n >= 0) order.push_back({n, &s, QString()});
        else {
            const QString name = QFile::decodeName(s.Name.toByteArray());
            order.push_back({storedNumber(name), &s, name});
        }
    }
    std::sort(order.begin(), order.end(), [](const TOrder& a, const TOrder& b) {
        const bool okA = a.Number >= 0, okB = b.Number >= 0;
        if (okA != okB) return okA;
        if (okA && a.Number != b.Number) return a.Number < b.Number;
        const QString na = a.Name.isEmpty() ? QString::number(a.Number) + QStringLiteral(".fnc") : a.Name;
        const QString nb = b.Name.isEmpty() ? QString::number(b.Number) + QStringLiteral(".fnc") : b.Name;
        return na < nb;
    });
    bool exact = true;
    qlonglong expected = 1;
    TSharedTexts shared;
    m_items.reserve(m_items.size() + order.size());
    m_index.reserve(qsizetype(m_items.size() + order.size()));
    for (const TOrder& o : order) {
        const auto nameOf = [&] { return o.Name.isEmpty() ? QString::number(o.Number) + QStringLiteral(".fnc") : o.Name; };
        QString problem;
        auto e = std::make_unique<TFileNeedingCommiting>();
        if (!fromSummary(o.File->Summary, problem, *e, shared)) problem = readEntry(f + nameOf(), *e);
        if (!o.Name.isEmpty() || o.Number != expected) exact = false;
        ++expected;
        if (problem.isEmpty()) {
            const int before = Count();
            Add(e.release());
            if (Count() != before + 1) exact = false;
            continue;
        }
        exact = false;
        const QString name = nameOf();
        const QString path = f + name;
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
    return exact;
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
