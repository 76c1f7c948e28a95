// The record actions of the main window: add, edit and delete of users,
// dialplan entries, call groups, trunks, inbound and outbound routes. Each change goes
// through its dialog, is stored at once (record file, generated file, pending
// uploads), and ends with the tree rebuilt and the record's node selected.
#include "ui/main.h"

#include "core/DBInterface.h"
#include "store/KXCB.h"
#include "store/Store.h"
#include "records/CallGroup.h"
#include "records/DPEExtensionNoVM.h"
#include "records/DPEExtensionWithVM.h"
#include "records/Gateway.h"
#include "records/InboundRoute.h"
#include "records/InboundRouteList.h"
#include "records/OutboundRoute.h"
#include "records/User.h"
#include "records/basicdialplanentry.h"
#include "store/fileneedingcommiting.h"
#include "ui/AEDialplanEntryChoice.h"
#include "ui/AETrunkTypeChoice.h"
#include "ui/UserProperties.h"
#include "ui/formCallGroupProperties.h"
#include "ui/formDPExtensionNoVoicemail.h"
#include "ui/formDPExtensionWithVoicemail.h"
#include "ui/formInboundRouteProperties.h"
#include "ui/formOutboundRouteProperties.h"
#include "ui/formTrunkProperties.h"
#include "ui/kxMessages.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QStackedWidget>
#include <QTreeWidget>

namespace {

// Enter and Delete on the tree: the keys reach the tree whatever else is
// bound to them in the window.
class TTreeKeys : public QObject {
public:
    // The tree is the filter's parent, so the filter is deleted with the tree; run gets true for
    // edit and false for delete.
    TTreeKeys(QObject* parent, std::function<void(bool)> run) : QObject(parent), m_run(std::move(run)) {}

protected:
    // Enter, Return and Delete are taken only without modifiers or with the keypad modifier alone
    // (the keypad's Enter carries it); returning true consumes the key so the tree does not handle
    // it as well. Any other key, or one pressed with Shift or Ctrl, goes to the default handling.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
                if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                    m_run(true);
                    return true;
                }
                if (key->key() == Qt::Key_Delete) {
                    m_run(false);
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Called with true for Enter or Return and with false for Delete.
    std::function<void(bool)> m_run;
};

// Each entry is added to the pending list as given; the list is written to disk after the action's
// handler returns, through the wrapper set up in connectEditActions.
void enterPendingDeletes(TDBInterface& db, const std::vector<TFileNeedingCommiting>& deletes)
{
    for (const TFileNeedingCommiting& d : deletes) db.FilesNeedingCommiting->Add(d);
}

} // namespace

