// Outbound-route operations of the database interface.
#include "core/DBInterface.h"
#include "store/RecordFiles.h"
#include "store/Store.h"
#include "records/OutboundRouteList.h"

#include <QFileInfo>

namespace {
const QString ObrExt = QStringLiteral(".obr");
const QString XmlExt = QStringLiteral(".xml");

// Base name of the files a route has on disk: that of the file it was read
// from or last written to, else its name.
QString diskBase(const TOutboundRoute& r)
{
    // completeBaseName drops only the last suffix. For example, a route read from "Local.obr" and
    // since renamed to "National" gives "Local", which is how saving and deleting find the old
    // pair of files.
    return r.FileName.isEmpty() ? r.Name : QFileInfo(r.FileName).completeBaseName();
}

// "The name ... cannot be used" for a file that exists but did not load.
QString unloadedMessage(const QString& name, const QString& path)
{
    // The name is cut to 200 characters so that a very long name cannot swamp the message.
    return QStringLiteral("The name \"%1\" cannot be used: its file %2 exists but could not be read as an outbound "
                          "route. Repair or remove that file first.")
        .arg(name.left(200), path);
}
} // namespace

QString TDBInterface::OutboundRoutesFolder() const { return LocalFolder(QStringLiteral("dialplan/") + Domain); }

QString TDBInterface::OutboundRoutesServerFolder() const
{
    return Store::ServerFolder(QStringLiteral("dialplan/") + Domain);
}

void TDBInterface::LoadOutboundRoutes()
{
    const QString folder = OutboundRoutesFolder();
    forgetProblemsUnder(folder, ObrExt);
    // Problems recorded earlier for this folder's .obr files are dropped first, so LoadProblems
    // reports only what this load finds.
    Store::LoadRecordFolder<TOutboundRoute>(*OutboundRoutes, folder, ObrExt, Store::nsOutboundRoutes,
                                            LoadProblems);
}

// One above the largest Id in the list. For example, if the largest Id is 7, the next Id is 8.
int TDBInterface::NextOutboundRouteId() const { return OutboundRoutes->MaxId() + 1; }

// Returns the path of a .obr file named after the given base that exists on disk but belongs to no
// loaded route, else an empty string. An empty name never matches a file.
QString TDBInterface::UnloadedOutboundRouteFile(const QString& name) const
{
    if (name.isEmpty()) return {};
    for (const auto& r : *OutboundRoutes)
        if (!r->FileName.isEmpty() && diskBase(*r) == name) return {};
    const QString path = OutboundRoutesFolder() + name + ObrExt;
    return QFileInfo::exists(path) ? path : QString();
}

void TDBInterface::AddOutboundRoute(TOutboundRoute* route)
{
    // The route is owned from here on, so it is deleted if the check below throws; the list takes
    // it only after the check passes.
    std::unique_ptr<TOutboundRoute> owned(route);
    // A file that exists but did not load is not a free name.
    if (const QString file = UnloadedOutboundRouteFile(owned->Name); !file.isEmpty())
        throw EKXError(unloadedMessage(owned->Name, file));
    // The Id given by the caller is overwritten, and the Modified flag makes the next
    // SaveOutboundRoutes write the route.
    owned->Id = NextOutboundRouteId();
    owned->Modified = true;
    OutboundRoutes->Add(owned.release());
}

