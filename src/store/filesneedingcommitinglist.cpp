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

bool summaryParts(QByteArrayView summary, qint32& action, QByteArrayView& srcFile, QByteArrayView& srcFolder,
                  QByteArrayView& destFolder);

bool fromSummary(QByteArrayView summary, QString& problem, TFileNeedingCommiting& e, TSharedTexts& shared)
{
    if (summary.startsWith('X')) {
        problem = QString::fromUtf8(summary.sliced(1));
        return true;
    }
    QByteArrayView a, b, c;
    if (!summaryParts(summary, e.ActionType, a, b, c)) return false;
    e.SrcFile = QString::fromUtf8(a);
    e.SrcFolder = shared.text(b);
    e.DestFolder = shared.text(c);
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
// The parts of a sound entry's summary; false for any other summary.
bool summaryParts(QByteArrayView summary, qint32& action, QByteArrayView& srcFile, QByteArrayView& srcFolder,
                  QByteArrayView& destFolder)
{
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
    action = qint32(n[0]);
    srcFile = rest.first(n[1]);
    srcFolder = rest.sliced(n[1], n[2]);
    destFolder = rest.sliced(n[1] + n[2]);
    return true;
}

quint64 hashKey(QByteArrayView srcFile, QByteArrayView destFolder)
{
    quint64 h = 0xcbf29ce484222325ULL;
    for (char c : srcFile) h = (h ^ quint8(c)) * 0x100000001b3ULL;
    h = (h ^ 0xffu) * 0x100000001b3ULL;
    for (char c : destFolder) h = (h ^ quint8(c)) * 0x100000001b3ULL;
    return h;
}

quint64 summaryKeyHash(QByteArrayView summary)
{
    qint32 action;
    QByteArrayView a, b, c;
    return summaryParts(summary, action, a, b, c) ? hashKey(a, c) : 0;
}

TFileNeedingCommiting entryOf(QByteArrayView summary)
{
    TFileNeedingCommiting e;
    QString problem;
    TSharedTexts shared;
    fromSummary(summary, problem, e, shared);
    return e;
}
} // namespace

struct TFilesNeedingCommitingList::TSource {
    Store::TFolderSummaries Files;
    std::vector<QByteArrayView> Summaries; // of the entries read, by their number in the slots
};

TFilesNeedingCommitingList::TFilesNeedingCommitingList() = default;
TFilesNeedingCommitingList::~TFilesNeedingCommitingList() = default;

TFilesNeedingCommitingList::TFilesNeedingCommitingList(const TFilesNeedingCommitingList& other)
    : m_source(other.m_source), m_index(other.m_index), m_indexValid(other.m_indexValid),
      m_storedKnown(other.m_storedKnown), m_storedExact(other.m_storedExact), m_stored(other.m_stored),
      m_storedSource(other.m_storedSource)
{
    m_items.reserve(other.m_items.size());
    for (const TSlot& slot : other.m_items)
        m_items.push_back({slot.Item ? std::make_unique<TFileNeedingCommiting>(*slot.Item) : nullptr, slot.Stored});
}

TFilesNeedingCommitingList& TFilesNeedingCommitingList::operator=(const TFilesNeedingCommitingList& other)
{
    if (this != &other) {
        TFilesNeedingCommitingList copy(other);
        std::swap(m_source, copy.m_source);
        std::swap(m_items, copy.m_items);
        std::swap(m_index, copy.m_index);
        m_indexValid = copy.m_indexValid;
        m_storedKnown = copy.m_storedKnown;
        m_storedExact = copy.m_storedExact;
        std::swap(m_stored, copy.m_stored);
        std::swap(m_storedSource, copy.m_storedSource);
    }
    return *this;
}

void TFilesNeedingCommitingList::Clear()
{
    m_items.clear();
    m_index.clear();
    m_indexValid = true;
}

TFileNeedingCommiting* TFilesNeedingCommitingList::Items(int index) const
{
    const TSlot& slot = m_items.at(size_t(index));
    if (!slot.Item) slot.Item = std::make_unique<TFileNeedingCommiting>(entryOf(m_source->Summaries[size_t(slot.Stored)]));
    return slot.Item.get();
}

quint64 TFilesNeedingCommitingList::keyHash(const TFileNeedingCommiting& e)
{
    return hashKey(e.SrcFile.toUtf8(), e.DestFolder.toUtf8());
}

bool TFilesNeedingCommitingList::sameKey(int index, const TFileNeedingCommiting& e) const
{
    const TFileNeedingCommiting* item = Items(index);
    return item->SrcFile == e.SrcFile && item->DestFolder == e.DestFolder;
}

void TFilesNeedingCommitingList::rebuildIndex()
{
    m_index.clear();
    m_index.reserve(qsizetype(m_items.size()));
    // The first entry of an identity wins, as the scan from the first did.
    for (int i = int(m_items.size()) - 1; i >= 0; --i) {
        const TSlot& slot = m_items[size_t(i)];
        m_index.insert(slot.Item ? keyHash(*slot.Item) : summaryKeyHash(m_source->Summaries[size_t(slot.Stored)]), i);
    }
    m_indexValid = true;
}

