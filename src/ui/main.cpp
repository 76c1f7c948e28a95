/*
 * Builds the main window: a tree of sections on the left and a stack of pages on the right, with
 * one set of actions shared by the menus, toolbar, popup menus and welcome buttons. The
 * constructor creates the actions, then the pages, then the menus and toolbar that use those
 * actions, then binds welcome buttons that need both. Pages 0 to pgiCount-1 hold the frames in pgi
 * order inside scroll areas, and the Status, Pending changes and History pages are appended after
 * them. The enabling rules in alMainUpdate run each time the event loop is about to wait. Startup
 * work is queued for the first show, and closing asks FormCloseQuery before releasing the session
 * lock.
 */
#include "ui/main.h"

#include "core/DBInterface.h"
#include "store/KXCB.h"
#include "store/KesFSGlobalsCB.h"
#include "store/KxError.h"
#include "store/SessionLock.h"
#include "store/Store.h"
#include "engine/kxVarsXML.h"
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
#include "sync/EngineStatus.h"
#include "ui/connect.h"
#include "ui/fmeCallGroupProperties.h"
#include "ui/fmeDPGroupDial.h"
#include "ui/fmeDialplanWelcome.h"
#include "ui/fmeExtensionNoVoicemail.h"
#include "ui/fmeExtensionWithVoicemail.h"
#include "ui/fmeGlobalSIPExternalGeneral.h"
#include "ui/fmeGlobalSIPInternal.h"
#include "ui/fmeGlobals.h"
#include "ui/fmeGlobalsDialplan.h"
#include "ui/fmeGlobalsSIPExternalCodecs.h"
#include "ui/fmeGlobalsSIPExternalTLS.h"
#include "ui/fmeGlobalsSIPInternalACL.h"
#include "ui/fmeGlobalsSIPInternalCodecs.h"
#include "ui/fmeGlobalsSIPInternalSettings.h"
#include "ui/fmeGlobalsSIPInternalTLS.h"
#include "ui/fmeGolobalsSIPInternalPresence.h"
#include "ui/fmeInboundRouteProperties.h"
#include "ui/fmeInboundRouteWelcome.h"
#include "ui/fmeOutboundRouteProperties.h"
#include "ui/fmeOutboundRouteWelcome.h"
#include "ui/fmeOutgoing.h"
#include "ui/fmeStatus.h"
#include "ui/fmePending.h"
#include "ui/fmeHistory.h"
#include "ui/fmeTrunkProperties.h"
#include "ui/fmeTrunks.h"
#include "ui/fmeUsers.h"
#include "ui/fmeWelcome.h"
#include "ui/fmeWelcomeCallGroups.h"
#include "ui/fmeWelcomeGroups.h"
#include "ui/fmeWelcomeUsers.h"
#include "ui/kfsProgress.h"
#include "ui/kxFrame.h"
#include "ui/kxIcons.h"
#include "ui/kxKeyValueGrid.h"
#include "ui/kxMessages.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Object names of the first pgiCount pages, indexed by the pgi constants; a page's body widget
// takes this name plus "Body", which is how registrationLabel finds it later.
const char* const kPageNames[pgiCount] = {
    "pgWelcome", "pgUsers", "pgWelcomeGroups", "pgTrunksWelcome", "pgDPGroupDial", "pgOutgoing",
    "pgGlobals", "pgWelcomeUsers", "pgExtensionWithVoicemail", "pgDialplanWelcome",
    "pgExtensionNoVoicemail", "pgTrunkProperties", "pgInboundRouteWelcome", "pgInboundRouteProperties",
    "pgOutboundRouteWelcome", "pgOutboundRouteProperties", "pgCallGroupsWelcome", "pgCallGroupProperties",
    "pgGlobalsDialplan", "pgGlobalsSIPExtGen", "pgGlobalsSIPExtCodecs", "pgGlobalsSIPExtTLS",
    "pgGlobalsSIPIntGen", "pgGlobalsSIPIntACL", "pgGlobalsSIPIntCodecs", "pgGlobalsSIPIntPresence",
    "pgGlobalsSIPIntSettings", "pgGlobalsSIPIntTLS"};

