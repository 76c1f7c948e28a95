#pragma once
// Assembles a configuration tree the way FreeSWITCH's XML preprocessor does
// before the engine parses it, so the result can be checked before a commit.
//
// Line by line, as the engine reads its files:
// - every $${name} is replaced by the value a set directive gave it earlier
//   (or by one of the engine's own variables); a name without a value becomes
//   an empty string, as in the engine, and is recorded in Undefined;
// - a line holding an X-PRE-PROCESS directive is replaced whole by what the
//   first directive of the line does, wherever it stands, comments included:
//   set (also exec-set, env-set, stun-set) defines a variable, include inserts
//   every file matching its pattern (a wildcard in the last component, against
//   the including file's folder), in byte order of the names;
// - in an included file, a line holding <include> or </include> is dropped;
// - any other line is kept.
// Every line of the result remembers the file and line it came from.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <string_view>
#include <vector>

class TEnginePreprocessor {
public:
    TEnginePreprocessor();

    struct TOrigin {
        int File = -1; // index into Files; -1 for the lines of a root given as text
        int Line = 0;  // from 1
    };
    struct TUndefinedVar {
        int File = -1;
        int Line = 0;
        QString Name;
        bool InComment = false; // inside <!-- -->: empty there, and harmless
    };
    struct TIncludeProblem {
        int File = -1;
        int Line = 0;
        QString Pattern; // as written
        QString Target;  // the absolute path that was looked for
        bool Missing = false; // a file named without wildcard that does not exist
        QString Text;         // for other problems: what went wrong
    };

    // Variables known before the first file is read (the engine's own ones).
    QHash<QString, QString> Vars;
    // Files whose content is left out (taken as empty), e.g. ones that do not parse.
    QSet<QString> Excluded;

    // Results of the last Assemble.
    QStringList Files;             // absolute paths, in the order first read
    std::vector<TOrigin> Origins;  // one per line of the result
    std::vector<TUndefinedVar> Undefined;
    std::vector<TIncludeProblem> Problems;

    // Assembles the file rootFile; returns the whole document.
    QString Assemble(const QString& rootFile) { return QString::fromUtf8(AssembleUtf8(rootFile)); }
    QByteArray AssembleUtf8(const QString& rootFile);
    // Assembles a root given as text, as if it were a file in folder.
    QString AssembleText(const QString& text, const QString& folder)
    {
        return QString::fromUtf8(AssembleTextUtf8(text.toUtf8(), folder));
    }
    QByteArray AssembleTextUtf8(const QByteArray& text, const QString& folder);

    // The file and line a line of the last result came from ("" for a root given as text).
    QString FileOf(int resultLine) const;  // resultLine from 1
    int LineOf(int resultLine) const;

    // The engine's own variables, set before it reads vars.xml.
    static QStringList EngineVariables();

private:
    void reset();
    int fileIndex(const QString& path);
    QByteArray contentOf(const QString& path, bool* ok);
    void process(const QByteArray& content, int fileIdx, const QString& folder, int level, QByteArray& out);
    void include(const QString& folder, const QString& pattern, int level, QByteArray& out, int fileIdx, int line);
    QByteArray expand(std::string_view line, int fileIdx, int lineNo);

    bool m_inComment = false; // the result so far ends inside <!-- -->

    QHash<QString, int> m_index;
    QHash<QString, QByteArray> m_cache; // file contents, kept between the runs of one check
};
