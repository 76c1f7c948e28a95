#include "store/IniFile.h"
#include "store/KxError.h"
#include "store/Store.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {
bool isSectionLine(const QString& line, QString* name = nullptr)
{
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(u'[')) return false;
    const qsizetype end = t.indexOf(u']');
    if (end < 0) return false;
    if (name) *name = t.mid(1, end - 1).trimmed();
    return true;
}
} // namespace

namespace {
// Names are matched without case: the case folding of the whole name. ASCII
// names (all that the files hold in practice) are compared and hashed as
// they are read, without copies; any other name through its folded copy.
char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

constexpr size_t HashPrime = 1099511628211ull; // FNV-1a
constexpr size_t HashStart = 14695981039346656037ull;

// The folded name is hashed four UTF-16 units at a time.
quint64 lowerAsciiUnits(quint64 w)
{
    if ((w & 0xFF80FF80FF80FF80ull) == 0) { // four ASCII units: add 0x20 to those in A-Z
        const quint64 fromA = w + 0x003F003F003F003Full; // a unit's bit 7 set: it is >= 'A'
        const quint64 pastZ = w + 0x0025002500250025ull; // a unit's bit 7 set: it is > 'Z'
        return w | (((fromA & ~pastZ) & 0x0080008000800080ull) >> 2);
    }
    quint64 out = 0;
    for (int i = 0; i < 4; ++i) out |= quint64(asciiLower(char16_t(w >> (16 * i)))) << (16 * i);
    return out;
}

size_t hashUnits(QStringView s, size_t h)
{
    const char16_t* p = s.utf16();
    qsizetype n = s.size();
    for (; n >= 4; p += 4, n -= 4) {
        quint64 w;
        std::memcpy(&w, p, sizeof w);
        h = (h ^ lowerAsciiUnits(w)) * HashPrime;
    }
    quint64 w = quint64(n) << 62;
    for (qsizetype i = 0; i < n; ++i) w |= quint64(asciiLower(p[i])) << (16 * i);
    return (h ^ w) * HashPrime;
}

bool hasNonAscii(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80) return true;
    return false;
}

// hashUnits of the folded name: as it is read when it is ASCII.
size_t hashFolded(QStringView name, size_t seed)
{
    const char16_t* p = name.utf16();
    qsizetype n = name.size();
    size_t h = seed;
    for (; n >= 4; p += 4, n -= 4) {
        quint64 w;
        std::memcpy(&w, p, sizeof w);
        if (w & 0xFF80FF80FF80FF80ull) return hashUnits(name.toString().toCaseFolded(), seed);
        h = (h ^ lowerAsciiUnits(w)) * HashPrime;
    }
    quint64 w = quint64(n) << 62;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] >= 0x80) return hashUnits(name.toString().toCaseFolded(), seed);
        w |= quint64(asciiLower(p[i])) << (16 * i);
    }
    return (h ^ w) * HashPrime;
}

size_t sectionHash(QStringView section) { return hashFolded(section, HashStart); }
size_t keyHash(size_t sectionHash, QStringView key) { return hashFolded(key, (sectionHash ^ u'\n') * HashPrime); }

bool sameFolded(QStringView a, QStringView b)
{
    if (a.size() == b.size()
        && (a.isEmpty() || std::memcmp(a.utf16(), b.utf16(), size_t(a.size()) * sizeof(char16_t)) == 0))
        return true; // the usual case: written as asked
    // Position by position while both are ASCII: a difference there is a
    // difference of the folded names.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x >= 0x80 || y >= 0x80) return a.toString().toCaseFolded() == b.toString().toCaseFolded();
        if (asciiLower(x) != asciiLower(y)) return false;
    }
    if (a.size() == b.size()) return true;
    if (hasNonAscii(a.mid(n)) || hasNonAscii(b.mid(n)))
        return a.toString().toCaseFolded() == b.toString().toCaseFolded();
    return false;
}
} // namespace

TIniFile::TIniFile(const QString& path) : m_path(path)
{
    QByteArray data;
    if (Store::ReadFileBytes(path, data)) parse(QString::fromUtf8(data));
}

TIniFile TIniFile::FromText(const QString& text, const QString& path)
{
    TIniFile ini;
    ini.m_path = path;
    ini.parse(text);
    return ini;
}

// The lines are the text split at each LF, without one CR before it; a last
// empty line (the text ends with a line end, or is empty) is no line.
void TIniFile::parse(QString text)
{
    m_text = std::move(text);
    m_spans.clear();
    m_lines.clear();
    m_split = false;
    m_given.clear();
    m_indexed = false;
    m_sections.clear();
    m_keys.clear();
    const char16_t* t = QStringView(m_text).utf16();
    const qsizetype size = m_text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && t[i] != u'\n') continue;
        qsizetype length = i - start;
        if (length > 0 && t[i - 1] == u'\r') --length;
        m_spans.append({start, length});
        start = i + 1;
    }
    if (m_spans.back().Length == 0) m_spans.removeLast();
}

void TIniFile::splitLines()
{
    if (m_split) return;
    ensureIndex(); // the index holds views into m_text, never into m_lines
    m_lines.reserve(m_spans.size());
    for (const TSpan& span : m_spans) m_lines << m_text.mid(span.Start, span.Length);
    m_spans.clear();
    m_split = true;
}

bool TIniFile::splitLine(const QString& line, QString& key, QString& value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#') || t.startsWith(u'[')) return false;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) return false;
    key = line.left(eq).trimmed();
    value = line.mid(eq + 1).trimmed();
    return !key.isEmpty();
}