// Every action's triggered signal is wired to its handler, followed by a store of the pending
// list; the tree's double click and keys are routed to the edit or delete action of the selected
// record.
void TfrmMain::connectEditActions()
{
    // A table of action and handler pairs; an action that is not listed here gets no handler from
    // this method.
    const struct {
        QAction* action;
        void (TfrmMain::*handler)();
    } handlers[] = {{actAddUser, &TfrmMain::actAddUserExecute},
                    {actEditUser, &TfrmMain::actEditUserExecute},
                    {actDeleteUser, &TfrmMain::actDeleteUserExecute},
                    {actAddDialplanEntry, &TfrmMain::actAddDialplanEntryExecute},
                    {actEditDialplanEntry, &TfrmMain::actEditDialplanEntryExecute},
                    {actDeleteDialplanEntry, &TfrmMain::actDeleteDialplanEntryExecute},
                    {actAddCallGroup, &TfrmMain::actAddCallGroupExecute},
                    {actEditCallGroup, &TfrmMain::actEditCallGroupExecute},
                    {actDeleteCallGroup, &TfrmMain::actDeleteCallGroupExecute},
                    {actAddTrunk, &TfrmMain::actAddTrunkExecute},
                    {actEditTrunk, &TfrmMain::actEditTrunkExecute},
                    {actDeleteTrunk, &TfrmMain::actDeleteTrunkExecute},
                    {actAddInboundRoute, &TfrmMain::actAddInboundRouteExecute},
                    {actEditInboundRoute, &TfrmMain::actEditInboundRouteExecute},
                    {actDeleteInboundRoute, &TfrmMain::actDeleteInboundRouteExecute},
                    {actAddOutboundRoute, &TfrmMain::actAddOutboundRouteExecute},
                    {actEditOutboundRoute, &TfrmMain::actEditOutboundRouteExecute},
                    {actDeleteOutboundRoute, &TfrmMain::actDeleteOutboundRouteExecute},
                    {actSave, &TfrmMain::actSaveExecute},
                    {actCommit, &TfrmMain::actCommitExecute},
                    {actRollback, &TfrmMain::actRollbackExecute},
                    {actGetRootPassword, &TfrmMain::actGetRootPasswordExecute}};
    // Whatever an action changed in the list of pending changes is stored
    // as soon as it is done.
    for (const auto& h : handlers)
        connect(h.action, &QAction::triggered, this, [this, handler = h.handler] {
            (this->*handler)();
            // Runs after every handler, also when the dialog was cancelled or the handler threw
            // inside Guarded, so queued deletes and uploads are written without each handler doing
            // it.
            StorePendingChanges();
        });
    // Binds the platform's standard Save key to actSave.
    actSave->setShortcut(QKeySequence::Save);

    // Enter or a double click on a record edits it; the Delete key deletes it.
    auto run = [this](bool edit) {
        // The enabling rules are refreshed first, so the isEnabled test below reflects the current
        // selection and whether a server run is active.
        QAction* a = SelectedRecordAction(edit);
        alMainUpdate();
        // trigger goes through the same wrapper as a menu click, so the pending list is stored
        // afterwards; a null action (no record kind) or a disabled one does nothing.
        if (a && a->isEnabled()) a->trigger();
    };
    connect(tvMain, &QTreeWidget::itemDoubleClicked, this, [run](QTreeWidgetItem* node, int) {
        // Only a node without children starts an edit; a double click on a node with children is
        // left to the tree.
        if (node && node->childCount() == 0) run(true);
    });
    // The filter is installed on the tree itself, so it sees key presses sent to the tree before
    // the tree handles them.
    tvMain->installEventFilter(new TTreeKeys(tvMain, run));
}

// Maps CurrentKind to the record actions: 0 users, 1 dialplan entries, 3 trunks, 4 inbound routes,
// 5 outbound routes, 8 call groups; any other kind gives null, and then Enter, Delete and double
// click do nothing.
QAction* TfrmMain::SelectedRecordAction(bool edit) const
{
    switch (CurrentKind) {
    case 0: return edit ? actEditUser : actDeleteUser;
    case 1: return edit ? actEditDialplanEntry : actDeleteDialplanEntry;
    case 3: return edit ? actEditTrunk : actDeleteTrunk;
    case 4: return edit ? actEditInboundRoute : actDeleteInboundRoute;
    case 5: return edit ? actEditOutboundRoute : actDeleteOutboundRoute;
    case 8: return edit ? actEditCallGroup : actDeleteCallGroup;
    default: return nullptr;
    }
}

// Edits need a loaded model and no server run; each handler tests this first, because trigger can
// also come from the tree keys.
bool TfrmMain::CanEdit() const { return DBInterface && !ServerRunActive(); }

// Builds the node key from the section and record Id, so the node can be found again after
// RebuildTree.
void TfrmMain::SelectRecord(int section, int id) { SelectNodeByKey(Store::MakeNodeKey(section, id)); }

// ---------------------------------------------------------------------------
// Users

