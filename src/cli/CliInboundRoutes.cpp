// inbound: what happens to calls from outside for a number, as a chain of
// destination steps (extension, call group, mailbox, mobile number).
#include "cli/CliRecords.h"
#include "core/DBInterface.h"
#include "records/InboundRouteList.h"
#include "records/gatewaylist.h"

#include <algorithm>

namespace {

// Every command below is registered under this group name.
const QString Group = QStringLiteral("inbound");

// Fields a route accepts as FIELD=VALUE and shows, built once as a function-local static; Id is
// read-only.
const TCliFields<TInboundRoute>& routeFields()
{
    static const TCliFields<TInboundRoute> fields = {
        {QStringLiteral("Name"), &TInboundRoute::Name, TFieldAccess::Settable,
         QStringLiteral("also the name of its files; a new name renames them")},
        {QStringLiteral("DestinationNumber"), &TInboundRoute::DestinationNumber, TFieldAccess::Settable,
         QStringLiteral("the number calls come in on (an expression)")},
        {QStringLiteral("Context"), &TInboundRoute::Context, TFieldAccess::Settable,
         QStringLiteral("context that extension steps transfer into")},
        {QStringLiteral("Domain"), &TInboundRoute::Domain},
        {QStringLiteral("Id"), &TInboundRoute::Id, TFieldAccess::ReadOnly},
    };
    return fields;
}

// Step fields, built once like routeFields; Position and Id are read-only, so the chain order
// changes only through move-step.
const TCliFields<TKXInboundRouteDest>& stepFields()
{
    static const TCliFields<TKXInboundRouteDest> fields = {
        {QStringLiteral("Name"), &TKXInboundRouteDest::Name, TFieldAccess::Settable,
         QStringLiteral("unique among all steps; the name of its file")},
        {QStringLiteral("DestinationType"), &TKXInboundRouteDest::DestinationType, TFieldAccess::Settable,
         QStringLiteral("Extension, Group, Mailbox or Mobile (or 1 to 4); Type= for short")},
        {QStringLiteral("Destination"), &TKXInboundRouteDest::Destination, TFieldAccess::Settable,
         QStringLiteral("a user's extension (Extension, Mailbox), a call group's name, or a mobile number")},
        {QStringLiteral("CallTimeout"), &TKXInboundRouteDest::CallTimeout, TFieldAccess::Settable,
         QStringLiteral("seconds this step rings")},
        {QStringLiteral("Trunk"), &TKXInboundRouteDest::Trunk, TFieldAccess::Settable,
         QStringLiteral("Mobile steps: the trunk that calls the mobile number (the only trunk when not given)")},
        {QStringLiteral("Position"), &TKXInboundRouteDest::Position, TFieldAccess::ReadOnly,
         QStringLiteral("place in the chain; see move-step")},
        {QStringLiteral("Id"), &TKXInboundRouteDest::Id, TFieldAccess::ReadOnly},
    };
    return fields;
}

// A route's own fields plus a Destinations array holding each step's fields, in the order the
// route keeps its steps.
QJsonObject routeJson(const TInboundRoute& r)
{
    QJsonObject o = CliFields::ToJson(routeFields(), r);
    QJsonArray steps;
    for (const auto& s : r.Destinations) steps.append(CliFields::ToJson(stepFields(), *s));
    o.insert(QStringLiteral("Destinations"), steps);
    return o;
}

// An exact name match in the loaded list wins; only then is FindInboundRouteIdByName asked, and
// its Id is looked up in the same list. A negative Id means no such route, and the command fails
// with a message naming it.
const TInboundRoute* findRoute(const TDBInterface& db, const QString& name)
{
    for (const auto& r : *db.InboundRoutes)
        if (r->Name == name) return r.get();
    const int id = db.FindInboundRouteIdByName(name);
    if (id >= 0) return db.InboundRoutes->FindById(id);
    throw ECliFailure(QStringLiteral("There is no inbound route named \"%1\".").arg(name));
}

// Exact matches are tried over all steps before any case-insensitive one, so "main" finds a step
// named "main" ahead of one named "Main"; otherwise the first case-insensitive match wins.
TKXInboundRouteDest* findStep(TInboundRoute& route, const QString& name)
{
    for (const auto& s : route.Destinations)
        if (s->Name == name) return s.get();
    for (const auto& s : route.Destinations)
        if (s->Name.compare(name, Qt::CaseInsensitive) == 0) return s.get();
    throw ECliFailure(QStringLiteral("The inbound route %1 has no step named \"%2\".").arg(route.Name, name));
}

// "Type=Mobile" and "DestinationType=Mobile": the type's label stands for its number.
QStringList stepAssignments(QStringList args)
{
    // Only Type and DestinationType assignments are rewritten; every other argument passes through
    // untouched.
    for (QString& a : args) {
        auto [field, value] = CliFields::SplitAssignment(a);
        // Type is an alias: it is renamed to DestinationType before the test below, so both
        // spellings take the same path.
        if (field.compare(QStringLiteral("Type"), Qt::CaseInsensitive) == 0) field = QStringLiteral("DestinationType");
        if (field.compare(QStringLiteral("DestinationType"), Qt::CaseInsensitive) != 0) continue;
        const QStringList labels = TKXInboundRouteDest::TypeLabels();
        // A value equal to a label in any case becomes that label's 1-based index, so the first
        // label becomes 1; a value matching no label, such as a number, is kept as given.
        for (int i = 0; i < labels.size(); ++i)
            if (labels[i].compare(value.trimmed(), Qt::CaseInsensitive) == 0) value = QString::number(i + 1);
        a = field + u'=' + value;
    }
    return args;
}

// One row per step, in the order r.Destinations holds them, with the timeout followed by "sec" and
// the trunk printed as stored.
void printSteps(const TInboundRoute& r)
{
    QList<QStringList> rows;
    for (const auto& s : r.Destinations)
        rows << QStringList{QString::number(s->Position), s->Name, TKXInboundRouteDest::TypeLabel(s->DestinationType),
                            s->Destination, QString::number(s->CallTimeout) + QStringLiteral(" sec"), s->Trunk};
    CliOut::PrintTable({QStringLiteral("Position"), QStringLiteral("Name"), QStringLiteral("Transfer type"),
                        QStringLiteral("Destination"), QStringLiteral("Timeout"), QStringLiteral("Trunk")},
                       rows);
}

void runList(TCliContext& ctx)
{
    const TDBInterface& db = ctx.Db();
    std::vector<const TInboundRoute*> routes;
    for (const auto& r : *db.InboundRoutes) routes.push_back(r.get());
    // Routes are ordered by name ignoring case, for both the JSON and the table output.
    std::sort(routes.begin(), routes.end(), [](auto a, auto b) { return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0; });
    if (ctx.Json()) {
        QJsonArray a;
        for (auto r : routes) a.append(routeJson(*r));
        CliOut::PrintJson(a);
        return;
    }
    QList<QStringList> rows;
    for (auto r : routes) {
        QStringList chain;
        for (const auto& s : r->Destinations)
            chain << TKXInboundRouteDest::TypeLabel(s->DestinationType) + u' ' + s->Destination;
        // The Steps column shows each step as its type label, a space and its destination, with
        // the steps joined by " > ".
        rows << QStringList{r->Name, r->DestinationNumber, chain.join(QStringLiteral(" > ")), QString::number(r->Id)};
    }
    CliOut::PrintTable({QStringLiteral("Name"), QStringLiteral("Number"), QStringLiteral("Steps"), QStringLiteral("Id")}, rows);
}

void runShow(TCliContext& ctx)
{
    // findRoute throws for an unknown name, so r always refers to a loaded route.
    const TInboundRoute& r = *findRoute(ctx.Db(), ctx.Positional().first());
    if (ctx.Json()) {
        CliOut::PrintJson(routeJson(r));
        return;
    }
    CliOut::PrintFields(CliFields::ToPairs(routeFields(), r));
    CliOut::Print(QString());
    printSteps(r);
}

// Stores a route (as edited, with its steps) and reloads the routes.
void saveRoute(TDBInterface& db, TInboundRoute& r, TEditMode mode)
{
    // An added route goes to AddInboundRoute as a new object filled with Assign, so the caller's
    // local r stays a separate object.
    if (mode == TEditMode::Add) {
        auto* added = new TInboundRoute;
        added->Assign(r);
        db.AddInboundRoute(added);
    } else {
        db.UpdateInboundRoute(r);
    }
    // After saving, the routes and then their steps are loaded again, so lookups that follow see
    // what was stored rather than the local copy.
    db.SaveInboundRoutes();
    db.LoadInboundRoutes();
    db.LoadInboundRouteDests();
}

// Looks the route up again by name after saveRoute's reload; done holds a %1 that receives the
// stored name, e.g. "Saved inbound route %1." becomes "Saved inbound route Main.".
void finishRoute(TCliContext& ctx, const TDBInterface& db, const QString& name, const QString& done)
{
    const TInboundRoute* stored = findRoute(db, name);
    if (ctx.Json()) CliOut::PrintJson(routeJson(*stored));
    else CliOut::Print(done.arg(stored->Name));
}

void runAdd(TCliContext& ctx)
{
    TDBInterface& db = ctx.Db();
    QStringList args = ctx.Positional();
    TInboundRoute r;
    // ResetInboundRoute gives the new route its defaults before the FIELD=VALUE assignments
    // override them.
    db.ResetInboundRoute(r);
    r.Name = args.takeFirst();
    CliFields::Assign(routeFields(), r, args);
    // The check runs in Add mode on the name as typed; the trimmed name is what gets stored and
    // looked up afterwards.
    CliRecords::Require(RecordChecks::CheckInboundRoute(db, TEditMode::Add, r.Name));
    r.Name = r.Name.trimmed();
    saveRoute(db, r, TEditMode::Add);
    finishRoute(ctx, db, r.Name, QStringLiteral("Added inbound route %1; add its steps with add-step."));
}

// A copy of the listed route to edit, steps included.
void editCopy(const TDBInterface& db, const QString& name, TInboundRoute& r)
{
    // r is filled by Id from the stored route, so changes made to r stay out of the list until
    // saveRoute.
    db.GetInboundRouteById(findRoute(db, name)->Id, r);
}

void runEdit(TCliContext& ctx)
{
    TDBInterface& db = ctx.Db();
    QStringList args = ctx.Positional();
    TInboundRoute r;
    editCopy(db, args.takeFirst(), r);
    // A Name= assignment renames the route here, and finishRoute then looks it up under the new
    // trimmed name.
    CliFields::Assign(routeFields(), r, args);
    CliRecords::Require(RecordChecks::CheckInboundRoute(db, TEditMode::Edit, r.Name, r.Id));
    r.Name = r.Name.trimmed();
    saveRoute(db, r, TEditMode::Edit);
    finishRoute(ctx, db, r.Name, QStringLiteral("Saved inbound route %1."));
}

void runDelete(TCliContext& ctx)
{
    TDBInterface& db = ctx.Db();
    const TInboundRoute* r = findRoute(db, ctx.Positional().first());
    // The name is copied before the delete so the message does not read through r afterwards.
    const QString name = r->Name;
    // What DeleteInboundRoute returns is entered as pending deletions, which the help text
    // describes as the route's and its steps' files.
    CliRecords::EnterPendingDeletes(db, db.DeleteInboundRoute(r->Id));
    CliRecords::PrintDeleted(ctx, QStringLiteral("inbound route"), name);
}

// ---- steps -------------------------------------------------------------------------

void prepareStep(const TDBInterface& db, TKXInboundRouteDest& s)
{
    // Trims the step and settles its trunk: a Mobile step with a blank trunk gets the gateway's
    // name when exactly one gateway exists, e.g. a single gateway Office gives Trunk=Office; with
    // two or more gateways the trunk stays blank.
    s.Name = s.Name.trimmed();
    if (s.DestinationType == irdMobile && s.Trunk.trimmed().isEmpty() && db.Gateways->Count() == 1)
        s.Trunk = db.Gateways->Items(0)->Name;
    if (s.DestinationType == irdMobile)
        if (const TGateway* t = RecordChecks::FindTrunk(db, s.Trunk)) s.Trunk = t->Name;
    s.Destination = s.Destination.trimmed();
}

void runAddStep(TCliContext& ctx)
{
    TDBInterface& db = ctx.Db();
    QStringList args = ctx.Positional();
    TInboundRoute r;
    // The step is added to an edited copy of the route, so saveRoute writes the route again
    // together with the new step.
    editCopy(db, args.takeFirst(), r);
    TKXInboundRouteDest s;
    s.Name = args.takeFirst();
    // stepAssignments runs first so that Type= and label values reach Assign as DestinationType
    // numbers.
    CliFields::Assign(stepFields(), s, stepAssignments(args));
    prepareStep(db, s);
    CliRecords::Require(RecordChecks::CheckInboundRouteDest(db, TEditMode::Add, r, s));
    // Trunk is cleared after the check for every type except Mobile, so a trunk given to another
    // step type is dropped rather than stored.
    if (s.DestinationType != irdMobile) s.Trunk.clear();
    db.AddInboundRouteDest(r, new TKXInboundRouteDest(s));
    saveRoute(db, r, TEditMode::Edit);
    // arg fills %1 with the step name and %2 with a literal %1 for finishRoute, e.g. "Added the
    // step Reception to the inbound route %1." then receives Main.
    finishRoute(ctx, db, r.Name, QStringLiteral("Added the step %1 to the inbound route %2.").arg(s.Name, QStringLiteral("%1")));
}

void runEditStep(TCliContext& ctx)
{
    TDBInterface& db = ctx.Db();
    QStringList args = ctx.Positional();
    TInboundRoute r;
    editCopy(db, args.takeFirst(), r);
    TKXInboundRouteDest* listed = findStep(r, args.takeFirst());
    // The edit works on a copy of the listed step, so a failed check leaves the step inside r
    // untouched.
    TKXInboundRouteDest s(*listed);
    CliFields::Assign(stepFields(), s, stepAssignments(args));
    prepareStep(db, s);
    CliRecords::Require(RecordChecks::CheckInboundRouteDest(db, TEditMode::Edit, r, s));
    if (s.DestinationType != irdMobile) s.Trunk.clear();
    // The copy is flagged Modified and only then written over the listed step inside r.
    s.Modified = true;
    *listed = s;
    saveRoute(db, r, TEditMode::Edit);
    finishRoute(ctx, db, r.Name, QStringLiteral("Saved the step %1 of the inbound route %2.").arg(s.Name, QStringLiteral("%1")));
}

void runDeleteStep(TCliContext& ctx)
{
    TDBInterface& db = ctx.Db();
    QStringList args = ctx.Positional();
    TInboundRoute r;
    editCopy(db, args.takeFirst(), r);
    const TKXInboundRouteDest* s = findStep(r, args.takeFirst());
    // Copied before the delete, which may remove from r the step that s points to.
    const QString stepName = s->Name;
    CliRecords::EnterPendingDeletes(db, db.DeleteInboundRouteDest(r, s->Id));
    saveRoute(db, r, TEditMode::Edit);
    finishRoute(ctx, db, r.Name, QStringLiteral("Deleted the step %1 of the inbound route %2.").arg(stepName, QStringLiteral("%1")));
}

void runMoveStep(TCliContext& ctx)
{
    TDBInterface& db = ctx.Db();
    QStringList args = ctx.Positional();
    TInboundRoute r;
    editCopy(db, args.takeFirst(), r);
    const TKXInboundRouteDest* s = findStep(r, args.takeFirst());
    // Lower-cased first, so UP and Down are accepted as well.
    const QString direction = args.takeFirst().toLower();
    if (direction != u"up" && direction != u"down") throw ECliUsage(QStringLiteral("Move a step up or down, not \"%1\".").arg(direction));
    // Sorting by Position makes neighbours in the list neighbours in the chain, so index - 1 and
    // index + 1 are the steps before and after.
    r.Destinations.SortByPosition();
    const int index = r.Destinations.IndexOfId(s->Id);
    const int other = direction == u"up" ? index - 1 : index + 1;
    // Moving past either end fails, e.g. in a chain of three steps, up from index 0 gives -1 and
    // down from index 2 gives 3.
    if (other < 0 || other >= r.Destinations.Count())
        throw ECliFailure(QStringLiteral("The step %1 is %2 of the chain already.")
                              .arg(s->Name, direction == u"up" ? QStringLiteral("the first") : QStringLiteral("the last")));
    // The moved step and its neighbour at index other are swapped, both named by Id.
    r.Destinations.SwapPositions(s->Id, r.Destinations.Items(other)->Id);
    saveRoute(db, r, TEditMode::Edit);
    // The reloaded route is printed, not r, so the output shows the order as it was stored.
    if (ctx.Json()) CliOut::PrintJson(routeJson(*findRoute(db, r.Name)));
    else printSteps(*findRoute(db, r.Name));
}

} // namespace

