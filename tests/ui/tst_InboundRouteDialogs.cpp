// The inbound route dialog and its destination dialog on a copy of the sample
// tree: the step toolbar's enabling, adding, editing, moving and deleting
// steps, Cancel keeping none of it, the destination dialog's tabs and checks;
// and the window's add, edit and delete of inbound routes end to end.
#include "KxMainWindow.h"
#include "KxTest.h"

#include "core/DBInterface.h"
#include "store/KXCB.h"
#include "store/Store.h"
#include "store/filesneedingcommitinglist.h"
#include "records/CallGroup.h"
#include "records/CallGroupList.h"
#include "records/InboundRoute.h"
#include "records/InboundRouteList.h"
#include "records/gatewaylist.h"
#include "ui/formInboundRouteDestProperties.h"
#include "ui/formInboundRouteProperties.h"
#include "ui/kxMessages.h"
#include "ui/main.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The domain that every model and window in these tests opens; addRouteWithEveryKindOfStep also
// expects the same text back as the default context of a new route.
const QString kDomain = QStringLiteral("office");
const QString kServer = QStringLiteral("192.0.2.10"); // never contacted here
// The folder expected in every pending commit entry. pending() joins DestFolder and SrcFile with
// nothing between them, so this prefix needs its trailing slash for the comparisons to match.
const QString kPublic = QStringLiteral("/etc/freeswitch/dialplan/public/");

// Copies a directory tree recursively, making each target folder first. A failed copy is not
// reported, and QFile::copy never overwrites an existing file, so the target is expected to be
// new; init gives it a fresh temporary directory each time.
void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    // NoDotAndDotDot keeps the recursion from walking into "." and "..", which would never end.
    for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = to + u'/' + fi.fileName();
        if (fi.isDir()) copyTree(fi.absoluteFilePath(), target);
        else QFile::copy(fi.absoluteFilePath(), target);
    }
}

// The grid as text: one "name|type|destination|timeout" line per row.
QStringList rows(const QTableWidget& grid)
{
    // Every cell must hold an item, because grid.item() gives null for an empty cell and it is
    // dereferenced below.
    QStringList r;
    for (int i = 0; i < grid.rowCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < grid.columnCount(); ++c) cells << grid.item(i, c)->text();
        r << cells.join(u'|');
    }
    return r;
}

// Enabled state of Add, Edit, Delete, Up, Down as "1" and "0".
QString buttons(const TfrmInboundRouteProperties& d)
{
    QString s;
    // The order is fixed, so "11100" reads as Add, Edit and Delete on, with Up and Down off.
    for (const QToolButton* b : {d.btnAdd, d.btnEdit, d.btnDelete, d.btnUp, d.btnDown}) s += b->isEnabled() ? u'1' : u'0';
    return s;
}

// A step in a form that shows every field the dialogs write.
QString describe(const TKXInboundRouteDest& s)
{
    // Each chained arg() fills the lowest marker still left, so the order of the calls is the
    // order %1 to %8 take.
    return QStringLiteral("%1 id%2 route%3 type%4 %5 %6s pos%7 trunk%8")
        .arg(s.Name)
        .arg(s.Id)
        .arg(s.InboundRouteId)
        .arg(s.DestinationType)
        .arg(s.Destination)
        .arg(s.CallTimeout)
        .arg(s.Position)
        .arg(s.Trunk);
}

QStringList describe(const TInboundRoute& r)
{
    // The three-string arg() fills %1 to %3 in one call, and the next call fills %4 with the Id.
    // Each step then adds its own line, so comparing two results compares the route and every step
    // in order.
    QStringList d{QStringLiteral("%1 %2 %3 %4").arg(r.Name, r.DestinationNumber, r.Context).arg(r.Id)};
    for (const auto& s : r.Destinations) d << describe(*s);
    return d;
}

// A dialog answer whose body may use the test macros: it returns what the
// body left in result (Rejected when a check failed on the way).
std::function<int(QDialog&)> answer(std::function<void(QDialog&, int&)> body)
{
    // The test macros return from body, not from this lambda. The value preset below is therefore
    // what the modal hook gets when a check fails partway through.
    return [body = std::move(body)](QDialog& d) {
        int result = QDialog::Rejected;
        body(d, result);
        return result;
    };
}

// Presses OK; a dialog that refuses stays open (its focus can be read).
int press(QDialog& dialog)
{
    // Clearing the result first means a dialog that refuses OK, and so never finishes, reports
    // Rejected instead of a result left over from earlier.
    dialog.setResult(QDialog::Rejected);
    // The dialog must have a child named btnOK; findChild gives null otherwise and the click would
    // dereference it.
    dialog.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    return dialog.result();
}

