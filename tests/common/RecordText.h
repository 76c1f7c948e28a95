#pragma once
// Test support: record files as the program itself writes them, so that a
// fixture holds every key its kind always writes.
#include "KxTest.h"
#include "store/IniFile.h"

#include <QByteArray>
#include <QStringList>

namespace KxTest {

// The text the record's own SaveToIni writes into a new file (CR LF after
// every line), leaving out the keys named in `without` (as an older program
// version or a damaged file would).
template <class T>
QByteArray RecordText(const T& record, const QStringList& without = {})
{
    TIniFile ini = TIniFile::FromText(QString());
    record.SaveToIni(ini);
    QByteArray out;
    for (const QString& line : ini.Text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QString key = line.section(u'=', 0, 0).trimmed();
        if (line.contains(u'=') && without.contains(key, Qt::CaseInsensitive)) continue;
        out += line.toUtf8() + "\r\n";
    }
    return out;
}

// Writes RecordText(record, without) to path, creating its folder.
template <class T>
void WriteRecord(const QString& path, const T& record, const QStringList& without = {})
{
    WriteBytes(path, RecordText(record, without));
}

// The first half of a file's bytes: a file cut short by a full disk or a
// broken transfer.
inline QByteArray FirstHalf(const QByteArray& whole) { return whole.left(whole.size() / 2); }

} // namespace KxTest
