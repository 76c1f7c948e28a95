/*
 * Reads a call group dialplan entry from its record file (nothing is saved here). It then writes
 * the dialplan extension that bridges the dialled number to every member of the group through
 * group_call.
 */
#include "records/DPECallGroup.h"
#include "records/basicdialplanentry.h"
#include "store/Store.h"

namespace {
const QString G = QStringLiteral("General");
}

// The defaults are a 15 second leg timeout, dialled number 0 and ring type 0, which writes no +F
// suffix.
TDPECallGroup::TDPECallGroup() : LegTimeout(15), NumberDialled(0), DialplanEntryType(detCallGroup), RingType(0) {}

void TDPECallGroup::LoadFromIni(const TIniFile& ini)
{
    CallGroupToRing = ini.ReadString(G, QStringLiteral("CallGroupToRing"), CallGroupToRing);
    DialplanEntryType = ini.ReadInteger(G, QStringLiteral("DialplanEntryType"), DialplanEntryType);
    LegTimeout = ini.ReadInteger(G, QStringLiteral("LegTimeout"), LegTimeout);
    Name = ini.ReadString(G, QStringLiteral("Name"), Name);
    NumberDialled = ini.ReadInteger(G, QStringLiteral("NumberDialled"), NumberDialled);
    RingType = ini.ReadInteger(G, QStringLiteral("RingType"), RingType);
}

QStringList TDPECallGroup::RequiredKeys()
{
    return {QStringLiteral("CallGroupToRing"), QStringLiteral("DialplanEntryType"), QStringLiteral("LegTimeout"),
            QStringLiteral("Name"), QStringLiteral("NumberDialled"), QStringLiteral("RingType")};
}

void TDPECallGroup::LoadFromFile(const QString& fileName) { LoadFromIni(TIniFile(fileName)); }

void TDPECallGroup::GenerateXML(const QString& fileName, const QString& domain)
{
    // Example: group ' sales ', domain d and RingType 1 give sales@d+F; any other RingType leaves
    // the suffix off. Only the group name is trimmed.
    const QString group = Store::XmlLiteral(CallGroupToRing.trimmed()) + u'@' + Store::XmlEscape(domain)
                          + (RingType == 1 ? QStringLiteral("+F") : QString());
    // Zero or a negative LegTimeout falls back to 15 seconds. The same text goes into both
    // call_timeout and leg_timeout.
    const QString timeout = QString::number(LegTimeout > 0 ? LegTimeout : 15);
    XMLText.clear();
    XMLText << QStringLiteral("<include>")
            << QStringLiteral("  <extension name=\"%1\">").arg(Store::XmlLiteral(Name))
            << QStringLiteral("    <condition field=\"destination_number\" expression=\"^(%1)$\">").arg(NumberDialled)
            << QStringLiteral("      <action application=\"set\" data=\"call_timeout=%1\"/>").arg(timeout)
            << QStringLiteral("      <action application=\"set\" data=\"continue_on_fail=true\"/>")
            << QStringLiteral("      <action application=\"set\" data=\"hangup_after_bridge=true\"/>")
            << QStringLiteral("      <action application=\"bridge\" data=\"{leg_timeout=%1,ignore_early_media=true}${group_call(%2)}\"/>")
                   .arg(timeout, group)
            << QStringLiteral("    </condition>")
            << QStringLiteral("  </extension>")
            << QStringLiteral("</include>");
    Store::WriteGeneratedFile(fileName, XMLText);
}
