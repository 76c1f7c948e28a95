/*
 * Reads CSV text into rows that remember the line they start on, and writes rows back out as CSV.
 * Parse walks the text one character at a time, picks ';' or ',' from the first line, honours
 * quoted fields with doubled quotes and embedded line breaks, and drops blank rows. ReadFile feeds
 * it from a file that must decode as UTF-8; Quote and WriteFile do the reverse, quoting only the
 * fields that need it.
 */
#include "cli/CliCsv.h"
#include "cli/CliOutput.h"
#include "store/Store.h"

#include <QFile>
#include <QStringDecoder>

namespace CliCsv {

QList<TCsvRow> Parse(const QString& input)
{
    QString text = input;
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    const qsizetype headerEnd = text.indexOf(u'\n');
    const QString header = text.left(headerEnd < 0 ? text.size() : headerEnd);
    // The separator is ';' only when the first line has a ';' and no ','; e.g. "Name;Number" gives
    // ';', while "Name,Number;x" gives ','.
    const QChar sep = (!header.contains(u',') && header.contains(u';')) ? QChar(u';') : QChar(u',');

    QList<TCsvRow> rows;
    TCsvRow row;
    QString field;
    bool quoted = false;     // inside a quoted field
    bool fieldStarted = false;
    // line counts physical lines, breaks inside quoted fields included, so each row's Line is the
    // line it begins on.
    int line = 1;
    row.Line = 1;
    auto endField = [&] {
        row.Fields << field;
        field.clear();
        fieldStarted = false;
    };
    auto endRow = [&] {
        endField();
        bool blank = true;
        for (const QString& f : row.Fields)
            if (!f.trimmed().isEmpty()) blank = false;
        // A row whose fields are all empty or whitespace is dropped, but the lines it spans still
        // count for later rows.
        if (!blank) rows << row;
        row = TCsvRow();
        row.Line = line;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else
                    quoted = false;
            } else {
                if (c == u'\n') ++line;
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only as its first character; characters after the closing
        // quote are added to the same field.
        if (c == u'"' && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == sep)
            endField();
        else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;
        else if (c == u'\n') {
            ++line;
            endRow();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted)
        throw ECliFailure(QStringLiteral("line %1: a quoted field is not closed.").arg(row.Line));
    // Text without a final line break still yields its last row; after a trailing break everything
    // is empty and no extra row is added.
    if (fieldStarted || !field.isEmpty() || !row.Fields.isEmpty()) endRow();
    return rows;
}

QList<TCsvRow> ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ECliFailure(QStringLiteral("Unable to read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (utf8.hasError())
        throw ECliFailure(QStringLiteral("%1 is not UTF-8 text; save it as CSV in UTF-8 and try again.").arg(path));
    return Parse(text);
}

QString Quote(const QString& field, QChar separator)
{
    // A field is left bare unless it holds the separator, a quote, CR, LF or leading or trailing
    // whitespace; e.g. say "hi" is written as "say ""hi""".
    if (!field.contains(separator) && !field.contains(u'"') && !field.contains(u'\n') && !field.contains(u'\r')
        && field.trimmed() == field)
        return field;
    QString q = field;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

void WriteFile(const QString& path, const QList<QStringList>& rows)
{
    QString text;
    for (const QStringList& r : rows) {
        QStringList quoted;
        for (const QString& f : r) quoted << Quote(f);
        // Rows are joined with commas and end in CRLF, and toUtf8 writes no byte order mark.
        text += quoted.join(u',') + QStringLiteral("\r\n");
    }
    Store::WriteFileAtomically(path, text.toUtf8());
}

} // namespace CliCsv
