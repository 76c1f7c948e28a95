// Inbound-route operations of the database interface.
#include "core/DBInterface.h"
#include "store/KXGlobalsCB.h"
#include "store/RecordFiles.h"
#include "store/Store.h"
#include "records/InboundRouteDestList.h"
#include "records/InboundRouteList.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>

namespace {
// Routes are stored in .ibr files, their steps in .ird files, and each route also has a generated
// .xml file.
const QString IbrExt = QStringLiteral(".ibr");
const QString IrdExt = QStringLiteral(".ird");
const QString XmlExt = QStringLiteral(".xml");

// Base name of the files a route has on disk: that of the file it was read
// from or last written to, else its name.
QString diskBase(const TInboundRoute& r)
{
    // A FileName of "Main.ibr" gives "Main"; completeBaseName keeps inner dots, so "a.b.ibr" gives
    // "a.b".
    return r.FileName.isEmpty() ? r.Name : QFileInfo(r.FileName).completeBaseName();
}

// A route or step written under a name whose record file is there but was
// read for nothing listed (it could not be read: cut short, say) would be
// written into that file. Throws instead, naming the file.
void refuseUnloadedFile(const QString& name, const QString& path, const QString& what)
{
    // An empty path means that no unread file stands in the way.
    if (path.isEmpty()) return;
    // Long names are cut to 200 characters in the message.
    throw EKXError(QStringLiteral("The name \"%1\" cannot be used: its file %2 exists but could not be read as %3. "
                                  "Repair or remove that file first.")
                       .arg(name.left(200), path, what));
}

// Every step with the Id is removed, walking backwards so that Delete(i) does not skip any.
void removeStep(TKXInboundRouteDestList& list, int stepId)
{
    for (int i = list.Count() - 1; i >= 0; --i)
        if (list.Items(i)->Id == stepId) list.Delete(i);
}
} // namespace

// Inbound routes live in the public dialplan folder, not in a per-domain folder.
QString TDBInterface::InboundRoutesFolder() const { return LocalFolder(QStringLiteral("dialplan/public")); }

QString TDBInterface::InboundRoutesServerFolder() const
{
    return Store::ServerFolder(QStringLiteral("dialplan/public"));
}

void TDBInterface::LoadInboundRoutes()
{
    const QString folder = InboundRoutesFolder();
    forgetProblemsUnder(folder, IbrExt);
    forgetProblemsUnder(folder, IrdExt);
    // Routes are read first, so that each step read next can be matched against the route Ids.
    Store::LoadRecordFolder<TInboundRoute>(*InboundRoutes, folder, IbrExt, Store::nsInboundRoutes, LoadProblems);
    // Every step file is read once and handed to the routes that it names.
    TRecordList<TKXInboundRouteDest> steps;
    Store::LoadRecordFolder<TKXInboundRouteDest>(steps, folder, IrdExt, 0, LoadProblems);
    for (const auto& route : *InboundRoutes) {
        for (const auto& step : steps)
            if (step->InboundRouteId == route->Id) route->Destinations.Add(new TKXInboundRouteDest(*step));
        route->Destinations.SortByPosition();
    }
}

// This fills the flat list of every step, independent of the routes' own copies.
void TDBInterface::LoadInboundRouteDests()
{
    const QString folder = InboundRoutesFolder();
    forgetProblemsUnder(folder, IrdExt);
    Store::LoadRecordFolder<TKXInboundRouteDest>(*InboundRouteDests, folder, IrdExt, 0, LoadProblems);
    InboundRouteDests->SortByPosition();
}

int TDBInterface::NextInboundRouteId()
{
    // Steps name their route by Id: a route whose file did not load still
    // owns the Id its steps name, or they would join the new route.
    int largest = InboundRoutes->MaxId();
    // With route Ids up to 4 and a step naming route 7, the counter is given 7.
    for (const auto& s : *InboundRouteDests) largest = std::max(largest, s->InboundRouteId);
    return TKXGlobalsCB::TakeNextId(TIdCounter::InboundRoute, largest);
}

int TDBInterface::NextInboundRouteDestId()
{
    int largest = InboundRouteDests->MaxId();
    // Steps added to a route but not yet saved exist only in that route's list, so both sources
    // are searched.
    for (const auto& route : *InboundRoutes) largest = std::max(largest, route->Destinations.MaxId());
    return TKXGlobalsCB::TakeNextId(TIdCounter::InboundRouteDest, largest);
}

// Only routes with a FileName count, so a route that has not been saved does not make the file of
// the same name count as read.
QString TDBInterface::UnloadedInboundRouteFile(const QString& name) const
{
    if (name.isEmpty()) return {};
    for (const auto& r : *InboundRoutes)
        if (!r->FileName.isEmpty() && diskBase(*r) == name) return {};
    const QString path = InboundRoutesFolder() + name + IbrExt;
    return QFileInfo::exists(path) ? path : QString();
}

