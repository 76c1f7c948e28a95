#pragma once
// The application's one main window and its controller: it owns the settings,
// the progress window and the database interface, runs the startup sequence,
// shows the navigation tree and the read-only record pages, and offers the
// actions that change the model.
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QDockWidget;
struct TConfigCheckResult;
class QTreeWidgetItem;

class TDBInterface;
class TSessionLock;
class TKXControlBlock;
class TKesFSGlobalsCB;
class TfrmProgress;
class TUser;
class TGateway;
class TKXCallGroup;
class TInboundRoute;
class TOutboundRoute;

class TframeWelcome;
class TframeUsers;
class TframeWelcomeGroups;
class TframeTrunks;
class TframeDPGroupDial;
class TframeOutgoing;
class TframeWelcomeUsers;
class TframeExtensionWithVoicemail;
class TframeDialplanWelcome;
class TframeExtensionNoVoicemail;
class TframeTrunkProperties;
class TframeInboundRouteWelcome;
class TframeInboundRouteProperties;
class TframeOutboundRouteWelcome;
class TframeOutboundRouteProperties;
class TframeWelcomeCallGroups;
class TframeCallGroupProperties;
class TframeGlobals;
class TframeGlobalsDialplan;
class TframeGlobalsSIPExtGen;
class TframeGlobalsSIPExtCodecs;
class TframeGlobalsSIPExtTLS;
class TframeGlobalsSIPInt;
class TframeGlobalsSIPIntACL;
class TframeGlobalsSIPIntCodecs;
class TframeGlobalsSIPIntPresence;
class TframeGlobalsSIPIntSettings;
class TframeGlobalsSIPIntTLS;
class TframeStatus;
class TframePending;
class TframeHistory;
class QLabel;
struct TEngineStatus;

// Page indexes of nbMain.
enum TMainPage {
    pgiWelcome = 0, pgiUsers = 1, pgiWelcomeGroups = 2, pgiTrunksWelcome = 3, pgiDPGroupDial = 4,
    pgiOutgoing = 5, pgiGlobals = 6, pgiWelcomeUsers = 7, pgiExtensionWithVoicemail = 8,
    pgiDialplanWelcome = 9, pgiExtensionNoVoicemail = 10, pgiTrunkProperties = 11,
    pgiInboundRouteWelcome = 12, pgiInboundRouteProperties = 13, pgiOutboundRouteWelcome = 14,
    pgiOutboundRouteProperties = 15, pgiCallGroupsWelcome = 16, pgiCallGroupProperties = 17,
    pgiGlobalsDialplan = 18, pgiGlobalsSIPExtGen = 19, pgiGlobalsSIPExtCodecs = 20,
    pgiGlobalsSIPExtTLS = 21, pgiGlobalsSIPIntGen = 22, pgiGlobalsSIPIntACL = 23,
    pgiGlobalsSIPIntCodecs = 24, pgiGlobalsSIPIntPresence = 25, pgiGlobalsSIPIntSettings = 26,
    pgiGlobalsSIPIntTLS = 27, pgiCount = 28
};

// Section codes of the navigation tree.
enum TTreeSection {
    tsUsers = 10, tsDialplan = 11, tsGroups = 12, tsTrunks = 13, tsInboundRoutes = 14,
    tsOutboundRoutes = 15, tsGlobals = 16, tsGlobalsLast = 26, tsCallGroups = 27,
    tsStatus = 30, // the live state of the engine, at the top of the tree
    tsPending = 31, // the changes waiting for a commit, with their diffs
    tsHistory = 32  // the commits and downloads made so far
};