// Fills the destination dialog: name, type (1 to 4), the item whose data is
// dest (or the mobile number), and the seconds when given.
void fillStep(QDialog& d, const QString& name, int type, const QString& dest, int seconds = -1)
{
    // Only the destination dialog may come here. The answers that call this are registered under
    // its objectName, frmInboundRouteDestProperties.
    auto& dlg = static_cast<TfrmInboundRouteDestProperties&>(d);
    dlg.edtInboundRouteDestName->setText(name);
    // When no entry holds this type (the "no type" rows pass 0), findData gives -1 and
    // setCurrentIndex(-1) leaves the combo box with nothing selected.
    dlg.cboDestinationType->setCurrentIndex(dlg.cboDestinationType->findData(type));
    // The default of -1, or any value of 0 or less, leaves the dialog's timeout as it opened.
    if (seconds > 0) dlg.seCallTimeout->setValue(seconds);
    // Types other than extension, group and mailbox have no list here. That includes the mobile
    // type and 0, so their dest goes into the mobile edit instead.
    QComboBox* list = type == irdExtension ? dlg.cboExtensions
                      : type == irdGroup   ? dlg.cboGroups
                      : type == irdMailbox ? dlg.cboMailboxes
                                           : nullptr;
    // A dest that the list does not hold, or an empty one, gives -1 and so no selection. The
    // "Please select ..." cases rely on this.
    if (list) list->setCurrentIndex(list->findData(dest));
    else dlg.edtMobile->setText(dest);
}

} // namespace

// Each test function gets a fresh copy of the sample tree in its own temporary directory, a model
// read from it, and two hooks. One hook records every message box, and the other answers modal
// dialogs from m_dialogs. QtTest runs init before each test function, and each data row, and
// cleanup after it.
class TestInboundRouteDialogs : public QObject {
    Q_OBJECT

    QTemporaryDir* m_tmp = nullptr;
    // Opened in init on the copied tree. It is reset in cleanup before the temporary directory
    // goes away.
    std::unique_ptr<TDBInterface> m_db;
    // Titles and texts of every message box routed through the hook, in the order they were shown.
    QStringList m_titles;
    QStringList m_texts;
    // Answers each dialog by its objectName; a dialog without one is cancelled.
    QHash<QString, std::function<int(QDialog&)>> m_dialogs;

    // The working directory that init's control block points at, inside this test's temporary
    // directory.
    QString wd() const { return m_tmp->path() + QStringLiteral("/wd"); }
    // The path of a file in the copy's public dialplan folder, where route, step and dialplan
    // files are checked.
    QString file(const QString& rel) const { return wd() + QStringLiteral("/dialplan/public/") + rel; }

    // Builds a new model read from disk. Tests also use it after an action, to see what was stored
    // rather than what a window holds in memory.
    std::unique_ptr<TDBInterface> openSample()
    {
        auto db = std::make_unique<TDBInterface>(kDomain, nullptr);
        db->LoadUsers();
        db->LoadCallGroups();
        db->LoadTrunks();
        db->LoadInboundRoutes();
        db->LoadInboundRouteDests();
        return db;
    }

    // The sample's route MainNumber: Reception (extension 100, 20 s), then
    // the mailbox of 100 (30 s).
    void mainNumber(TInboundRoute& route)
    {
        // A failed check here returns only from this helper. The caller carries on, though the
        // test is already marked failed.
        QVERIFY(m_db->GetInboundRouteById(m_db->FindInboundRouteIdByName("MainNumber"), route));
        QCOMPARE(route.Destinations.Count(), 2);
    }

    // Gives each pending commit as "ActionType DestFolder+SrcFile". The checks below expect 0 for
    // a file written and 1 for a file deleted.
    static QStringList pending(const TDBInterface& db)
    {
        QStringList p;
        const TFilesNeedingCommitingList& list = *db.FilesNeedingCommiting;
        for (int i = 0; i < list.Count(); ++i)
            p << QString::number(list.Items(i)->ActionType) + u' ' + list.Items(i)->DestFolder + list.Items(i)->SrcFile;
        return p;
    }

    // Starts the window on kDomain, then sets its control block's last address to kServer in place
    // of the "local" that init saved.
    std::unique_ptr<TfrmMain> startWindow()
    {
        auto w = KxTest::StartLocalWindow(kDomain);
        w->DBInterface->ControlBlock->LastIPAddress = kServer;
        return w;
    }

