// TIniFile finds keys through an index that its writes keep up to date. These
// tests drive random reads and writes over awkward texts (repeated sections,
// repeated keys, mixed case, comments, blank lines) and compare every result
// with a plain line-by-line reference of the same rules.
#include "KxTest.h"

#include "store/IniFile.h"

#include <QRandomGenerator>

namespace {

// The rules without an index: first occurrence of a section, first
// occurrence of a key within it, names compared without case.
class TReferenceIni {
public:
    // Splitting on '\n' and then dropping a trailing '\r' makes CRLF text read the same as LF
    // text; the empty piece after a final newline is dropped, so "a\n" gives ["a"] and empty text
    // gives no lines.
    explicit TReferenceIni(const QString& text)
    {
        Lines = text.split(u'\n');
        for (QString& l : Lines)
            if (l.endsWith(u'\r')) l.chop(1);
        if (!Lines.isEmpty() && Lines.last().isEmpty()) Lines.removeLast();
    }

    // A section needs a leading '[' and some ']'; the name between them is trimmed, so "[ General
    // ]" names "General", while "[General" is neither a section nor a key line.
    static bool sectionLine(const QString& line, QString* name = nullptr)
    {
        const QString t = line.trimmed();
        if (t.size() < 2 || !t.startsWith(u'[')) return false;
        const qsizetype end = t.indexOf(u']');
        if (end < 0) return false;
        if (name) *name = t.mid(1, end - 1).trimmed();
        return true;
    }
    // The key ends at the first '=' and both sides are trimmed, so "  Name = spaced " gives Name
    // and "spaced"; lines starting with ';', '#' or '[' never hold keys, and "=novalue" fails
    // because its key is empty.
    static bool split(const QString& line, QString& key, QString& value)
    {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#') || t.startsWith(u'[')) return false;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) return false;
        key = line.left(eq).trimmed();
        value = line.mid(eq + 1).trimmed();
        return !key.isEmpty();
    }
    // Only the first matching section counts, compared without case (non-ASCII letters included),
    // so a later "[general]" is never reached, and keys above the first section cannot be found.
    int findSection(const QString& s) const
    {
        QString name;
        for (int i = 0; i < Lines.size(); ++i)
            if (sectionLine(Lines[i], &name) && name.compare(s, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
    // The search stops at the next section line, so in "[General] Id=1 id=2" the key Id reads 1
    // and the Id=3 under the repeated "[general]" stays hidden.
    int findKey(const QString& s, const QString& key) const
    {
        const int start = findSection(s);
        if (start < 0) return -1;
        QString k, v;
        for (int i = start + 1; i < Lines.size(); ++i) {
            if (sectionLine(Lines[i])) break;
            if (split(Lines[i], k, v) && k.compare(key, Qt::CaseInsensitive) == 0) return i;
        }
        return -1;
    }
    QString read(const QString& s, const QString& key, const QString& def) const
    {
        const int i = findKey(s, key);
        if (i < 0) return def;
        QString k, v;
        split(Lines[i], k, v);
        return v;
    }
    // An existing key has its whole line replaced, which drops its old spacing. A missing section
    // is appended after one blank line, unless the last line is already blank. Otherwise the line
    // goes after the section's last non-blank line, so in "[Other]" with two blanks then
    // "Extension=100" and a blank, the new key lands directly after Extension=100.
    void write(const QString& s, const QString& key, const QString& value)
    {
        const QString line = key + u'=' + value;
        const int existing = findKey(s, key);
        if (existing >= 0) {
            Lines[existing] = line;
            return;
        }
        const int start = findSection(s);
        if (start < 0) {
            if (!Lines.isEmpty() && !Lines.last().trimmed().isEmpty()) Lines << QString();
            Lines << u'[' + s + u']' << line;
            return;
        }
        int insertAt = start + 1;
        for (int i = start + 1; i < Lines.size(); ++i) {
            if (sectionLine(Lines[i])) break;
            if (!Lines[i].trimmed().isEmpty()) insertAt = i + 1;
        }
        Lines.insert(insertAt, line);
    }
    // Every line, the last one included, ends in CRLF, and TIniFile::Text must match that exactly.
    QString text() const
    {
        QString t;
        for (const QString& l : Lines) t += l + QStringLiteral("\r\n");
        return t;
    }
    QStringList Lines;
};

// Names that differ only in case, including accented ones, test the case-insensitive lookup; "New"
// and "Fresh" appear in no sample text, so writing them always creates a section or key.
const QStringList Sections = {QStringLiteral("General"), QStringLiteral("GENERAL"), QStringLiteral("Ids"),
                              QStringLiteral("ids"), QStringLiteral("Other"), QStringLiteral("New"),
                              QStringLiteral("Général"), QStringLiteral("GÉNÉRAL")};
const QStringList Keys = {QStringLiteral("Id"), QStringLiteral("ID"), QStringLiteral("Name"),
                          QStringLiteral("name"), QStringLiteral("Extension"), QStringLiteral("X"),
                          QStringLiteral("Fresh"), QStringLiteral("Näme"), QStringLiteral("NÄME")};

} // namespace

class TestIniFileIndex : public QObject {
    Q_OBJECT

private slots:
    void matchesReference_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("keys before any section")
            << QStringLiteral("Id=1\n[General]\nName=a\n");
        QTest::newRow("repeated section and key")
            << QStringLiteral("; head\n[General]\nId=1\nid=2\n\n[Ids]\nX=1\n[general]\nName=late\nId=3\n");
        QTest::newRow("odd lines")
            << QStringLiteral("[General\n[ General ]\n  Name = spaced \n#Id=9\n;X=1\n=novalue\nnoequals\n"
                              "[Other]\n\n\nExtension=100\n\n");
        QTest::newRow("crlf") << QStringLiteral("[Ids]\r\nID=4\r\n[GENERAL]\r\nNAME=b\r\n");
        QTest::newRow("names beyond ASCII")
            << QStringLiteral("[Général]\nnäme=1\nName=2\n[GÉNÉRAL]\nNÄME=3\n[General]\nNäme=4\n");
    }
    void matchesReference()
    {
        QFETCH(QString, text);
        // Seeding the generator from the text makes every row repeat the same sequence; each round
        // starts again from the parsed text, and about one step in three is a write.
        QRandomGenerator rng(uint(qHash(text)) + 7);
        for (int round = 0; round < 40; ++round) {
            TIniFile ini = TIniFile::FromText(text);
            TReferenceIni ref(text);
            for (int step = 0; step < 60; ++step) {
                const QString s = Sections[rng.bounded(int(Sections.size()))];
                const QString k = Keys[rng.bounded(int(Keys.size()))];
                if (rng.bounded(3) == 0) {
                    const QString v = QStringLiteral("v%1").arg(step);
                    ini.WriteString(s, k, v);
                    ref.write(s, k, v);
                } else {
                    QCOMPARE(ini.ReadString(s, k, QStringLiteral("<none>")),
                             ref.read(s, k, QStringLiteral("<none>")));
                    QCOMPARE(ini.SectionExists(s), ref.findSection(s) >= 0);
                    QCOMPARE(ini.ValueExists(s, k), ref.findKey(s, k) >= 0);
                }
            }
            // Comparing the full text after sixty steps catches index errors that lead to a write
            // in the wrong place.
            QCOMPARE(ini.Text(), ref.text());
        }
    }
};

KX_TEST_MAIN(TestIniFileIndex)
#include "tst_IniFileIndex.moc"
