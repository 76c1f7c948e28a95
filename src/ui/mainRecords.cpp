// The main window's record side: the tree's record children, the read-only
// record pages, the loading block of the startup and the first-run defaults.
#include "ui/main.h"

#include "core/DBInterface.h"
#include "store/KXCB.h"
#include "store/KxError.h"
#include "store/Store.h"
#include "store/WriteBatch.h"
#include "engine/kxVarsXML.h"
#include "records/CallGroup.h"
#include "records/CallGroupList.h"
#include "records/DPECallGroup.h"
#include "records/DPEExtensionNoVM.h"
#include "records/DPEExtensionWithVM.h"
#include "records/DPEVoicemailMain.h"
#include "records/Gateway.h"
#include "records/InboundRoute.h"
#include "records/InboundRouteList.h"
#include "records/OutboundRoute.h"
#include "records/OutboundRouteList.h"
#include "records/User.h"
#include "records/UserList.h"
#include "records/basicdialplanentrylist.h"
#include "records/gatewaylist.h"
#include "store/fileneedingcommiting.h"
#include "ui/fmeCallGroupProperties.h"
#include "ui/fmeDPGroupDial.h"
#include "ui/fmeExtensionNoVoicemail.h"
#include "ui/fmeExtensionWithVoicemail.h"
#include "ui/fmeGlobals.h"
#include "ui/fmeInboundRouteProperties.h"
#include "ui/fmeOutboundRouteProperties.h"
#include "ui/fmeOutgoing.h"
#include "ui/fmeTrunkProperties.h"
#include "ui/fmeUsers.h"
#include "ui/kxMessages.h"

#include <QLabel>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>

// ---------------------------------------------------------------------------
// Tree children

TfrmMain::TNodeList TfrmMain::UserNodes() const
{
    TNodeList nodes;
    // One node per user, captioned with the extension number and keyed by its NodeKey. The list is
    // empty without a model; the builders below follow the same pattern over their own lists.
    if (DBInterface)
        for (const auto& u : *DBInterface->Users) nodes.append({QString::number(u->Extension), u->NodeKey});
    return nodes;
}

TfrmMain::TNodeList TfrmMain::DialplanNodes() const
{
    TNodeList nodes;
    if (DBInterface)
        for (const auto& e : *DBInterface->BasicDialplanEntries) nodes.append({e->NumberDialled, e->NodeKey});
    return nodes;
}

TfrmMain::TNodeList TfrmMain::CallGroupNodes() const
{
    TNodeList nodes;
    if (DBInterface)
        for (const auto& g : *DBInterface->CallGroups) nodes.append({g->Name, g->NodeKey});
    return nodes;
}

TfrmMain::TNodeList TfrmMain::TrunkNodes() const
{
    TNodeList nodes;
    if (DBInterface)
        for (const auto& t : *DBInterface->Gateways) nodes.append({t->Name, t->NodeKey});
    return nodes;
}

TfrmMain::TNodeList TfrmMain::InboundRouteNodes() const
{
    TNodeList nodes;
    if (DBInterface)
        for (const auto& r : *DBInterface->InboundRoutes) nodes.append({r->Name, r->NodeKey});
    return nodes;
}

TfrmMain::TNodeList TfrmMain::OutboundRouteNodes() const
{
    TNodeList nodes;
    if (DBInterface)
        for (const auto& r : *DBInterface->OutboundRoutes) nodes.append({r->Name, r->NodeKey});
    return nodes;
}

// ---------------------------------------------------------------------------
// Read-only pages

QString TfrmMain::DisplayGlobalReference(const QString& value) const
{
    // DBInterface must be set, since VarsXML is reached through it without a check.
    return TframeUsers::DisplayGlobalReference(value, *DBInterface->VarsXML);
}

void TfrmMain::ShowUserPage()
{
    *CurrentUser = TUser();
    // CurrentUser is reset before the lookup, so fields the lookup does not fill show defaults
    // rather than the previously shown user.
    DBInterface->GetUserByNodeKey(SelectedUserKey, *CurrentUser);
    nbMain->setCurrentIndex(pgiUsers);
    SetPageHeading(pgiUsers, tr("User %1").arg(CurrentUser->Extension));
    frameUsers1->User2Frame(*CurrentUser, *DBInterface->VarsXML);
    // Record pages here are filled for viewing only; SetEditable(false) is called after every
    // fill.
    frameUsers1->SetEditable(false);
    lblUserRegistration->setText(UserRegistrationText(CurrentUser->Extension));
}

