/*
 * Reads and writes an inbound route's [General] keys through TIniFile and turns the route and its
 * steps into one public-dialplan extension. Each read passes the field's current value as the
 * fallback, so a key missing from the file leaves that field as it was. GenerateXML settles the
 * domain once through EffectiveDomain. It then writes one call_timeout line per step, in the order
 * of Destinations, followed by that step's type-specific action, and hands the lines to
 * Store::WriteGeneratedFile.
 */
#include "records/InboundRoute.h"
#include "store/Store.h"

#include <QFileInfo>

namespace {
// The one INI section every key of a route file is kept under.
const QString G = QStringLiteral("General");
}

// Context and Domain both take the given domain: Reset("example.org") sets both to "example.org",
// and Reset() leaves both empty. Id, NodeKey, CallTimeout, DestinationNumber and Destinations are
// left untouched, and clearing FileName detaches the route from any record file.
void TInboundRoute::Reset(const QString& domain)
{
    Context = domain;
    Name = QStringLiteral("My Inbound Route");
    FileName.clear();
    Transfer.clear();
    Domain = domain;
}

QString TInboundRoute::EffectiveDomain(const QString& installationDomain) const
{
    // Trimming and the case-insensitive compare make "  $${DOMAIN} " count as the placeholder too.
    const QString d = Domain.trimmed();
    // Example: Domain "" with installationDomain "pbx.local" gives "pbx.local"; with both empty
    // the result is "${domain_name}", which is left to the call to fill in.
    if (d.isEmpty() || d.compare(QLatin1String("$${domain}"), Qt::CaseInsensitive) == 0
        || d.compare(QLatin1String("$${domain_name}"), Qt::CaseInsensitive) == 0)
        return installationDomain.isEmpty() ? QStringLiteral("${domain_name}") : installationDomain;
    // Any other value is used as written, minus surrounding blanks.
    return d;
}

void TInboundRoute::Assign(const TInboundRoute& source)
{
    Id = source.Id;
    NodeKey = source.NodeKey;
    Modified = source.Modified;
    CallTimeout = source.CallTimeout;
    Context = source.Context;
    Name = source.Name;
    FileName = source.FileName;
    DestinationNumber = source.DestinationNumber;
    Domain = source.Domain;
    Transfer = source.Transfer;
    DestinationType = source.DestinationType;
    // Clearing first keeps a second Assign from doubling the steps; AddCopy gives this route its
    // own copies with the source's Ids and positions.
    Destinations.Clear();
    for (const auto& step : source.Destinations) Destinations.AddCopy(*step);
}

void TInboundRoute::LoadFromIni(const TIniFile& ini)
{
    Id = ini.ReadInteger(G, QStringLiteral("Id"), Id);
    CallTimeout = ini.ReadInteger(G, QStringLiteral("CallTimeout"), CallTimeout);
    Context = ini.ReadString(G, QStringLiteral("Context"), Context);
    FileName = ini.ReadString(G, QStringLiteral("FileName"), FileName);
    DestinationNumber = ini.ReadString(G, QStringLiteral("DestinationNumber"), DestinationNumber);
    DestinationType = ini.ReadInteger(G, QStringLiteral("DestinationType"), DestinationType);
    Domain = ini.ReadString(G, QStringLiteral("Domain"), Domain);
    Name = ini.ReadString(G, QStringLiteral("Name"), Name);
    Transfer = ini.ReadString(G, QStringLiteral("Transfer"), Transfer);
    // The file actually read, whatever name it records.
    if (!ini.FileName().isEmpty()) FileName = QFileInfo(ini.FileName()).fileName();
}

QStringList TInboundRoute::RequiredKeys()
{
    // The same nine keys, in the same order, that SaveToIni writes.
    return {QStringLiteral("Id"), QStringLiteral("CallTimeout"), QStringLiteral("Context"),
            QStringLiteral("FileName"), QStringLiteral("DestinationNumber"), QStringLiteral("DestinationType"),
            QStringLiteral("Domain"), QStringLiteral("Name"), QStringLiteral("Transfer")};
}

