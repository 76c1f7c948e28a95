/*
 * Validates what the record edit dialogs submit (users, call groups, trunks, dialplan entries,
 * outbound and inbound routes, and inbound route destinations) against the records loaded in a
 * TDBInterface and the files on disk. It also converts a user's password and outbound caller
 * fields between the text the dialog shows and the text stored. Each Check function runs its tests
 * in a fixed order and returns the first failure as a TCheckResult, which carries the message and
 * the name of the control to focus; otherwise it returns Pass. In Add mode a name clash is looked
 * up through the database's exists helpers. In edit mode the loaded lists are walked and the
 * record's own id is skipped. Names are also refused when Store::CheckSafeFileBase rejects them or
 * when a file for them exists but did not load.
 */
#include "core/RecordChecks.h"

#include <QFileInfo>
#include "core/DBInterface.h"
#include "store/KxError.h"
#include "store/Store.h"
#include "engine/kxVarsXML.h"
#include "records/CallGroupList.h"
#include "records/InboundRouteList.h"
#include "records/OutboundRouteList.h"
#include "records/UserList.h"
#include "records/basicdialplanentrylist.h"
#include "records/gatewaylist.h"

#include <QSet>

namespace RecordChecks {

namespace {
// A user record can store these references in place of the installation-wide values held in vars
// XML. shown() and StoreUserShownFields swap between a reference and the actual value.
const QString DefaultPasswordRef = QStringLiteral("$${default_password}");
const QString OutboundCallerNameRef = QStringLiteral("$${outbound_caller_name}");
const QString OutboundCallerIdRef = QStringLiteral("$${outbound_caller_id}");

// Returns the global value only when the stored field is exactly the reference, so the dialog
// shows the real value rather than the $${...} text. Any other value, including an empty one, is
// returned unchanged.
QString shown(const QString& value, const QString& reference, const QString& global)
{
    return value == reference ? global : value;
}

// A name whose record file exists but did not load cannot be taken: the
// record would be written into that file.
QString UnloadedFileMessage(const QString& name, const QString& path, const QString& what)
{
    // The name is cut to its first 200 characters before it goes into the message. what supplies
    // the article and noun, for example "an outbound route".
    return QStringLiteral("The name \"%1\" cannot be used: its file %2 exists but could not be read as %3. Repair "
                          "or remove that file first.")
        .arg(name.left(200), path, what);
}
} // namespace

// Turns the exception that Store::CheckSafeFileBase throws for a name it refuses into that
// exception's message. An empty result means the name passed; what is passed through to that check
// unchanged.
QString UnsafeNameMessage(const QString& name, const QString& what)
{
    try {
        Store::CheckSafeFileBase(name, what);
    } catch (const EKXError& e) {
        return e.Message;
    }
    return QString();
}

// ---- Users -------------------------------------------------------------------

int ParseExtension(const QString& text)
{
    // Reads a whole non-negative decimal number, ignoring surrounding spaces, and returns -1 for
    // anything else; every caller treats a negative result as the failure mark.
    bool ok = false;
    const QString t = text.trimmed();
    const int ext = t.toInt(&ok, 10);
    // QString::toInt accepts a leading '+', so "+12" is refused here explicitly. "-5" parses but
    // fails the ext < 0 test, and a value beyond int range leaves ok false. Either way the result
    // is -1.
    if (!ok || ext < 0 || t.startsWith(u'+')) return -1;
    return ext;
}

// The tests run in this order: extension present, extension numeric, extension free (Add only), no
// .usr file left for it (Add only), password secure, name present.
TCheckResult CheckUser(const TDBInterface& db, TEditMode mode, const QString& extensionText,
                       const QString& passwordText, const QString& name)
{
    const QString ext = QStringLiteral("edtExtension");
    if (extensionText.trimmed().isEmpty())
        return TCheckResult::Fail(QStringLiteral("Please enter an extension number for this user"), ext);
    const int number = ParseExtension(extensionText);
    if (number < 0)
        return TCheckResult::Fail(QStringLiteral("The extension \"%1\" is not a number: please enter the extension "
                                                 "as a whole number.")
                                      .arg(extensionText.trimmed()),
                                  ext);
    // In Add mode a loaded user with the same number blocks the extension. The next test then
    // catches a file for that number that exists but did not load, which the new record would be
    // written into.
    if (mode == TEditMode::Add && db.UserExtensionExists(number))
        return TCheckResult::Fail(QStringLiteral("A user with this extension already exists."), ext);
    // The path is UsersFolder() with the number and ".usr" appended directly. Because the number
    // is reformatted after parsing, typing "007" looks for "7.usr".
    if (mode == TEditMode::Add && QFileInfo::exists(db.UsersFolder() + QString::number(number) + QStringLiteral(".usr")))
        return TCheckResult::Fail(QStringLiteral("The extension %1 cannot be used: its file %2 exists but could not be "
                                                 "read as a user. Repair or remove that file first.")
                                      .arg(number)
                                      .arg(db.UsersFolder() + QString::number(number) + QStringLiteral(".usr")),
                                  ext);
    if (!TDBInterface::IsPasswordSecure(passwordText))
        return TCheckResult::Fail(QStringLiteral("Please enter a secure password for this user"),
                                  QStringLiteral("edtPassword"));
    if (name.trimmed().isEmpty())
        return TCheckResult::Fail(QStringLiteral("Please enter a name for this user"), QStringLiteral("edtName"));
    return TCheckResult::Pass();
}

// These three Shown functions map a stored field to the text the dialog shows, through shown() and
// the current vars XML values.
QString ShownUserPassword(const TDBInterface& db, const TUser& user)
{
    return shown(user.Password, DefaultPasswordRef, db.VarsXML->DefaultPassword);
}

QString ShownOutboundCallerIdName(const TDBInterface& db, const TUser& user)
{
    return shown(user.OutboundCallerIdName, OutboundCallerNameRef, db.VarsXML->OutboundCallerName);
}

QString ShownOutboundCallerIdNumber(const TDBInterface& db, const TUser& user)
{
    return shown(user.OutboundCallerIdNumber, OutboundCallerIdRef, db.VarsXML->OutboundCallerID);
}

// Inverse of the Shown functions: a shown value equal to the current global value is stored as the
// reference, and any other value is stored as typed. The password is stored trimmed, but the two
// caller ID fields are only compared trimmed and are stored with their spaces. For example, with
// DefaultPassword "1234", a shown " 1234 " is stored as $${default_password}.
void StoreUserShownFields(const TDBInterface& db, TUser& user, const QString& shownPassword,
                          const QString& shownOutboundCallerIdName, const QString& shownOutboundCallerIdNumber)
{
    const QString password = shownPassword.trimmed();
    user.Password = password == db.VarsXML->DefaultPassword ? DefaultPasswordRef : password;
    user.OutboundCallerIdName = shownOutboundCallerIdName.trimmed() == db.VarsXML->OutboundCallerName
                                    ? OutboundCallerNameRef
                                    : shownOutboundCallerIdName;
    user.OutboundCallerIdNumber = shownOutboundCallerIdNumber.trimmed() == db.VarsXML->OutboundCallerID
                                      ? OutboundCallerIdRef
                                      : shownOutboundCallerIdNumber;
    // Every user passed through here gets the context "default", whatever the record held before.
    user.UserContext = QStringLiteral("default");
}

// ---- Call groups ---------------------------------------------------------------

TCheckResult CheckCallGroup(const TDBInterface& db, TEditMode mode, const QString& name, int id)
{
    const QString control = QStringLiteral("edtGroupName");
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return TCheckResult::Fail(QStringLiteral("Please enter a group name"), control);
    const QString taken =
        QStringLiteral("Please Call Group with this name already exists, please choose another name");
    // The edit-mode loop skips the group's own id, so saving a group under its unchanged name
    // passes. The comparison there is exact and case-sensitive.
    if (mode == TEditMode::Add) {
        if (db.CallGroupNameExists(trimmed)) return TCheckResult::Fail(taken, control);
    } else {
        for (const auto& g : *db.CallGroups)
            if (g->Id != id && g->Name == trimmed) return TCheckResult::Fail(taken, control);
    }
    const QString unsafe = UnsafeNameMessage(trimmed, QStringLiteral("call group name"));
    if (!unsafe.isEmpty()) return TCheckResult::Fail(unsafe, control);
    return TCheckResult::Pass();
}

// Every entry must parse as the extension of a loaded user and must appear only once. The first
// entry that fails blames chkMembers, and an empty list passes.
TCheckResult CheckCallGroupMembers(const TDBInterface& db, const QStringList& members)
{
    QSet<QString> seen;
    for (const QString& m : members) {
        const int ext = ParseExtension(m);
        if (ext < 0 || !db.UserExtensionExists(ext))
            return TCheckResult::Fail(QStringLiteral("No user has the extension \"%1\".").arg(m),
                                      QStringLiteral("chkMembers"));
        if (seen.contains(m))
            return TCheckResult::Fail(QStringLiteral("The extension %1 is a member already.").arg(m),
                                      QStringLiteral("chkMembers"));
        seen << m;
    }
    return TCheckResult::Pass();
}

// ---- Trunks ----------------------------------------------------------------------

TCheckResult CheckTrunk(const TDBInterface& db, TEditMode mode, const QString& name, int id)
{
    // The dialog keeps the focus where it is for this check.
    const QString control = QStringLiteral("vleTrunkProperties");
    if (name.trimmed().isEmpty()) return TCheckResult::Fail(QStringLiteral("Please enter a trunk name"), control);
    const QString taken = QStringLiteral("A trunk with that name already exists. Please enter a different name");
    // Trunk names are compared by upper-casing both sides, so "Main" and "MAIN" clash.
    if (mode == TEditMode::Add) {
        if (db.TrunkNameExists(name)) return TCheckResult::Fail(taken, control);
    } else {
        for (const auto& t : *db.Gateways)
            if (t->Id != id && t->Name.toUpper() == name.toUpper()) return TCheckResult::Fail(taken, control);
    }
    const QString unsafe = UnsafeNameMessage(name, QStringLiteral("trunk name"));
    if (!unsafe.isEmpty()) return TCheckResult::Fail(unsafe, control);
    // The engine knows the trunk by its gateway name (other characters become
    // "_"); two trunks must not share one.
    const QString gateway = Store::GatewayName(name.trimmed());
    // Two different names can map to one gateway name through Store::GatewayName. In Add mode
    // every trunk is compared; in edit mode the trunk's own id is skipped. A trunk whose name
    // equals this one apart from case is left out here, because the name test above already
    // handles it.
    for (const auto& t : *db.Gateways)
        if ((mode == TEditMode::Add || t->Id != id) && Store::GatewayName(t->Name).compare(gateway, Qt::CaseInsensitive) == 0
            && t->Name.toUpper() != name.toUpper())
            return TCheckResult::Fail(QStringLiteral("The trunk name \"%1\" gives the gateway name \"%2\", which the "
                                                     "trunk \"%3\" already has. Please enter a different name")
                                          .arg(name.trimmed(), gateway, t->Name),
                                      control);
    return TCheckResult::Pass();
}

// Accepts a template either as its number or as either of its two labels, with spaces removed and
// case ignored on both sides. Only the types listed by OfferedTemplates are tried, the first match
// wins, and -1 means no match.
int ParseTrunkTemplate(const QString& text)
{
    auto squash = [](QString t) { return t.remove(u' ').toLower(); };
    const QString wanted = squash(text.trimmed());
    for (int type : TGateway::OfferedTemplates()) {
        if (wanted == QString::number(type) || wanted == squash(TGateway::TemplateLabel(type))
            || wanted == squash(TGateway::TemplateLabel(type, true)))
            return type;
    }
    return -1;
}

// Looks first for an exact, untrimmed name match among the loaded gateways. Otherwise it passes
// the trimmed name to FindTrunkIdByName and looks up the returned id in Gateways. It returns
// nullptr when neither finds a trunk, and callers only test the pointer.
const TGateway* FindTrunk(const TDBInterface& db, const QString& name)
{
    for (const auto& t : *db.Gateways)
        if (t->Name == name) return t.get();
    const int id = db.FindTrunkIdByName(name.trimmed());
    return id < 0 ? nullptr : db.Gateways->FindById(id);
}

// ---- Dialplan entries -----------------------------------------------------------------

TCheckResult CheckDialplanExtension(const TDBInterface& db, TEditMode mode, const QString& numberText,
                                    const QString& extensionText, int callTimeout)
{
    const QString numberControl = QStringLiteral("edtDialledNumber");
    const QString extControl = QStringLiteral("cboExtension");
    // Both fields are tested for emptiness before either is parsed, so an empty field gets the
    // prompt rather than the not-a-number message.
    if (numberText.trimmed().isEmpty()) return TCheckResult::Fail(QStringLiteral("Please enter an extension"), numberControl);
    if (extensionText.trimmed().isEmpty())
        return TCheckResult::Fail(QStringLiteral("Please select an extension"), extControl);
    const int number = ParseExtension(numberText);
    if (number < 0)
        return TCheckResult::Fail(QStringLiteral("The number \"%1\" is not a whole number.").arg(numberText.trimmed()),
                                  numberControl);
    const int ext = ParseExtension(extensionText);
    if (ext < 0 || !db.UserExtensionExists(ext))
        return TCheckResult::Fail(QStringLiteral("No user has the extension \"%1\": please select an extension.")
                                      .arg(extensionText.trimmed()),
                                  extControl);
    // The ringing time must lie from 1 to 180 seconds inclusive; for example, 0 and 181 both fail
    // and blame spSeconds.
    if (callTimeout < 1 || callTimeout > 180)
        return TCheckResult::Fail(QStringLiteral("The extension can ring for 1 to 180 seconds, not %1.").arg(callTimeout),
                                  QStringLiteral("spSeconds"));
    // Only Add refuses a number whose entry file exists, whether or not that file loaded. The file
    // is named after the reformatted number, so "0100" is looked up as "100".
    if (mode == TEditMode::Add && db.DialplanEntryFileExists(QString::number(number)))
        return TCheckResult::Fail(QStringLiteral("A dialplan entry for the number %1 already exists.").arg(number),
                                  numberControl);
    return TCheckResult::Pass();
}

// ---- Outbound routes -------------------------------------------------------------

TCheckResult CheckOutboundRoute(const TDBInterface& db, TEditMode mode, const QString& name, const QString& trunkName,
                                int id)
{
    const QString control = QStringLiteral("edtOutboundRouteName");
    const QString trimmed = name.trimmed();
    const QString taken = QStringLiteral("An Outbound Route with that name already exists. Please enter a different name");
    if (mode == TEditMode::Add) {
        if (db.OutboundRouteNameExists(trimmed)) return TCheckResult::Fail(taken, control);
    } else {
        for (const auto& r : *db.OutboundRoutes)
            if (r->Id != id && r->Name == trimmed) return TCheckResult::Fail(taken, control);
    }
    const QString unsafe = UnsafeNameMessage(trimmed, QStringLiteral("outbound route name"));
    if (!unsafe.isEmpty()) return TCheckResult::Fail(unsafe, control);
    if (const QString file = db.UnloadedOutboundRouteFile(trimmed); !file.isEmpty())
        return TCheckResult::Fail(UnloadedFileMessage(trimmed, file, QStringLiteral("an outbound route")), control);
    // With no trunks loaded at all, the trunk combo is blamed with the add-a-trunk message before
    // any trunk name is looked up.
    if (db.Gateways->Count() == 0)
        return TCheckResult::Fail(QStringLiteral("There is no trunk to route the calls through: please add a trunk first."),
                                  QStringLiteral("cboTrunkToUse"));
    // An empty trunk name gets the select prompt; any other name that FindTrunk cannot resolve
    // gets the no-such-trunk message.
    if (!FindTrunk(db, trunkName))
        return TCheckResult::Fail(trunkName.trimmed().isEmpty()
                                      ? QStringLiteral("Please select the trunk to use")
                                      : QStringLiteral("There is no trunk named \"%1\".").arg(trunkName),
                                  QStringLiteral("cboTrunkToUse"));
    return TCheckResult::Pass();
}

// ---- Inbound routes -------------------------------------------------------------

TCheckResult CheckInboundRoute(const TDBInterface& db, TEditMode mode, const QString& name, int id)
{
    const QString control = QStringLiteral("edtInboundRouteName");
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return TCheckResult::Fail(QStringLiteral("Please enter a name for the inbound route"), control);
    const QString taken = QStringLiteral("An Inbound Route with that name already exists. Please enter a different name");
    if (mode == TEditMode::Add) {
        if (db.InboundRouteNameExists(trimmed)) return TCheckResult::Fail(taken, control);
    } else {
        for (const auto& r : *db.InboundRoutes)
            if (r->Id != id && r->Name == trimmed) return TCheckResult::Fail(taken, control);
    }
    const QString unsafe = UnsafeNameMessage(trimmed, QStringLiteral("inbound route name"));
    if (!unsafe.isEmpty()) return TCheckResult::Fail(unsafe, control);
    if (const QString file = db.UnloadedInboundRouteFile(trimmed); !file.isEmpty())
        return TCheckResult::Fail(UnloadedFileMessage(trimmed, file, QStringLiteral("an inbound route")), control);
    return TCheckResult::Pass();
}

// step is the destination being edited, and route is the route as it stands in the dialog,
// including its unsaved destinations. In edit mode, destinations of other routes come from the
// database, while this route's destinations come from route.Destinations, so changes made in the
// dialog count. The step's own Id is skipped in edit mode.
TCheckResult CheckInboundRouteDest(const TDBInterface& db, TEditMode mode, const TInboundRoute& route,
                                   const TKXInboundRouteDest& step)
{
    const QString nameControl = QStringLiteral("edtInboundRouteDestName");
    const QString name = step.Name.trimmed();
    const QString taken =
        QStringLiteral("An Inbound Route Destination with that name already exists. Please enter a different name");
    // Other steps: those on disk and those of the route as edited.
    auto takenByOther = [&](const TKXInboundRouteDest& other) { return other.Id != step.Id && other.Name == name; };
    if (mode == TEditMode::Add) {
        if (db.InboundRouteDestNameExists(name)) return TCheckResult::Fail(taken, nameControl);
        for (const auto& other : route.Destinations)
            if (other->Name == name) return TCheckResult::Fail(taken, nameControl);
    } else {
        for (const auto& other : *db.InboundRouteDests)
            if (other->InboundRouteId != route.Id && takenByOther(*other)) return TCheckResult::Fail(taken, nameControl);
        for (const auto& other : route.Destinations)
            if (takenByOther(*other)) return TCheckResult::Fail(taken, nameControl);
    }
    const QString unsafe = UnsafeNameMessage(step.Name, QStringLiteral("destination name"));
    if (!unsafe.isEmpty()) return TCheckResult::Fail(unsafe, nameControl);
    // The unloaded-file test runs only when the trimmed name differs from step.SavedName, so
    // keeping the saved name is never refused by this test.
    if (step.SavedName != name)
        if (const QString file = db.UnloadedInboundRouteDestFile(name); !file.isEmpty())
            return TCheckResult::Fail(UnloadedFileMessage(name, file, QStringLiteral("an inbound route destination")),
                                      nameControl);

    const QString dest = step.Destination.trimmed();
    // Extension and mailbox targets must be a loaded user's extension, and a group target must be
    // an existing call group name. A mobile target must be a number together with a trunk that
    // FindTrunk resolves.
    switch (step.DestinationType) {
    case irdExtension:
    case irdMailbox: {
        const bool mailbox = step.DestinationType == irdMailbox;
        const QString control = mailbox ? QStringLiteral("cboMailboxes") : QStringLiteral("cboExtensions");
        if (dest.isEmpty())
            return TCheckResult::Fail(mailbox ? QStringLiteral("Please select a mailbox") : QStringLiteral("Please select an extension"),
                                      control);
        const int ext = ParseExtension(dest);
        if (ext < 0 || !db.UserExtensionExists(ext))
            return TCheckResult::Fail(QStringLiteral("No user has the extension \"%1\".").arg(dest), control);
        break;
    }
    case irdGroup:
        if (dest.isEmpty()) return TCheckResult::Fail(QStringLiteral("Please select a group"), QStringLiteral("cboGroups"));
        if (!db.CallGroupNameExists(dest))
            return TCheckResult::Fail(QStringLiteral("There is no call group named \"%1\".").arg(dest), QStringLiteral("cboGroups"));
        break;
    case irdMobile: {
        const QString control = QStringLiteral("edtMobile");
        if (dest.isEmpty()) return TCheckResult::Fail(QStringLiteral("Please enter a mobile number"), control);
        // Only the ASCII digits and '+' are allowed, anywhere in the number. QChar::isDigit alone
        // would also accept digits of other scripts, which is why the code must also be below 128.
        for (QChar c : dest)
            if (!(c.isDigit() && c.unicode() < 128) && c != u'+')
                return TCheckResult::Fail(QStringLiteral("A mobile number holds only the digits 0 to 9 and \"+\", "
                                                         "not \"%1\".").arg(dest),
                                          control);
        if (!FindTrunk(db, step.Trunk))
            return TCheckResult::Fail(step.Trunk.trimmed().isEmpty()
                                          ? QStringLiteral("Please select the trunk that calls the mobile number")
                                          : QStringLiteral("There is no trunk named \"%1\".").arg(step.Trunk),
                                      QStringLiteral("cboTrunk"));
        break;
    }
    // Any type other than the four handled above fails with the destination-type prompt.
    default:
        return TCheckResult::Fail(QStringLiteral("Please select a destination type"), QStringLiteral("cboDestinationType"));
    }
    return TCheckResult::Pass();
}

} // namespace RecordChecks