    // Finds the child of the inbound route section whose text is name, selects it by the key kept
    // in its UserRole data, and runs alMainUpdate before the caller triggers an action. QFAIL
    // returns only from this helper.
    void selectRoute(TfrmMain& w, const QString& name)
    {
        QTreeWidgetItem* section = w.FindNodeByKey(tsInboundRoutes);
        for (int i = 0; section && i < section->childCount(); ++i)
            if (section->child(i)->text(0) == name) {
                w.SelectNodeByKey(section->child(i)->data(0, Qt::UserRole).toInt());
                w.alMainUpdate();
                return;
            }
        QFAIL(qPrintable("no inbound route node " + name));
    }

private slots:
    // A new temporary directory each time keeps every test's file changes to itself.
    void init()
    {
        m_tmp = new QTemporaryDir;
        // Removes the application's config folder, so settings left by an earlier run cannot
        // change what the window or model reads.
        QDir(Store::AppConfigDir()).removeRecursively();
        copyTree(QStringLiteral(KX_SOURCE_DIR "/sample"), wd());
        // The control block points the working directory at the copy, names the domain and clears
        // FirstTimeRun. It is saved before the model or any window is created here.
        TKXControlBlock cb;
        cb.WorkingDir = wd();
        cb.LastIPAddress = QStringLiteral("local");
        cb.LastDomain = kDomain;
        cb.FirstTimeRun = false;
        cb.SaveToFile();
        m_db = openSample();
        m_titles.clear();
        m_texts.clear();
        m_dialogs.clear();
        // Records each message. It answers Yes whenever Yes is offered, so every confirmation is
        // accepted; deleteRouteRemovesEveryFile depends on that. Other boxes get Ok.
        KxUi::SetMessageHook([this](QWidget*, KxUi::TMsgKind, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons) {
            m_titles << title;
            m_texts << text;
            return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        });
        // A dialog with no registered answer is rejected without ever being shown. Otherwise it is
        // shown first, so the answers can check visibility and read focusWidget.
        KxUi::SetModalHook([this](QDialog& d) {
            auto reply = m_dialogs.value(d.objectName());
            if (!reply) return int(QDialog::Rejected);
            d.show();
            return reply(d);
        });
    }
    // The hooks capture this, so they are cleared first. The model goes next, and deleting the
    // temporary directory last removes the copied tree.
    void cleanup()
    {
        KxUi::SetMessageHook({});
        KxUi::SetModalHook({});
        m_db.reset();
        delete m_tmp;
    }

    // ---- The route dialog ----------------------------------------------

    void newRouteAddsStepsAndMovesThem()
    {
        TInboundRoute route;
        // Reset gives a new route its defaults; addModeRefusesATakenName shows the default name is
        // "My Inbound Route".
        route.Reset();
        QStringList seen;
        int step = 0;
        // Each destination dialog opened here is filled as Step1, Step2, ..., with extension 100,
        // 101, ... (99 + step), and confirmed.
        m_dialogs["frmInboundRouteDestProperties"] = answer([&](QDialog& d, int& result) {
            ++step;
            fillStep(d, QStringLiteral("Step%1").arg(step), irdExtension, QString::number(99 + step));
            result = press(d);
        });
        m_dialogs["frmInboundRouteProperties"] = answer([&](QDialog& d, int& result) {
            auto& dlg = static_cast<TfrmInboundRouteProperties&>(d);
            QCOMPARE(dlg.windowTitle(), QStringLiteral("Inbound Route Properties"));
            QCOMPARE(dlg.gridMain->rowCount(), 0);
            // An empty route leaves only Add on: "10000".
            QCOMPARE(buttons(dlg), QStringLiteral("10000"));
            dlg.btnAdd->click();
            // With one step, Edit and Delete turn on but Up and Down stay off: "11100".
            seen << buttons(dlg); // one step: nothing to move
            dlg.btnAdd->click();
            seen << rows(*dlg.gridMain).join(u';');
            // The new step is selected; it is the last one.
            seen << QString::number(dlg.SelectedRow) + buttons(dlg);
            const TKXInboundRouteDestList& steps = dlg.Working().Destinations;
            // New steps are expected to get consecutive positions, so this difference reads "1".
            seen << QString::number(steps.Items(1)->Position - steps.Items(0)->Position);
            // Up swaps the two steps. "0011101" is SelectedRow 0, currentRow 0 and "11101", with
            // Up now off and Down on.
            dlg.btnUp->click();
            seen << rows(*dlg.gridMain).join(u';');
            seen << QString::number(dlg.SelectedRow) + QString::number(dlg.gridMain->currentRow()) + buttons(dlg);
            // And back down by keyboard.
            dlg.gridMain->setFocus();
            // Ctrl+Down moves the selected step down: Step1 comes first, and SelectedRow,
            // currentRow and buttons read "1111110".
            QTest::keyClick(dlg.gridMain, Qt::Key_Down, Qt::ControlModifier);
            seen << rows(*dlg.gridMain).first().section(u'|', 0, 0);
            seen << QString::number(dlg.SelectedRow) + QString::number(dlg.gridMain->currentRow()) + buttons(dlg);
            // Ctrl+Up puts Step2 first again, and the checks after the dialog closes expect that
            // order.
            QTest::keyClick(dlg.gridMain, Qt::Key_Up, Qt::ControlModifier);
            result = press(d);
        });
        TfrmInboundRouteProperties dialog;
        // ShowModal goes through the modal hook, so the answer registered above drives the dialog.
        QCOMPARE(dialog.ShowModal(TEditMode::Add, *m_db, route), int(QDialog::Accepted));
        QCOMPARE(seen, (QStringList{"11100",
                                    "Step1|Extension|100|20 sec;Step2|Extension|101|20 sec",
                                    "111110",
                                    "1",
                                    "Step2|Extension|101|20 sec;Step1|Extension|100|20 sec",
                                    "0011101",
                                    "Step1",
                                    "1111110"}));
        // The route holds the steps in their final order, each with an Id.
        QCOMPARE(route.Destinations.Count(), 2);
        QCOMPARE(route.Destinations.Items(0)->Name, QStringLiteral("Step2"));
        QVERIFY(route.Destinations.Items(0)->Position < route.Destinations.Items(1)->Position);
        // Ids are checked only to be set (at least 0) and distinct, not for particular values.
        QVERIFY(route.Destinations.Items(0)->Id >= 0 && route.Destinations.Items(1)->Id >= 0);
        QVERIFY(route.Destinations.Items(0)->Id != route.Destinations.Items(1)->Id);
    }

