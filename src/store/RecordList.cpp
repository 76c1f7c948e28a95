/*
 * Checks a record file's [General] section before it is loaded, giving the reason it cannot be
 * read, or an empty text when it can.
 */
#include "store/RecordList.h"

namespace Store {

QString RecordFileProblem(const TIniFile& ini)
{
    const QString g = QStringLiteral("General");
    if (!ini.SectionExists(g)) return QStringLiteral("it has no [General] section");
    if (!ini.ValueExists(g, QStringLiteral("Id"))) return QStringLiteral("it has no Id");
    int id = 0;
    // The Id exists but is not read as an integer, so its raw text is quoted in the reason.
    if (!ini.TryReadInteger(g, QStringLiteral("Id"), id))
        return QStringLiteral("its Id \"%1\" is not a number").arg(ini.ReadString(g, QStringLiteral("Id"), {}));
    // Zero is accepted; only a negative Id is refused.
    if (id < 0) return QStringLiteral("its Id %1 is negative").arg(id);
    return {};
}

QString MissingKeysProblem(const TIniFile& ini, const QStringList& required)
{
    QStringList missing;
    for (const QString& key : required)
        if (!ini.ValueExists(QStringLiteral("General"), key)) missing << key;
    if (missing.isEmpty()) return {};
    return QStringLiteral("the file is incomplete (it may have been cut short): %1 missing")
        .arg(missing.join(QStringLiteral(", ")));
}

} // namespace Store
