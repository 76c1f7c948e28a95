// users: list, show, add, edit, delete, import and export the phones.
#include "cli/CliApp.h"
#include "cli/CliCsv.h"
#include "cli/CliFields.h"
#include "cli/CliRecords.h"
#include "cli/CliSession.h"
#include "core/DBInterface.h"
#include "core/RecordChecks.h"
#include "records/UserList.h"

#include <QHash>
#include <algorithm>
#include <memory>

namespace {

// The single field table that show, add, edit, import, export and the help all use. Each entry
// maps a name to a TUser member. Extension, UserContext and Id are ReadOnly, so
// CliFields::Names(…, true) leaves them out and import and export never set them. Built once, on
// first call, as a function-local static.
const TCliFields<TUser>& userFields()
{
    static const TCliFields<TUser> fields = {
        {QStringLiteral("Extension"), &TUser::Extension, TFieldAccess::ReadOnly,
         QStringLiteral("the user's number; the first argument of add, edit, show and delete")},
        {QStringLiteral("Name"), &TUser::Name, TFieldAccess::Settable, QStringLiteral("display name, required")},
        {QStringLiteral("Password"), &TUser::Password, TFieldAccess::Settable,
         QStringLiteral("SIP password: 3 or more characters with a lower-case letter, an upper-case letter and a "
                        "digit; the engine's default password (or $${default_password}) refers to it")},
        {QStringLiteral("VMPassword"), &TUser::VMPassword},
        {QStringLiteral("VMEnabled"), &TUser::VMEnabled},
        {QStringLiteral("CallGroup"), &TUser::CallGroup},
        {QStringLiteral("TollAllowed"), &TUser::TollAllowed},
        {QStringLiteral("AccountCode"), &TUser::AccountCode},
        {QStringLiteral("EffectiveCallerIdName"), &TUser::EffectiveCallerIdName},
        {QStringLiteral("EffectiveCallerIdNumber"), &TUser::EffectiveCallerIdNumber},
        {QStringLiteral("OutboundCallerIdName"), &TUser::OutboundCallerIdName},
        {QStringLiteral("OutboundCallerIdNumber"), &TUser::OutboundCallerIdNumber},
        {QStringLiteral("UserContext"), &TUser::UserContext, TFieldAccess::ReadOnly, QStringLiteral("always default")},
        {QStringLiteral("Id"), &TUser::Id, TFieldAccess::ReadOnly},
    };
    return fields;
}

// The user whose values the help lists as the defaults, built with SetDefaults(100).
TUser defaultUser()
{
    TUser u;
    u.SetDefaults(100);
    return u;
}

// Returns pointers into db.Users ordered by extension; stable_sort keeps users with equal
// extensions in list order. The pointers stay valid only while the list is not changed.
std::vector<const TUser*> sortedUsers(const TDBInterface& db)
{
    std::vector<const TUser*> users;
    for (const auto& u : *db.Users) users.push_back(u.get());
    std::stable_sort(users.begin(), users.end(), [](const TUser* a, const TUser* b) { return a->Extension < b->Extension; });
    return users;
}

// A text that does not parse as an extension is a usage error, while a valid number with no user
// is a failure. Returns a pointer into db.Users, to the first user with that extension found by a
// linear scan.
const TUser* findUser(const TDBInterface& db, const QString& extensionText)
{
    const int ext = RecordChecks::ParseExtension(extensionText);
    if (ext < 0) throw ECliUsage(QStringLiteral("\"%1\" is not an extension number.").arg(extensionText));
    for (const auto& u : *db.Users)
        if (u->Extension == ext) return u.get();
    throw ECliFailure(QStringLiteral("There is no user with the extension %1.").arg(ext));
}

// What the user dialog does on OK after the checks: the reference fields,
// the context, and the trimmed name and call group.
void storeAsDialog(const TDBInterface& db, TUser& u)
{
    // Called only after checkUser has accepted u, in add, edit and import alike.
    RecordChecks::StoreUserShownFields(db, u, RecordChecks::ShownUserPassword(db, u),
                                       RecordChecks::ShownOutboundCallerIdName(db, u),
                                       RecordChecks::ShownOutboundCallerIdNumber(db, u));
    // The check sees the name as typed, but the name is stored trimmed: " Ann " is checked and
    // then saved as "Ann".
    u.Name = u.Name.trimmed();
    u.CallGroup = u.CallGroup.trimmed();
}

// Returns the dialog's check message, which is empty when u is valid. The password checked is the
// shown password derived from u, not u.Password as set.
QString checkUser(const TDBInterface& db, TEditMode mode, const QString& extText, const TUser& u)
{
    return RecordChecks::CheckUser(db, mode, extText, RecordChecks::ShownUserPassword(db, u), u.Name).Message;
}

// JSON always prints the full record, even after add or edit. In text mode, a non-empty done
// message replaces the field list, and show passes an empty one to get the fields.
void printUser(TCliContext& ctx, const TUser& u, const QString& done)
{
    if (ctx.Json()) CliOut::PrintJson(CliFields::ToJson(userFields(), u));
    else if (!done.isEmpty()) CliOut::Print(done);
    else CliOut::PrintFields(CliFields::ToPairs(userFields(), u));
}

// In JSON mode every field of every user is printed, while the text table shows only five columns.
void runList(TCliContext& ctx)
{
    const TDBInterface& db = ctx.Db();
    const auto users = sortedUsers(db);
    if (ctx.Json()) {
        QJsonArray a;
        for (const TUser* u : users) a.append(CliFields::ToJson(userFields(), *u));
        CliOut::PrintJson(a);
        return;
    }
    QList<QStringList> rows;
    for (const TUser* u : users)
        rows << QStringList{QString::number(u->Extension), u->Name, u->VMEnabled ? QStringLiteral("yes") : QStringLiteral("no"),
                            u->CallGroup, QString::number(u->Id)};
    CliOut::PrintTable({QStringLiteral("Extension"), QStringLiteral("Name"), QStringLiteral("Voicemail"),
                        QStringLiteral("CallGroup"), QStringLiteral("Id")},
                       rows);
}

void runShow(TCliContext& ctx)
{
    // MinArgs of 1 ensures first() exists.
    printUser(ctx, *findUser(ctx.Db(), ctx.Positional().first()), QString());
}

void runAdd(TCliContext& ctx)
{
    // Adding needs the other users' extensions and Ids only: they come from
    // the users folder's index, so a store of 50,000 users is not loaded.
    TCliSession& session = ctx.Session();
    // The index is requested before Open and loaded after it; the Db is then taken from the
    // session, not from ctx.Db().
    session.WantUserIndex();
    session.Open(true);
    session.LoadUserIndex();
    TDBInterface& db = session.Db();
    QStringList args = ctx.Positional();
    // The first argument counts as the extension only when it holds no '='. For "add Name=Ann" it
    // stays a field assignment and NextExtension() supplies the number.
    const QString extText = (!args.isEmpty() && !args.first().contains(u'=')) ? args.takeFirst() : db.NextExtension();
    const int ext = RecordChecks::ParseExtension(extText);
    TUser u;
    // An unparsable extension still gets defaults under 0, and the original text goes to checkUser
    // unchanged.
    u.SetDefaults(ext < 0 ? 0 : ext);
    // Assignments apply over the defaults, so fields that are not named keep their default values.
    CliFields::Assign(userFields(), u, args);
    const QString problem = checkUser(db, TEditMode::Add, extText, u);
    if (!problem.isEmpty()) throw ECliFailure(problem);
    storeAsDialog(db, u);
    {
        // The Id counter, both files and their pending uploads reach the disk
        // together, with one flush, or none of them does.
        TCliBulkWrite bulk(db);
        db.AddUser(new TUser(u));
        db.SaveUsers();
        bulk.Commit();
    }
    // The list already holds the user as saved: no second load.
    const TUser* added = db.Users->Items(db.Users->Count() - 1);
    printUser(ctx, *added, QStringLiteral("Added user %1 (%2).").arg(added->Extension).arg(added->Name));
}

void runEdit(TCliContext& ctx)
{
    TDBInterface& db = ctx.Db();
    QStringList args = ctx.Positional();
    // MinArgs of 1 ensures a first argument; every remaining argument is a FIELD=VALUE assignment.
    const QString extText = args.takeFirst();
    TUser u;
    // Works on a copy fetched by node key, so a rejected edit leaves the stored user untouched.
    db.GetUserByNodeKey(findUser(db, extText)->NodeKey, u);
    CliFields::Assign(userFields(), u, args);
    const QString problem = checkUser(db, TEditMode::Edit, extText, u);
    if (!problem.isEmpty()) throw ECliFailure(problem);
    storeAsDialog(db, u);
    // The update goes by Id, since the extension field is ReadOnly and cannot be assigned.
    db.UpdateUser(u.Id, u);
    db.SaveUsers();
    // Looked up again after the update, so the printed record is the one the list now holds.
    const TUser* edited = findUser(db, extText);
    printUser(ctx, *edited, QStringLiteral("Saved user %1 (%2).").arg(edited->Extension).arg(edited->Name));
}

void runDelete(TCliContext& ctx)
{
    TDBInterface& db = ctx.Db();
    const TUser* u = findUser(db, ctx.Positional().first());
    // The file base name and server folder are read before DeleteUser, while u still points at a
    // user; u is not used afterwards.
    const QString base = QString::number(u->Extension);
    const QString server = db.UsersServerFolder();
    db.DeleteUser(u->Id, true);
    // As the window's delete action: the server's copies go at the next
    // commit, whatever the server address.
    db.FilesNeedingCommiting->Add(TFileNeedingCommiting(QString(), base + QStringLiteral(".xml"), server, fnaaDelete));
    db.FilesNeedingCommiting->Add(TFileNeedingCommiting(QString(), base + QStringLiteral(".usr"), server, fnaaDelete));
    CliRecords::PrintDeleted(ctx, QStringLiteral("user"), base);
}

// ---- CSV ------------------------------------------------------------------------

void runExport(TCliContext& ctx)
{
    const TDBInterface& db = ctx.Db();
    // The header is Extension followed by the settable names in table order, which are the same
    // columns import accepts, so an exported file can be imported again.
    QStringList header{QStringLiteral("Extension")};
    const QStringList settable = CliFields::Names(userFields(), true);
    header << settable;
    QList<QStringList> rows{header};
    for (const TUser* u : sortedUsers(db)) {
        QStringList row{QString::number(u->Extension)};
        // Find always succeeds here, because the names came from the same table.
        for (const QString& name : settable) row << CliFields::Text(*CliFields::Find(userFields(), name), *u);
        rows << row;
    }
    CliCsv::WriteFile(ctx.Positional().first(), rows);
    // The count excludes the header row, and the file is written before anything is printed.
    if (ctx.Json()) CliOut::PrintJson(QJsonObject{{QStringLiteral("Exported"), int(rows.size() - 1)}});
    else CliOut::Print(QStringLiteral("Exported %1 users to %2.").arg(rows.size() - 1).arg(ctx.Positional().first()));
}

void runImport(TCliContext& ctx)
{
    TDBInterface& db = ctx.Db();
    const QString path = ctx.Positional().first();
    // Each row keeps its line in the file, and every message below cites it.
    const QList<TCsvRow> rows = CliCsv::ReadFile(path);
    // An empty file has no header row, so nothing can be matched.
    if (rows.isEmpty()) throw ECliFailure(QStringLiteral("%1 is empty: it needs a header row of field names.").arg(path));

    // Header: Extension and any settable fields, each once.
    QStringList errors;
    // Every header problem is collected before anything is thrown, so one run reports them all.
    const TCsvRow& header = rows.first();
    int extColumn = -1;
    std::vector<const TCliField<TUser>*> columns;
    for (int c = 0; c < header.Fields.size(); ++c) {
        const QString name = header.Fields[c].trimmed();
        const TCliField<TUser>* f = CliFields::Find(userFields(), name);
        if (f && f->Name == u"Extension") {
            // A second Extension column is reported, and the later column is the one remembered.
            if (extColumn >= 0) errors << QStringLiteral("line %1: the column Extension appears twice.").arg(header.Line);
            extColumn = c;
        } else if (!f || f->Access != TFieldAccess::Settable)
            errors << QStringLiteral("line %1: \"%2\" is not a column that can be imported; the columns are "
                                     "Extension, %3.")
                          .arg(header.Line)
                          .arg(name, CliFields::Names(userFields(), true).join(QStringLiteral(", ")));
        else if (std::find(columns.begin(), columns.end(), f) != columns.end())
            errors << QStringLiteral("line %1: the column %2 appears twice.").arg(header.Line).arg(f->Name);
        // columns gets exactly one entry per header column, null for Extension and for rejected
        // names, so columns[c] lines up with row.Fields[c].
        columns.push_back(f && f->Name != u"Extension" ? f : nullptr);
    }
    if (extColumn < 0) errors << QStringLiteral("line %1: the header has no Extension column.").arg(header.Line);
    if (!errors.isEmpty())
        throw ECliFailure(QStringLiteral("%1 has no usable header row; nothing was imported.").arg(path), errors);

    // Every row is checked before anything is written.
    QHash<int, const TUser*> existing;
    // Existing users by extension; if two share an extension, the later one in the list is kept.
    for (const auto& u : *db.Users) existing.insert(u->Extension, u.get());
    QHash<int, int> lineOfExtension;
    std::vector<TUser> toAdd, toUpdate;
    int bad = 0;
    for (int r = 1; r < rows.size(); ++r) {
        const TCsvRow& row = rows[r];
        auto fail = [&](const QString& message) {
            errors << QStringLiteral("line %1: %2").arg(row.Line).arg(message);
            ++bad;
        };
        // A row of the wrong width is rejected before extColumn is used to index it.
        if (row.Fields.size() != header.Fields.size()) {
            fail(QStringLiteral("%1 values for %2 columns.").arg(row.Fields.size()).arg(header.Fields.size()));
            continue;
        }
        const QString extText = row.Fields[extColumn];
        const int ext = RecordChecks::ParseExtension(extText);
        if (ext >= 0 && lineOfExtension.contains(ext)) {
            fail(QStringLiteral("the extension %1 is on line %2 already.").arg(ext).arg(lineOfExtension[ext]));
            continue;
        }
        if (ext >= 0) lineOfExtension.insert(ext, row.Line);
        // A row whose extension does not parse takes the add path with defaults under 0, and
        // checkUser then reports the text.
        const TUser* old = ext >= 0 ? existing.value(ext) : nullptr;
        TUser u;
        if (old) {
            // What GetUserByNodeKey gives, without searching the list per row.
            u = *old;
            // The copy drops its XML text, as a user fetched by node key would have it.
            u.XMLText.clear();
        } else
            u.SetDefaults(ext < 0 ? 0 : ext);
        QString problem;
        // Stops at the first field problem, so each row reports one error, and bad counts rows,
        // not errors.
        for (int c = 0; c < row.Fields.size() && problem.isEmpty(); ++c)
            if (columns[size_t(c)]) problem = CliFields::SetText(*columns[size_t(c)], u, row.Fields[c]);
        // The check runs against the list as it was before the import, so rows are not checked
        // against each other; repeated extensions were caught above.
        if (problem.isEmpty()) problem = checkUser(db, old ? TEditMode::Edit : TEditMode::Add, extText, u);
        if (!problem.isEmpty()) {
            fail(problem);
            continue;
        }
        // Each valid row is finished as the dialog would finish it, but nothing is written until
        // every row has passed.
        storeAsDialog(db, u);
        (old ? toUpdate : toAdd).push_back(std::move(u));
    }
    // total counts every data row, valid or not, and leaves out the header.
    const int total = int(rows.size()) - 1;
    // A single bad row stops the whole import. With --json, the errors are printed with Imported
    // set to 0 before the throw.
    if (bad > 0) {
        if (ctx.Json()) {
            QJsonArray a;
            for (const QString& e : errors) a.append(e);
            CliOut::PrintJson(QJsonObject{{QStringLiteral("Errors"), a}, {QStringLiteral("Imported"), 0}});
        }
        throw ECliFailure(QStringLiteral("%1 of %2 rows of %3 are invalid; nothing was imported.").arg(bad).arg(total).arg(path),
                          errors);
    }
    // --check runs only after full validation, so its report means every row would import.
    if (ctx.Args.isSet(QStringLiteral("check"))) {
        if (ctx.Json())
            CliOut::PrintJson(QJsonObject{{QStringLiteral("Valid"), total}, {QStringLiteral("Imported"), 0}});
        else CliOut::Print(QStringLiteral("All %1 rows are valid (%2 new users, %3 changed); nothing was written.")
                               .arg(total).arg(toAdd.size()).arg(toUpdate.size()));
        return;
    }

    {
        TCliBulkWrite bulk(db);
        // Updates go before adds, inside the same bulk write.
        db.UpdateUsers(toUpdate);
        std::vector<std::unique_ptr<TUser>> added;
        added.reserve(toAdd.size());
        // The valid new users are moved into owned pointers; only toAdd.size() is used afterwards.
        for (TUser& u : toAdd) added.push_back(std::make_unique<TUser>(std::move(u)));
        db.AddUsers(std::move(added));
        db.SaveUsers();
        bulk.Commit();
    }
    ctx.Finish();
    if (ctx.Json())
        CliOut::PrintJson(QJsonObject{{QStringLiteral("Added"), int(toAdd.size())},
                                      {QStringLiteral("Updated"), int(toUpdate.size())}});
    else CliOut::Print(QStringLiteral("Imported %1 users from %2: %3 added, %4 changed.")
                           .arg(total).arg(path).arg(toAdd.size()).arg(toUpdate.size()));
}

} // namespace