void TfrmMain::actAddUserExecute()
{
    if (!CanEdit()) return;
    // CurrentKind and the page change even when the dialog is cancelled afterwards.
    CurrentKind = 0;
    nbMain->setCurrentIndex(pgiUsers);
    Guarded([&] {
        auto user = std::make_unique<TUser>();
        // The next free extension is read as text; a value that is not a number gives 0 through
        // toInt.
        user->SetDefaults(DBInterface->NextExtension().toInt());
        TfrmUserProperties dialog(this);
        if (dialog.ShowModal(TEditMode::Add, *DBInterface, *user) != QDialog::Accepted) return;
        // Ownership passes to AddUser only after OK; on cancel or on a throw before this line the
        // unique_ptr deletes the unused user.
        TUser* added = user.release();
        DBInterface->AddUser(added);
        // The new user's own node, also when another user has the same name.
        const int id = added->Id;
        // The list is saved and then read back, so the tree is built from what was stored.
        DBInterface->SaveUsers();
        DBInterface->LoadUsers();
        RebuildTree();
        SelectRecord(Store::nsUsers, id);
    });
}

void TfrmMain::actEditUserExecute()
{
    if (!CanEdit()) return;
    Guarded([&] {
        TUser user;
        // A key that matches no user ends the action without a dialog.
        if (!DBInterface->GetUserByNodeKey(SelectedUserKey, user)) return;
        TfrmUserProperties dialog(this);
        if (dialog.ShowModal(TEditMode::Edit, *DBInterface, user) != QDialog::Accepted) return;
        // The node key is kept from the edited copy and selected again after the rebuild, where
        // the add path selects by section and Id instead.
        const int key = user.NodeKey;
        DBInterface->UpdateUser(user.Id, user);
        DBInterface->SaveUsers();
        DBInterface->LoadUsers();
        RebuildTree();
        SelectNodeByKey(key);
    });
}

void TfrmMain::actDeleteUserExecute()
{
    // Needs a user node above the section's top node; the section node itself cannot be deleted.
    if (!CanEdit() || SelectedUserKey <= tsUsers) return;
    if (!KxUi::Confirm(this, tr("Delete selected user"), tr("Are you sure. Delete the currently selected user?")))
        return;
    Guarded([&] {
        // The server file names come from the extension: extension 1001 gives 1001.xml and
        // 1001.usr in UsersServerFolder.
        const QString base = QString::number(CurrentUser->Extension);
        const QString server = DBInterface->UsersServerFolder();
        // The files go first: when one cannot be deleted the node stays.
        DBInterface->DeleteUser(CurrentUser->Id, true);
        RemoveNodeByKey(SelectedUserKey);
        // The two server deletes are queued only after DeleteUser returned; when it throws,
        // Guarded ends the action and nothing is queued or removed from the tree.
        enterPendingDeletes(*DBInterface, {{QString(), base + QStringLiteral(".xml"), server, fnaaDelete},
                                           {QString(), base + QStringLiteral(".usr"), server, fnaaDelete}});
        // The section node is selected so that no removed node stays current.
        SelectNodeByKey(tsUsers);
    });
}

// ---------------------------------------------------------------------------
// Dialplan entries

namespace {

// Runs an extension entry's dialog and stores the entry on OK; returns its
// Id, or -1 when the dialog was cancelled.
template <class TEntry, class TDialog>
int editExtensionEntry(TfrmMain& w, TDBInterface& db, TEditMode mode, TEntry& entry,
                       void (TDBInterface::*save)(TEntry&))
{
    // The dialog edits entry in place; on cancel nothing is saved and the caller gets -1.
    TDialog dialog(&w);
    if (dialog.ShowModal(mode, db, entry) != QDialog::Accepted) return -1;
    // A new entry gets its Id only after OK, so a cancelled add uses no Id; an edit keeps the Id
    // the caller set from the node key.
    if (mode == TEditMode::Add) entry.Id = db.NextDialplanEntryId();
    (db.*save)(entry);
    // Entries are read back after the save, so the tree is rebuilt from the stored state.
    db.LoadDialplanEntries();
    return entry.Id;
}

} // namespace