// The Status page comes after the record and globals pages.
constexpr int pgiStatus = pgiCount;
// Then the Pending changes and History pages.
constexpr int pgiPending = pgiCount + 1;
constexpr int pgiHistory = pgiCount + 2;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // How the command line may preset the connection: with Preset set the
    // connect dialog is not shown and these values are used instead.
    struct TStartOptions {
        bool Preset = false;
        QString Address;
        QString Domain;
        QString Password;
        QString WorkingDir; // when not empty, becomes the working directory setting
    };
    void SetStartOptions(const TStartOptions& options) { m_startOptions = options; }

    // ---- Components ----------------------------------------------------
    QToolBar* ToolBar1 = nullptr;
    QMenuBar* mnuMain = nullptr;
    QStatusBar* sbMain = nullptr;
    QSplitter* splitMain = nullptr;
    QTreeWidget* tvMain = nullptr;
    QStackedWidget* nbMain = nullptr;
    QMenu* popmnuMain = nullptr;
    QMenu* popmnuDialplan = nullptr;
    QList<QAction*> alMain; // every action of the window

    QAction* actSettings = nullptr;
    QAction* actExit = nullptr;
    QAction* actNewInstall = nullptr;
    QAction* actSetupWizard = nullptr;
    QAction* actChangeIPAddress = nullptr;
    QAction* actGetRootPassword = nullptr;
    QAction* actSave = nullptr;
    QAction* actCommit = nullptr;
    // The Problems list: what the configuration check found at the last Save,
    // commit or Check Configuration.
    QDockWidget* dockProblems = nullptr;
    QTreeWidget* tvProblems = nullptr;
    QAction* actCheckConfiguration = nullptr;
    QAction* actRollback = nullptr;
    QAction* actHome = nullptr;
    QAction* actWelcomeUsers = nullptr;
    QAction* actWelcomeDialplan = nullptr;
    QAction* actWelcomeGroups = nullptr;
    QAction* actWelcomeTrunks = nullptr;
    QAction* actWelcomeInboundRoutes = nullptr;
    QAction* actWelcomeOutboundRoutes = nullptr;
    QAction* actWelcomeGlobals = nullptr;
    QAction* actWelcomeCallGroups = nullptr;
    QAction* actAddUser = nullptr;
    QAction* actEditUser = nullptr;
    QAction* actDeleteUser = nullptr;
    QAction* actAddDialplanEntry = nullptr;
    QAction* actEditDialplanEntry = nullptr;
    QAction* actDeleteDialplanEntry = nullptr;
    QAction* actAddCallGroup = nullptr;
    QAction* actEditCallGroup = nullptr;
    QAction* actDeleteCallGroup = nullptr;
    QAction* actAddTrunk = nullptr;
    QAction* actEditTrunk = nullptr;
    QAction* actDeleteTrunk = nullptr;
    QAction* actAddInboundRoute = nullptr;
    QAction* actEditInboundRoute = nullptr;
    QAction* actDeleteInboundRoute = nullptr;
    QAction* actAddOutboundRoute = nullptr;
    QAction* actEditOutboundRoute = nullptr;
    QAction* actDeleteOutboundRoute = nullptr;
    QAction* actEdit = nullptr;
    QAction* actHelp = nullptr;
    QAction* actCancel = nullptr;
    QAction* actAddCallgroupMember = nullptr;
    QAction* actRemoveCallgroupMember = nullptr;
    QAction* actAbout = nullptr;

    // Pages of nbMain, in index order, and the frame each one hosts.
    QWidget* Page(int index) const;
    // The heading above a page's frame (record pages name their record).
    void SetPageHeading(int index, const QString& text);
    TframeWelcome* frameWelcome1 = nullptr;
    TframeUsers* frameUsers1 = nullptr;
    TframeWelcomeGroups* frameWelcomeGroups1 = nullptr;
    TframeTrunks* frameTrunks1 = nullptr;
    TframeDPGroupDial* frameDPGroupDial1 = nullptr;
    TframeOutgoing* frameOutgoing1 = nullptr;
    TframeGlobals* frameGlobals1 = nullptr;
    TframeWelcomeUsers* frameWelcomeUsers1 = nullptr;
    TframeExtensionWithVoicemail* frameExtensionWithVoicemail1 = nullptr;
    TframeDialplanWelcome* frameDialplanWelcome1 = nullptr;
    TframeExtensionNoVoicemail* frameExtensionNoVoicemail1 = nullptr;
    TframeTrunkProperties* frameTrunkProperties1 = nullptr;
    TframeInboundRouteWelcome* frameInboundRouteWelcome1 = nullptr;
    TframeInboundRouteProperties* frameInboundRouteProperties1 = nullptr;
    TframeOutboundRouteWelcome* frameOutboundRouteWelcome1 = nullptr;
    TframeOutboundRouteProperties* frameOutboundRouteProperties1 = nullptr;
    TframeWelcomeCallGroups* frameWelcomeCallGroups1 = nullptr;
    TframeCallGroupProperties* frameCallGroupProperties1 = nullptr;
    TframeGlobalsDialplan* frameGlobalsDialplan1 = nullptr;
    TframeGlobalsSIPExtGen* frameGlobalsSIPExtGen1 = nullptr;
    TframeGlobalsSIPExtCodecs* frameGlobalsSIPExtCodecs1 = nullptr;
    TframeGlobalsSIPExtTLS* frameGlobalsSIPExtTLS1 = nullptr;
    TframeGlobalsSIPInt* frameGlobalsSIPInt1 = nullptr;
    TframeGlobalsSIPIntACL* frameGlobalsSIPIntACL1 = nullptr;
    TframeGlobalsSIPIntCodecs* frameGlobalsSIPIntCodecs1 = nullptr;
    TframeGlobalsSIPIntPresence* frameGlobalsSIPIntPresence1 = nullptr;
    TframeGlobalsSIPIntSettings* frameGlobalsSIPIntSettings1 = nullptr;
    TframeGlobalsSIPIntTLS* frameGlobalsSIPIntTLS1 = nullptr;
    TframeStatus* frameStatus1 = nullptr;
    TframePending* framePending1 = nullptr;
    TframeHistory* frameHistory1 = nullptr;
    // The registration state of the selected user or trunk, from the last refresh.
    QLabel* lblUserRegistration = nullptr;
    QLabel* lblTrunkRegistration = nullptr;
    // The engine's state as of the last refresh of the Status page; null
    // before the first one. Nothing refreshes it unasked.
    std::unique_ptr<TEngineStatus> LastEngineStatus;

    // ---- Window state --------------------------------------------------
    std::unique_ptr<TKXControlBlock> ControlBlock;
    std::unique_ptr<TKesFSGlobalsCB> FSGlobals;
    TfrmProgress* ProgressWindow = nullptr; // owned through the widget tree
    std::unique_ptr<TDBInterface> DBInterface;
    QString ServerAddress;
    QString ServerDomain;
    QString RootPassword;
    bool FirstActivation = true;
    int CurrentKind = -1;
    int SelectedUserKey = -1;
    int SelectedDialplanKey = -1;
    int SelectedTrunkKey = -1;
    int SelectedInboundKey = -1;
    int SelectedOutboundKey = -1;
    int SelectedCallGroupKey = -1;
    QString SelectedEntryNumber;
    int SelectedEntryType = 0;
    std::unique_ptr<TUser> CurrentUser;
    std::unique_ptr<TGateway> CurrentTrunk;
    std::unique_ptr<TKXCallGroup> CurrentCallGroup;
    std::unique_ptr<TInboundRoute> CurrentInboundRoute;
    std::unique_ptr<TOutboundRoute> CurrentOutboundRoute;

    // True while a download, commit or other server run is under way: every
    // action that would change the model or start another run is disabled.
    bool ServerRunActive() const { return m_serverRuns > 0; }

    // What the last startup could not read or download (empty when all went
    // well); shown once, in one message with this title.
    QStringList StartupProblems;
    static QString ProblemsTitle();

    // ---- Routines ------------------------------------------------------
    // The startup sequence; does nothing after the first call.
    void FormActivate();
    void BuildTree();
    void RebuildTree();
    // The record children of each section: caption and node key, in list order.
    using TNodeList = QList<QPair<QString, int>>;
    TNodeList UserNodes() const;
    TNodeList DialplanNodes() const;
    TNodeList CallGroupNodes() const;
    TNodeList TrunkNodes() const;
    TNodeList InboundRouteNodes() const;
    TNodeList OutboundRouteNodes() const;
    // Selects the first node (in tree order) carrying the key; nothing when none does.
    void SelectNodeByKey(int key);
    // Deletes the first node (in tree order) carrying the key, with its children.
    void RemoveNodeByKey(int key);
    QTreeWidgetItem* FindNodeByKey(int key) const;
    static int RecordIdFromKey(int key);
    static int SectionOfKey(int key);
    void SetStatus(int panel, const QString& text);
    QString StatusText(int panel = 0) const;
    void SetWelcomeTexts();
    void AddFirstRunDefaults();
    // Deletes the first block of lines from the first line containing start up
    // to the next line containing end (letter case ignored), and with trailing
    // the one line after it. Nothing changes when the block is not complete.
    static void RemoveTextBlock(QStringList& lines, const QString& start, bool trailing, const QString& end);
    void ResetSelection();
    // The global settings pages. ShowGlobalsPages shows the page of
    // CurrentKind and brings every page up to date with the model, keeping
    // what the administrator typed and has not saved yet. StoreGlobalsPages
    // checks every page first and stores nothing when a value cannot be
    // stored (the message is shown and the control focused); otherwise it
    // writes the ring-back country, copies every page into the model and
    // refills the pages. The caller then saves the global settings.
    void ShowGlobalsPages();
    bool StoreGlobalsPages();
    // Fills every page from the model, dropping unsaved edits.
    void RefillGlobalsPages();
    // Whether any globals page holds an edit that is not stored yet.
    bool GlobalsPagesModified() const;
    // For an action that leaves unsaved globals edits out (exit, commit):
    // true when there are none or the administrator agrees to go on.
    bool ConfirmUnsavedGlobals(const QString& question);
    // The codes the ring-back country list offers, in order.
    static QStringList RingbackCountries();
    void ShowUserPage();
    void ShowTrunkPage();
    void ShowInboundRoutePage();
    void ShowOutboundRoutePage();
    void ShowCallGroupPage();
    void ShowDialplanEntryPage();
    void DialplanEntry2Form(int kind, const QString& number);
    void StoreLayout();
    void RestoreLayout();
    // The enabling rules of the actions.
    void alMainUpdate();
    // The global-reference display rule of the user frame.
    QString DisplayGlobalReference(const QString& value) const;

    // Runs a server operation with the progress window shown and every
    // model-changing action disabled until it ends.
    void RunServerOperation(const std::function<void()>& operation);

    // Runs the configuration check on the working directory and shows its
    // problems in the Problems list (shown when there are any).
    TConfigCheckResult RunConfigurationCheck();
    void ShowProblems(const TConfigCheckResult& result);
    void actCheckConfigurationExecute();

    // On a change of server address the copy of the previous server is
    // removed, but only from a folder this system created as a working
    // directory (marked) or from its own configuration folder (keeping the
    // settings, the Id counters and the stored pending changes). Nothing is
    // removed when either address is "local". Paths that could not be
    // deleted are added to failures.
    enum TWorkDirOutcome { wdUnchanged, wdEmptied, wdKeptNotOurs };
    static TWorkDirOutcome PrepareWorkingDirForServer(const QString& workingDir, const QString& previousAddress,
                                                      const QString& newAddress, QStringList& failures);

    // The marker file that tells a working directory created by this system.
    static QString WorkingDirMarkerName();
    static void MarkWorkingDir(const QString& dir);
    static bool IsMarkedWorkingDir(const QString& dir);

    // The root-password dialog: on OK RootPassword becomes the trimmed text;
    // returns false when it was cancelled.
    bool AskRootPassword();
    // Runs the startup sequence again, connected to address without the
    // dialog (the setup wizard's new installation).
    void ReloadInstallation(const QString& address, const QString& password);
    // Fills the status bar's count of changes waiting for a commit.
    void ShowPendingCount();
    // Keeps the stored list of pending changes equal to the window's list
    // (once it has been read at startup); a failure is shown once.
    void StorePendingChanges();
    // Asks the engine for its state (one login) and shows it on the Status
    // page and on the user and trunk pages.
    void RefreshEngineStatus();
    void ShowEngineStatus(const TEngineStatus& status);
    void ShowStatusPage();
    // The Pending changes page (refilled whenever it is shown or the list
    // changes while it is shown) and the History page (read when shown).
    void ShowPendingPage();
    void RefreshPendingPage();
    void DropSelectedPendingChanges();
    void ShowHistoryPage();
    // "Registered from ..." / "Not registered" for the selected record.
    QString UserRegistrationText(int extension) const;
    QString TrunkRegistrationText(const QString& name) const;