void TfrmMain::ShowCallGroupPage()
{
    *CurrentCallGroup = TKXCallGroup();
    // The selected tree key is turned into a record id with RecordIdFromKey before the lookup.
    DBInterface->GetCallGroupById(RecordIdFromKey(SelectedCallGroupKey), *CurrentCallGroup);
    nbMain->setCurrentIndex(pgiCallGroupProperties);
    SetPageHeading(pgiCallGroupProperties, tr("Call group %1").arg(CurrentCallGroup->Name));
    frameCallGroupProperties1->CallGroup2Frame(*CurrentCallGroup);
    frameCallGroupProperties1->SetEditable(false);
}

void TfrmMain::ShowTrunkPage()
{
    *CurrentTrunk = TGateway();
    DBInterface->GetTrunkById(RecordIdFromKey(SelectedTrunkKey), *CurrentTrunk);
    nbMain->setCurrentIndex(pgiTrunkProperties);
    SetPageHeading(pgiTrunkProperties, tr("Trunk %1").arg(CurrentTrunk->Name));
    // The provider list is filled again on each show, before Trunk2Frame puts the trunk into the
    // frame.
    frameTrunkProperties1->FillProviderList();
    frameTrunkProperties1->Trunk2Frame(*CurrentTrunk);
    frameTrunkProperties1->SetEditable(false);
    lblTrunkRegistration->setText(TrunkRegistrationText(CurrentTrunk->Name));
}

void TfrmMain::ShowInboundRoutePage()
{
    // A fresh route object replaces the previous one on each show.
    CurrentInboundRoute = std::make_unique<TInboundRoute>();
    DBInterface->GetInboundRouteById(RecordIdFromKey(SelectedInboundKey), *CurrentInboundRoute);
    nbMain->setCurrentIndex(pgiInboundRouteProperties);
    SetPageHeading(pgiInboundRouteProperties, tr("Inbound route %1").arg(CurrentInboundRoute->Name));
    // The destination grid is prepared before InboundRoute2Frame fills it from the route.
    frameInboundRouteProperties1->PrepareDestinationGrid();
    frameInboundRouteProperties1->InboundRoute2Frame(*DBInterface, *CurrentInboundRoute);
    frameInboundRouteProperties1->SetEditable(false);
}

void TfrmMain::ShowOutboundRoutePage()
{
    *CurrentOutboundRoute = TOutboundRoute();
    DBInterface->GetOutboundRouteById(RecordIdFromKey(SelectedOutboundKey), *CurrentOutboundRoute);
    nbMain->setCurrentIndex(pgiOutboundRouteProperties);
    SetPageHeading(pgiOutboundRouteProperties, tr("Outbound route %1").arg(CurrentOutboundRoute->Name));
    frameOutboundRouteProperties1->OutboundRoute2Frame(*DBInterface, *CurrentOutboundRoute);
    frameOutboundRouteProperties1->SetEditable(false);
}

void TfrmMain::ShowDialplanEntryPage()
{
    // The entry's number comes from the record id and its type from the node key;
    // DialplanEntry2Form picks the page by that type.
    SelectedEntryNumber = DBInterface->GetDialplanEntryNumberById(RecordIdFromKey(SelectedDialplanKey));
    SelectedEntryType = DBInterface->GetDialplanEntryTypeByNodeKey(SelectedDialplanKey);
    DialplanEntry2Form(SelectedEntryType, SelectedEntryNumber);
}

namespace {
QStringList userExtensions(const TDBInterface& db)
{
    QStringList list;
    // Extension numbers as text, in the order of the Users list.
    for (const auto& u : *db.Users) list << QString::number(u->Extension);
    return list;
}
} // namespace