void TDBInterface::SaveOutboundRoutes()
{
    // Check everything before the first file is written.
    Store::CheckSafeFileBase(Domain, QStringLiteral("domain"));
    // Only modified routes are checked. Each is compared with every other route, modified or not,
    // and the comparison is case-sensitive.
    for (const auto& r : *OutboundRoutes) {
        if (!r->Modified) continue;
        Store::CheckSafeFileBase(r->Name, QStringLiteral("outbound route name"));
        for (const auto& other : *OutboundRoutes)
            if (other != r && other->Name == r->Name)
                throw EKXError(QStringLiteral("Two outbound routes are named \"%1\". Each outbound route needs "
                                              "a name of its own, because its files are named after it.")
                                   .arg(r->Name));
    }
    const QString folder = OutboundRoutesFolder();
    // Never written into a file that exists but did not load.
    for (const auto& r : *OutboundRoutes)
        if (r->Modified)
            if (const QString file = UnloadedOutboundRouteFile(r->Name); !file.isEmpty())
                throw EKXError(unloadedMessage(r->Name, file));

    const QString server = OutboundRoutesServerFolder();
    QSet<QString> written;
    QStringList retired;
    for (const auto& r : *OutboundRoutes) {
        if (!r->Modified) continue;
        const QString record = r->Name + ObrExt;
        const QString xml = r->Name + XmlExt;
        // The old base is taken before FileName is overwritten below; afterwards it would already
        // be the new name.
        const QString oldBase = diskBase(*r);
        r->SaveToFile(folder + record);
        r->GenerateXML(folder + xml, Domain);
        // FileName holds only the file name, without the folder, so diskBase later yields the
        // route's current name.
        r->FileName = record;
        AddSavedRecordPair(folder, record, xml, server);
        written << record << xml;
        // A renamed route's old pair of files is retired. An old base that is not a safe file base
        // is never made into a path.
        if (oldBase != r->Name && Store::IsSafeFileBase(oldBase)) retired << oldBase + ObrExt << oldBase + XmlExt;
    }
    // The written set goes along because a retired name can also be one just written, for example
    // when two routes swap names.
    for (const TFileNeedingCommiting& d : RecordFiles::RetireOldFiles(folder, retired, written, server))
        FilesNeedingCommiting->Add(d);
}

// Copies the route into dest but keeps dest's own XMLText. If several routes share the Id, the
// last one wins. With no match, dest is untouched and false is returned.
bool TDBInterface::GetOutboundRouteById(int id, TOutboundRoute& dest) const
{
    bool found = false;
    for (const auto& r : *OutboundRoutes) {
        if (r->Id != id) continue;
        QStringList keep = std::move(dest.XMLText);
        dest = *r;
        dest.XMLText = std::move(keep);
        found = true;
    }
    return found;
}

// Copies only the listed fields; Id, FileName and XMLText stay as they were. Keeping FileName lets
// a changed Name retire the old files at the next save. Nothing is written and no name is checked
// here: SaveOutboundRoutes does that.
void TDBInterface::UpdateOutboundRoute(const TOutboundRoute& source)
{
    for (const auto& r : *OutboundRoutes) {
        if (r->Id != source.Id) continue;
        r->Modified = true;
        r->DigitExpression = source.DigitExpression;
        r->DigitForOutsideLine = source.DigitForOutsideLine;
        r->EffectiveCallerIDNumber = source.EffectiveCallerIDNumber;
        r->GatewayType = source.GatewayType;
        r->Name = source.Name;
        r->Trunk = source.Trunk;
    }
}

// An exact, case-sensitive match, unlike FindOutboundRouteIdByName.
bool TDBInterface::OutboundRouteNameExists(const QString& name) const
{
    for (const auto& r : *OutboundRoutes)
        if (r->Name == name) return true;
    return false;
}

// Case-insensitive: "Local" finds a route named "LOCAL". It returns the first match, or -1 when
// there is none.
int TDBInterface::FindOutboundRouteIdByName(const QString& name) const
{
    const QString wanted = name.toUpper();
    for (const auto& r : *OutboundRoutes)
        if (r->Name.toUpper() == wanted) return r->Id;
    return -1;
}

std::vector<TFileNeedingCommiting> TDBInterface::DeleteOutboundRoute(int id)
{
    QString base;
    bool removed = false;
    // Walking backwards keeps Delete(i) from shifting entries that have not been visited yet.
    for (int i = OutboundRoutes->Count() - 1; i >= 0; --i) {
        if (OutboundRoutes->Items(i)->Id != id) continue;
        base = diskBase(*OutboundRoutes->Items(i));
        removed = true;
        OutboundRoutes->Delete(i);
    }
    // When nothing was removed, or the base is not a safe file base, no file is touched and the
    // result is empty.
    if (!removed || !Store::IsSafeFileBase(base)) return {};
    return RecordFiles::DeleteFiles(OutboundRoutesFolder(), {base + ObrExt, base + XmlExt},
                                    OutboundRoutesServerFolder(), *FilesNeedingCommiting);
}