void Cli::RegisterInboundRouteCommands(TCliApp& app)
{
    using CliRecords::Command;
    // A reset route supplies the default values the route help shows; the step help uses a
    // default-constructed step.
    TInboundRoute defaults;
    defaults.Reset();
    const QString fields = CliFields::Help(routeFields(), defaults);
    const QString steps = CliFields::Help(stepFields(), TKXInboundRouteDest());
    // Each Command takes group, verb, argument synopsis, the least and most positional arguments,
    // summary, details and the function to run; the open-ended forms pass -1 as the most.
    app.Add(Command(Group, QStringLiteral("list"), QString(), 0, 0, QStringLiteral("List the inbound routes."), QString(), runList));
    app.Add(Command(Group, QStringLiteral("show"), QStringLiteral("NAME"), 1, 1,
                    QStringLiteral("Show an inbound route with its steps."), QString(), runShow));
    app.Add(Command(Group, QStringLiteral("add"), QStringLiteral("NAME [FIELD=VALUE ...]"), 1, -1,
                    QStringLiteral("Add an inbound route (then its steps with add-step)."),
                    QStringLiteral("Writes <Name>.ibr and the public dialplan extension <Name>.xml in dialplan/public/ "
                                   "and enters\nboth as pending uploads.\n"
                                   "Example: kestrix-cli inbound add Main DestinationNumber=442079460000\n\n")
                        + fields,
                    runAdd));
    app.Add(Command(Group, QStringLiteral("edit"), QStringLiteral("NAME FIELD=VALUE ..."), 1, -1,
                    QStringLiteral("Change an inbound route."), fields, runEdit));
    app.Add(Command(Group, QStringLiteral("delete"), QStringLiteral("NAME"), 1, 1,
                    QStringLiteral("Delete an inbound route with its steps."),
                    QStringLiteral("Deletes the route's files and its steps' files and enters their deletion on the "
                                   "server as\npending."),
                    runDelete));
    app.Add(Command(Group, QStringLiteral("add-step"), QStringLiteral("ROUTE STEP Type=TYPE Destination=... [FIELD=VALUE ...]"),
                    2, -1, QStringLiteral("Add a step at the end of a route's chain."),
                    QStringLiteral("Writes <STEP>.ird and the route's files again, and enters them as pending uploads.\n"
                                   "Examples: kestrix-cli inbound add-step Main Reception Type=Extension "
                                   "Destination=101 CallTimeout=15\n"
                                   "          kestrix-cli inbound add-step Main Mobile Type=Mobile "
                                   "Destination=+447700900123 Trunk=Office\n\n")
                        + steps,
                    runAddStep));
    app.Add(Command(Group, QStringLiteral("edit-step"), QStringLiteral("ROUTE STEP FIELD=VALUE ..."), 2, -1,
                    QStringLiteral("Change a step of a route."), steps, runEditStep));
    app.Add(Command(Group, QStringLiteral("delete-step"), QStringLiteral("ROUTE STEP"), 2, 2,
                    QStringLiteral("Delete a step of a route."),
                    QStringLiteral("Deletes the step's file, enters its deletion on the server as pending and writes "
                                   "the route's\nextension again."),
                    runDeleteStep));
    app.Add(Command(Group, QStringLiteral("move-step"), QStringLiteral("ROUTE STEP up|down"), 3, 3,
                    QStringLiteral("Move a step one place up or down the chain."), QString(), runMoveStep));
}
