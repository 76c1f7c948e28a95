/*
 * Reads a voicemail main menu dialplan entry from its record file (nothing is saved here). It then
 * writes the extension that answers the dialled number and opens the voicemail check menu for a
 * domain.
 */
#include "records/DPEVoicemailMain.h"
#include "records/basicdialplanentry.h"
#include "store/Store.h"

namespace {
const QString G = QStringLiteral("General");
}

// NumberDialled starts empty, and GenerateXML run with it empty writes the pattern ^$.
TDPEVoicemailMain::TDPEVoicemailMain() : DialplanEntryType(detVoicemailMain), Name(QStringLiteral("VMMain")) {}

void TDPEVoicemailMain::LoadFromIni(const TIniFile& ini)
{
    DialplanEntryType = ini.ReadInteger(G, QStringLiteral("DialplanEntryType"), DialplanEntryType);
    Name = ini.ReadString(G, QStringLiteral("Name"), Name);
    NumberDialled = ini.ReadString(G, QStringLiteral("NumberDialled"), NumberDialled);
}

QStringList TDPEVoicemailMain::RequiredKeys()
{
    return {QStringLiteral("DialplanEntryType"), QStringLiteral("Name"), QStringLiteral("NumberDialled")};
}

void TDPEVoicemailMain::LoadFromFile(const QString& fileName) { LoadFromIni(TIniFile(fileName)); }

void TDPEVoicemailMain::GenerateXML(const QString& fileName, const QString& domain)
{
    QString number;
    // Spaces around the number are trimmed first. Every remaining character that is not an ASCII
    // letter or digit gets a backslash so the pattern matches it literally: *98 becomes \*98.
    for (QChar c : NumberDialled.trimmed()) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))) number += u'\\';
        number += c;
    }
    XMLText.clear();
    XMLText << QStringLiteral("<include>")
            << QStringLiteral("  <extension name=\"%1\">").arg(Store::XmlLiteral(Name))
            << QStringLiteral("    <condition field=\"destination_number\" expression=\"^%1$\">").arg(Store::XmlLiteral(number))
            << QStringLiteral("      <action application=\"answer\"/>")
            << QStringLiteral("      <action application=\"sleep\" data=\"1000\"/>")
            << QStringLiteral("      <action application=\"voicemail\" data=\"check default %1\"/>").arg(Store::XmlEscape(domain))
            << QStringLiteral("    </condition>")
            << QStringLiteral("  </extension>")
            << QStringLiteral("</include>");
    Store::WriteGeneratedFile(fileName, XMLText);
}