// A step file counts as read when any copy of a step, in a route or in the flat list, was saved
// under that name.
QString TDBInterface::UnloadedInboundRouteDestFile(const QString& name) const
{
    if (name.isEmpty()) return {};
    for (const auto& r : *InboundRoutes)
        for (const auto& s : r->Destinations)
            if (s->SavedName == name) return {};
    for (const auto& s : *InboundRouteDests)
        if (s->SavedName == name) return {};
    const QString path = InboundRoutesFolder() + name + IrdExt;
    return QFileInfo::exists(path) ? path : QString();
}

void TDBInterface::AddInboundRoute(TInboundRoute* route)
{
    // Ownership is held here so that the route is freed if a name check throws.
    std::unique_ptr<TInboundRoute> owned(route);
    // A file that exists but did not load is not a free name.
    refuseUnloadedFile(owned->Name, UnloadedInboundRouteFile(owned->Name), QStringLiteral("an inbound route"));
    // Only steps with a changed name are checked, because a step already saved under its name owns
    // that file.
    for (const auto& step : owned->Destinations)
        if (step->SavedName != step->Name)
            refuseUnloadedFile(step->Name, UnloadedInboundRouteDestFile(step->Name),
                               QStringLiteral("an inbound route destination"));
    // The Id is drawn only after every check has passed.
    owned->Id = NextInboundRouteId();
    owned->Modified = true;
    if (owned->Context.trimmed().isEmpty()) owned->Context = Domain;
    if (owned->Domain.trimmed().isEmpty()) owned->Domain = Domain;
    for (const auto& step : owned->Destinations) {
        step->InboundRouteId = owned->Id;
        // Steps that already have an Id keep it; steps without one get the next step Id.
        if (step->Id < 0) step->Id = NextInboundRouteDestId();
    }
    InboundRoutes->Add(owned.release());
}

void TDBInterface::ResetInboundRoute(TInboundRoute& route) const { route.Reset(Domain); }

// Domain is the only context offered.
QStringList TDBInterface::InboundRouteContexts() const { return {Domain}; }

void TDBInterface::AddInboundRouteDest(TInboundRoute& route, TKXInboundRouteDest* step)
{
    std::unique_ptr<TKXInboundRouteDest> owned(step);
    // As in AddInboundRoute, a step keeping its saved name is not checked.
    if (owned->SavedName != owned->Name)
        refuseUnloadedFile(owned->Name, UnloadedInboundRouteDestFile(owned->Name),
                           QStringLiteral("an inbound route destination"));
    owned->InboundRouteId = route.Id;
    // The step is not marked Modified here.
    if (owned->Id < 0) owned->Id = NextInboundRouteDestId();
    route.Destinations.Add(owned.release());
}