void TInboundRoute::SaveToIni(TIniFile& ini) const
{
    ini.WriteInteger(G, QStringLiteral("Id"), Id);
    ini.WriteInteger(G, QStringLiteral("CallTimeout"), CallTimeout);
    ini.WriteString(G, QStringLiteral("Context"), Context);
    ini.WriteString(G, QStringLiteral("FileName"), FileName);
    ini.WriteString(G, QStringLiteral("DestinationNumber"), DestinationNumber);
    ini.WriteInteger(G, QStringLiteral("DestinationType"), DestinationType);
    ini.WriteString(G, QStringLiteral("Domain"), Domain);
    ini.WriteString(G, QStringLiteral("Name"), Name);
    ini.WriteString(G, QStringLiteral("Transfer"), Transfer);
}

void TInboundRoute::LoadFromFile(const QString& fileName)
{
    LoadFromIni(TIniFile(fileName));
}

void TInboundRoute::SaveToFile(const QString& fileName) const
{
    // SaveToIni only sets values on the ini object; UpdateFile is called once after all of them.
    TIniFile ini(fileName);
    SaveToIni(ini);
    ini.UpdateFile();
}

void TInboundRoute::GenerateXML(const QString& fileName, const QString& installationDomain)
{
    using Store::XmlEscape;
    // The lambda inserts data as given, so each caller escapes the variable parts before passing
    // them in.
    const auto action = [](const QString& application, const QString& data) {
        return QStringLiteral("      <action application=\"%1\" data=\"%2\"/>").arg(application, data);
    };
    // The steps name the domain outright: a call from a trunk carries no
    // domain of its own, and $${domain} is the server's address.
    const QString domain = XmlEscape(EffectiveDomain(installationDomain));
    // Replaces rather than appends, so regenerating a route does not pile up old lines.
    XMLText = Store::HeaderBlock();
    // The called number is wrapped as ^(…)$, so the whole number must match: "5551234|5551235"
    // accepts either one, but not a longer number that contains one of them.
    XMLText << QStringLiteral("<include>")
            << QStringLiteral("  <extension name=\"%1\">").arg(Store::XmlLiteral(Name))
            << QStringLiteral("    <condition field=\"destination_number\" expression=\"^(%1)$\">")
                   .arg(XmlEscape(DestinationNumber))
            << action(QStringLiteral("set"), QStringLiteral("domain_name=") + domain)
            << action(QStringLiteral("set"), QStringLiteral("continue_on_fail=true"))
            << action(QStringLiteral("set"), QStringLiteral("hangup_after_bridge=true"));
    // Every ringing step is a bridge: when no one answers within the step's
    // time the bridge fails, continue_on_fail lets the next step run, and an
    // answered call ends the route when it hangs up (hangup_after_bridge).
    for (const auto& step : Destinations) {
        const QString dest = XmlEscape(step->Destination.trimmed());
        // Set before every step, including mailbox steps and mobile steps without a trunk: a step
        // with CallTimeout 20 gives call_timeout=20.
        XMLText << action(QStringLiteral("set"), QStringLiteral("call_timeout=") + QString::number(step->CallTimeout));
        switch (step->DestinationType) {
        case irdExtension:
            XMLText << action(QStringLiteral("bridge"), QStringLiteral("user/") + dest + u'@' + domain);
            break;
        case irdGroup:
            XMLText << action(QStringLiteral("bridge"), QStringLiteral("group/") + dest + u'@' + domain);
            break;
        case irdMailbox:
            // The call is answered before voicemail starts, giving e.g. "default example.org 101".
            XMLText << QStringLiteral("      <action application=\"answer\"/>")
                    << action(QStringLiteral("voicemail"), QStringLiteral("default ") + domain + u' ' + dest);
            break;
        case irdMobile:
            // Out through the trunk chosen for the step; without one the step
            // only sets its timeout.
            if (!step->Trunk.isEmpty())
                XMLText << action(QStringLiteral("bridge"), QStringLiteral("sofia/gateway/")
                                                                + Store::GatewayName(step->Trunk) + u'/' + dest);
            break;
        // A type outside 1 to 4, such as the default 0, leaves only the call_timeout line.
        default:
            break;
        }
    }
    XMLText << QStringLiteral("    </condition>") << QStringLiteral("  </extension>") << QStringLiteral("</include>");
    // XMLText keeps the generated lines after writing, so callers can read them.
    Store::WriteGeneratedFile(fileName, XMLText);
}
