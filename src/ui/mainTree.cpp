// The navigation tree: building it, finding and selecting nodes, and what a
// selection shows.
#include "ui/main.h"

#include "core/DBInterface.h"
#include "records/CallGroup.h"
#include "records/CallGroupList.h"
#include "records/Gateway.h"
#include "records/InboundRoute.h"
#include "records/InboundRouteList.h"
#include "records/OutboundRoute.h"
#include "records/OutboundRouteList.h"
#include "records/User.h"
#include "records/UserList.h"
#include "records/basicdialplanentrylist.h"
#include "records/gatewaylist.h"
#include "store/Store.h"
#include "ui/kxIcons.h"

#include <QMenu>
#include <QStackedWidget>
#include <QTreeWidget>

namespace {

// Every tree node keeps its integer key under this role in column 0; FindNodeByKey and
// tvMainChange read it back from there.
constexpr int KeyRole = Qt::UserRole;


// The children of the Globals node: key and caption, with the parent key.
struct TGlobalsNode {
    // The key of a Globals node; globalsKind turns it into a CurrentKind value.
    int Key;
    // The key of the node this one hangs under; it must be the Globals section or an entry listed
    // earlier in kGlobalsNodes.
    int Parent;
    const char* Caption;
};
// The order matters: 18 and 21 come before the entries that name them as parent, so BuildTree's
// hash already holds each parent when its child is created.
const TGlobalsNode kGlobalsNodes[] = {
    {17, 16, "Dialplan"},  {18, 16, "SIP External General"}, {19, 18, "Codecs"},   {20, 18, "TLS"},
    {21, 16, "SIP Internal General"}, {22, 21, "ACL"},       {23, 21, "Codecs"},   {24, 21, "Presence"},
    {25, 21, "Settings"},  {26, 21, "TLS"}};

// CurrentKind of a globals node (16 to 26).
int globalsKind(int key) { return key == 16 ? 6 : key == 17 ? 7 : key - 18 + 9; }
} // namespace

// ---------------------------------------------------------------------------
// Navigation tree

int TfrmMain::SectionOfKey(int key) { return QString::number(key).left(2).toInt(); }

// Record keys carry their section as the first two decimal digits and the record id as the rest,
// e.g. 1203 gives section 12 (SectionOfKey) and id 3; a two-digit key gives id 0.
int TfrmMain::RecordIdFromKey(int key) { return QString::number(key).mid(2).toInt(); }