void TfrmMain::actAddDialplanEntryExecute()
{
    if (!CanEdit()) return;
    // The dialplan section is selected before the choice, so it stays selected when the chooser or
    // the dialog is cancelled.
    CurrentKind = 1;
    SelectNodeByKey(tsDialplan);
    Guarded([&] {
        // The chooser starts on the extension with voicemail and writes the chosen kind back into
        // kind.
        int kind = detExtensionWithVM;
        TfrmAEDialplanEntryChoice chooser(this);
        if (chooser.ShowModal(kind) != QDialog::Accepted) return;
        // The chosen kind is kept in SelectedEntryType even when a later dialog is cancelled.
        SelectedEntryType = kind;
        int id = -1;
        if (kind == detExtensionWithVM) {
            TDPEExtensionWithVM entry;
            id = editExtensionEntry<TDPEExtensionWithVM, TfrmDPExtensionWithVM>(
                *this, *DBInterface, TEditMode::Add, entry, &TDBInterface::SaveDPEExtensionWithVM);
        } else if (kind == detExtensionNoVM) {
            TDPEExtensionNoVM entry;
            id = editExtensionEntry<TDPEExtensionNoVM, TfrmDPExtensionNoVM>(
                *this, *DBInterface, TEditMode::Add, entry, &TDBInterface::SaveDPEExtensionNoVM);
        } else {
            // Other kinds have no dialog here: a call group dial shows the group dial page, every
            // other kind the outgoing page, and the tree is not rebuilt.
            nbMain->setCurrentIndex(kind == detCallGroup ? pgiDPGroupDial : pgiOutgoing);
            return;
        }
        // -1 means the dialog was cancelled, so the tree is left as it was.
        if (id < 0) return;
        RebuildTree();
        SelectRecord(Store::nsDialplanEntries, id);
    });
}

void TfrmMain::actEditDialplanEntryExecute()
{
    if (!CanEdit() || SelectedDialplanKey <= tsDialplan) return;
    Guarded([&] {
        // The entry's kind comes from the node key, while its stored data is loaded by the entry
        // number.
        const int kind = DBInterface->GetDialplanEntryTypeByNodeKey(SelectedDialplanKey);
        // The number is parsed from text; a value that is not a number gives 0 through toInt.
        const int number = SelectedEntryNumber.toInt();
        int id = -1;
        if (kind == detExtensionWithVM) {
            TDPEExtensionWithVM entry;
            DBInterface->LoadDPEExtensionWithVM(number, entry);
            // The Id is taken from the node key and not from the loaded data, so the save writes
            // over the same record.
            entry.Id = RecordIdFromKey(SelectedDialplanKey);
            id = editExtensionEntry<TDPEExtensionWithVM, TfrmDPExtensionWithVM>(
                *this, *DBInterface, TEditMode::Edit, entry, &TDBInterface::SaveDPEExtensionWithVM);
        } else if (kind == detExtensionNoVM) {
            TDPEExtensionNoVM entry;
            DBInterface->LoadDPEExtensionNoVM(number, entry);
            entry.Id = RecordIdFromKey(SelectedDialplanKey);
            id = editExtensionEntry<TDPEExtensionNoVM, TfrmDPExtensionNoVM>(
                *this, *DBInterface, TEditMode::Edit, entry, &TDBInterface::SaveDPEExtensionNoVM);
        } else {
            // Kinds without their own dialog are shown on the main form pages instead, and the
            // tree is not rebuilt.
            DialplanEntry2Form(kind, SelectedEntryNumber);
            return;
        }
        if (id < 0) return;
        RebuildTree();
        SelectRecord(Store::nsDialplanEntries, id);
    });
}