// The heading shown above each page's frame.
QString pageHeading(int index)
{
    // Maps a pgi index to its page caption. pgiWelcome's caption is never shown, because
    // createPages gives the welcome page no heading label.
    switch (index) {
    case pgiWelcome: return QStringLiteral("Kestrix");
    case pgiUsers: return QStringLiteral("User");
    case pgiWelcomeGroups: return QStringLiteral("Groups");
    case pgiTrunksWelcome: return QStringLiteral("Trunks");
    case pgiDPGroupDial: return QStringLiteral("Dialplan entry: ring a call group");
    case pgiOutgoing: return QStringLiteral("Dialplan entry: voicemail main menu");
    case pgiGlobals: return QStringLiteral("Global settings");
    case pgiWelcomeUsers: return QStringLiteral("Users");
    case pgiExtensionWithVoicemail: return QStringLiteral("Dialplan entry: extension with voicemail");
    case pgiDialplanWelcome: return QStringLiteral("Dialplan");
    case pgiExtensionNoVoicemail: return QStringLiteral("Dialplan entry: extension without voicemail");
    case pgiTrunkProperties: return QStringLiteral("Trunk");
    case pgiInboundRouteWelcome: return QStringLiteral("Inbound routes");
    case pgiInboundRouteProperties: return QStringLiteral("Inbound route");
    case pgiOutboundRouteWelcome: return QStringLiteral("Outbound routes");
    case pgiOutboundRouteProperties: return QStringLiteral("Outbound route");
    case pgiCallGroupsWelcome: return QStringLiteral("Call groups");
    case pgiCallGroupProperties: return QStringLiteral("Call group");
    case pgiGlobalsDialplan: return QStringLiteral("Globals: Dialplan");
    case pgiGlobalsSIPExtGen: return QStringLiteral("Globals: SIP External General");
    case pgiGlobalsSIPExtCodecs: return QStringLiteral("Globals: SIP External Codecs");
    case pgiGlobalsSIPExtTLS: return QStringLiteral("Globals: SIP External TLS");
    case pgiGlobalsSIPIntGen: return QStringLiteral("Globals: SIP Internal General");
    case pgiGlobalsSIPIntACL: return QStringLiteral("Globals: SIP Internal ACL");
    case pgiGlobalsSIPIntCodecs: return QStringLiteral("Globals: SIP Internal Codecs");
    case pgiGlobalsSIPIntPresence: return QStringLiteral("Globals: SIP Internal Presence");
    case pgiGlobalsSIPIntSettings: return QStringLiteral("Globals: SIP Internal Settings");
    case pgiGlobalsSIPIntTLS: return QStringLiteral("Globals: SIP Internal TLS");
    // Any index outside the pgi constants yields an empty heading.
    default: return QString();
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    // FormCreate: the startup sequence runs at the first activation.
    FirstActivation = true;
    // The object names set here and throughout the constructor let code such as KxRender and
    // findChild reach widgets by name.
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Kestrix"));
    setWindowIcon(KxIcons::AppIcon());
    resize(1000, 660);

    // The window owns the settings block, the global settings and one default record of each kind;
    // the Current pointers hold the record currently selected for display.
    ControlBlock = std::make_unique<TKXControlBlock>();
    FSGlobals = std::make_unique<TKesFSGlobalsCB>();
    CurrentUser = std::make_unique<TUser>();
    CurrentTrunk = std::make_unique<TGateway>();
    CurrentCallGroup = std::make_unique<TKXCallGroup>();
    CurrentInboundRoute = std::make_unique<TInboundRoute>();
    CurrentOutboundRoute = std::make_unique<TOutboundRoute>();

    // Order matters: the menus and toolbar need the actions, and bindWelcomeButtons needs both the
    // actions and the frames built by createPages.
    createActions();
    createPages();
    createMenusAndToolbar();
    createProblemsDock();
    bindWelcomeButtons();
    connectEditActions();

    // The progress window is created once, parented to the main window so Qt deletes it with the
    // window, and stays hidden until something shows it.
    ProgressWindow = new TfrmProgress(this);
    ProgressWindow->hide();

    // The enabling rules run whenever the application is about to wait for
    // input, as an idle-time update would.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TfrmMain::alMainUpdate);
    // The rules run once here so every action starts in the right state before the first idle
    // pass; if there is no event dispatcher, this is the only run until another caller triggers
    // one.
    alMainUpdate();
}

// Members held by unique_ptr are freed here; widgets and actions parented to the window are
// deleted by Qt.
TfrmMain::~TfrmMain() = default;

// Creates every action, parented to the window and added to alMain, and wires the ones whose
// handlers live in this class.
void TfrmMain::createActions()
{
    // A non-empty hint becomes both the tooltip and the status-bar tip; an image of -1 leaves the
    // action with no icon.
    auto make = [this](const char* name, const QString& caption, const QString& hint, int image) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!hint.isEmpty()) {
            a->setToolTip(hint);
            a->setStatusTip(hint);
        }
        if (image >= 0) a->setIcon(KxIcons::Image(image));
        alMain << a;
        return a;
    };
    using namespace KxIcons;
    // Captions go through tr() so they can be translated; the object names stay fixed for lookup.
    actSettings = make("actSettings", tr("Settings"), QString(), imgSettings);
    actExit = make("actExit", tr("E&xit"), tr("Exit"), imgExit);
    actNewInstall = make("actNewInstall", tr("New install"), QString(), -1);
    actSetupWizard = make("actSetupWizard", tr("actSetupWizard"), QString(), imgEditTrunk);
    actChangeIPAddress = make("actChangeIPAddress", tr("Change IP Address"), QString(), -1);
    actGetRootPassword = make("actGetRootPassword", tr("Set root password"), QString(), -1);
    actSave = make("actSave", tr("Save"), QString(), imgSave);
    actCommit = make("actCommit", tr("Commit"), tr("Commit changes to live system"), imgCommit);
    actRollback = make("actRollback", tr("Roll back a commit..."),
                       tr("Undo a commit on the server from the backup it left there"), -1);
    // make gives actRollback no icon because its image is -1, so the theme icon set here is its
    // only one.
    actRollback->setIcon(QIcon::fromTheme(QStringLiteral("edit-undo")));
    actHome = make("actHome", tr("Home"), tr("Goto Home"), imgHome);
    actWelcomeUsers = make("actWelcomeUsers", tr("Users"), QString(), imgUsers);
    actWelcomeDialplan = make("actWelcomeDialplan", tr("Dialplan"), QString(), imgDialplan);
    actWelcomeGroups = make("actWelcomeGroups", tr("Groups"), QString(), imgGroups);
    actWelcomeTrunks = make("actWelcomeTrunks", tr("Trunks"), QString(), imgTrunks);
    actWelcomeInboundRoutes = make("actWelcomeInboundRoutes", tr("Inbound Routes"), QString(), imgInbound);
    actWelcomeOutboundRoutes = make("actWelcomeOutboundRoutes", tr("Outbound Routes"), QString(), imgOutbound);
    actWelcomeGlobals = make("actWelcomeGlobals", tr("Globals"), tr("Show global settings"), imgGlobals);
    actWelcomeCallGroups = make("actWelcomeCallGroups", tr("Call Groups"), QString(), imgGroups);
    actAddUser = make("actAddUser", tr("Add User"), tr("Add a new user"), imgAddUser);
    actEditUser = make("actEditUser", tr("Edit User"), QString(), imgEditUser);
    actDeleteUser = make("actDeleteUser", tr("Delete User"), tr("Delete currently selected user"), imgDeleteUser);
    actAddDialplanEntry = make("actAddDialplanEntry", tr("Add dialplan"), tr("Add Dialplan Entry"), imgAddDialplan);
    actEditDialplanEntry = make("actEditDialplanEntry", tr("Edit Dialplan"), QString(), imgEditDialplan);
    actDeleteDialplanEntry =
        make("actDeleteDialplanEntry", tr("Delete Dialplan"), tr("Delete Dialplan Entry"), imgDeleteDialplan);
    actAddCallGroup = make("actAddCallGroup", tr("Add Call Group"), tr("Add CallGroup"), imgAddCallGroup);
    actEditCallGroup = make("actEditCallGroup", tr("Edit Call Group"), QString(), imgEditCallGroup);
    actDeleteCallGroup = make("actDeleteCallGroup", tr("Delete CallGroup"), tr("Delete CallGroup"), imgDeleteCallGroup);
    actAddTrunk = make("actAddTrunk", tr("Add trunk"), tr("Add trunk"), imgAddTrunk);
    actEditTrunk = make("actEditTrunk", tr("Edit Trunk"), QString(), imgEditTrunk);
    actDeleteTrunk = make("actDeleteTrunk", tr("Delete trunk"), tr("Delete trunk"), imgDeleteTrunk);
    actAddInboundRoute = make("actAddInboundRoute", tr("Add Inbound Route"), tr("Add inbound route"), imgAddInbound);
    actEditInboundRoute = make("actEditInboundRoute", tr("Edit Inbound Route"), QString(), imgEditInbound);
    actDeleteInboundRoute =
        make("actDeleteInboundRoute", tr("Delete Inbound Route"), tr("Delete inbound route"), imgDeleteInbound);
    actAddOutboundRoute =
        make("actAddOutboundRoute", tr("Add Outbound Route"), tr("Add outbound route"), imgAddOutbound);
    actEditOutboundRoute = make("actEditOutboundRoute", tr("Edit Outbound Route"), QString(), imgEditOutbound);
    actDeleteOutboundRoute =
        make("actDeleteOutboundRoute", tr("Delete Outbound Route"), tr("Delete oubound route"), imgDeleteOutbound);
    actEdit = make("actEdit", tr("Edit"), QString(), -1);
    actHelp = make("actHelp", tr("Help"), QString(), imgHelp);
    actCancel = make("actCancel", tr("Cancel"), QString(), -1);
    actAddCallgroupMember = make("actAddCallgroupMember", tr("Add"), QString(), -1);
    actRemoveCallgroupMember = make("actRemoveCallgroupMember", tr("Remove"), QString(), -1);
    actAbout = make("actAbout", tr("About"), QString(), imgHelp);

    connect(actHome, &QAction::triggered, this, &TfrmMain::actHomeExecute);
    connect(actExit, &QAction::triggered, this, &TfrmMain::actExitExecute);
    // New install has no handler of its own: it fires actSetupWizard, so both actions end in
    // actSetupWizardExecute.
    connect(actNewInstall, &QAction::triggered, actSetupWizard, &QAction::trigger);
    connect(actSetupWizard, &QAction::triggered, this, &TfrmMain::actSetupWizardExecute);
    connect(actSettings, &QAction::triggered, this, &TfrmMain::actSettingsExecute);
    connect(actChangeIPAddress, &QAction::triggered, this, &TfrmMain::actChangeIPAddressExecute);
    connect(actAbout, &QAction::triggered, this, &TfrmMain::actAboutExecute);
    // Each welcome action is paired with the tree section key it selects.
    const struct {
        QAction* action;
        int key;
    } welcome[] = {{actWelcomeUsers, tsUsers},
                   {actWelcomeDialplan, tsDialplan},
                   {actWelcomeGroups, tsGroups},
                   {actWelcomeTrunks, tsTrunks},
                   {actWelcomeInboundRoutes, tsInboundRoutes},
                   {actWelcomeOutboundRoutes, tsOutboundRoutes},
                   {actWelcomeGlobals, tsGlobals},
                   {actWelcomeCallGroups, tsCallGroups}};
    // The key is copied into a local so each lambda captures its own value, e.g. actWelcomeTrunks
    // always calls SelectNodeByKey(tsTrunks).
    for (const auto& w : welcome) {
        const int key = w.key;
        connect(w.action, &QAction::triggered, this, [this, key] { SelectNodeByKey(key); });
    }
}

