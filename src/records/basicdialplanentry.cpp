/*
 * Reads the common head of a dialplan entry from the "General" section of its INI record, judges
 * whether a .dpe file can be listed, picks the required keys by entry kind and makes the file-safe
 * base name.
 */
#include "records/basicdialplanentry.h"
#include "records/DPECallGroup.h"
#include "records/DPEExtensionFile.h"
#include "records/DPEVoicemailMain.h"

namespace {
const QString G = QStringLiteral("General");
}

// Id -1 stands for no Id read; LoadFromIni keeps it when the key is missing.
TBasicDialplanEntry::TBasicDialplanEntry() : Id(-1), NodeKey(-1), DialplanEntryType(0) {}

void TBasicDialplanEntry::LoadFromIni(const TIniFile& ini)
{
    Id = ini.ReadInteger(G, QStringLiteral("Id"), Id);
    NumberDialled = ini.ReadString(G, QStringLiteral("NumberDialled"), NumberDialled);
    DialplanEntryType = ini.ReadInteger(G, QStringLiteral("DialplanEntryType"), DialplanEntryType);
    Name = ini.ReadString(G, QStringLiteral("Name"), Name);
}

void TBasicDialplanEntry::LoadFromFile(const QString& fileName) { LoadFromIni(TIniFile(fileName)); }

QString TBasicDialplanEntry::RecordFileProblem(const TIniFile& ini)
{
    if (!ini.SectionExists(G)) return QStringLiteral("it has no [General] section");
    int value = 0;
    // Id is optional; only a present, non-numeric one is refused, e.g. Id=abc gives: its Id "abc"
    // is not a number.
    if (ini.ValueExists(G, QStringLiteral("Id")) && !ini.TryReadInteger(G, QStringLiteral("Id"), value))
        return QStringLiteral("its Id \"%1\" is not a number").arg(ini.ReadString(G, QStringLiteral("Id"), {}));
    if (ini.ReadString(G, QStringLiteral("NumberDialled"), {}).isEmpty())
        return QStringLiteral("it has no NumberDialled");
    if (!ini.TryReadInteger(G, QStringLiteral("DialplanEntryType"), value))
        return QStringLiteral("it has no numeric DialplanEntryType");
    // value now holds the type; 3, or any number outside the enum, is refused.
    if (value != detExtensionWithVM && value != detExtensionNoVM && value != detCallGroup
        && value != detVoicemailMain)
        return QStringLiteral("its DialplanEntryType %1 is not one of 1, 2, 4 or 5").arg(value);
    return {};
}

QStringList TBasicDialplanEntry::RequiredKeys(const TIniFile& ini)
{
    // A missing type reads as 0, which matches no case, so the list is empty; both extension kinds
    // share one list.
    switch (ini.ReadInteger(G, QStringLiteral("DialplanEntryType"), 0)) {
    case detExtensionWithVM:
    case detExtensionNoVM: return DPEExtensionFile::RequiredKeys();
    case detCallGroup: return TDPECallGroup::RequiredKeys();
    case detVoicemailMain: return TDPEVoicemailMain::RequiredKeys();
    default: return {};
    }
}

// For "*97#" the result is "00_Star97Hash"; other characters pass unchanged.
QString TBasicDialplanEntry::FileBase(const QString& number)
{
    QString safe = number;
    safe.replace(u'*', QLatin1String("Star"));
    safe.replace(u'#', QLatin1String("Hash"));
    return QStringLiteral("00_") + safe;
}
