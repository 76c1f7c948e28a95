/*
 * Reads and writes an outbound route's [General] keys and writes the route as one dialplan
 * extension. Reads fall back to each field's current value, and FileName is taken from the file
 * actually read. GenerateXML builds two conditions. The first skips numbers that belong to a user
 * of the domain. The second matches the outside-line prefix followed by the digit expression, and
 * the captured digits are bridged through the trunk's gateway.
 */
#include "records/OutboundRoute.h"
#include "store/Store.h"

#include <QFileInfo>

namespace {
const QString G = QStringLiteral("General");
}

void TOutboundRoute::LoadFromIni(const TIniFile& ini)
{
    Id = ini.ReadInteger(G, QStringLiteral("Id"), Id);
    Name = ini.ReadString(G, QStringLiteral("Name"), Name);
    DigitForOutsideLine = ini.ReadString(G, QStringLiteral("DigitForOutsideLine"), DigitForOutsideLine);
    DigitExpression = ini.ReadString(G, QStringLiteral("DigitExpression"), DigitExpression);
    EffectiveCallerIDNumber =
        ini.ReadString(G, QStringLiteral("EffectiveCallerIDNumber"), EffectiveCallerIDNumber);
    GatewayType = ini.ReadInteger(G, QStringLiteral("GatewayType"), GatewayType);
    Trunk = ini.ReadString(G, QStringLiteral("Trunk"), Trunk);
    // Overrides any name recorded in the file with the name of the file actually read.
    if (!ini.FileName().isEmpty()) FileName = QFileInfo(ini.FileName()).fileName();
}

QStringList TOutboundRoute::RequiredKeys()
{
    // The same seven keys SaveToIni writes; Trunk and GatewayType are required here, unlike in
    // step files.
    return {QStringLiteral("Id"), QStringLiteral("Name"), QStringLiteral("DigitForOutsideLine"),
            QStringLiteral("DigitExpression"), QStringLiteral("EffectiveCallerIDNumber"),
            QStringLiteral("GatewayType"), QStringLiteral("Trunk")};
}

void TOutboundRoute::SaveToIni(TIniFile& ini) const
{
    ini.WriteInteger(G, QStringLiteral("Id"), Id);
    ini.WriteString(G, QStringLiteral("Name"), Name);
    ini.WriteString(G, QStringLiteral("DigitForOutsideLine"), DigitForOutsideLine);
    ini.WriteString(G, QStringLiteral("DigitExpression"), DigitExpression);
    ini.WriteString(G, QStringLiteral("EffectiveCallerIDNumber"), EffectiveCallerIDNumber);
    ini.WriteInteger(G, QStringLiteral("GatewayType"), GatewayType);
    ini.WriteString(G, QStringLiteral("Trunk"), Trunk);
}

void TOutboundRoute::LoadFromFile(const QString& fileName)
{
    LoadFromIni(TIniFile(fileName));
}

void TOutboundRoute::SaveToFile(const QString& fileName) const
{
    TIniFile ini(fileName);
    SaveToIni(ini);
    ini.UpdateFile();
}

void TOutboundRoute::GenerateXML(const QString& fileName, const QString& domain)
{
    using Store::XmlEscape;
    // With no domain the lookup uses the call's own ${domain_name}; a given domain is XML-escaped.
    const QString d = domain.isEmpty() ? QStringLiteral("${domain_name}") : XmlEscape(domain);
    XMLText = Store::HeaderBlock();
    // Both conditions must hold: the number is not a user of d, and it matches prefix plus
    // expression.
    XMLText << QStringLiteral("<include>")
            << QStringLiteral("  <extension name=\"%1\">").arg(Store::XmlLiteral(Name))
            // A number that is one of our own users never leaves through a
            // trunk, whatever the route's pattern: it is left to the local
            // extension rule further down the context.
            << QStringLiteral("    <condition field=\"${user_exists(id ${destination_number} %1)}\" expression=\"^false$\"/>")
                   .arg(d)
            << QStringLiteral("    <condition field=\"destination_number\" expression=\"^%1(%2)$\">")
                   .arg(XmlEscape(DigitForOutsideLine), XmlEscape(DigitExpression));
    // Only trunks made from template 2 get the caller-ID line, with the value written inside
    // square brackets.
    if (GatewayType == 2)
        XMLText << QStringLiteral("      <action application=\"set\" data=\"effective_caller_id_number=[%1]\"/>")
                       .arg(XmlEscape(EffectiveCallerIDNumber));
    // $1 is the captured part after the prefix, so the prefix itself is not sent to the trunk.
    XMLText << QStringLiteral("      <action application=\"bridge\" data=\"sofia/gateway/%1/$1\"/>")
                   .arg(Store::GatewayName(Trunk))
            << QStringLiteral("    </condition>") << QStringLiteral("  </extension>")
            << QStringLiteral("</include>");
    Store::WriteGeneratedFile(fileName, XMLText);
}