// Registers list, show, add, edit, delete, import and export in the "users" group. The field help
// is built once and appended to the details of add, edit and import; add and edit pass -1 as
// MaxArgs.
void Cli::RegisterUserCommands(TCliApp& app)
{
    const QString fieldsHelp = CliFields::Help(userFields(), defaultUser());
    // Fills one TCliCommand from its verb, argument text, argument bounds, summary, details and
    // handler.
    auto cmd = [&](QString verb, QString args, int min, int max, QString summary, QString details,
                   std::function<void(TCliContext&)> run) {
        TCliCommand c;
        c.Group = QStringLiteral("users");
        c.Verb = std::move(verb);
        c.Arguments = std::move(args);
        c.MinArgs = min;
        c.MaxArgs = max;
        c.Summary = std::move(summary);
        c.Details = std::move(details);
        c.Run = std::move(run);
        return c;
    };
    app.Add(cmd(QStringLiteral("list"), QString(), 0, 0, QStringLiteral("List the users (phones)."), QString(), runList));
    app.Add(cmd(QStringLiteral("show"), QStringLiteral("EXTENSION"), 1, 1, QStringLiteral("Show every field of a user."),
                QString(), runShow));
    app.Add(cmd(QStringLiteral("add"), QStringLiteral("[EXTENSION] [FIELD=VALUE ...]"), 0, -1,
                QStringLiteral("Add a user; without an extension the next free one is taken."),
                QStringLiteral("Writes <extension>.usr and <extension>.xml in directory/<domain>/ and enters both as\n"
                               "pending uploads. A new user starts with the defaults below.\n"
                               "Example: kestrix-cli users add 101 Name=\"Ann Lee\" Password=Secret7A\n\n")
                    + fieldsHelp,
                runAdd));
    app.Add(cmd(QStringLiteral("edit"), QStringLiteral("EXTENSION FIELD=VALUE ..."), 1, -1,
                QStringLiteral("Change fields of a user (the extension cannot change)."),
                QStringLiteral("Example: kestrix-cli users edit 101 VMEnabled=0 CallGroup=Sales\n\n") + fieldsHelp, runEdit));
    app.Add(cmd(QStringLiteral("delete"), QStringLiteral("EXTENSION"), 1, 1, QStringLiteral("Delete a user."),
                QStringLiteral("Deletes the user's two files and enters their deletion on the server as pending."),
                runDelete));
    // Import is built apart from the others so its --check option is added before the command is
    // registered.
    TCliCommand import = cmd(
        QStringLiteral("import"), QStringLiteral("FILE.csv"), 1, 1,
        QStringLiteral("Add or change users from a CSV file (by extension)."),
        QStringLiteral("The first row names the columns: Extension (required) and any of the fields below.\n"
                       "A row whose extension exists changes that user (columns left out keep their values);\n"
                       "any other row adds a user (columns left out take the defaults). Every row is checked\n"
                       "first, as the user dialog checks it; when any row is invalid, each bad row is named by\n"
                       "its line number and nothing is written.\n\n")
            + fieldsHelp,
        runImport);
    import.Options.push_back(QCommandLineOption(QStringLiteral("check"), QStringLiteral("Only check the file; write nothing.")));
    app.Add(import);
    app.Add(cmd(QStringLiteral("export"), QStringLiteral("FILE.csv"), 1, 1, QStringLiteral("Write every user to a CSV file."),
                QStringLiteral("The header row names the fields; the file can be imported again."), runExport));
}