void TfrmMain::actDeleteDialplanEntryExecute()
{
    if (!CanEdit() || SelectedDialplanKey <= tsDialplan) return;
    if (!KxUi::Confirm(this, tr("Delete selected Dialplan Entry"),
                       tr("Are you sure. Delete the Dialplan Entry \"%1\"?").arg(SelectedEntryNumber)))
        return;
    Guarded([&] {
        // The entry is deleted by its number text; the node goes only after that call returns.
        DBInterface->DeleteDialplanEntry(SelectedEntryNumber);
        RemoveNodeByKey(SelectedDialplanKey);
        SelectNodeByKey(tsDialplan);
    });
}

// ---------------------------------------------------------------------------
// Call groups

void TfrmMain::actAddCallGroupExecute()
{
    if (!CanEdit()) return;
    Guarded([&] {
        auto group = std::make_unique<TKXCallGroup>();
        // The group starts from Reset's values before the dialog shows it.
        group->Reset();
        TfrmCallGroupProperties dialog(this);
        if (dialog.ShowModal(TEditMode::Add, *DBInterface, *group) != QDialog::Accepted) return;
        TKXCallGroup* added = group.release();
        DBInterface->AddCallGroup(added);
        const int id = added->Id;
        DBInterface->SaveCallGroups();
        DBInterface->LoadCallGroups();
        RebuildTree();
        SelectRecord(Store::nsCallGroups, id);
    });
}

void TfrmMain::actEditCallGroupExecute()
{
    if (!CanEdit() || SelectedCallGroupKey <= tsCallGroups) return;
    Guarded([&] {
        TKXCallGroup group;
        // A group Id taken from the node key that matches no group ends the action.
        if (!DBInterface->GetCallGroupById(RecordIdFromKey(SelectedCallGroupKey), group)) return;
        TfrmCallGroupProperties dialog(this);
        if (dialog.ShowModal(TEditMode::Edit, *DBInterface, group) != QDialog::Accepted) return;
        // The copy is marked modified before it replaces the stored group.
        group.Modified = true;
        DBInterface->UpdateCallGroup(group.Id, group);
        DBInterface->SaveCallGroups();
        DBInterface->LoadCallGroups();
        RebuildTree();
        SelectRecord(Store::nsCallGroups, group.Id);
    });
}

void TfrmMain::actDeleteCallGroupExecute()
{
    if (!CanEdit() || SelectedCallGroupKey <= tsCallGroups) return;
    if (!KxUi::Confirm(this, tr("Delete selected CallGroup"),
                       tr("Are you sure. Delete the CallGroup \"%1\"?").arg(CurrentCallGroup->Name)))
        return;
    Guarded([&] {
        DBInterface->DeleteCallGroup(CurrentCallGroup->Id);
        RemoveNodeByKey(SelectedCallGroupKey);
        SelectNodeByKey(tsCallGroups);
    });
}

// ---------------------------------------------------------------------------
// Trunks

void TfrmMain::actAddTrunkExecute()
{
    if (!CanEdit()) return;
    Guarded([&] {
        // The chooser writes the chosen template number; -1 is only the value before the dialog
        // runs.
        int templateNumber = -1;
        TfrmAETrunkTypeChoice chooser(this);
        if (chooser.ShowModal(templateNumber) != QDialog::Accepted) return;
        auto trunk = std::make_unique<TGateway>();
        // The template is applied only after the chooser returned OK, so a cancelled choice builds
        // no trunk.
        trunk->ApplyTemplate(templateNumber);
        // The control block is read again from its file before each trunk dialog, which gets it
        // together with the model.
        ControlBlock->LoadFromFile();
        TfrmTrunkProperties dialog(this);
        if (dialog.ShowModal(TEditMode::Add, *ControlBlock, *trunk, *DBInterface) != QDialog::Accepted) return;
        TGateway* added = trunk.release();
        DBInterface->AddTrunk(added);
        const int id = added->Id;
        DBInterface->SaveTrunks();
        DBInterface->LoadTrunks();
        RebuildTree();
        SelectRecord(Store::nsTrunks, id);
    });
}

