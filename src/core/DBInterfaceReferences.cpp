// What refers to a user, a call group or a trunk. The generated files bridge
// to them by extension or name, so one that is deleted or renamed while
// something still refers to it would leave the engine a bridge to nothing:
// such a change is refused with a message naming every reference.
#include "core/DBInterface.h"
#include "records/CallGroupList.h"
#include "records/InboundRouteList.h"
#include "records/OutboundRouteList.h"
#include "records/basicdialplanentry.h"
#include "store/IniFile.h"
#include "store/KxError.h"
#include "store/Store.h"

#include <QDir>
#include <QSet>

namespace {
// Section of the dialplan entry files that holds every key read here.
const QString G = QStringLiteral("General");

// Steps of the listed routes, and steps read from disk for no listed route.
template <class F>
void forEachStep(const TDBInterface& db, F f)
{
    // Steps already reported under their route are skipped in the second pass, so none is reported
    // twice.
    QSet<int> seen;
    for (const auto& r : *db.InboundRoutes)
        for (const auto& s : r->Destinations) {
            seen.insert(s->Id);
            f(r->Name, *s);
        }
    for (const auto& s : *db.InboundRouteDests)
        if (!seen.contains(s->Id)) {
            QString route;
            for (const auto& r : *db.InboundRoutes)
                if (r->Id == s->InboundRouteId) route = r->Name;
            f(route, *s);
        }
}

QString stepText(const QString& route, const TKXInboundRouteDest& s)
{
    // For example, route "Main" and step "Night" give: inbound route "Main", step "Night".
    return route.isEmpty() ? QStringLiteral("inbound route step \"%1\"").arg(s.Name)
                           : QStringLiteral("inbound route \"%1\", step \"%2\"").arg(route, s.Name);
}

// The record files of the dialplan entries (all kinds), read as they lie.
template <class F>
void forEachEntryFile(const TDBInterface& db, F f)
{
    const QString folder = db.DialplanEntryFolder();
    // Only .dpe files are read, in name order, from what is on disk at the time of the call.
    for (const QString& file : QDir(folder).entryList({QStringLiteral("*.dpe")}, QDir::Files, QDir::Name))
        f(TIniFile(folder + file));
}

void refuse(const QString& what, const QStringList& references, const QString& change)
{
    // No references means the change may go ahead. Otherwise the message lists each reference on
    // its own line, starting with "- ".
    if (references.isEmpty()) return;
    throw EKXError(QStringLiteral("%1 cannot be %2 while these refer to it:\n%3\n\nChange or delete them first.")
                       .arg(what, change, QStringLiteral("- ") + references.join(QStringLiteral("\n- "))));
}
} // namespace

QStringList TDBInterface::UserReferences(const QString& extension) const
{
    QStringList refs;
    const QString ext = extension.trimmed();
    // A blank extension refers to nothing, so no references are returned.
    if (ext.isEmpty()) return refs;
    for (const auto& g : *CallGroups)
        if (g->Members.contains(ext)) refs << QStringLiteral("call group \"%1\"").arg(g->Name);
    forEachEntryFile(*this, [&](const TIniFile& ini) {
        const int kind = ini.ReadInteger(G, QStringLiteral("DialplanEntryType"), 0);
        if (kind != detExtensionWithVM && kind != detExtensionNoVM) return;
        const QString number = ini.ReadString(G, QStringLiteral("NumberDialled"), QString());
        QString ring = ini.ReadString(G, QStringLiteral("ExtToRing"), QString());
        // An ExtToRing that is empty or "-1" means the entry rings its own number. For example,
        // NumberDialled "201" with ExtToRing "-1" refers to user 201.
        if (ring.trimmed().isEmpty() || ring.trimmed() == QLatin1String("-1")) ring = number;
        if (ring.trimmed() == ext) refs << QStringLiteral("dialplan entry %1").arg(number);
    });
    forEachStep(*this, [&](const QString& route, const TKXInboundRouteDest& s) {
        // Both extension and mailbox steps refer to a user through the extension in Destination.
        if ((s.DestinationType == irdExtension || s.DestinationType == irdMailbox) && s.Destination.trimmed() == ext)
            refs << stepText(route, s);
    });
    refs.removeDuplicates();
    return refs;
}

