/*
 * Keeps one domain name, stores it in an INI file under section General, key Domain, and writes an
 * XML include document that declares that domain for the engine's directory. LoadFromFile and
 * SaveToFile only move the name. GenerateXML builds the document from the current name, keeps the
 * lines in XMLText and hands them to Store to write.
 */
#include "engine/DirectoryDomainXML.h"

#include "store/IniFile.h"
#include "store/Store.h"

namespace {
const QString General = QStringLiteral("General");
const QString DomainKey = QStringLiteral("Domain");
}

// The given domain is kept until LoadFromFile finds a stored one.
TDirectoryDomainXML::TDirectoryDomainXML(TKesFSVarsXML* varsXML, const QString& domain)
    : VarsXML(varsXML), Domain(domain)
{
}

void TDirectoryDomainXML::LoadFromFile(const QString& fileName)
{
    const TIniFile ini(fileName);
    // The current Domain is passed as the default, so a file without the key leaves the name as it
    // was.
    Domain = ini.ReadString(General, DomainKey, Domain);
}

void TDirectoryDomainXML::SaveToFile(const QString& fileName) const
{
    TIniFile ini(fileName);
    ini.WriteString(General, DomainKey, Domain);
    // Called after WriteString so that the new value reaches the file.
    ini.UpdateFile();
}

void TDirectoryDomainXML::GenerateXML(const QString& fileName)
{
    // Escaped once and used in five places: the domain name, the user_context variable, the group
    // name and both include paths. A name containing quotes or ampersands therefore cannot break
    // the attributes.
    const QString d = Store::XmlEscape(Domain);
    // The shared header lines come first, and the include element is appended after them.
    QStringList x = Store::HeaderBlock();
    x << QStringLiteral("<include>")
      << QStringLiteral("  <!--the domain or ip (the right hand side of the @ in the addr-->")
      << QStringLiteral("  <domain name=\"%1\">").arg(d)
      << QStringLiteral("    <params>")
      << QStringLiteral("      <param name=\"dial-string\" value=\"{^^:sip_invite_domain=${dialed_domain}:presence_id=${dialed_user}@${dialed_domain}}${sofia_contact(*/${dialed_user}@${dialed_domain})}\"/>")
      << QStringLiteral("      <!-- These are required for Verto to function properly -->")
      << QStringLiteral("      <!-- <param name=\"jsonrpc-allowed-methods\" value=\"verto\"/> -->")
      << QStringLiteral("      <!-- <param name=\"jsonrpc-allowed-event-channels\" value=\"demo,conference,presence\"/> -->")
      << QStringLiteral("    </params>")
      << QString()
      << QStringLiteral("    <variables>")
      << QStringLiteral("      <variable name=\"record_stereo\" value=\"true\"/>")
      << QStringLiteral("      <variable name=\"default_gateway\" value=\"$${default_provider}\"/>")
      << QStringLiteral("      <variable name=\"default_areacode\" value=\"$${default_areacode}\"/>")
      << QStringLiteral("      <variable name=\"transfer_fallback_extension\" value=\"operator\"/>")
      << QStringLiteral("      <variable name=\"user_context\" value=\"%1\"/>").arg(d)
      << QStringLiteral("    </variables>")
      << QString()
      << QStringLiteral("    <groups>")
      << QStringLiteral("      <group name=\"%1\">").arg(d)
      << QStringLiteral("        <users>")
      << QStringLiteral("          <X-PRE-PROCESS cmd=\"include\" data=\"%1/*.xml\"/>").arg(d)
      << QStringLiteral("        </users>")
      << QStringLiteral("      </group>")
      << QStringLiteral("      <!-- The call groups: the engine looks for groups only right here, so the")
      << QStringLiteral("           domain's folder is read a second time for their group elements. -->")
      << QStringLiteral("      <X-PRE-PROCESS cmd=\"include\" data=\"%1/*.xml\"/>").arg(d)
      << QStringLiteral("    </groups>")
      << QStringLiteral("  </domain>")
      << QStringLiteral("</include>");
    // The lines stay in XMLText after the file is written.
    XMLText = x;
    Store::WriteGeneratedFile(fileName, XMLText);
}