// Builds the menu bar, the toolbar, the status bar and the two popup menus, all from the same
// QAction objects, so enabling or disabling an action changes it everywhere it appears.
void TfrmMain::createMenusAndToolbar()
{
    mnuMain = menuBar();
    mnuMain->setObjectName(QStringLiteral("mnuMain"));
    QMenu* file = mnuMain->addMenu(tr("File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    file->addAction(actExit);
    // A menu bar item shows an action's picture instead of its caption, so
    // the bar carries a caption-only twin of actSettings.
    auto* settingsItem = mnuMain->addAction(actSettings->text());
    // The twin only forwards its trigger; actSettings still does the work.
    settingsItem->setObjectName(QStringLiteral("mnuSettings"));
    connect(settingsItem, &QAction::triggered, actSettings, &QAction::trigger);
    // The twin is a separate action, so it copies actSettings' enabled state on every change to
    // keep the menu item in step.
    connect(actSettings, &QAction::changed, settingsItem,
            [this, settingsItem] { settingsItem->setEnabled(actSettings->isEnabled()); });
    QMenu* admin = mnuMain->addMenu(tr("Administration"));
    admin->setObjectName(QStringLiteral("mnuAdministration"));
    admin->addAction(actNewInstall);
    admin->addAction(actChangeIPAddress);
    admin->addAction(actGetRootPassword);
    admin->addSeparator();
    admin->addAction(actRollback);
    QMenu* help = mnuMain->addMenu(tr("Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    help->addAction(actAbout);

    // The toolbar is fixed in place and shows icons only, at 24 by 24 pixels.
    ToolBar1 = addToolBar(tr("Main"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Each inner list is one toolbar group; a separator is placed between groups.
    const QList<QList<QAction*>> groups = {
        {actAddUser, actEditUser},
        {actHome},
        {actAddDialplanEntry, actDeleteDialplanEntry},
        {actAddCallGroup, actDeleteCallGroup},
        {actSave, actCommit},
        {actDeleteUser, actEditDialplanEntry, actEditCallGroup},
        {actAddTrunk, actEditTrunk, actDeleteTrunk},
        {actAddInboundRoute, actEditInboundRoute, actDeleteInboundRoute},
        {actAddOutboundRoute, actEditOutboundRoute, actDeleteOutboundRoute}};
    // With nine groups this adds eight separators, none before the first group.
    for (int g = 0; g < groups.size(); ++g) {
        if (g > 0) ToolBar1->addSeparator();
        for (QAction* a : groups[g]) ToolBar1->addAction(a);
    }

    // Panel 0 takes the stretch, so it fills the width; the pending label is added as permanent,
    // so it stays at the right edge.
    sbMain = statusBar();
    sbMain->setObjectName(QStringLiteral("sbMain"));
    auto* panel = new QLabel(sbMain);
    panel->setObjectName(QStringLiteral("sbMainPanel0"));
    panel->setMinimumWidth(50);
    sbMain->addWidget(panel, 1);
    auto* pending = new QLabel(sbMain);
    pending->setObjectName(QStringLiteral("sbMainPending"));
    // Only its object name identifies the pending label; this method leaves its text empty.
    sbMain->addPermanentWidget(pending);

    // The tree's popup menu offers add, edit and delete for each record type, one group per type.
    popmnuMain = new QMenu(this);
    popmnuMain->setObjectName(QStringLiteral("popmnuMain"));
    const QList<QList<QAction*>> popGroups = {
        {actAddUser, actEditUser, actDeleteUser},
        {actAddDialplanEntry, actEditDialplanEntry, actDeleteDialplanEntry},
        {actAddCallGroup, actEditCallGroup, actDeleteCallGroup},
        {actAddTrunk, actEditTrunk, actDeleteTrunk},
        {actAddInboundRoute, actEditInboundRoute, actDeleteInboundRoute},
        {actAddOutboundRoute, actEditOutboundRoute, actDeleteOutboundRoute}};
    for (int g = 0; g < popGroups.size(); ++g) {
        if (g > 0) popmnuMain->addSeparator();
        for (QAction* a : popGroups[g]) popmnuMain->addAction(a);
    }
    // The dialplan popup offers only editing and deleting a dialplan entry.
    popmnuDialplan = new QMenu(this);
    popmnuDialplan->setObjectName(QStringLiteral("popmnuDialplan"));
    popmnuDialplan->addAction(actEditDialplanEntry);
    popmnuDialplan->addAction(actDeleteDialplanEntry);
}

// QList::value returns nullptr for an index outside the list, so callers can pass any int.
QWidget* TfrmMain::Page(int index) const { return m_pages.value(index); }

// Sets the bold heading label of a page; an unknown index or a page with no lblHeading, such as
// the welcome page, leaves everything unchanged.
void TfrmMain::SetPageHeading(int index, const QString& text)
{
    if (QWidget* page = Page(index))
        if (auto* heading = page->findChild<QLabel*>(QStringLiteral("lblHeading"))) heading->setText(text);
}

// Builds the section tree and the page stack, wraps every frame in its page, and puts both into
// the splitter that becomes the central widget.
void TfrmMain::createPages()
{
    // The tree has one hidden-header column, single selection and no in-place editing; its context
    // menu is raised through a signal handled below.
    tvMain = new QTreeWidget(this);
    tvMain->setObjectName(QStringLiteral("tvMain"));
    tvMain->setHeaderHidden(true);
    tvMain->setColumnCount(1);
    tvMain->setRootIsDecorated(true);
    tvMain->setIconSize(QSize(16, 16));
    tvMain->setUniformRowHeights(true);
    tvMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvMain->setSelectionMode(QAbstractItemView::SingleSelection);
    tvMain->setContextMenuPolicy(Qt::CustomContextMenu);
    // Long record names scroll sideways rather than being cut off.
    tvMain->header()->setStretchLastSection(false);
    // ResizeToContents with the last section not stretched lets the column grow past the view,
    // which brings the horizontal scroll bar.
    tvMain->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tvMain->setTextElideMode(Qt::ElideNone);
    // Never narrower than the section captions (the deepest is two levels down).
    tvMain->setMinimumWidth(tvMain->fontMetrics().horizontalAdvance(QStringLiteral("SIP External General"))
                            + 2 * tvMain->indentation() + 16 + 40);
    // Only the new item is passed on; Qt passes null as current when no item is current.
    connect(tvMain, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { tvMainChange(current); });
    // The right-click position goes to showTreeContextMenu, which picks what menu to show.
    connect(tvMain, &QWidget::customContextMenuRequested, this, &TfrmMain::showTreeContextMenu);

    // nbMain holds one page per view; the page at stack index i is the one for pgi constant i,
    // because pages are added in that order below.
    nbMain = new QStackedWidget(this);
    nbMain->setObjectName(QStringLiteral("nbMain"));

    // The frames are created without a parent; they are reparented when added to a page layout.
    frameWelcome1 = new TframeWelcome;
    frameUsers1 = new TframeUsers;
    frameWelcomeGroups1 = new TframeWelcomeGroups;
    frameTrunks1 = new TframeTrunks;
    frameDPGroupDial1 = new TframeDPGroupDial;
    frameOutgoing1 = new TframeOutgoing;
    frameGlobals1 = new TframeGlobals;
    frameWelcomeUsers1 = new TframeWelcomeUsers;
    frameExtensionWithVoicemail1 = new TframeExtensionWithVoicemail;
    frameDialplanWelcome1 = new TframeDialplanWelcome;
    frameExtensionNoVoicemail1 = new TframeExtensionNoVoicemail;
    frameTrunkProperties1 = new TframeTrunkProperties;
    frameInboundRouteWelcome1 = new TframeInboundRouteWelcome;
    frameInboundRouteProperties1 = new TframeInboundRouteProperties;
    frameOutboundRouteWelcome1 = new TframeOutboundRouteWelcome;
    frameOutboundRouteProperties1 = new TframeOutboundRouteProperties;
    frameWelcomeCallGroups1 = new TframeWelcomeCallGroups;
    frameCallGroupProperties1 = new TframeCallGroupProperties;
    frameGlobalsDialplan1 = new TframeGlobalsDialplan;
    frameGlobalsSIPExtGen1 = new TframeGlobalsSIPExtGen;
    frameGlobalsSIPExtCodecs1 = new TframeGlobalsSIPExtCodecs;
    frameGlobalsSIPExtTLS1 = new TframeGlobalsSIPExtTLS;
    frameGlobalsSIPInt1 = new TframeGlobalsSIPInt;
    frameGlobalsSIPIntACL1 = new TframeGlobalsSIPIntACL;
    frameGlobalsSIPIntCodecs1 = new TframeGlobalsSIPIntCodecs;
    frameGlobalsSIPIntPresence1 = new TframeGlobalsSIPIntPresence;
    frameGlobalsSIPIntSettings1 = new TframeGlobalsSIPIntSettings;
    frameGlobalsSIPIntTLS1 = new TframeGlobalsSIPIntTLS;

    // Array order must match the pgi constants, because position i decides both the page name and
    // the stack index the frame ends up at.
    QWidget* frames[pgiCount] = {frameWelcome1,
                                 frameUsers1,
                                 frameWelcomeGroups1,
                                 frameTrunks1,
                                 frameDPGroupDial1,
                                 frameOutgoing1,
                                 frameGlobals1,
                                 frameWelcomeUsers1,
                                 frameExtensionWithVoicemail1,
                                 frameDialplanWelcome1,
                                 frameExtensionNoVoicemail1,
                                 frameTrunkProperties1,
                                 frameInboundRouteWelcome1,
                                 frameInboundRouteProperties1,
                                 frameOutboundRouteWelcome1,
                                 frameOutboundRouteProperties1,
                                 frameWelcomeCallGroups1,
                                 frameCallGroupProperties1,
                                 frameGlobalsDialplan1,
                                 frameGlobalsSIPExtGen1,
                                 frameGlobalsSIPExtCodecs1,
                                 frameGlobalsSIPExtTLS1,
                                 frameGlobalsSIPInt1,
                                 frameGlobalsSIPIntACL1,
                                 frameGlobalsSIPIntCodecs1,
                                 frameGlobalsSIPIntPresence1,
                                 frameGlobalsSIPIntSettings1,
                                 frameGlobalsSIPIntTLS1};
    // The first 18 frames, through frameCallGroupProperties1, take their names from this list.
    const char* const frameNames[18] = {
        "frameWelcome1", "frameUsers1", "frameWelcomeGroups1", "frameTrunks1", "frameDPGroupDial1",
        "frameOutgoing1", "frameGlobals1", "frameWelcomeUsers1", "frameExtensionWithVoicemail1",
        "frameDialplanWelcome1", "frameExtensionNoVoicemail1", "frameTrunkProperties1",
        "frameInboundRouteWelcome1", "frameInboundRouteProperties1", "frameOutboundRouteWelcome1",
        "frameOutboundRouteProperties1", "frameWelcomeCallGroups1", "frameCallGroupProperties1"};
    // The global-settings frames, counted from pgiGlobalsDialplan, take their names from this
    // second list.
    const char* const globalsFrameNames[10] = {
        "frameGlobalsDialplan1", "frameGlobalsSIPExtGen1", "frameGlobalsSIPExtCodecs1",
        "frameGlobalsSIPExtTLS1", "frameGlobalsSIPInt1", "frameGlobalsSIPIntACL1",
        "frameGlobalsSIPIntCodecs1", "frameGlobalsSIPIntPresence1", "frameGlobalsSIPIntSettings1",
        "frameGlobalsSIPIntTLS1"};
    // Object names are set by looping over the array, so they follow the same pgi order as the
    // frames.
    for (int i = 0; i < 18; ++i) frames[i]->setObjectName(QString::fromLatin1(frameNames[i]));
    // Index i maps to globalsFrameNames[i - pgiGlobalsDialplan], so the first global frame reads
    // entry 0.
    for (int i = pgiGlobalsDialplan; i < pgiCount; ++i)
        frames[i]->setObjectName(QString::fromLatin1(globalsFrameNames[i - pgiGlobalsDialplan]));

    // Each pgi index gets a scroll area holding a body widget whose vertical layout has an
    // optional heading and the frame.
    for (int i = 0; i < pgiCount; ++i) {
        // Each page scrolls when the window is smaller than its frame.
        auto* page = new QScrollArea;
        // The page name comes from kPageNames[i], so both tables must keep the same order.
        page->setObjectName(QString::fromLatin1(kPageNames[i]));
        // Resizable means the body is stretched to fill the viewport, with scroll bars only when
        // the viewport is smaller than the body needs.
        page->setWidgetResizable(true);
        page->setFrameShape(QFrame::NoFrame);
        auto* body = new QWidget;
        body->setObjectName(QString::fromLatin1(kPageNames[i]) + QStringLiteral("Body"));
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(14, 10, 14, 10);
        layout->setSpacing(8);
        // Only the welcome page lacks a heading, so on every other page the heading sits at layout
        // position 0.
        if (i != pgiWelcome) {
            auto* heading = new QLabel(pageHeading(i), body);
            heading->setObjectName(QStringLiteral("lblHeading"));
            QFont f = heading->font();
            f.setBold(true);
            // The heading is bold and one quarter larger than the base font, e.g. 10 points become
            // 12.5.
            f.setPointSizeF(f.pointSizeF() * 1.25);
            heading->setFont(f);
            layout->addWidget(heading);
        }
        // A stretch factor of 1 gives the frame all the extra height under the heading.
        layout->addWidget(frames[i], 1);
        page->setWidget(body);
        // Pages are appended, so this page's stack index equals i, and m_pages keeps the same
        // index for Page().
        nbMain->addWidget(page);
        m_pages << page;
    }

    // The pages that show one frame under their heading: Status, Pending
    // changes and History.
    auto plainPage = [this](QWidget* frame, const char* name, const QString& caption) {
        // A plain widget instead of a scroll area, with the same margins and heading style as the
        // other pages.
        auto* page = new QWidget;
        page->setObjectName(QLatin1String(name));
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(14, 10, 14, 10);
        layout->setSpacing(8);
        auto* heading = new QLabel(caption, page);
        heading->setObjectName(QStringLiteral("lblHeading"));
        QFont f = heading->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.25);
        heading->setFont(f);
        layout->addWidget(heading);
        // The frame gets the extra height, as on the scrolling pages.
        layout->addWidget(frame, 1);
        // These pages are appended after the pgiCount scrolling pages, so Status is at index
        // pgiCount, Pending changes at pgiCount+1 and History at pgiCount+2.
        nbMain->addWidget(page);
        m_pages << page;
    };
    // The Status page: the tables scroll by themselves.
    frameStatus1 = new TframeStatus;
    // The Status frame asks for a refresh by signal, and the window does the refresh in
    // RefreshEngineStatus.
    frameStatus1->setObjectName(QStringLiteral("frameStatus1"));
    // Status is the first page added after the pgi pages, so its index is pgiCount.
    plainPage(frameStatus1, "pgStatus", tr("Status"));
    // The frame only raises the request; the window does the work in RefreshEngineStatus.
    connect(frameStatus1, &TframeStatus::RefreshRequested, this, &TfrmMain::RefreshEngineStatus);
    // The Pending changes page comes next, at index pgiCount+1.
    framePending1 = new TframePending;
    framePending1->setObjectName(QStringLiteral("framePending1"));
    plainPage(framePending1, "pgPending", tr("Pending changes"));
    // Dropping selected pending changes is likewise carried out by the window.
    connect(framePending1, &TframePending::DropRequested, this, &TfrmMain::DropSelectedPendingChanges);
    frameHistory1 = new TframeHistory;
    frameHistory1->setObjectName(QStringLiteral("frameHistory1"));
    // History has no signal wired here; it is appended last, at pgiCount+2.
    plainPage(frameHistory1, "pgHistory", tr("History"));
    // The user and trunk pages say whether the phone or trunk is registered,
    // as of the last refresh of the Status page.
    auto registrationLabel = [this](int pageIndex, const char* name) {
        // The body is looked up by the kPageNames name plus "Body" given in the loop above.
        auto* body = m_pages[pageIndex]->findChild<QWidget*>(QString::fromLatin1(kPageNames[pageIndex]) + QStringLiteral("Body"));
        auto* label = new QLabel(body);
        label->setObjectName(QLatin1String(name));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Inserting at position 1 puts the label just under the heading and above the frame; the
        // cast holds because every body was given a QVBoxLayout.
        static_cast<QVBoxLayout*>(body->layout())->insertWidget(1, label);
        return label;
    };
    // Only the user page and the trunk properties page get a registration label.
    lblUserRegistration = registrationLabel(pgiUsers, "lblUserRegistration");
    lblTrunkRegistration = registrationLabel(pgiTrunkProperties, "lblTrunkRegistration");

    // The pages show records with their controls disabled: the disabled
    // text is kept dark enough to read.
    QPalette pal = nbMain->palette();
    // Disabled text on the page stack is set to dark grey on a near-white base; child widgets
    // inherit the stack's palette.
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0x40, 0x40, 0x40));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x40, 0x40, 0x40));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x40, 0x40, 0x40));
    pal.setColor(QPalette::Disabled, QPalette::Base, QColor(0xf7, 0xf7, 0xf7));
    // Set on nbMain, the palette reaches every page, but not the tree.
    nbMain->setPalette(pal);

    // Record pages are views: their input controls never accept input here.
    frameUsers1->SetEditable(false);
    // The nine record frames are put in view-only mode, together with the user frame above.
    frameExtensionWithVoicemail1->SetEditable(false);
    frameExtensionNoVoicemail1->SetEditable(false);
    frameDPGroupDial1->SetEditable(false);
    frameOutgoing1->SetEditable(false);
    frameTrunkProperties1->SetEditable(false);
    frameInboundRouteProperties1->SetEditable(false);
    frameOutboundRouteProperties1->SetEditable(false);
    frameCallGroupProperties1->SetEditable(false);

    // The splitter puts the tree on the left and the page stack on the right.
    splitMain = new QSplitter(Qt::Horizontal, this);
    splitMain->setObjectName(QStringLiteral("splitMain"));
    splitMain->addWidget(tvMain);
    splitMain->addWidget(nbMain);
    // With stretch factors of 0 and 1, resizing the window changes only the page stack and the
    // tree keeps its width.
    splitMain->setStretchFactor(0, 0);
    splitMain->setStretchFactor(1, 1);
    splitMain->setChildrenCollapsible(false);
    // A starting split of 200 and 800 pixels; RestoreLayout replaces it with the stored position.
    splitMain->setSizes({200, 800});
    setCentralWidget(splitMain);
    // The window opens on the welcome page.
    nbMain->setCurrentIndex(pgiWelcome);
}