void TDBInterface::SaveInboundRoutes()
{
    // Check every name before the first file is written.
    for (const auto& r : *InboundRoutes) {
        if (!r->Modified) continue;
        Store::CheckSafeFileBase(r->Name, QStringLiteral("inbound route name"));
        for (const auto& other : *InboundRoutes)
            if (other != r && other->Name == r->Name)
                throw EKXError(QStringLiteral("Two inbound routes are named \"%1\". Each inbound route needs "
                                              "a name of its own, because its files are named after it.")
                                   .arg(r->Name));
        // Only modified steps of modified routes are checked; the others are not written by this
        // save.
        for (const auto& s : r->Destinations)
            if (s->Modified) Store::CheckSafeFileBase(s->Name, QStringLiteral("inbound route destination name"));
    }
    // Every step written needs an Id, its route's Id and a name no other step has.
    for (const auto& r : *InboundRoutes) {
        if (!r->Modified) continue;
        for (const auto& s : r->Destinations) {
            s->InboundRouteId = r->Id;
            // Ids are given out before the name check, so that claim can tell the same step from a
            // different one.
            if (s->Id < 0) s->Id = NextInboundRouteDestId();
        }
    }
    QHash<QString, int> stepIdByName;
    // A name may be claimed again by the same step Id; two different Ids under one name throw. For
    // example, steps 11 and 12 both named "Ring" refuse the save.
    const auto claim = [&](const TKXInboundRouteDest& s) {
        const auto it = stepIdByName.constFind(s.Name);
        if (it != stepIdByName.cend() && it.value() != s.Id)
            throw EKXError(QStringLiteral("Two inbound route destinations are named \"%1\". Each destination "
                                          "needs a name of its own, because its file is named after it.")
                               .arg(s.Name));
        stepIdByName.insert(s.Name, s.Id);
    };
    QSet<int> routeStepIds;
    for (const auto& r : *InboundRoutes)
        for (const auto& s : r->Destinations) {
            claim(*s);
            routeStepIds.insert(s->Id);
        }
    // Step files read for no listed route keep their names too.
    for (const auto& s : *InboundRouteDests)
        if (!routeStepIds.contains(s->Id) && !s->SavedName.isEmpty()) {
            TKXInboundRouteDest onDisk(*s);
            onDisk.Name = s->SavedName;
            claim(onDisk);
        }

    const QString folder = InboundRoutesFolder();
    const QString server = InboundRoutesServerFolder();
    // Never written into a file that exists but did not load.
    for (const auto& r : *InboundRoutes) {
        if (!r->Modified) continue;
        refuseUnloadedFile(r->Name, UnloadedInboundRouteFile(r->Name), QStringLiteral("an inbound route"));
        for (const auto& s : r->Destinations)
            if (s->Modified)
                refuseUnloadedFile(s->Name, UnloadedInboundRouteDestFile(s->Name),
                                   QStringLiteral("an inbound route destination"));
    }
    QSet<QString> written;
    QStringList retired;
    for (const auto& r : *InboundRoutes) {
        if (!r->Modified) continue;
        // A route's steps are written before the route itself.
        for (const auto& s : r->Destinations) {
            if (!s->Modified) continue;
            const QString file = s->Name + IrdExt;
            s->SaveToFile(folder + file);
            AddFileNeedingCommiting(folder, file, server, fnaaPut);
            written << file;
            // Only the old .ird file of a renamed step is retired.
            if (!s->SavedName.isEmpty() && s->SavedName != s->Name) retired << s->SavedName + IrdExt;
            s->SavedName = s->Name;
        }
        const QString record = r->Name + IbrExt;
        const QString xml = r->Name + XmlExt;
        const QString oldBase = diskBase(*r);
        const QString oldFileName = r->FileName;
        // FileName is set before the write so that the record that is written names its own file.
        r->FileName = record; // the record file names itself
        try {
            r->SaveToFile(folder + record);
            r->GenerateXML(folder + xml, Domain);
        } catch (const EKXError&) {
            // The old FileName is restored on failure, so diskBase still points at the files that
            // are really on disk.
            r->FileName = oldFileName;
            throw;
        }
        AddSavedRecordPair(folder, record, xml, server);
        written << record << xml;
        // A base that changed and is a safe file name has its old pair retired; the names in
        // written are passed with the retired ones.
        if (oldBase != r->Name && Store::IsSafeFileBase(oldBase)) retired << oldBase + IbrExt << oldBase + XmlExt;
    }
    for (const TFileNeedingCommiting& d : RecordFiles::RetireOldFiles(folder, retired, written, server))
        FilesNeedingCommiting->Add(d);
}

bool TDBInterface::GetInboundRouteById(int id, TInboundRoute& dest) const
{
    bool found = false;
    for (const auto& r : *InboundRoutes) {
        if (r->Id != id) continue;
        // dest keeps its own XMLText, whatever Assign does with that field.
        QStringList keep = std::move(dest.XMLText);
        dest.Assign(*r);
        dest.XMLText = std::move(keep);
        found = true;
    }
    return found;
}

void TDBInterface::UpdateInboundRoute(const TInboundRoute& source)
{
    // Every listed route with the Id is updated, and each one is marked Modified.
    for (const auto& r : *InboundRoutes) {
        if (r->Id != source.Id) continue;
        r->Modified = true;
        r->Name = source.Name;
        r->Context = source.Context;
        r->DestinationNumber = source.DestinationNumber;
        r->Domain = source.Domain;
        r->Transfer = source.Transfer;
        // The steps are replaced wholesale by copies of source's steps, and each copy is pointed
        // at this route's Id.
        r->Destinations.Clear();
        for (const auto& s : source.Destinations) {
            r->Destinations.AddCopy(*s);
            r->Destinations.Items(r->Destinations.Count() - 1)->InboundRouteId = r->Id;
        }
    }
}

bool TDBInterface::InboundRouteNameExists(const QString& name) const
{
    // The match is exact and case-sensitive; FindInboundRouteIdByName ignores case.
    for (const auto& r : *InboundRoutes)
        if (r->Name == name) return true;
    return false;
}

int TDBInterface::FindInboundRouteIdByName(const QString& name) const
{
    const QString wanted = name.toUpper();
    for (const auto& r : *InboundRoutes)
        if (r->Name.toUpper() == wanted) return r->Id;
    // -1 is returned when no route has the name.
    return -1;
}