    void editShowsAtOnceAndCancelKeepsNothing_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("how"); // how the edit is started
        QTest::addColumn<QString>("row"); // the first grid row after the edit
        // Each row changes one field of the first step and starts the edit a different way. The
        // last column is the first grid row expected while the dialog is still open.
        QTest::newRow("name") << "name" << "button" << "Front desk|Extension|100|20 sec";
        QTest::newRow("type") << "type" << "double-click" << "MainNumber_Reception|Group|Sales|20 sec";
        QTest::newRow("timeout") << "timeout" << "Enter" << "MainNumber_Reception|Extension|100|45 sec";
    }
    void editShowsAtOnceAndCancelKeepsNothing()
    {
        QFETCH(QString, change);
        QFETCH(QString, how);
        QFETCH(QString, row);
        TInboundRoute route;
        mainNumber(route);
        // before is the route handed to the dialog. listed is a second copy read from the model,
        // used to check after Cancel that the model's own copy is unchanged too.
        const QStringList before = describe(route);
        TInboundRoute listed;
        mainNumber(listed);
        m_dialogs["frmInboundRouteDestProperties"] = answer([&](QDialog& d, int& result) {
            auto& dlg = static_cast<TfrmInboundRouteDestProperties&>(d);
            if (change == "name") dlg.edtInboundRouteDestName->setText("Front desk");
            // Keeps the name the dialog shows and switches the step to group Sales.
            if (change == "type") fillStep(d, dlg.edtInboundRouteDestName->text(), irdGroup, "Sales");
            if (change == "timeout") dlg.seCallTimeout->setValue(45);
            result = press(d);
        });
        QStringList shown;
        m_dialogs["frmInboundRouteProperties"] = answer([&](QDialog& d, int& result) {
            auto& dlg = static_cast<TfrmInboundRouteProperties&>(d);
            shown << rows(*dlg.gridMain).join(u';');
            QTableWidget* grid = dlg.gridMain;
            if (how == "button") dlg.btnEdit->click();
            if (how == "double-click") {
                // As a mouse does it: a click, then the double click.
                const QPoint at = grid->visualItemRect(grid->item(0, 1)).center();
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
            }
            if (how == "Enter") {
                grid->setFocus();
                QTest::keyClick(grid, Qt::Key_Return);
            }
            QVERIFY(d.isVisible()); // Enter edits the step and leaves the route dialog open
            // The edited step must show in the grid at once, before the route dialog is confirmed.
            shown << rows(*dlg.gridMain).first();
            dlg.btnDown->click(); // a move is discarded as well
            // A rename followed by Rejected checks that route fields are discarded on Cancel as
            // well as steps.
            dlg.edtInboundRouteName->setText("Renamed");
            result = int(QDialog::Rejected);
        });
        TfrmInboundRouteProperties dialog;
        QCOMPARE(dialog.ShowModal(TEditMode::Edit, *m_db, route), int(QDialog::Rejected));
        // The grid first as loaded, then the first row after the edit.
        QCOMPARE(shown, (QStringList{"MainNumber_Reception|Extension|100|20 sec;MainNumber_Mailbox|Mailbox|100|30 sec",
                                     row}));
        // Neither the route given nor the model's own copy changed.
        QCOMPARE(describe(route), before);
        TInboundRoute after;
        mainNumber(after);
        // Compared with listed, which was read before the dialog opened, rather than with before.
        QCOMPARE(describe(after), describe(listed));
    }

    void addModeRefusesATakenName()
    {
        TInboundRoute route;
        route.Reset();
        QString focus;
        m_dialogs["frmInboundRouteProperties"] = answer([&](QDialog& d, int& result) {
            auto& dlg = static_cast<TfrmInboundRouteProperties&>(d);
            // The spaces around the taken name check that they do not slip a duplicate past the
            // name check.
            dlg.edtInboundRouteName->setText(" MainNumber ");
            result = press(d);
            // Read after OK while the refusing dialog is still open, so this is the field that got
            // the focus back.
            focus = d.focusWidget() ? d.focusWidget()->objectName() : QString();
        });
        TfrmInboundRouteProperties dialog;
        // The answer returns what press gave, and a refused OK gives Rejected.
        QCOMPARE(dialog.ShowModal(TEditMode::Add, *m_db, route), int(QDialog::Rejected));
        QCOMPARE(m_texts, QStringList{"An Inbound Route with that name already exists. Please enter a different name"});
        QCOMPARE(focus, QStringLiteral("edtInboundRouteName"));
        // The route passed in keeps its Reset default name.
        QCOMPARE(route.Name, QStringLiteral("My Inbound Route"));
    }

    // ---- The destination dialog -----------------------------------------

    void stepOpensOnItsTab_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("selected"); // data of the selected item; empty: none
        QTest::addColumn<QString>("missing");  // part of the text that says what is missing
        QTest::addColumn<QString>("message");  // the message OK then gives; empty: accepted
        // A destination the sample still has opens selected on its type's tab. The "gone" rows
        // name ones it lacks, and lblMissing is expected to quote them. "no type" opens on
        // tsUnknown.
        QTest::newRow("mailbox") << int(irdMailbox) << "101" << "tsMailbox" << "101" << "" << "";
        QTest::newRow("extension") << int(irdExtension) << "102" << "tsExtensions" << "102" << "" << "";
        QTest::newRow("group") << int(irdGroup) << "Sales" << "tsGroups" << "Sales" << "" << "";
        QTest::newRow("user gone") << int(irdExtension) << "199" << "tsExtensions" << "" << "199"
                                   << "Please select an extension";
        QTest::newRow("mailbox gone") << int(irdMailbox) << "199" << "tsMailbox" << "" << "199"
                                      << "Please select a mailbox";
        QTest::newRow("group renamed") << int(irdGroup) << "Support" << "tsGroups" << "" << "\"Support\""
                                       << "Please select a group";
        QTest::newRow("trunk gone") << int(irdMobile) << "07700900123" << "tsMobile" << "" << "\"Gone\""
                                    << "Please select the trunk that calls the mobile number";
        QTest::newRow("no type") << 0 << "" << "tsUnknown" << "" << "" << "Please select a destination type";
    }
    void stepOpensOnItsTab()
    {
        QFETCH(int, type);
        QFETCH(QString, destination);
        QFETCH(QString, tab);
        QFETCH(QString, selected);
        QFETCH(QString, missing);
        QFETCH(QString, message);
        TInboundRoute route;
        mainNumber(route);
        // A copy, so changes to step never reach the route's own first step.
        TKXInboundRouteDest step = *route.Destinations.Items(0);
        step.DestinationType = type;
        step.Destination = destination;
        if (type == irdMobile) step.Trunk = QStringLiteral("Gone"); // a trunk deleted since
        const QString before = describe(step);
        QStringList seen;
        m_dialogs["frmInboundRouteDestProperties"] = answer([&](QDialog& d, int& result) {
            auto& dlg = static_cast<TfrmInboundRouteDestProperties&>(d);
            QCOMPARE(dlg.windowTitle(), QStringLiteral("Inbound Route Dest Properties"));
            // Only the tab for the step's type may be current and visible. The loop checks that
            // every other tab is hidden.
            QCOMPARE(dlg.pcMain->currentWidget()->objectName(), tab);
            for (int i = 0; i < dlg.pcMain->count(); ++i)
                QCOMPARE(dlg.pcMain->isTabVisible(i), dlg.pcMain->widget(i)->objectName() == tab);
            // Reads the first combo box on the open tab; a tab without one adds an empty string,
            // so seen always holds two entries.
            auto* list = dlg.pcMain->currentWidget()->findChild<QComboBox*>();
            if (list) seen << list->currentData().toString();
            else seen << QString();
            // isVisibleTo asks whether the label would be visible once the dialog is, which reads
            // its state no matter when the dialog is shown.
            seen << (dlg.lblMissing->isVisibleTo(&dlg) ? dlg.lblMissing->text() : QString());
            result = press(d);
        });
        TfrmInboundRouteDestProperties dialog;
        // step is passed by reference, so what the dialog saves, or does not save, shows in it
        // afterwards.
        const int result = dialog.ShowModal(TEditMode::Edit, *m_db, route, step);
        QCOMPARE(seen.value(0), selected);
        if (missing.isEmpty()) QCOMPARE(seen.value(1), QString());
        else QVERIFY2(seen.value(1).contains(missing), qPrintable(seen.value(1)));
        if (message.isEmpty()) {
            QCOMPARE(result, int(QDialog::Accepted));
            QVERIFY2(m_texts.isEmpty(), qPrintable(m_texts.join(" | ")));
            QCOMPARE(step.Destination, destination);
        } else {
            QCOMPARE(result, int(QDialog::Rejected));
            QCOMPARE(m_texts, QStringList{message});
            QCOMPARE(describe(step), before); // nothing saved, least of all an empty destination
        }
    }

    void stepChecks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("trunks");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QString>("focus");
        const int add = int(TEditMode::Add), edit = int(TEditMode::Edit);
        // In Add mode, another step's name on the same route is refused. In Edit mode the step's
        // own name is accepted, as the next row checks.
        QTest::newRow("name taken") << add << "MainNumber_Mailbox" << int(irdMobile) << "0770" << true
                                    << "An Inbound Route Destination with that name already exists. Please enter a "
                                       "different name"
                                    << "edtInboundRouteDestName";
        QTest::newRow("own name when editing") << edit << "MainNumber_Reception" << int(irdExtension) << "100" << true
                                               << "" << "";
        QTest::newRow("no type") << add << "Night" << 0 << "" << true << "Please select a destination type"
                                 << "cboDestinationType";
        QTest::newRow("no extension") << add << "Night" << int(irdExtension) << "" << true << "Please select an extension"
                                      << "cboExtensions";
        QTest::newRow("no group") << add << "Night" << int(irdGroup) << "" << true << "Please select a group"
                                  << "cboGroups";
        QTest::newRow("no mailbox") << add << "Night" << int(irdMailbox) << "" << true << "Please select a mailbox"
                                    << "cboMailboxes";
        // Two spaces count as no mobile number at all.
        QTest::newRow("no mobile number") << add << "Night" << int(irdMobile) << "  " << true
                                          << "Please enter a mobile number" << "edtMobile";
        // trunks false empties the model's gateways, so the trunk list offers nothing.
        QTest::newRow("no trunk") << add << "Night" << int(irdMobile) << "+447700900123" << false
                                  << "Please select the trunk that calls the mobile number" << "cboTrunk";
        QTest::newRow("mobile") << add << "Night" << int(irdMobile) << "+447700900123" << true << "" << "";
    }
    void stepChecks()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QString, destination);
        QFETCH(bool, trunks);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // Cleared before the dialog opens, so the trunk list starts empty.
        if (!trunks) m_db->Gateways->Clear();
        TInboundRoute route;
        mainNumber(route);
        TKXInboundRouteDest step;
        // Add mode starts from a default-constructed step; Edit mode starts from a copy of
        // Reception.
        if (TEditMode(mode) == TEditMode::Edit) step = *route.Destinations.Items(0);
        const QString before = describe(step);
        QString focused, trunk;
        m_dialogs["frmInboundRouteDestProperties"] = answer([&](QDialog& d, int& result) {
            auto& dlg = static_cast<TfrmInboundRouteDestProperties&>(d);
            // The timeout shown is the step's own, checked before fillStep changes anything.
            QCOMPARE(dlg.seCallTimeout->value(), step.CallTimeout);
            fillStep(d, name, type, destination);
            // Read before OK. The "mobile" row expects Provider to be the trunk offered first.
            trunk = dlg.cboTrunk->currentText(); // the first trunk offered
            result = press(d);
            focused = d.focusWidget() ? d.focusWidget()->objectName() : QString();
        });
        TfrmInboundRouteDestProperties dialog;
        const int result = dialog.ShowModal(TEditMode(mode), *m_db, route, step);
        if (message.isEmpty()) {
            QVERIFY2(m_texts.isEmpty(), qPrintable(m_texts.join(" | ")));
            QCOMPARE(result, int(QDialog::Accepted));
            QCOMPARE(step.Name, name);
            QCOMPARE(step.DestinationType, type);
            QCOMPARE(step.Destination, destination);
            // Only a mobile step keeps a trunk; the other types are expected to save an empty one.
            QCOMPARE(step.Trunk, type == irdMobile ? QStringLiteral("Provider") : QString());
            if (type == irdMobile) QCOMPARE(trunk, QStringLiteral("Provider"));
        } else {
            QCOMPARE(m_texts, QStringList{message});
            QCOMPARE(focused, focus);
            QCOMPARE(result, int(QDialog::Rejected));
            QCOMPARE(describe(step), before);
        }
    }

    void newStepStartsAsTheModelMakesIt()
    {
        // A new step opens on no type with its creation timeout; the spin
        // edit's own starting value is 7.
        TfrmInboundRouteDestProperties fresh;
        // The existing comment gives 7 as the spin edit's starting value. The checks below show
        // ShowModal puts the new step's own timeout in its place.
        QCOMPARE(fresh.seCallTimeout->value(), 7);
        TInboundRoute route;
        TKXInboundRouteDest step;
        int seconds = -1;
        QString tab;
        m_dialogs["frmInboundRouteDestProperties"] = answer([&](QDialog& d, int& result) {
            auto& dlg = static_cast<TfrmInboundRouteDestProperties&>(d);
            seconds = dlg.seCallTimeout->value();
            tab = dlg.pcMain->currentWidget()->objectName();
            result = int(QDialog::Rejected);
        });
        TfrmInboundRouteDestProperties dialog;
        dialog.ShowModal(TEditMode::Add, *m_db, route, step);
        // Compared with a default-constructed step, so a change to the model's default needs no
        // change here.
        QCOMPARE(seconds, TKXInboundRouteDest().CallTimeout);
        QCOMPARE(tab, QStringLiteral("tsUnknown"));
    }

    void mobileNumberTakesOnlyDigitsAndPlus()
    {
        TfrmInboundRouteDestProperties dialog;
        dialog.show();
        dialog.edtMobile->setFocus();
        // Spaces, letters and dashes are dropped while typing, which leaves "+4477009".
        QTest::keyClicks(dialog.edtMobile, QStringLiteral("+44 77a0-0x9"));
        QCOMPARE(dialog.edtMobile->text(), QStringLiteral("+4477009"));
        // A pasted or set text is held to the same rule.
        dialog.edtMobile->clear();
        // insert() goes around the key handling, so this checks the rule holds for text set by
        // code too.
        dialog.edtMobile->insert(QStringLiteral("0770abc"));
        QVERIFY(!dialog.edtMobile->text().contains(u'a'));
    }

    // ---- The window's actions ---------------------------------------------

    void addRouteWithEveryKindOfStep()
    {
        // The steps are added in this order. The XML checks below pair timeout 10 with extension
        // 101, 11 with Sales, 12 with mailbox 102 and 13 with the mobile number, so type n + 1
        // runs extension, group, mailbox, mobile.
        const QStringList steps{"Office_Reception", "Office_Sales", "Office_Mailbox", "Office_Mobile"};
        int next = 0;
        m_dialogs["frmInboundRouteDestProperties"] = answer([&](QDialog& d, int& result) {
            const int n = next++;
            const int type = n + 1;
            const QString dest = type == irdExtension ? "101" : type == irdGroup ? "Sales" : type == irdMailbox ? "102"
                                                                                                               : "+447700900123";
            // The seconds are 10 + n, so each step's timeout marks it in the dialplan text.
            fillStep(d, steps[n], type, dest, 10 + n);
            result = press(d);
        });
        m_dialogs["frmInboundRouteProperties"] = answer([&](QDialog& d, int& result) {
            auto& dlg = static_cast<TfrmInboundRouteProperties&>(d);
            dlg.edtInboundRouteName->setText("Office");
            dlg.edtCallComesInFrom->setText("01632960111");
            // Each Add opens the destination dialog once, and its answer fills the next name in
            // steps.
            for (int i = 0; i < steps.size(); ++i) dlg.btnAdd->click();
            result = press(d);
        });
        auto w = startWindow();
        w->actAddInboundRoute->trigger();
        QVERIFY2(m_texts.isEmpty(), qPrintable(m_texts.join(" | ")));
        // After the add, the window selects the new route's node and shows its properties page.
        QCOMPARE(w->tvMain->currentItem()->text(0), QStringLiteral("Office"));
        QCOMPARE(w->nbMain->currentIndex(), int(pgiInboundRouteProperties));

        // Stored: the route, its four steps attached to it, in order.
        auto db = openSample();
        TInboundRoute stored;
        QVERIFY(db->GetInboundRouteById(db->FindInboundRouteIdByName("Office"), stored));
        QStringList names;
        for (const auto& s : stored.Destinations) {
            names << s->Name;
            QCOMPARE(s->InboundRouteId, stored.Id);
        }
        QCOMPARE(names, steps);
        // A new route takes the model's defaults for what the dialog does not show:
        // the installation's own domain and context.
        TInboundRoute defaults;
        // ResetInboundRoute gives the values a new route takes for fields the dialog does not
        // show.
        db->ResetInboundRoute(defaults);
        QCOMPARE(defaults.Context, QStringLiteral("office"));
        QCOMPARE(stored.Context, defaults.Context);
        QCOMPARE(stored.Domain, defaults.Domain);

        // The public dialplan file is what the model writes for these steps.
        const QByteArray written = KxTest::ReadBytes(file("Office.xml"));
        const QString regenerated = m_tmp->path() + QStringLiteral("/Office.xml");
        stored.GenerateXML(regenerated);
        QCOMPARE(written, KxTest::ReadBytes(regenerated));
        const QString text = QString::fromUtf8(written);
        // Each expected block, with its "\r\n" line breaks and six-space indents, must appear
        // exactly. %1 is the stored route's domain.
        for (const QString& line :
             {QStringLiteral("<condition field=\"destination_number\" expression=\"^(01632960111)$\">"),
              QStringLiteral("<action application=\"set\" data=\"call_timeout=10\"/>\r\n      "
                             "<action application=\"bridge\" data=\"user/101@%1\"/>")
                  .arg(stored.Domain),
              QStringLiteral("<action application=\"set\" data=\"call_timeout=11\"/>\r\n      "
                             "<action application=\"bridge\" data=\"group/Sales@%1\"/>")
                  .arg(stored.Domain),
              QStringLiteral("<action application=\"set\" data=\"call_timeout=12\"/>\r\n      "
                             "<action application=\"answer\"/>\r\n      "
                             "<action application=\"voicemail\" data=\"default %1 102\"/>")
                  .arg(stored.Domain),
              QStringLiteral("<action application=\"set\" data=\"call_timeout=13\"/>\r\n      "
                             "<action application=\"bridge\" data=\"sofia/gateway/Provider/+447700900123\"/>")})
            QVERIFY2(text.contains(line), qPrintable(line));
        // Every file is entered for the server.
        const QStringList p = pending(*w->DBInterface);
        // The route file, its dialplan and one .ird per step must each be pending with action 0.
        QStringList files{"Office.ibr", "Office.xml"};
        for (const QString& s : steps) files << s + ".ird";
        for (const QString& f : files)
            QVERIFY2(p.contains("0 " + kPublic + f), qPrintable(f + " in " + p.join(", ")));
    }

    void deletedStepLeavesWithTheSave_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void deletedStepLeavesWithTheSave()
    {
        QFETCH(bool, save);
        // Kept so the Cancel row can show the dialplan file is untouched.
        const QByteArray before = KxTest::ReadBytes(file("MainNumber.xml"));
        m_dialogs["frmInboundRouteProperties"] = answer([&](QDialog& d, int& result) {
            auto& dlg = static_cast<TfrmInboundRouteProperties&>(d);
            QCOMPARE(dlg.SelectedRow, 0); // the first step, Reception
            dlg.btnDelete->click();
            // Nothing leaves the disk before the route is stored.
            QVERIFY(QFileInfo::exists(file("MainNumber_Reception.ird")));
            QCOMPARE(rows(*dlg.gridMain), QStringList{"MainNumber_Mailbox|Mailbox|100|30 sec"});
            // One step is left, so only Add, Edit and Delete are on.
            QCOMPARE(buttons(dlg), QStringLiteral("11100"));
            // Cancel returns Rejected without pressing OK, so the dialog never saves.
            result = save ? press(d) : int(QDialog::Rejected);
        });
        auto w = startWindow();
        selectRoute(*w, "MainNumber");
        w->actEditInboundRoute->trigger();
        QVERIFY2(m_texts.isEmpty(), qPrintable(m_texts.join(" | ")));
        const QStringList p = pending(*w->DBInterface);
        if (!save) {
            // After Cancel nothing is pending, and both the step file and the dialplan are as they
            // were.
            QVERIFY(p.isEmpty());
            QVERIFY(QFileInfo::exists(file("MainNumber_Reception.ird")));
            QCOMPARE(KxTest::ReadBytes(file("MainNumber.xml")), before);
            return;
        }
        // After OK the step file is gone and entered for removal (1). No entry is left that would
        // send it again (0).
        QVERIFY(!QFileInfo::exists(file("MainNumber_Reception.ird")));
        QVERIFY2(p.contains("1 " + kPublic + "MainNumber_Reception.ird"), qPrintable(p.join(", ")));
        QVERIFY(!p.contains("0 " + kPublic + "MainNumber_Reception.ird"));
        const QString xml = QString::fromUtf8(KxTest::ReadBytes(file("MainNumber.xml")));
        // The rewritten dialplan keeps the mailbox step's voicemail and must not contain
        // "transfer".
        QVERIFY(!xml.contains("transfer"));
        QVERIFY(xml.contains("voicemail"));
        // Read again, the route has the one step left; the page shows it.
        auto db = openSample();
        TInboundRoute stored;
        QVERIFY(db->GetInboundRouteById(db->FindInboundRouteIdByName("MainNumber"), stored));
        QCOMPARE(stored.Destinations.Count(), 1);
        // The window still has the edited route selected.
        QCOMPARE(w->tvMain->currentItem()->text(0), QStringLiteral("MainNumber"));
    }

    void deleteRouteRemovesEveryFile()
    {
        auto w = startWindow();
        selectRoute(*w, "MainNumber");
        // Cleared so only the confirmation counts. m_texts is not cleared, so starting the window
        // must show no message either.
        m_titles.clear();
        // The message hook answers Yes, so the confirmation goes ahead.
        w->actDeleteInboundRoute->trigger();
        QCOMPARE(m_titles, QStringList{"Delete selected Incoming Route"});
        QCOMPARE(m_texts, QStringList{"Are you sure. Delete the Incoming Route \"MainNumber\"?"});
        // With the sample's single route deleted, the section is left empty and the route welcome
        // page is shown.
        QCOMPARE(w->FindNodeByKey(tsInboundRoutes)->childCount(), 0);
        QCOMPARE(w->nbMain->currentIndex(), int(pgiInboundRouteWelcome));
        for (const QString& f : {"MainNumber.ibr", "MainNumber.xml", "MainNumber_Reception.ird", "MainNumber_Mailbox.ird"})
            QVERIFY2(!QFileInfo::exists(file(f)), qPrintable(f));
        QStringList p = pending(*w->DBInterface);
        // Sorted, so the comparison does not depend on the order the files were entered in.
        p.sort();
        QCOMPARE(p, (QStringList{"1 " + kPublic + "MainNumber.ibr", "1 " + kPublic + "MainNumber.xml",
                                 "1 " + kPublic + "MainNumber_Mailbox.ird",
                                 "1 " + kPublic + "MainNumber_Reception.ird"}));
    }
};

KX_TEST_GUI_MAIN(TestInboundRouteDialogs)
#include "tst_InboundRouteDialogs.moc"