void TfrmMain::BuildTree()
{
    // Selecting while building would refill pages for nothing; the tree is
    // built silently and ends with no node selected.
    const QSignalBlocker block(tvMain);
    // Repaints are held off while the nodes are inserted one by one and switched back on at the
    // end; nothing in between returns early.
    tvMain->setUpdatesEnabled(false);

    // Top-level nodes carry their section code as key, the icon for image, and the caption as
    // tooltip.
    auto section = [this](int code, const QString& caption, int image) {
        auto* node = new QTreeWidgetItem(tvMain, QStringList(caption));
        node->setData(0, KeyRole, code);
        node->setIcon(0, KxIcons::Image(image));
        node->setToolTip(0, caption);
        return node;
    };
    // Child nodes take their parent's icon, so every node in a section looks alike.
    auto child = [](QTreeWidgetItem* parent, const QString& caption, int key) {
        auto* node = new QTreeWidgetItem(parent, QStringList(caption));
        node->setData(0, KeyRole, key);
        node->setIcon(0, parent->icon(0));
        node->setToolTip(0, caption);
        return node;
    };

    using namespace KxIcons;
    QTreeWidgetItem* status = section(tsStatus, tr("Status"), imgHome);
    // The theme icon is used when the platform has one; otherwise the imgHome icon already set
    // stays.
    status->setIcon(0, QIcon::fromTheme(QStringLiteral("network-server"), status->icon(0)));
    QTreeWidgetItem* pendingNode = section(tsPending, tr("Pending changes"), imgHome);
    pendingNode->setIcon(0, QIcon::fromTheme(QStringLiteral("document-send"), pendingNode->icon(0)));
    QTreeWidgetItem* historyNode = section(tsHistory, tr("History"), imgHome);
    historyNode->setIcon(0, QIcon::fromTheme(QStringLiteral("document-open-recent"), historyNode->icon(0)));
    QTreeWidgetItem* users = section(tsUsers, tr("Users"), imgUsers);
    for (const auto& [caption, key] : UserNodes()) child(users, caption, key);
    QTreeWidgetItem* dialplan = section(tsDialplan, tr("Dialplan"), imgDialplan);
    for (const auto& [caption, key] : DialplanNodes()) child(dialplan, caption, key);
    QTreeWidgetItem* groups = section(tsGroups, tr("Groups"), imgGroups);
    // CallGroups is a child of Groups whose key is tsCallGroups itself, so selecting it reaches
    // the tsCallGroups case rather than tsGroups.
    QTreeWidgetItem* callGroups = child(groups, tr("CallGroups"), tsCallGroups);
    for (const auto& [caption, key] : CallGroupNodes()) child(callGroups, caption, key);
    QTreeWidgetItem* trunks = section(tsTrunks, tr("Trunks"), imgTrunks);
    for (const auto& [caption, key] : TrunkNodes()) child(trunks, caption, key);
    QTreeWidgetItem* inbound = section(tsInboundRoutes, tr("Inbound routes"), imgInbound);
    for (const auto& [caption, key] : InboundRouteNodes()) child(inbound, caption, key);
    QTreeWidgetItem* outbound = section(tsOutboundRoutes, tr("Outbound routes"), imgOutbound);
    for (const auto& [caption, key] : OutboundRouteNodes()) child(outbound, caption, key);
    QTreeWidgetItem* globals = section(tsGlobals, tr("Globals"), imgGlobals);
    // Seeded with the Globals section so that the entries whose parent key is tsGlobals can find
    // it; each new node is added so that later entries can hang under it.
    QHash<int, QTreeWidgetItem*> globalsByKey{{tsGlobals, globals}};
    for (const TGlobalsNode& g : kGlobalsNodes)
        globalsByKey[g.Key] = child(globalsByKey.value(g.Parent), QString::fromLatin1(g.Caption), g.Key);

    tvMain->expandAll();
    // Leaves no current node, so the first click on any node, even the first one, counts as a
    // change.
    tvMain->setCurrentItem(nullptr);
    tvMain->clearSelection();
    tvMain->setUpdatesEnabled(true);
}

void TfrmMain::RebuildTree()
{
    {
        const QSignalBlocker block(tvMain);
        // Clearing under a blocker keeps the deletion of the current node from calling
        // tvMainChange on a node being destroyed.
        tvMain->clear();
    }
    BuildTree();
}

QTreeWidgetItem* TfrmMain::FindNodeByKey(int key) const
{
    // A pre-order walk over every node, linear in the size of the tree; with duplicate keys the
    // first one in tree order wins, and an unknown key gives null.
    QTreeWidgetItemIterator it(tvMain);
    for (; *it; ++it)
        if ((*it)->data(0, KeyRole).toInt() == key) return *it;
    return nullptr;
}

void TfrmMain::SelectNodeByKey(int key)
{
    QTreeWidgetItem* node = FindNodeByKey(key);
    if (!node) return;
    if (tvMain->currentItem() == node) {
        // Already current: show its page again (the Home page may be in front).
        tvMainChange(node);
        return;
    }
    // setCurrentItem signals only a real change, which is why the node that is already current is
    // handled above.
    tvMain->setCurrentItem(node);
}

void TfrmMain::RemoveNodeByKey(int key)
{
    QTreeWidgetItem* node = FindNodeByKey(key);
    if (!node) return;
    // Blocked so that removing the current node does not select a neighbour and show its page.
    // Deleting the item also removes its children.
    const QSignalBlocker block(tvMain);
    delete node;
}

void TfrmMain::ResetSelection()
{
    // -1 means "none selected"; tvMainChange calls this before setting the one key that matches
    // the new section.
    SelectedUserKey = -1;
    SelectedDialplanKey = -1;
    SelectedTrunkKey = -1;
    SelectedInboundKey = -1;
    SelectedOutboundKey = -1;
    SelectedCallGroupKey = -1;
}