// Gives welcome-page buttons the shared actions, so each button takes its action's icon, tooltip
// and enabled state and triggers it when clicked.
void TfrmMain::bindWelcomeButtons()
{
    // The welcome page's section buttons select tree sections, while each section welcome page's
    // button adds a record of that kind; the groups page instead reselects its own section.
    const struct {
        QToolButton* button;
        QAction* action;
    } binds[] = {{frameWelcome1->btnWelcomeUsers, actWelcomeUsers},
                 {frameWelcome1->btnWelcomeDialplan, actWelcomeDialplan},
                 {frameWelcome1->btnWelcomeGroups, actWelcomeGroups},
                 {frameWelcome1->btnWelcomeTrunks, actWelcomeTrunks},
                 {frameWelcome1->btnWelcomeInboundRoutes, actWelcomeInboundRoutes},
                 {frameWelcome1->btnWelcomeOutboundRoutes, actWelcomeOutboundRoutes},
                 {frameWelcome1->btnWelcomeGlobals, actWelcomeGlobals},
                 {frameWelcomeUsers1->btnWelcome, actAddUser},
                 {frameDialplanWelcome1->btnWelcome, actAddDialplanEntry},
                 {frameWelcomeGroups1->btnWelcome, actWelcomeGroups},
                 {frameWelcomeCallGroups1->btnWelcome, actAddCallGroup},
                 {frameTrunks1->btnWelcome, actAddTrunk},
                 {frameInboundRouteWelcome1->btnWelcome, actAddInboundRoute},
                 {frameOutboundRouteWelcome1->btnWelcome, actAddOutboundRoute}};
    for (const auto& b : binds) {
        // setDefaultAction keeps the button in step with its action from here on.
        b.button->setDefaultAction(b.action);
        b.button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
}

// ---------------------------------------------------------------------------
// Status bar, layout, texts

void TfrmMain::SetStatus(int panel, const QString& text)
{
    // Calls for any panel other than 0 do nothing.
    if (panel != 0) return; // the status bar has one panel
    auto* label = sbMain->findChild<QLabel*>(QStringLiteral("sbMainPanel0"));
    label->setText(text);
    // repaint() draws the text at once, so it shows even while a long operation keeps the event
    // loop from running.
    label->repaint();
}

// Reads back panel 0's text; any other panel gives an empty string.
QString TfrmMain::StatusText(int panel) const
{
    if (panel != 0) return {};
    return sbMain->findChild<QLabel*>(QStringLiteral("sbMainPanel0"))->text();
}

// Applies the stored splitter position and key-column widths to the window.
void TfrmMain::RestoreLayout()
{
    // Before the window is laid out, the splitter may still be narrow, so the window width minus
    // 20 serves as a floor.
    const int total = qMax(splitMain->width(), width() - 20);
    // The tree gets at least 100 pixels and leaves at least 200 for the pages; e.g. total 980
    // keeps a stored 250, turns 0 into 100 and 5000 into 780.
    const int left = qBound(100, ControlBlock->SplitterPos, qMax(100, total - 200));
    // The right side gets what remains, never under 200; with total 980 and left 250 that is 730.
    splitMain->setSizes({left, qMax(200, total - left)});
    // The two key/value grids get their stored key-column widths back.
    frameOutboundRouteProperties1->vleOutboundRouteOptions->SetKeyColWidth(ControlBlock->OutboundRouteKeyColWidth);
    frameTrunkProperties1->vleTrunkProperties->SetKeyColWidth(ControlBlock->TrunkKeyColWidth);
}

// Writes the splitter position and both key-column widths back to the settings file.
void TfrmMain::StoreLayout()
{
    // The file is reloaded first, so the save writes these three values over what the file now
    // holds, not over values read earlier.
    ControlBlock->LoadFromFile();
    ControlBlock->OutboundRouteKeyColWidth = frameOutboundRouteProperties1->vleOutboundRouteOptions->KeyColWidth();
    ControlBlock->TrunkKeyColWidth = frameTrunkProperties1->vleTrunkProperties->KeyColWidth();
    // If the splitter reports no sizes, the previous position is kept.
    ControlBlock->SplitterPos = splitMain->sizes().value(0, ControlBlock->SplitterPos);
    // Saving comes last, after the three layout values are taken from the window.
    ControlBlock->SaveToFile();
}

// Fills the welcome page's text boxes: a greeting and one description per section.
void TfrmMain::SetWelcomeTexts()
{
    using KxFrame::SetMemoText;
    // The texts use carriage returns as line breaks, and a double one starts a new paragraph; they
    // are passed to SetMemoText as written.
    SetMemoText(frameWelcome1->memWelcome,
                QStringLiteral("\rWelcome to Kestrix.\r\rKestrix is a software PBX which uses the enterprise "
                               "class, FreeSWITCH telephony engine at it's core.\r\rKestrix aims to have all "
                               "of the features that you would expect from a traditional PBX, at a fraction "
                               "of the cost\r\rPlease navigate the tree on the left, or by clicking on the "
                               "buttons below."));
    SetMemoText(frameWelcome1->memWelcomePageUsers,
                QStringLiteral("This is the place where all of the Users (phones) are configured."));
    SetMemoText(frameWelcome1->memWelcomePageDialplan,
                QStringLiteral("This is the place where all of the Dialplan entries are configured.\re.g. "
                               "When somebody dials the number XXX, what actually happens?"));
    SetMemoText(frameWelcome1->memWelcomePageGroups,
                QStringLiteral("This is the place where all of the Groups are configured.\re.g. Hunt and "
                               "Pickup groups."));
    SetMemoText(frameWelcome1->memWelcomePageTrunks,
                QStringLiteral("This is the place where all of the Trunks are configured.\re.g. SIP Trunks "
                               "that will connect to a SIP provider."));
    SetMemoText(frameWelcome1->memWelcomePageInboundRoutes,
                QStringLiteral("This is the place where Inbound Routes are configured.\re.g. When an outside "
                               "caller rings our external number, what happens?"));
    SetMemoText(frameWelcome1->memWelcomePageOutboundRoutes,
                QStringLiteral("This is the place where Outbound Routes are configured.\re.g. Dial 9 for an "
                               "outside line and then an external number"));
    SetMemoText(frameWelcome1->memWelcomePageGlobals,
                QStringLiteral("This is the place where system wide globals are configured.\re.g. Default "
                               "password, Country, Outbound caller ID"));
}

// ---------------------------------------------------------------------------
// Helpers

bool TfrmMain::Guarded(const std::function<void()>& step)
{
    // Runs one step and returns true if it finished; an EKXError shows its Message and a
    // std::exception shows what(), both in an error box, and the result is false. Other exception
    // types are not caught here.
    try {
        step();
        return true;
    } catch (const EKXError& e) {
        // EKXError is caught before std::exception, so its own message is used rather than what().
        KxUi::ShowError(this, e.Message);
    } catch (const std::exception& e) {
        // what() is read as local 8-bit text.
        KxUi::ShowError(this, QString::fromLocal8Bit(e.what()));
    }
    // Reached only after one of the two catches has shown its error.
    return false;
}

// Queues the startup work rather than running it inside the show event.
void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The queued call runs after the show event returns and the window is on screen; each show
    // while FirstActivation is still set queues one call.
    if (FirstActivation) QMetaObject::invokeMethod(this, &TfrmMain::FormActivate, Qt::QueuedConnection);
}

// Closes only if FormCloseQuery agrees; a refused close leaves the window open and keeps the
// session lock.
void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Once closed the window changes nothing more: another program may go on.
    if (m_sessionLock) m_sessionLock->Unlock();
    // The lock is released before the close is accepted, and only when a lock is held.
    event->accept();
}