// Puts the slot in the place of the listed entry with the same identity, or
// at the end.
void TFilesNeedingCommitingList::append(TSlot slot, quint64 key)
{
    if (!m_indexValid) rebuildIndex();
    const auto it = m_index.constFind(key);
    if (it != m_index.constEnd()) {
        const TFileNeedingCommiting probe =
            slot.Item ? *slot.Item : entryOf(m_source->Summaries[size_t(slot.Stored)]);
        if (sameKey(*it, probe)) {
            m_items[size_t(*it)] = std::move(slot);
            return;
        }
        // Another identity with the same hash, or an entry renamed in
        // place: find by scanning, as before.
        for (int i = 0; i < Count(); ++i) {
            if (sameKey(i, probe)) {
                m_items[size_t(i)] = std::move(slot);
                return;
            }
        }
        m_items.push_back(std::move(slot));
        m_indexValid = false;
        return;
    }
    m_index.insert(key, Count());
    m_items.push_back(std::move(slot));
}

void TFilesNeedingCommitingList::Add(TFileNeedingCommiting* entry)
{
    std::unique_ptr<TFileNeedingCommiting> owned(entry);
    const quint64 key = keyHash(*owned);
    append({std::move(owned), -1}, key);
}

void TFilesNeedingCommitingList::addStored(int stored, quint64 key) { append({nullptr, stored}, key); }

QByteArray TFilesNeedingCommitingList::entryBytes(int index) const
{
    const TSlot& slot = m_items[size_t(index)];
    if (!slot.Item) {
        const QByteArrayView v = m_source->Summaries[size_t(slot.Stored)];
        return QByteArray::fromRawData(v.data(), v.size());
    }
    return summaryOf(QString(), *slot.Item);
}

void TFilesNeedingCommitingList::SaveChangesToFolder(const QString& folder)
{
    int unchanged = 0;
    if (m_storedKnown) {
        while (unchanged < Count() && size_t(unchanged) < m_stored.size() && entryBytes(unchanged) == m_stored[size_t(unchanged)])
            ++unchanged;
        if (unchanged == Count() && size_t(Count()) == m_stored.size()) return;
    }
    const bool exact = m_storedKnown && m_storedExact;
    const int storedCount = int(m_stored.size());
    if (!exact) unchanged = 0;
    // A save that fails part-way leaves the files unknown: the next one writes all.
    m_storedKnown = false;
    SaveToFolder(folder, unchanged, exact ? storedCount : -1);
    // The stored summaries of lazily read entries stay views into their source.
    if (m_source != m_storedSource) {
        std::vector<QByteArray> kept;
        for (int i = 0; i < unchanged; ++i) kept.push_back(QByteArray(m_stored[size_t(i)].constData(), m_stored[size_t(i)].size()));
        m_stored = std::move(kept);
        m_storedSource = m_source;
    }
    m_stored.resize(size_t(Count()));
    for (int i = unchanged; i < Count(); ++i) m_stored[size_t(i)] = entryBytes(i);
    m_storedKnown = true;
    m_storedExact = true;
}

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
    const bool wasEmpty = Count() == 0;
    // Entries still pointing into an earlier read are made now.
    for (int i = 0; i < Count(); ++i) Items(i);
    const QString f = Store::WithTrailingDelimiter(folder);
    auto source = std::make_shared<TSource>();
    source->Files =
        Store::SummariseFolder(f, QStringLiteral(".fnc"), PendingKind, PendingRules, [](const QString& path) {
            TFileNeedingCommiting e;
            const QString problem = readEntry(path, e);
            return summaryOf(problem, e);
        });
    m_source = source;
    // In the order written: n.fnc was written n-th; names that are not
    // numbers come last, by name.
    struct TOrder {
        qlonglong Number;
        const Store::TFileSummaryView* File;
        QString Name; // only for names that are not plain numbers
    };
    std::vector<TOrder> order;
    order.reserve(source->Files.Files.size());
    for (const Store::TFileSummaryView& s : source->Files.Files) {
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
    source->Summaries.reserve(order.size());
    m_items.reserve(m_items.size() + order.size());
    if (!m_indexValid) rebuildIndex();
    m_index.reserve(qsizetype(m_items.size() + order.size()));
    for (const TOrder& o : order) {
        const auto nameOf = [&] { return o.Name.isEmpty() ? QString::number(o.Number) + QStringLiteral(".fnc") : o.Name; };
        if (!o.Name.isEmpty() || o.Number != expected) exact = false;
        ++expected;
        QString problem;
        qint32 action;
        QByteArrayView a, b, c;
        const int before = Count();
        if (summaryParts(o.File->Summary, action, a, b, c)) {
            // A sound entry, kept as its summary.
            source->Summaries.push_back(o.File->Summary);
            addStored(int(source->Summaries.size()) - 1, hashKey(a, c));
            if (Count() != before + 1) exact = false;
            continue;
        }
        auto e = std::make_unique<TFileNeedingCommiting>();
        if (o.File->Summary.startsWith('X')) problem = QString::fromUtf8(o.File->Summary.sliced(1));
        else problem = readEntry(f + nameOf(), *e);
        if (problem.isEmpty()) {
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
    // The files hold the list as read; entries that were in the list already
    // make it differ, so it is stored whole at the next save.
    m_storedKnown = wasEmpty;
    m_storedExact = wasEmpty && exact;
    m_stored.clear();
    m_storedSource = m_source;
    if (wasEmpty) {
        m_stored.reserve(size_t(Count()));
        for (int i = 0; i < Count(); ++i) m_stored.push_back(entryBytes(i));
    }
    return exact;
}

void TFilesNeedingCommitingList::LoadFromFolder(const QString& folder)
{
    const QString f = Store::WithTrailingDelimiter(folder);
    ReadFromFolder(folder);
    m_storedKnown = false;
    for (const QString& name : storedNames(f)) {
        QFile file(f + name);
        if (!file.remove())
            throw EKXError(QStringLiteral("Unable to delete the file \"") + f + name + QStringLiteral("\" ")
                           + file.errorString());
    }
}
