#pragma once
// INI text as the record and settings files use it: sections and keys matched
// without case; a key already present keeps its line and gets the new value; a
// new key is appended to the end of its section; lines that are not written
// stay exactly as they were. Values never span lines: a value holding a line
// break is refused. Writing replaces the file atomically.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

class TIniFile {
public:
    // Reads the file when it exists; a missing file reads as empty.
    explicit TIniFile(const QString& path);
    static TIniFile FromText(const QString& text, const QString& path = QString());

    const QString& FileName() const { return m_path; }

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // A missing key or a value that is not a decimal integer yields def.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // True only when the stored text begins with "1"; a missing key or an empty
    // value yields def.
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    // False when the key is missing or not a decimal integer.
    bool TryReadInteger(const QString& section, const QString& key, int& value) const;

    // Throws EKXError when the value holds a line break.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

    QString Text() const;
    // Writes the text to the file atomically (CR LF line ends), creating its folder.
    void UpdateFile() const;

private:
    TIniFile() = default;
    void parse(QString text);
    int findSection(const QString& section) const;       // index of the header line, -1
    int findKey(const QString& section, const QString& key) const; // index of the key line, -1
    static bool splitLine(const QString& line, QString& key, QString& value);

    // The lines are views into m_text, the text as read, until the first
    // write; from then on m_lines holds them.
    qsizetype lineCount() const { return m_split ? m_lines.size() : qsizetype(m_spans.size()); }
    QStringView line(qsizetype i) const
    {
        return m_split ? QStringView(m_lines[i]) : QStringView(m_text).mid(m_spans[i].Start, m_spans[i].Length);
    }
    void splitLines();

    // Lookup index over the lines, built on the first lookup and kept up to
    // date by the writes: the header line of the first occurrence of each
    // section, and every key line within that occurrence (a lookup finds the
    // first of them). Names are matched without case (case folding), through
    // a hash of the folded names; the names themselves are views into m_text
    // or into m_given (names given to a write).
    struct TIndexed {
        size_t Hash;       // of the folded section name (and key)
        int Line;
        QStringView Section;
        QStringView Key;   // empty for a section
    };
    void ensureIndex() const;
    QStringView valueAt(int line) const; // trimmed value of an indexed key line
    void shiftIndex(int fromLine) const;
    void indexKey(const TIndexed& entry) const;

    QString m_path;
    QString m_text;
    struct TSpan {
        qsizetype Start;
        qsizetype Length;
    };
    // Inline room for the lines and keys of a record file: reading one
    // allocates nothing but its text.
    QVarLengthArray<TSpan, 32> m_spans; // each line in m_text
    QStringList m_lines;
    bool m_split = false;
    QStringList m_given;
    mutable bool m_indexed = false;
    mutable QVarLengthArray<TIndexed, 4> m_sections; // in line order
    mutable QVarLengthArray<TIndexed, 24> m_keys;    // by hash, then line
};