void TfrmMain::DialplanEntry2Form(int kind, const QString& number)
{
    // The kind chooses the page. Every kind except voicemail main loads its entry by
    // number.toInt(), so a non-numeric number is looked up as 0; voicemail main gets the text as
    // it is.
    switch (kind) {
    case detExtensionWithVM:
    case detExtensionNoVM: {
        TframeExtensionBase* frame = kind == detExtensionWithVM
                                         ? static_cast<TframeExtensionBase*>(frameExtensionWithVoicemail1)
                                         : static_cast<TframeExtensionBase*>(frameExtensionNoVoicemail1);
        int numberDialled = 0, extToRing = 0, timeout = 1;
        if (kind == detExtensionWithVM) {
            TDPEExtensionWithVM entry;
            DBInterface->LoadDPEExtensionWithVM(number.toInt(), entry);
            numberDialled = entry.NumberDialled;
            extToRing = entry.ExtToRing;
            timeout = entry.Call_Timeout;
        } else {
            TDPEExtensionNoVM entry;
            DBInterface->LoadDPEExtensionNoVM(number.toInt(), entry);
            numberDialled = entry.NumberDialled;
            extToRing = entry.ExtToRing;
            timeout = entry.Call_Timeout;
        }
        nbMain->setCurrentIndex(kind == detExtensionWithVM ? pgiExtensionWithVoicemail : pgiExtensionNoVoicemail);
        // The extension list is filled before SelectExtension, so the entry's extension can be
        // found in it.
        frame->FillExtensions(userExtensions(*DBInterface));
        {
            // The number alone must not pick the extension: the entry names it.
            const QSignalBlocker block(frame->edtDialledNumber);
            frame->edtDialledNumber->setText(QString::number(numberDialled));
        }
        frame->SelectExtension(QString::number(extToRing));
        frame->spSeconds->setValue(timeout);
        frame->SetEditable(false);
        break;
    }
    case detCallGroup: {
        TDPECallGroup entry;
        DBInterface->LoadDPECallGroup(number.toInt(), entry);
        nbMain->setCurrentIndex(pgiDPGroupDial);
        frameDPGroupDial1->edt4DialledNumber->setText(QString::number(entry.NumberDialled));
        frameDPGroupDial1->cbo4CallGroups->clear();
        for (const auto& g : *DBInterface->CallGroups) frameDPGroupDial1->cbo4CallGroups->addItem(g->Name);
        frameDPGroupDial1->cbo4CallGroups->setCurrentIndex(
            frameDPGroupDial1->cbo4CallGroups->findText(entry.CallGroupToRing, Qt::MatchExactly));
        frameDPGroupDial1->sp4Seconds->setValue(entry.LegTimeout);
        frameDPGroupDial1->SetEditable(false);
        break;
    }
    case detVoicemailMain: {
        TDPEVoicemailMain entry;
        DBInterface->LoadDPEVoicemailMain(number, entry);
        nbMain->setCurrentIndex(pgiOutgoing);
        frameOutgoing1->edt5DialledNumber->setText(entry.NumberDialled);
        frameOutgoing1->SetEditable(false);
        break;
    }
    default:
        // Reached for any type other than the four handled above, including an unknown node.
        KxUi::Inform(this, QStringLiteral("Unable to determine DialplanEntryType - TfrmMain.DialplanEntry2Form"));
        break;
    }
}

// ---------------------------------------------------------------------------
// Startup: loading, first-run defaults, password check

void TfrmMain::LoadRecords()
{
    // Every kind is loaded even when another fails; what could not be read
    // is reported once, after the tree is built.
    auto step = [this](const std::function<void()>& load) {
        // Only EKXError is collected; any other exception leaves LoadRecords and skips the
        // remaining steps.
        try {
            load();
        } catch (const EKXError& e) {
            StartupProblems << e.Message;
        }
    };
    step([&] { DBInterface->LoadUsers(); });
    step([&] { DBInterface->LoadCallGroups(); });
    step([&] { DBInterface->LoadTrunks(); });
    step([&] { DBInterface->LoadInboundRoutes(); });
    step([&] { DBInterface->LoadInboundRouteDests(); });
    step([&] { DBInterface->LoadOutboundRoutes(); });
    // The global pages are filled after the records they do not depend on and before the first-run
    // defaults.
    step([&] { ShowGlobalsPages(); });
    // The flag is cleared and saved in the same step as the defaults. If AddFirstRunDefaults
    // throws, the flag stays set and the defaults are attempted again at the next start.
    if (ControlBlock->FirstTimeRun) {
        step([&] {
            AddFirstRunDefaults();
            ControlBlock->FirstTimeRun = false;
            ControlBlock->SaveToFile();
        });
    }
    // Dialplan entries are loaded after the first-run step, so entries it added are included.
    step([&] { DBInterface->LoadDialplanEntries(); });
    // Problems the model met while loading are added to the same list reported after the tree is
    // built.
    StartupProblems << DBInterface->LoadProblemTexts();
}