void TfrmMain::actEditTrunkExecute()
{
    if (!CanEdit() || SelectedTrunkKey <= tsTrunks) return;
    Guarded([&] {
        TGateway trunk;
        if (!DBInterface->GetTrunkById(RecordIdFromKey(SelectedTrunkKey), trunk)) return;
        ControlBlock->LoadFromFile();
        TfrmTrunkProperties dialog(this);
        if (dialog.ShowModal(TEditMode::Edit, *ControlBlock, trunk, *DBInterface) != QDialog::Accepted) return;
        // The edited copy is passed whole; the stored trunk to replace is found from the copy
        // itself.
        DBInterface->UpdateTrunk(trunk);
        DBInterface->SaveTrunks();
        DBInterface->LoadTrunks();
        RebuildTree();
        SelectRecord(Store::nsTrunks, trunk.Id);
    });
}

void TfrmMain::actDeleteTrunkExecute()
{
    if (!CanEdit() || SelectedTrunkKey <= tsTrunks) return;
    if (!KxUi::Confirm(this, tr("Delete selected trunk"),
                       tr("Are you sure. Delete the trunk \"%1\"?").arg(CurrentTrunk->Name)))
        return;
    Guarded([&] {
        // Both files of the trunk leave the server too: a record file left
        // there would bring the trunk back with the next download.
        enterPendingDeletes(*DBInterface, DBInterface->DeleteTrunk(CurrentTrunk->Name));
        RemoveNodeByKey(SelectedTrunkKey);
        SelectNodeByKey(tsTrunks);
    });
}

// ---------------------------------------------------------------------------
// Inbound routes

void TfrmMain::actAddInboundRouteExecute()
{
    if (!CanEdit()) return;
    Guarded([&] {
        // A new route starts with the model's defaults, its context among them.
        auto route = std::make_unique<TInboundRoute>();
        // The defaults come from DBInterface and not from the route type alone.
        DBInterface->ResetInboundRoute(*route);
        TfrmInboundRouteProperties dialog(this);
        if (dialog.ShowModal(TEditMode::Add, *DBInterface, *route) != QDialog::Accepted) return;
        TInboundRoute* added = route.release();
        DBInterface->AddInboundRoute(added);
        const int id = added->Id;
        DBInterface->SaveInboundRoutes();
        DBInterface->LoadInboundRoutes();
        // Route steps are read again after the routes, so the rebuilt tree shows the steps of the
        // stored route.
        DBInterface->LoadInboundRouteDests();
        RebuildTree();
        SelectRecord(Store::nsInboundRoutes, id);
    });
}

void TfrmMain::actEditInboundRouteExecute()
{
    if (!CanEdit() || SelectedInboundKey <= tsInboundRoutes) return;
    Guarded([&] {
        // The Id is read once from the node key and used both for the lookup and for finding the
        // deleted steps.
        const int id = RecordIdFromKey(SelectedInboundKey);
        TInboundRoute route;
        if (!DBInterface->GetInboundRouteById(id, route)) return;
        TfrmInboundRouteProperties dialog(this);
        if (dialog.ShowModal(TEditMode::Edit, *DBInterface, route) != QDialog::Accepted) return;
        // The steps deleted in the dialog: listed with the route, gone from the copy.
        TInboundRoute gone;
        gone.Id = id;
        // Steps are taken from the stored route with this Id; a step that is missing from the
        // edited copy is copied into gone once, since FindById on gone skips duplicates.
        for (const auto& r : *DBInterface->InboundRoutes)
            if (r->Id == id)
                for (const auto& s : r->Destinations)
                    if (!route.Destinations.FindById(s->Id) && !gone.Destinations.FindById(s->Id))
                        gone.Destinations.AddCopy(*s);
        DBInterface->UpdateInboundRoute(route);
        // The route is saved without the deleted steps before their files are deleted.
        DBInterface->SaveInboundRoutes();
        // Their files go once the route no longer names them.
        while (gone.Destinations.Count() > 0)
            enterPendingDeletes(*DBInterface,
                                DBInterface->DeleteInboundRouteDest(gone, gone.Destinations.Items(0)->Id));
        // Routes and their steps are read back, so the tree shows the stored state.
        DBInterface->LoadInboundRoutes();
        DBInterface->LoadInboundRouteDests();
        RebuildTree();
        SelectRecord(Store::nsInboundRoutes, id);
    });
}