public slots:
    void tvMainChange(QTreeWidgetItem* node);
    void actHomeExecute();
    void actExitExecute();
    void actAddUserExecute();
    void actEditUserExecute();
    void actDeleteUserExecute();
    void actAddDialplanEntryExecute();
    void actEditDialplanEntryExecute();
    void actDeleteDialplanEntryExecute();
    void actAddCallGroupExecute();
    void actEditCallGroupExecute();
    void actDeleteCallGroupExecute();
    void actAddTrunkExecute();
    void actEditTrunkExecute();
    void actDeleteTrunkExecute();
    void actAddInboundRouteExecute();
    void actEditInboundRouteExecute();
    void actDeleteInboundRouteExecute();
    void actAddOutboundRouteExecute();
    void actEditOutboundRouteExecute();
    void actDeleteOutboundRouteExecute();
    void actSaveExecute();
    void actCommitExecute();
    void actRollbackExecute();
    void actGetRootPasswordExecute();
    void actSettingsExecute();
    void actSetupWizardExecute();
    void actChangeIPAddressExecute();
    void actAboutExecute();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createProblemsDock();
    void createActions();
    void createMenusAndToolbar();
    void createPages();
    void bindWelcomeButtons();
    bool FormCloseQuery();
    // The connect dialog (or the preset connection); false when cancelled.
    bool ConnectToServer();
    void HandleServerChange(const QString& previousAddress);
    void DownloadConfiguration();
    void LoadRecords();
    void ReportStartupProblems();
    void CheckDefaultPassword();
    // Runs a step; a model failure is shown in a message box and ends the step.
    bool Guarded(const std::function<void()>& step);
    void showTreeContextMenu(const QPoint& pos);
    // Binds the record actions, Save, Commit and the root password to their
    // handlers, and the tree's keys (Enter edits, Delete deletes).
    void connectEditActions();
    // The edit or delete action of the record kind selected in the tree.
    QAction* SelectedRecordAction(bool edit) const;
    // Selects the node of a record just stored.
    void SelectRecord(int section, int id);
    // Whether the model may be changed now (a window is open, no server run).
    bool CanEdit() const;

    TStartOptions m_startOptions;
    std::unique_ptr<TSessionLock> m_sessionLock;
    bool m_pendingRead = false;
    QString m_pendingStoreProblem;
    int m_serverRuns = 0;
    bool m_closingAllowed = false;
    QList<QWidget*> m_pages;
};