void TIniFile::ensureIndex() const
{
    if (m_indexed) return;
    m_sections.clear();
    m_keys.clear();
    // Same rules as isSectionLine and splitLine, read through views.
    QStringView section; // name of the section being read
    size_t hash = 0;     // and its hash
    bool first = false;  // whether it is that section's first occurrence
    const qsizetype n = lineCount();
    for (qsizetype i = 0; i < n; ++i) {
        const QStringView l = line(i);
        const QStringView t = l.trimmed();
        if (t.isEmpty() || t.front() == u';' || t.front() == u'#') continue;
        if (t.front() == u'[') {
            const qsizetype end = t.indexOf(u']');
            if (t.size() < 2 || end < 0) continue; // neither a section nor a key
            section = t.mid(1, end - 1).trimmed();
            hash = sectionHash(section);
            first = std::none_of(m_sections.begin(), m_sections.end(), [&](const TIndexed& s) {
                return s.Hash == hash && sameFolded(s.Section, section);
            });
            if (first) m_sections.push_back({hash, int(i), section, {}});
            continue;
        }
        if (!first) continue;
        const qsizetype eq = l.indexOf(u'=');
        if (eq < 0) continue;
        const QStringView key = l.left(eq).trimmed();
        if (key.isEmpty()) continue;
        m_keys.push_back({keyHash(hash, key), int(i), section, key});
    }
    // Keys of one hash stay in line order: a lookup takes the first that matches.
    std::sort(m_keys.begin(), m_keys.end(), [](const TIndexed& a, const TIndexed& b) {
        return a.Hash != b.Hash ? a.Hash < b.Hash : a.Line < b.Line;
    });
    m_indexed = true;
}

void TIniFile::indexKey(const TIndexed& entry) const
{
    const auto at = std::lower_bound(m_keys.begin(), m_keys.end(), entry, [](const TIndexed& a, const TIndexed& b) {
        return a.Hash != b.Hash ? a.Hash < b.Hash : a.Line < b.Line;
    });
    m_keys.insert(at, entry);
}

// A line was inserted at fromLine: every indexed line from there moves down.
void TIniFile::shiftIndex(int fromLine) const
{
    for (TIndexed& s : m_sections)
        if (s.Line >= fromLine) ++s.Line;
    for (TIndexed& k : m_keys)
        if (k.Line >= fromLine) ++k.Line;
}

int TIniFile::findSection(const QString& section) const
{
    ensureIndex();
    const size_t hash = sectionHash(section);
    for (const TIndexed& s : m_sections)
        if (s.Hash == hash && sameFolded(s.Section, section)) return s.Line;
    return -1;
}

QStringView TIniFile::valueAt(int i) const
{
    const QStringView l = line(i);
    return l.mid(l.indexOf(u'=') + 1).trimmed();
}

int TIniFile::findKey(const QString& section, const QString& key) const
{
    ensureIndex();
    const size_t hash = keyHash(sectionHash(section), key);
    auto it = std::lower_bound(m_keys.begin(), m_keys.end(), hash,
                               [](const TIndexed& a, size_t h) { return a.Hash < h; });
    for (; it != m_keys.end() && it->Hash == hash; ++it)
        if (sameFolded(it->Key, key) && sameFolded(it->Section, section)) return it->Line;
    return -1;
}

bool TIniFile::SectionExists(const QString& section) const { return findSection(section) >= 0; }
bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    return findKey(section, key) >= 0;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const int i = findKey(section, key);
    if (i < 0) return def;
    return valueAt(i).toString();
}

bool TIniFile::TryReadInteger(const QString& section, const QString& key, int& value) const
{
    const int i = findKey(section, key);
    if (i < 0) return false;
    bool ok = false;
    const int n = valueAt(i).toInt(&ok, 10);
    if (ok) value = n;
    return ok;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    int v = def;
    return TryReadInteger(section, key, v) ? v : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    const int i = findKey(section, key);
    if (i < 0) return def;
    const QStringView v = valueAt(i);
    if (v.isEmpty()) return def;
    return v.startsWith(u'1');
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    if (value.contains(u'\n') || value.contains(u'\r'))
        throw EKXError(QStringLiteral("The value of %1 in %2 contains a line break, which a record file "
                                      "cannot hold.")
                           .arg(key, m_path.isEmpty() ? QStringLiteral("the record") : m_path));
    const QString line = key + u'=' + value;
    const int existing = findKey(section, key);
    splitLines();
    if (existing >= 0) {
        m_lines[existing] = line;
        return;
    }
    const int start = findSection(section);
    // The index keeps the names as given here.
    m_given << section << key;
    const QStringView s = m_given[m_given.size() - 2];
    const QStringView k = m_given.last();
    if (start < 0) {
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty()) m_lines << QString();
        m_lines << u'[' + section + u']' << line;
        const size_t hash = sectionHash(s);
        m_sections.push_back({hash, int(m_lines.size()) - 2, s, {}});
        indexKey({keyHash(hash, k), int(m_lines.size()) - 1, s, k});
        return;
    }
    // After the last non-blank line of the section.
    int insertAt = start + 1;
    for (int i = start + 1; i < m_lines.size(); ++i) {
        if (isSectionLine(m_lines[i])) break;
        if (!m_lines[i].trimmed().isEmpty()) insertAt = i + 1;
    }
    m_lines.insert(insertAt, line);
    shiftIndex(insertAt);
    indexKey({keyHash(sectionHash(s), k), insertAt, s, k});
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString TIniFile::Text() const
{
    const qsizetype n = lineCount();
    qsizetype size = 0;
    for (qsizetype i = 0; i < n; ++i) size += line(i).size() + 2;
    QString text;
    text.reserve(size);
    for (qsizetype i = 0; i < n; ++i) {
        text += line(i);
        text += QLatin1String("\r\n");
    }
    return text;
}

void TIniFile::UpdateFile() const
{
    Store::WriteFileAtomically(m_path, Text().toUtf8());
}