void TDBInterface::GetStepsOfRoute(int routeId, TKXInboundRouteDestList& list) const
{
    // Matching steps are appended; the list is not cleared first.
    for (const auto& s : *InboundRouteDests)
        if (s->InboundRouteId == routeId) list.AddCopy(*s);
}

bool TDBInterface::GetInboundRouteDestById(int id, TKXInboundRouteDest& dest) const
{
    const TKXInboundRouteDest* s = InboundRouteDests->FindById(id);
    if (!s) return false;
    dest = *s;
    return true;
}

bool TDBInterface::InboundRouteDestNameExists(const QString& name) const
{
    // Only the flat step list is searched, not the steps held by routes.
    for (const auto& s : *InboundRouteDests)
        if (s->Name == name) return true;
    return false;
}

std::vector<TFileNeedingCommiting> TDBInterface::DeleteInboundRoute(int id)
{
    const QString folder = InboundRoutesFolder();
    const QString server = InboundRoutesServerFolder();
    // The queued files are returned to the caller, and are added to FilesNeedingCommiting here
    // only when a delete fails.
    std::vector<TFileNeedingCommiting> pending;
    const auto deleteFiles = [&](const QStringList& names) {
        // On failure, what was removed before reaches the server all the same.
        try {
            for (auto& d : RecordFiles::DeleteFiles(folder, names, server, *FilesNeedingCommiting))
                pending.push_back(std::move(d));
        } catch (const EKXError&) {
            for (const TFileNeedingCommiting& d : pending) FilesNeedingCommiting->Add(d);
            throw;
        }
    };
    bool removed = false;
    for (int i = InboundRoutes->Count() - 1; i >= 0; --i) {
        TInboundRoute* r = InboundRoutes->Items(i);
        if (r->Id != id) continue;
        // The route's steps on disk: those it holds, and any other step file
        // read for it.
        QStringList stepNames;
        for (const auto& s : r->Destinations)
            if (!s->SavedName.isEmpty()) stepNames << s->SavedName;
        // Steps known only from the flat list are placed at the front, so they are deleted after
        // the route's own steps.
        for (const auto& s : *InboundRouteDests)
            if (s->InboundRouteId == id && !s->SavedName.isEmpty() && !stepNames.contains(s->SavedName))
                stepNames.prepend(s->SavedName);
        for (int k = stepNames.size() - 1; k >= 0; --k) {
            if (!Store::IsSafeFileBase(stepNames[k])) continue;
            // Each step file is deleted on its own, and the route's copies of it are dropped right
            // after, so if a later delete throws, the route lists only steps whose files remain.
            deleteFiles({stepNames[k] + IrdExt});
            for (int j = r->Destinations.Count() - 1; j >= 0; --j)
                if (r->Destinations.Items(j)->SavedName == stepNames[k]) r->Destinations.Delete(j);
        }
        // The base is read while r is still listed.
        const QString base = diskBase(*r);
        InboundRoutes->Delete(i);
        removed = true;
        if (Store::IsSafeFileBase(base)) deleteFiles({base + XmlExt, base + IbrExt});
    }
    // The flat list is purged only when a route was actually removed.
    if (removed)
        for (int i = InboundRouteDests->Count() - 1; i >= 0; --i)
            if (InboundRouteDests->Items(i)->InboundRouteId == id) InboundRouteDests->Delete(i);
    return pending;
}

std::vector<TFileNeedingCommiting> TDBInterface::DeleteInboundRouteDest(TInboundRoute& route, int stepId)
{
    // The step's file as any of its copies knows it.
    QString savedName;
    const auto note = [&](const TKXInboundRouteDestList& list) {
        // The first copy that is found sets savedName; a later copy fills it only while it is
        // still empty.
        if (const TKXInboundRouteDest* s = list.FindById(stepId); s && savedName.isEmpty())
            savedName = s->SavedName;
    };
    note(route.Destinations);
    for (const auto& r : *InboundRoutes)
        if (r->Id == route.Id) note(r->Destinations);
    note(*InboundRouteDests);

    // Nothing changes unless the step is in the route passed in.
    if (!route.Destinations.FindById(stepId)) return {};
    removeStep(route.Destinations, stepId);
    for (const auto& r : *InboundRoutes)
        if (r->Id == route.Id && r.get() != &route) removeStep(r->Destinations, stepId);
    removeStep(*InboundRouteDests, stepId);
    // A step that was never saved has no file to delete.
    if (savedName.isEmpty() || !Store::IsSafeFileBase(savedName)) return {};
    // The queued deletions are returned to the caller rather than added to FilesNeedingCommiting
    // here.
    return RecordFiles::DeleteFiles(InboundRoutesFolder(), {savedName + IrdExt}, InboundRoutesServerFolder(),
                                    *FilesNeedingCommiting);
}
