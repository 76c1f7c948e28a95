#pragma once
// What happens to a call from outside for one number: an ordered chain of
// steps, each tried for a number of seconds. Kept as <Name>.ibr (steps as
// <StepName>.ird) and written as one extension of the public dialplan.
#include "store/IniFile.h"
#include "records/InboundRouteDestList.h"

#include <QStringList>

class TInboundRoute {
public:
    TInboundRoute() = default;
    TInboundRoute(const TInboundRoute&) = delete;
    TInboundRoute& operator=(const TInboundRoute&) = delete;

    // The values a route added by the administrator starts with. A new route
    // serves the installation's own directory domain and its dialplan context
    // (the context Kestrix writes for that domain, which always exists); with
    // no domain given both stay empty and are filled in when the route is
    // added (TDBInterface::AddInboundRoute) or written.
    void Reset(const QString& domain = QString());
    // The domain whose users, groups and mailboxes the route's steps reach:
    // Domain, or installationDomain where Domain is empty or the engine's own
    // $${domain} (the server's address, where none of Kestrix's users live).
    QString EffectiveDomain(const QString& installationDomain) const;
    // Copies every field but XMLText; the steps are copied as they are.
    void Assign(const TInboundRoute& source);

    void LoadFromIni(const TIniFile& ini);
    void SaveToIni(TIniFile& ini) const;
    // The keys of [General] SaveToIni always writes: a file without one of
    // them is not loaded (it was cut short or is not a route's file).
    static QStringList RequiredKeys();
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;
    // Fills XMLText with the public dialplan extension (steps in the order of
    // Destinations) and writes it.
    // installationDomain: the directory domain Kestrix writes (see
    // EffectiveDomain).
    void GenerateXML(const QString& fileName, const QString& installationDomain = QString());

    int Id = -1;
    int NodeKey = 0;
    bool Modified = true;
    int CallTimeout = 20; // kept in the record file only
    // The dialplan context of the domain the route serves. Kept for the record;
    // extension steps bridge to the user directly, so the chain goes on after them.
    QString Context = QStringLiteral("Default");
    QString Name;
    // Name of the record file the route was read from (or last written to); a
    // save under another name removes the files of this one.
    QString FileName;
    QString DestinationNumber; // the called number, a regular-expression fragment
    QString Domain = QStringLiteral("$${domain}");
    QString Transfer;        // kept in the record file only
    int DestinationType = 0; // kept in the record file only
    TKXInboundRouteDestList Destinations;
    QStringList XMLText;
};