void TfrmMain::tvMainChange(QTreeWidgetItem* node)
{
    if (!node) return;
    const int data = node->data(0, KeyRole).toInt();
    // For a section node the key is the section code itself; for a record node it is the first two
    // digits, so both reach the same case.
    const int section = SectionOfKey(data);
    Guarded([&] {
        switch (section) {
        case tsUsers:
            CurrentKind = 0;
            ResetSelection();
            SelectedUserKey = data;
            // The section node itself shows the section's welcome page; any other node in it shows
            // the record page for SelectedUserKey.
            if (data == tsUsers) nbMain->setCurrentIndex(pgiWelcomeUsers);
            else ShowUserPage();
            break;
        case tsDialplan:
            CurrentKind = 1;
            ResetSelection();
            SelectedDialplanKey = data;
            if (data == tsDialplan) nbMain->setCurrentIndex(pgiDialplanWelcome);
            else ShowDialplanEntryPage();
            break;
        case tsGroups:
            CurrentKind = 2;
            ResetSelection();
            // Groups stores no selected key: the node only leads to its welcome page, and its call
            // groups child has a case of its own.
            nbMain->setCurrentIndex(pgiWelcomeGroups);
            break;
        case tsTrunks:
            CurrentKind = 3;
            ResetSelection();
            SelectedTrunkKey = data;
            if (data == tsTrunks) nbMain->setCurrentIndex(pgiTrunksWelcome);
            else ShowTrunkPage();
            break;
        case tsInboundRoutes:
            CurrentKind = 4;
            ResetSelection();
            SelectedInboundKey = data;
            if (data == tsInboundRoutes) nbMain->setCurrentIndex(pgiInboundRouteWelcome);
            else ShowInboundRoutePage();
            break;
        case tsOutboundRoutes:
            CurrentKind = 5;
            ResetSelection();
            SelectedOutboundKey = data;
            if (data == tsOutboundRoutes) nbMain->setCurrentIndex(pgiOutboundRouteWelcome);
            else ShowOutboundRoutePage();
            break;
        case tsStatus:
            CurrentKind = -1;
            ResetSelection();
            ShowStatusPage();
            break;
        case tsPending:
            CurrentKind = -1;
            ResetSelection();
            ShowPendingPage();
            break;
        case tsHistory:
            CurrentKind = -1;
            ResetSelection();
            ShowHistoryPage();
            break;
        case tsCallGroups:
            // Kind 8 does not overlap globalsKind, which gives 6, 7 and 9 to 17 for keys 16 to 26.
            CurrentKind = 8;
            ResetSelection();
            SelectedCallGroupKey = data;
            if (data == tsCallGroups) nbMain->setCurrentIndex(pgiCallGroupsWelcome);
            else ShowCallGroupPage();
            break;
        default:
            // A key that matches no case reaches here. Only keys from tsGlobals to tsGlobalsLast
            // change the page; any other leaves CurrentKind and the page as they were.
            if (data >= tsGlobals && data <= tsGlobalsLast) {
                // e.g. key 16 gives 6, 17 gives 7, 18 gives 9 and 26 gives 17.
                CurrentKind = globalsKind(data);
                ResetSelection();
                ShowGlobalsPages();
            }
            break;
        }
    });
    // Runs even when the page code failed inside Guarded, so the actions match the node now
    // current.
    alMainUpdate();
}

void TfrmMain::showTreeContextMenu(const QPoint& pos)
{
    QTreeWidgetItem* node = tvMain->itemAt(pos);
    // A right click on another node makes it current first, so the menu acts on the node under the
    // cursor; a click on empty space keeps the current node.
    if (node && node != tvMain->currentItem()) tvMain->setCurrentItem(node);
    alMainUpdate();
    // Only dialplan entries get the dialplan menu. The Dialplan section node, other nodes and
    // empty space (node null) get the main menu.
    const bool dialplanEntry = node && SectionOfKey(node->data(0, KeyRole).toInt()) == tsDialplan
                               && node->data(0, KeyRole).toInt() != tsDialplan;
    QMenu* menu = dialplanEntry ? popmnuDialplan : popmnuMain;
    menu->popup(tvMain->viewport()->mapToGlobal(pos));
}