QStringList TDBInterface::CallGroupReferences(const QString& name) const
{
    QStringList refs;
    forEachEntryFile(*this, [&](const TIniFile& ini) {
        if (ini.ReadInteger(G, QStringLiteral("DialplanEntryType"), 0) != detCallGroup) return;
        // Trimmed on both sides and compared case-insensitively, so "Sales " matches "sales".
        if (ini.ReadString(G, QStringLiteral("CallGroupToRing"), QString()).trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            refs << QStringLiteral("dialplan entry %1").arg(ini.ReadString(G, QStringLiteral("NumberDialled"), QString()));
    });
    forEachStep(*this, [&](const QString& route, const TKXInboundRouteDest& s) {
        if (s.DestinationType == irdGroup && s.Destination.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            refs << stepText(route, s);
    });
    refs.removeDuplicates();
    return refs;
}

QStringList TDBInterface::TrunkReferences(const QString& name) const
{
    QStringList refs;
    // Both this name and each route's Trunk go through Store::GatewayName before a
    // case-insensitive compare.
    const QString gateway = Store::GatewayName(name.trimmed());
    for (const auto& r : *OutboundRoutes)
        if (Store::GatewayName(r->Trunk.trimmed()).compare(gateway, Qt::CaseInsensitive) == 0)
            refs << QStringLiteral("outbound route \"%1\"").arg(r->Name);
    forEachStep(*this, [&](const QString& route, const TKXInboundRouteDest& s) {
        // Only mobile steps carry a trunk.
        if (s.DestinationType == irdMobile && Store::GatewayName(s.Trunk.trimmed()).compare(gateway, Qt::CaseInsensitive) == 0)
            refs << stepText(route, s);
    });
    refs.removeDuplicates();
    return refs;
}

void TDBInterface::CheckUserUnreferenced(const QString& extension, const QString& change) const
{
    refuse(QStringLiteral("The user %1").arg(extension), UserReferences(extension), change);
}

void TDBInterface::CheckCallGroupUnreferenced(const QString& name, const QString& change) const
{
    refuse(QStringLiteral("The call group \"%1\"").arg(name), CallGroupReferences(name), change);
}

void TDBInterface::CheckTrunkUnreferenced(const QString& name, const QString& change) const
{
    refuse(QStringLiteral("The trunk \"%1\"").arg(name), TrunkReferences(name), change);
}

// Rewrites every outbound route and mobile step that names the old trunk, then saves only the
// lists it changed. A save that throws leaves the in-memory changes in place.
void TDBInterface::CarryTrunkRename(const QString& oldName, const QString& newName)
{
    const QString gateway = Store::GatewayName(oldName.trimmed());
    const auto same = [&](const QString& trunk) {
        return Store::GatewayName(trunk.trimmed()).compare(gateway, Qt::CaseInsensitive) == 0;
    };
    bool outbound = false, inbound = false;
    for (const auto& r : *OutboundRoutes)
        if (same(r->Trunk)) {
            r->Trunk = newName;
            r->Modified = true;
            outbound = true;
        }
    for (const auto& r : *InboundRoutes)
        for (const auto& s : r->Destinations)
            if (s->DestinationType == irdMobile && same(s->Trunk)) {
                s->Trunk = newName;
                s->Modified = true;
                r->Modified = true;
                inbound = true;
            }
    for (const auto& s : *InboundRouteDests)
        if (s->DestinationType == irdMobile && same(s->Trunk)) s->Trunk = newName;
    if (outbound) SaveOutboundRoutes();
    if (inbound) SaveInboundRoutes();
}

// Dialplan entries are not rewritten. If any entry rings the old group, the rename is refused
// before anything changes. Otherwise inbound steps take the new name and the inbound routes are
// saved.
void TDBInterface::CarryCallGroupRename(const QString& oldName, const QString& newName)
{
    QStringList entries;
    forEachEntryFile(*this, [&](const TIniFile& ini) {
        if (ini.ReadInteger(G, QStringLiteral("DialplanEntryType"), 0) != detCallGroup) return;
        if (ini.ReadString(G, QStringLiteral("CallGroupToRing"), QString()).trimmed().compare(oldName.trimmed(), Qt::CaseInsensitive) == 0)
            entries << QStringLiteral("dialplan entry %1").arg(ini.ReadString(G, QStringLiteral("NumberDialled"), QString()));
    });
    refuse(QStringLiteral("The call group \"%1\"").arg(oldName), entries, QStringLiteral("renamed"));
    const auto same = [&](const TKXInboundRouteDest& s) {
        return s.DestinationType == irdGroup && s.Destination.trimmed().compare(oldName.trimmed(), Qt::CaseInsensitive) == 0;
    };
    bool inbound = false;
    for (const auto& r : *InboundRoutes)
        for (const auto& s : r->Destinations)
            if (same(*s)) {
                s->Destination = newName;
                s->Modified = true;
                r->Modified = true;
                inbound = true;
            }
    for (const auto& s : *InboundRouteDests)
        if (same(*s)) s->Destination = newName;
    if (inbound) SaveInboundRoutes();
}