void TfrmMain::actDeleteInboundRouteExecute()
{
    if (!CanEdit() || SelectedInboundKey <= tsInboundRoutes) return;
    if (!KxUi::Confirm(this, tr("Delete selected Incoming Route"),
                       tr("Are you sure. Delete the Incoming Route \"%1\"?").arg(CurrentInboundRoute->Name)))
        return;
    Guarded([&] {
        // Every file of the route leaves the server too (its steps, its record
        // and its extension): a record file left there would bring the route
        // back with the next download.
        enterPendingDeletes(*DBInterface, DBInterface->DeleteInboundRoute(CurrentInboundRoute->Id));
        // The node goes only after DeleteInboundRoute returned; when it throws, Guarded ends the
        // action and the node stays.
        RemoveNodeByKey(SelectedInboundKey);
        SelectNodeByKey(tsInboundRoutes);
    });
}

// ---------------------------------------------------------------------------
// Outbound routes

void TfrmMain::actAddOutboundRouteExecute()
{
    if (!CanEdit()) return;
    Guarded([&] {
        // A new outbound route starts as default-constructed; no reset through the model is done
        // before the dialog.
        auto route = std::make_unique<TOutboundRoute>();
        TfrmOutsideRouteProperties dialog(this);
        if (dialog.ShowModal(TEditMode::Add, *DBInterface, *route) != QDialog::Accepted) return;
        TOutboundRoute* added = route.release();
        DBInterface->AddOutboundRoute(added);
        const int id = added->Id;
        DBInterface->SaveOutboundRoutes();
        DBInterface->LoadOutboundRoutes();
        RebuildTree();
        SelectRecord(Store::nsOutboundRoutes, id);
    });
}

void TfrmMain::actEditOutboundRouteExecute()
{
    if (!CanEdit() || SelectedOutboundKey <= tsOutboundRoutes) return;
    Guarded([&] {
        TOutboundRoute route;
        if (!DBInterface->GetOutboundRouteById(RecordIdFromKey(SelectedOutboundKey), route)) return;
        TfrmOutsideRouteProperties dialog(this);
        if (dialog.ShowModal(TEditMode::Edit, *DBInterface, route) != QDialog::Accepted) return;
        // As with trunks, the edited copy is passed whole and selected again by its own Id after
        // the rebuild.
        DBInterface->UpdateOutboundRoute(route);
        DBInterface->SaveOutboundRoutes();
        DBInterface->LoadOutboundRoutes();
        RebuildTree();
        SelectRecord(Store::nsOutboundRoutes, route.Id);
    });
}

void TfrmMain::actDeleteOutboundRouteExecute()
{
    if (!CanEdit() || SelectedOutboundKey <= tsOutboundRoutes) return;
    if (!KxUi::Confirm(this, tr("Delete selected Outbound Route"),
                       tr("Are you sure. Delete the Outbound Route \"%1\"?").arg(CurrentOutboundRoute->Name)))
        return;
    Guarded([&] {
        // The files that DeleteOutboundRoute returns are queued as server deletes, and the node
        // goes once that call has returned.
        enterPendingDeletes(*DBInterface, DBInterface->DeleteOutboundRoute(CurrentOutboundRoute->Id));
        RemoveNodeByKey(SelectedOutboundKey);
        SelectNodeByKey(tsOutboundRoutes);
    });
}