void TfrmMain::AddFirstRunDefaults()
{
    // Everything below is written as one batch: one flush for all the files
    // (thousands after an import), each still replaced whole.
    TWriteBatch batch;
    // One entry ringing each user's extension, unless the number has one.
    DBInterface->AddDefaultDialplanEntries();

    // The stock default dialplan rings every local extension itself; those
    // blocks go, since the entries above do the same per user.
    const QString folder = DBInterface->LocalFolder(QStringLiteral("dialplan"));
    const QString path = folder + QStringLiteral("default.xml");
    QFile file(path);
    // Without a default.xml there is nothing to trim, but the entries added above are still
    // committed.
    if (!file.exists()) return batch.Commit();
    if (!file.open(QIODevice::ReadOnly))
        throw EKXError(QStringLiteral("Unable to read file %1: %2").arg(path, file.errorString()));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    // The line ending is CRLF if the text contains any, otherwise LF. For example, "a\r\nb\r\n"
    // splits into ["a","b",""]; the trailing empty piece is dropped and restored on writing.
    const QString eol = text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QStringList lines = text.split(eol);
    const bool endsWithEol = text.endsWith(eol);
    if (endsWithEol) lines.removeLast();
    // The copy lets an unchanged list skip the write and the upload entry entirely.
    const QStringList before = lines;
    RemoveTextBlock(lines, QStringLiteral("<extension name=\"Local_Extension\">"), true, QStringLiteral("</extension>"));
    RemoveTextBlock(lines, QStringLiteral("<extension name=\"Local_Extension_Skinny\">"), true,
                    QStringLiteral("</extension>"));
    if (lines == before) return batch.Commit();
    // The file is rebuilt with the same line ending and the same final line ending as it was read
    // with.
    Store::WriteFileAtomically(path, (lines.join(eol) + (endsWithEol ? eol : QString())).toUtf8());
    batch.Commit();
    // Only a default.xml that actually changed is queued for upload to the server's dialplan
    // folder.
    DBInterface->AddFileNeedingCommiting(folder, QStringLiteral("default.xml"),
                                         Store::ServerFolder(QStringLiteral("dialplan")), fnaaPut);
}

void TfrmMain::CheckDefaultPassword()
{
    // Nothing is shown when the password passes IsPasswordSecure; otherwise the Globals node is
    // selected and the focus ends on the password field.
    if (TDBInterface::IsPasswordSecure(DBInterface->VarsXML->DefaultPassword)) return;
    SelectNodeByKey(tsGlobals);
    KxUi::Warn(this, tr("Default Password not secure"),
               tr("The default password that Kestrix is using is NOT secure.\r\rPlease choose a secure "
                  "password that contains at least one uppercase and lowercase letter and a number."));
    frameGlobals1->edtDefaultPassword->setFocus();
}

// ---------------------------------------------------------------------------
// First-run defaults

void TfrmMain::RemoveTextBlock(QStringList& lines, const QString& start, bool trailing, const QString& end)
{
    int first = -1;
    // The first line containing start, compared without case, opens the block; only that first
    // block is removed per call.
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(start, Qt::CaseInsensitive)) {
            first = i;
            break;
        }
    if (first < 0) return;
    int last = -1;
    // The search for end begins at the start line itself, so a single line holding both removes
    // just that line (plus the trailing one).
    for (int i = first; i < lines.size(); ++i)
        if (lines[i].contains(end, Qt::CaseInsensitive)) {
            last = i;
            break;
        }
    // A start with no later end removes nothing.
    if (last < 0) return;
    int count = last - first + 1;
    // With trailing, one more line after the end is removed if there is one. For example, [a,
    // <extension name="Local_Extension">, x, </extension>, blank, b] gives first 1, last 3, count
    // 3 plus 1, leaving [a, b].
    if (trailing && last + 1 < lines.size()) ++count;
    lines.remove(first, count);
}
