// The property dialogs and choosers on a small installation: their checks
// (message and control focused), what they copy back on OK, and that Cancel
// or a failed check leaves the record as it was.
#include "KxTest.h"

#include "core/DBInterface.h"
#include "store/KXCB.h"
#include "store/Store.h"
#include "engine/kxVarsXML.h"
#include "records/CallGroup.h"
#include "records/DPEExtensionNoVM.h"
#include "records/DPEExtensionWithVM.h"
#include "records/Gateway.h"
#include "records/OutboundRoute.h"
#include "records/User.h"
#include "records/UserList.h"
#include "ui/AEDialplanEntryChoice.h"
#include "ui/AETrunkTypeChoice.h"
#include "ui/SelectUsers.h"
#include "ui/UserProperties.h"
#include "ui/fmeExtensionNoVoicemail.h"
#include "ui/fmeExtensionWithVoicemail.h"
#include "ui/fmeOutboundRouteProperties.h"
#include "ui/fmeTrunkProperties.h"
#include "ui/fmeUsers.h"
#include "ui/formCallGroupProperties.h"
#include "ui/formDPExtensionNoVoicemail.h"
#include "ui/formDPExtensionWithVoicemail.h"
#include "ui/formOutboundRouteProperties.h"
#include "ui/formTrunkProperties.h"
#include "ui/kxKeyValueGrid.h"
#include "ui/kxMessages.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

namespace {

// What one OK press came to.
struct TOkOutcome {
    // The dialog's result code as returned by the run; Rejected until the run returns.
    int Result = QDialog::Rejected;
    // The texts the message hook received during this run, in order.
    QStringList Messages;
    // Object name of the control holding focus just after OK; empty when nothing has focus.
    QString Focus;
};

// Item texts top to bottom, so comparisons see order and duplicates.
QStringList texts(const QListWidget& list)
{
    QStringList t;
    for (int i = 0; i < list.count(); ++i) t << list.item(i)->text();
    return t;
}

// Checks the given rows and leaves the others as they are.
void check(QListWidget& list, const QList<int>& rows)
{
    for (int r : rows) list.item(r)->setCheckState(Qt::Checked);
}

} // namespace

class TestPropertyDialogs : public QObject {
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;
    // The small installation each test works on, rebuilt by init.
    std::unique_ptr<TDBInterface> m_db;
    // Only the message text is kept, not the title, so a test compares the exact wording.
    QStringList m_messages;
    // Answers the dialogs that the dialog under test opens itself.
    std::function<int(QDialog&)> m_inner;

    // Runs the dialog: fill sets the controls, then OK is pressed once.
    template <class TRun>
    TOkOutcome pressOK(QDialog& dialog, QPushButton* ok, const std::function<void()>& fill, TRun run)
    {
        TOkOutcome o;
        // Replaces the modal loop. For the dialog under test it shows the dialog, lets fill set
        // the controls, presses OK once and records focus. Any other dialog goes to m_inner, which
        // must be set before the dialog opens one, since calling an empty std::function throws
        // std::bad_function_call.
        KxUi::SetModalHook([&](QDialog& dlg) {
            if (&dlg != &dialog) return m_inner(dlg);
            dlg.show();
            fill();
            ok->click();
            // Read after the click, so when a check fails this is the control the dialog focused
            // for the user.
            if (QWidget* f = dlg.focusWidget()) o.Focus = f->objectName();
            // A failed check leaves the dialog open; rejecting it closes it, so the run returns
            // Rejected.
            if (dlg.result() != QDialog::Accepted) dlg.reject();
            return dlg.result();
        });
        // Cleared just before the run, so only messages from this dialog are counted.
        m_messages.clear();
        // run calls the dialog's ShowModal, which reaches the hook above.
        o.Result = run();
        o.Messages = m_messages;
        return o;
    }

    // A user with the defaults for the extension, named "User <extension>", e.g. 201 gives "User
    // 201".
    void addUser(int extension)
    {
        auto* u = new TUser;
        u->SetDefaults(extension);
        u->Name = QStringLiteral("User %1").arg(extension);
        m_db->AddUser(u);
    }

private slots:
    void init()
    {
        // Raw pointer, deleted in cleanup only after the database is gone.
        m_dir = new QTemporaryDir;
        TKXControlBlock cb;
        cb.WorkingDir = m_dir->path();
        cb.LastIPAddress = QStringLiteral("local");
        cb.LastDomain = QStringLiteral("office");
        // Saved before the database is built, with the working folder, address and domain it is
        // then given.
        cb.SaveToFile();
        m_db = std::make_unique<TDBInterface>(QStringLiteral("office"), nullptr);
        // Global values that the user dialog shows in place of the $${...} references held by a
        // user.
        m_db->VarsXML->DefaultPassword = QStringLiteral("Office2024");
        m_db->VarsXML->OutboundCallerName = QStringLiteral("Example Office");
        m_db->VarsXML->OutboundCallerID = QStringLiteral("01632960000");
        // Users 101, 201 and 202, saved and loaded back so the tests work on users read from the
        // store.
        for (int ext : {101, 201, 202}) addUser(ext);
        m_db->SaveUsers();
        m_db->LoadUsers();
        // "Sales" with member 201, used by the name clash and member checks.
        auto* g = new TKXCallGroup;
        g->Name = QStringLiteral("Sales");
        g->Members = QStringList{"201"};
        m_db->AddCallGroup(g);
        // Trunk "Provider" from the Gradwell template; route "Local" below uses it, and it is the
        // only entry the route's trunk combo offers.
        auto* t = new TGateway;
        t->ApplyTemplate(TGateway::gtGradwell);
        t->Name = QStringLiteral("Provider");
        m_db->AddTrunk(t);
        auto* r = new TOutboundRoute;
        r->Name = QStringLiteral("Local");
        r->Trunk = QStringLiteral("Provider");
        r->GatewayType = TGateway::gtGradwell;
        m_db->AddOutboundRoute(r);
        m_messages.clear();
        // Keeps only the text and answers Ok, which closes a validation message.
        KxUi::SetMessageHook([this](QWidget*, KxUi::TMsgKind, const QString&, const QString& text,
                                    QMessageBox::StandardButtons) {
            m_messages << text;
            return QMessageBox::Ok;
        });
    }
    void cleanup()
    {
        // Hooks are removed first so nothing from a later test reaches this test's lambdas; the
        // temporary dir goes after the database that used it.
        KxUi::SetMessageHook({});
        KxUi::SetModalHook({});
        m_db.reset();
        delete m_dir;
    }

    // ---- Users ---------------------------------------------------------

    void userChecks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QString>("focus");
        // Modes go through the data table as int and are cast back to TEditMode in the test.
        const int add = int(TEditMode::Add), edit = int(TEditMode::Edit);
        // Two spaces count as no extension.
        QTest::newRow("no extension") << add << "  " << "Ab1" << "Ann" << "Please enter an extension number for this user"
                                      << "edtExtension";
        // 101 belongs to an existing user.
        QTest::newRow("extension taken") << add << "101" << "Ab1" << "Ann" << "A user with this extension already exists."
                                         << "edtExtension";
        // The letter o in the middle makes it fail the number check.
        QTest::newRow("extension not a number") << add << "1o3" << "Ab1" << "Ann"
                                                << "The extension \"1o3\" is not a number: please enter the extension "
                                                   "as a whole number."
                                                << "edtExtension";
        // "aB1" passes in the later rows, so three characters are enough once there are a
        // lower-case letter, an upper-case letter and a digit.
        QTest::newRow("three lower-case letters") << add << "103" << "abc" << "Ann"
                                                  << "Please enter a secure password for this user" << "edtPassword";
        QTest::newRow("no lower-case letter") << add << "103" << "AB1" << "Ann"
                                              << "Please enter a secure password for this user" << "edtPassword";
        // A single space counts as no name.
        QTest::newRow("no name") << add << "103" << "aB1" << " " << "Please enter a name for this user" << "edtName";
        QTest::newRow("new user") << add << "103" << "aB1" << "Ann" << "" << "";
        // In edit mode the extension field is disabled, so "101" is only compared with the stored
        // value afterwards.
        QTest::newRow("existing user keeps its extension") << edit << "101" << "aB1" << "Ann" << "" << "";
    }
    void userChecks()
    {
        QFETCH(int, mode);
        QFETCH(QString, extension);
        QFETCH(QString, password);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TUser user;
        // Edit loads User 101 from the store by its node key; add starts from defaults for the
        // next free extension.
        if (TEditMode(mode) == TEditMode::Edit)
            m_db->GetUserByNodeKey(Store::MakeNodeKey(Store::nsUsers, m_db->FindUserIdByName("User 101")), user);
        else user.SetDefaults(m_db->NextExtension().toInt());
        // Copy used to show that a rejected OK changed nothing.
        const TUser before = user;
        TfrmUserProperties dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("User Properties"));
        TframeUsers& f = *dialog.frameUsers1;
        const TOkOutcome o = pressOK(
            dialog, dialog.btnOK,
            [&] {
                // The extension can be typed only when adding.
                QCOMPARE(f.edtExtension->isEnabled(), TEditMode(mode) == TEditMode::Add);
                if (f.edtExtension->isEnabled()) f.edtExtension->setText(extension);
                f.edtPassword->setText(password);
                f.edtName->setText(name);
            },
            [&] { return dialog.ShowModal(TEditMode(mode), *m_db, user); });
        // Accepted: no message, extension parsed from the field, name copied, and the record
        // marked modified.
        if (message.isEmpty()) {
            QCOMPARE(o.Result, int(QDialog::Accepted));
            QVERIFY(o.Messages.isEmpty());
            QCOMPARE(user.Extension, extension.toInt());
            QCOMPARE(user.Name, name);
            QVERIFY(user.Modified);
        } else {
            // Rejected: exactly one message, focus on the control that failed, and name and
            // password as they were.
            QCOMPARE(o.Result, int(QDialog::Rejected));
            QCOMPARE(o.Messages, QStringList{message});
            QCOMPARE(o.Focus, focus);
            QCOMPARE(user.Name, before.Name);
            QCOMPARE(user.Password, before.Password);
        }
    }

    void userFirstNewExtensionIs100()
    {
        // An installation with no users starts numbering at 100.
        TDBInterface empty(QStringLiteral("office"), nullptr);
        QCOMPARE(empty.NextExtension(), QStringLiteral("100"));
        TUser user;
        user.SetDefaults(empty.NextExtension().toInt());
        TfrmUserProperties dialog;
        QString shown;
        // Returns Rejected without pressing OK; it only reads the field the dialog filled before
        // its modal step.
        KxUi::SetModalHook([&](QDialog&) {
            shown = dialog.frameUsers1->edtExtension->text();
            return int(QDialog::Rejected);
        });
        dialog.ShowModal(TEditMode::Add, empty, user);
        QCOMPARE(shown, QStringLiteral("100"));
    }

    void userCopyBackKeepsGlobalReferences_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("callerName");
        QTest::addColumn<QString>("storedPassword");
        QTest::addColumn<QString>("storedCallerName");
        // Left as shown: the stored values stay references to the globals.
        QTest::newRow("left as shown") << "" << "" << "$${default_password}" << "$${outbound_caller_name}";
        // " Mine99x " is stored trimmed; a caller name unlike the global is stored as typed.
        QTest::newRow("typed over") << " Mine99x " << "Front Desk" << "Mine99x" << "Front Desk";
        // Typing the global's own value, trimmed for the caller name, keeps the reference rather
        // than a copy.
        QTest::newRow("typed the global's value") << "Office2024" << " Example Office " << "$${default_password}"
                                                  << "$${outbound_caller_name}";
    }
    void userCopyBackKeepsGlobalReferences()
    {
        QFETCH(QString, password);
        QFETCH(QString, callerName);
        QFETCH(QString, storedPassword);
        QFETCH(QString, storedCallerName);
        // The user holds references to all three globals and a "public" context.
        TUser user;
        user.SetDefaults(150);
        user.Name = QStringLiteral("Desk");
        user.Password = QStringLiteral("$${default_password}");
        user.OutboundCallerIdName = QStringLiteral("$${outbound_caller_name}");
        user.OutboundCallerIdNumber = QStringLiteral("$${outbound_caller_id}");
        user.UserContext = QStringLiteral("public");
        TfrmUserProperties dialog;
        TframeUsers& f = *dialog.frameUsers1;
        QString shownPassword, shownCaller;
        const TOkOutcome o = pressOK(
            dialog, dialog.btnOK,
            [&] {
                // The dialog shows the globals' values from init, not the references.
                shownPassword = f.edtPassword->text();
                shownCaller = f.edtOutboundCallerIdName->text();
                if (!password.isEmpty()) f.edtPassword->setText(password);
                if (!callerName.isEmpty()) f.edtOutboundCallerIdName->setText(callerName);
                // Changes to other fields, to see how each is copied back.
                f.chkVMEnabled->setChecked(false);
                f.edtCallGroup->setText(" sales ");
                f.edtTollAllowed->setText(" local ");
            },
            [&] { return dialog.ShowModal(TEditMode::Add, *m_db, user); });
        QCOMPARE(o.Result, int(QDialog::Accepted));
        QCOMPARE(shownPassword, QStringLiteral("Office2024"));
        QCOMPARE(shownCaller, QStringLiteral("Example Office"));
        QCOMPARE(user.Password, storedPassword);
        QCOMPARE(user.OutboundCallerIdName, storedCallerName);
        // The caller number field is not touched, so its reference survives.
        QCOMPARE(user.OutboundCallerIdNumber, QStringLiteral("$${outbound_caller_id}"));
        // "public" comes back as "default" after OK.
        QCOMPARE(user.UserContext, QStringLiteral("default"));
        QCOMPARE(user.VMEnabled, false);
        // The call group is trimmed to "sales"; toll allowed keeps its spaces.
        QCOMPARE(user.CallGroup, QStringLiteral("sales"));
        QCOMPARE(user.TollAllowed, QStringLiteral(" local ")); // as typed
    }

    void cancelLeavesTheRecordUntouched()
    {
        TUser user;
        user.SetDefaults(150);
        user.Name = QStringLiteral("Desk");
        TfrmUserProperties dialog;
        // Types a new name and cancels; the record keeps "Desk", so the dialog copies back only on
        // OK.
        KxUi::SetModalHook([&](QDialog&) {
            dialog.frameUsers1->edtName->setText(QStringLiteral("Changed"));
            return int(QDialog::Rejected);
        });
        QCOMPARE(dialog.ShowModal(TEditMode::Add, *m_db, user), int(QDialog::Rejected));
        QCOMPARE(user.Name, QStringLiteral("Desk"));
    }

    // ---- Dialplan extension entries ------------------------------------

    void dialplanChecks_data()
    {
        // Chooses which dialog runs: with voicemail or without.
        QTest::addColumn<bool>("withVoicemail");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("extension"); // empty: none chosen
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // A single space counts as no number.
        QTest::newRow("no number") << true << " " << "201" << "Please enter an extension" << "edtDialledNumber";
        QTest::newRow("no extension") << false << "300" << "" << "Please select an extension" << "cboExtension";
        QTest::newRow("number not whole") << true << "30a" << "201" << "The number \"30a\" is not a whole number."
                                          << "edtDialledNumber";
        // The one accepted row uses the dialog without voicemail, so copy-back is checked on noVM.
        QTest::newRow("accepted") << false << "300" << "202" << "" << "";
    }
    void dialplanChecks()
    {
        QFETCH(bool, withVoicemail);
        QFETCH(QString, number);
        QFETCH(QString, extension);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // Held through the base class so one pressOK call serves both kinds; run captures the raw
        // dialog pointer by value and the entry by reference.
        std::unique_ptr<TfrmDPExtensionBase> dialog;
        TframeExtensionBase* frame = nullptr;
        TDPEExtensionWithVM withVM;
        TDPEExtensionNoVM noVM;
        std::function<int()> run;
        if (withVoicemail) {
            auto* d = new TfrmDPExtensionWithVM;
            frame = d->frameExtensionWithVoicemail1;
            run = [=, this, &withVM] { return d->ShowModal(TEditMode::Add, *m_db, withVM); };
            dialog.reset(d);
            // The two dialogs have different window titles.
            QCOMPARE(d->windowTitle(), QStringLiteral("frmDPExtensionWithVM"));
        } else {
            auto* d = new TfrmDPExtensionNoVM;
            frame = d->frameExtensionNoVoicemail1;
            run = [=, this, &noVM] { return d->ShowModal(TEditMode::Add, *m_db, noVM); };
            dialog.reset(d);
            QCOMPARE(d->windowTitle(), QStringLiteral("DP Extension No Voicemail"));
        }
        const TOkOutcome o = pressOK(
            *dialog, dialog->btnOK,
            [&] {
                frame->edtDialledNumber->setText(number);
                // An empty extension leaves nothing chosen in the combo.
                frame->SelectExtension(extension);
                frame->spSeconds->setValue(25);
            },
            run);
        if (message.isEmpty()) {
            QCOMPARE(o.Result, int(QDialog::Accepted));
            // On accept the entry's name is the dialled number's text, e.g. "300".
            QCOMPARE(noVM.NumberDialled, number.toInt());
            QCOMPARE(noVM.Name, number);
            QCOMPARE(noVM.ExtToRing, extension.toInt());
            QCOMPARE(noVM.Call_Timeout, 25);
        } else {
            QCOMPARE(o.Result, int(QDialog::Rejected));
            QCOMPARE(o.Messages, QStringList{message});
            QCOMPARE(o.Focus, focus);
            // A rejected OK copies no dialled number into either entry.
            QCOMPARE(withVM.NumberDialled + noVM.NumberDialled, 0);
        }
    }

    void dialplanEditShowsTheNumberAndKeepsTheName()
    {
        TDPEExtensionWithVM entry;
        entry.Name = QStringLiteral("Local Extension");
        entry.NumberDialled = 201;
        entry.ExtToRing = 201;
        entry.Call_Timeout = 30;
        TfrmDPExtensionWithVM dialog;
        TframeExtensionBase& f = *dialog.frameExtensionWithVoicemail1;
        QString focused;
        const TOkOutcome o = pressOK(
            dialog, dialog.btnOK,
            [&] {
                // Lets queued events run before focus is read.
                QCoreApplication::processEvents();
                if (QWidget* w = dialog.focusWidget()) focused = w->objectName();
                QCOMPARE(f.edtDialledNumber->text(), QStringLiteral("201"));
                // When editing, the dialled number is shown but cannot be changed, so focus goes
                // to the extension combo.
                QVERIFY(!f.edtDialledNumber->isEnabled());
                QCOMPARE(f.cboExtension->currentText(), QStringLiteral("201"));
                QCOMPARE(f.spSeconds->value(), 30);
                f.SelectExtension(QStringLiteral("202"));
            },
            [&] { return dialog.ShowModal(TEditMode::Edit, *m_db, entry); });
        QCOMPARE(o.Result, int(QDialog::Accepted));
        QCOMPARE(focused, QStringLiteral("cboExtension"));
        // Editing keeps the existing name, while adding names the entry after the number.
        QCOMPARE(entry.Name, QStringLiteral("Local Extension"));
        QCOMPARE(entry.NumberDialled, 201);
        QCOMPARE(entry.ExtToRing, 202);
    }

    void entryChooserGivesTheKind_data()
    {
        // Rows map to kinds 0 to 1, 1 to 2, 2 to 4 and 3 to 5, so kind 3 is never returned;
        // untouched is the same as row 0.
        QTest::addColumn<int>("row"); // -1: untouched
        QTest::addColumn<int>("kind");
        QTest::newRow("untouched") << -1 << 1;
        QTest::newRow("without voicemail") << 1 << 2;
        QTest::newRow("group") << 2 << 4;
        QTest::newRow("voicemail main") << 3 << 5;
    }
    void entryChooserGivesTheKind()
    {
        QFETCH(int, row);
        QFETCH(int, kind);
        TfrmAEDialplanEntryChoice chooser;
        QCOMPARE(chooser.windowTitle(), QStringLiteral("Dialplan entry choice properties"));
        int chosen = 0;
        QStringList items;
        // Reads the offered items, picks the row unless untouched, presses OK and returns the
        // dialog's result.
        KxUi::SetModalHook([&](QDialog& dlg) {
            for (int i = 0; i < chooser.cboDialplanEntryType->count(); ++i) items << chooser.cboDialplanEntryType->itemText(i);
            if (row >= 0) chooser.cboDialplanEntryType->setCurrentIndex(row);
            chooser.btnOK->click();
            return dlg.result();
        });
        // ShowModal writes the chosen kind into chosen.
        QCOMPARE(chooser.ShowModal(chosen), int(QDialog::Accepted));
        QCOMPARE(chosen, kind);
        QCOMPARE(items, (QStringList{"Dial extension WITH voicemail", "Dial extension WITHOUT voicemail", "Dial a Group",
                                     "Dial Voicemail Main"}));
    }

    // ---- Call groups ---------------------------------------------------

    void callGroupChecks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        const int add = int(TEditMode::Add), edit = int(TEditMode::Edit);
        // Whitespace only counts as no name.
        QTest::newRow("no name") << add << "  " << "Please enter a group name";
        // " Sales " is trimmed and then clashes with the existing group.
        QTest::newRow("name taken") << add << " Sales " << "Please Call Group with this name already exists, please choose another name";
        // "sales" is accepted: the call group name check is case-sensitive.
        QTest::newRow("other letter case") << add << "sales" << "";
        // Keeping its own name while editing is not a clash.
        QTest::newRow("edit keeps its name") << edit << "Sales" << "";
    }
    void callGroupChecks()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(QString, message);
        TKXCallGroup group;
        // Edit loads "Sales"; add starts from a reset group.
        if (TEditMode(mode) == TEditMode::Edit) m_db->GetCallGroupById(m_db->FindCallGroupIdByName("Sales"), group);
        else group.Reset();
        TfrmCallGroupProperties dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Call Group Properties"));
        const TOkOutcome o = pressOK(
            dialog, dialog.btnOK, [&] { dialog.edtGroupName->setText(name); },
            [&] { return dialog.ShowModal(TEditMode(mode), *m_db, group); });
        if (message.isEmpty()) {
            QCOMPARE(o.Result, int(QDialog::Accepted));
            // The name is stored trimmed.
            QCOMPARE(group.Name, name.trimmed());
        } else {
            QCOMPARE(o.Messages, QStringList{message});
            QCOMPARE(o.Focus, QStringLiteral("edtGroupName"));
        }
    }

    void callGroupMembers()
    {
        TKXCallGroup group;
        group.Name = QStringLiteral("Floor");
        // 201 appears twice, and the list shows it twice.
        group.Members = QStringList{"201", "202", "201"};
        TfrmCallGroupProperties dialog;
        QStringList offered;
        const TOkOutcome o = pressOK(
            dialog, dialog.btnOK,
            [&] {
                QCOMPARE(texts(*dialog.chkMembers), (QStringList{"201", "202", "201"}));
                // Remove is offered once a member is highlighted or checked.
                QVERIFY(!dialog.actRemoveCallGroupMember->isEnabled());
                // Checking rows 0 and 2, both 201, enables Remove; removing takes both and leaves
                // 202, and the group is updated at once, before OK.
                check(*dialog.chkMembers, {0, 2});
                QVERIFY(dialog.actRemoveCallGroupMember->isEnabled());
                dialog.actRemoveCallGroupMember->trigger();
                QCOMPARE(texts(*dialog.chkMembers), QStringList{"202"});
                QCOMPARE(group.Members, QStringList{"202"});
                // Adding: only users that are not members yet are offered.
                m_inner = [&](QDialog& select) {
                    auto* list = select.findChild<QListWidget*>("chkSelectUsers");
                    offered = texts(*list);
                    check(*list, {1});
                    select.accept();
                    return int(QDialog::Accepted);
                };
                dialog.actAddCallGroupMember->trigger();
                // The added member is appended after the remaining one.
                QCOMPARE(texts(*dialog.chkMembers), (QStringList{"202", "201"}));
            },
            [&] { return dialog.ShowModal(TEditMode::Edit, *m_db, group); });
        // 101 and 201 are offered because only 202 was a member when Add ran.
        QCOMPARE(offered, (QStringList{"101", "201"}));
        QCOMPARE(o.Result, int(QDialog::Accepted));
        QCOMPARE(group.Members, (QStringList{"202", "201"}));
    }

    void selectUsersWithEveryUserAMember()
    {
        TKXCallGroup group;
        group.Members = QStringList{"202", "101", "201"};
        TfrmSelectUsers dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Users"));
        int offered = -1;
        // With all three users members the list is empty, and accepting adds nothing: three
        // members before and after.
        KxUi::SetModalHook([&](QDialog&) {
            offered = dialog.chkSelectUsers->count();
            return int(QDialog::Accepted);
        });
        QCOMPARE(dialog.ShowModal(group, *m_db->Users), int(QDialog::Accepted));
        QCOMPARE(offered, 0);
        QCOMPARE(group.Members.size(), 3);
    }

    // ---- Trunks --------------------------------------------------------

    void trunkChecks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expireSeconds");
        QTest::addColumn<QString>("message");
        const int add = int(TEditMode::Add), edit = int(TEditMode::Edit);
        // "PROVIDER" clashes with "Provider": unlike call groups, trunk names are compared without
        // regard to case.
        QTest::newRow("name taken in other letter case")
            << add << "PROVIDER" << "3600" << "A trunk with that name already exists. Please enter a different name";
        // "1 hour" is not an integer, and the message quotes it as typed.
        QTest::newRow("number not whole") << add << "Second" << "1 hour" << "\"1 hour\" is an invalid integer";
        QTest::newRow("new trunk") << add << "Second" << "1800" << "";
        // Keeping its own name while editing is not a clash.
        QTest::newRow("existing trunk keeps its name") << edit << "Provider" << "1800" << "";
    }
    void trunkChecks()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(QString, expireSeconds);
        QFETCH(QString, message);
        TGateway trunk;
        // Edit loads "Provider"; add starts from the Gradwell template.
        if (TEditMode(mode) == TEditMode::Edit) m_db->GetTrunkById(m_db->FindTrunkIdByName("Provider"), trunk);
        else trunk.ApplyTemplate(TGateway::gtGradwell);
        const QString nameBefore = trunk.Name;
        // The grid's key column takes its width, 150, from these settings.
        TKXControlBlock settings;
        settings.TrunkKeyColWidth = 150;
        TfrmTrunkProperties dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Trunk Properties"));
        TframeTrunkProperties& f = *dialog.frameTrunkProperties1;
        const TOkOutcome o = pressOK(
            dialog, dialog.btnOK,
            [&] {
                // The trunk type can be changed only when adding.
                QCOMPARE(f.cboTrunkType->isEnabled(), TEditMode(mode) == TEditMode::Add);
                QVERIFY(f.vleTrunkProperties->isEnabled());
                QCOMPARE(f.vleTrunkProperties->KeyColWidth(), 150);
                // Grid rows are found by key text.
                f.vleTrunkProperties->SetValueAt(f.vleTrunkProperties->FindRow("Trunk name"), name);
                f.vleTrunkProperties->SetValueAt(f.vleTrunkProperties->FindRow("Expire-Seconds"), expireSeconds);
            },
            [&] { return dialog.ShowModal(TEditMode(mode), settings, trunk, *m_db); });
        if (message.isEmpty()) {
            QCOMPARE(o.Result, int(QDialog::Accepted));
            QCOMPARE(trunk.Name, name);
            QCOMPARE(trunk.ExpireSeconds, expireSeconds.toInt());
        } else {
            QCOMPARE(o.Result, int(QDialog::Rejected));
            QCOMPARE(o.Messages, QStringList{message});
            // A rejected OK leaves the trunk's name as it was.
            QCOMPARE(trunk.Name, nameBefore);
        }
    }

    void providerChooserNeedsAChoice()
    {
        TfrmAETrunkTypeChoice chooser;
        QCOMPARE(chooser.windowTitle(), QStringLiteral("Choose trunk type"));
        // -7 is no trunk type, so the check below shows ShowModal wrote the choice.
        int chosen = -7;
        QStringList items;
        KxUi::SetModalHook([&](QDialog& dlg) {
            for (int i = 0; i < chooser.cboTrunkType->count(); ++i) items << chooser.cboTrunkType->itemText(i);
            // Nothing chosen: OK cannot be pressed.
            [&] {
                // QCOMPARE and QVERIFY return from the function they are in, so they sit in a void
                // lambda; the hook itself must return an int.
                QCOMPARE(chooser.cboTrunkType->currentIndex(), -1);
                QVERIFY(!chooser.btnOK->isEnabled());
            }();
            // OK is disabled, so clicking it must not accept; if it did, the hook returns and the
            // chosen check below fails.
            chooser.btnOK->click();
            if (dlg.result() == QDialog::Accepted) return int(QDialog::Accepted);
            // Picks the provider by its text.
            chooser.cboTrunkType->setCurrentIndex(chooser.cboTrunkType->findText("Vitelity"));
            [&] { QVERIFY(chooser.btnOK->isEnabled()); }();
            chooser.btnOK->click();
            return dlg.result();
        });
        QCOMPARE(chooser.ShowModal(chosen), int(QDialog::Accepted));
        QCOMPARE(chosen, int(TGateway::gtVitelity));
        // The first item is left out of the comparison; the rest are the providers in alphabetical
        // order.
        QCOMPARE(items.mid(1), (QStringList{"FlowRoute", "Gradwell", "PennyTel", "SipgateDE", "Vitelity", "VoIPUnlimited"}));
    }

    // ---- Outbound routes -----------------------------------------------

    void outboundRouteChecks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        const int add = int(TEditMode::Add), edit = int(TEditMode::Edit);
        QTest::newRow("name taken") << add << " Local " << "An Outbound Route with that name already exists. Please enter a different name";
        QTest::newRow("new route") << add << "International" << "";
        QTest::newRow("existing route keeps its name") << edit << "Local" << "";
    }
    void outboundRouteChecks()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(QString, message);
        TOutboundRoute route;
        // Add starts from a default-constructed route.
        if (TEditMode(mode) == TEditMode::Edit) m_db->GetOutboundRouteById(m_db->FindOutboundRouteIdByName("Local"), route);
        TfrmOutsideRouteProperties dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Outbound Route Properties"));
        TframeOutboundRouteProperties& f = *dialog.frameOutboundRouteProperties1;
        const TOkOutcome o = pressOK(
            dialog, dialog.btnOK,
            [&] {
                f.edtOutboundRouteName->setText(name);
                // Stored trimmed as "9".
                f.edtDigitisToDialForLine->setText(" 9 ");
                // Index 0 is "Provider", the only trunk.
                f.cboTrunkToUse->setCurrentIndex(0);
            },
            [&] { return dialog.ShowModal(TEditMode(mode), *m_db, route); });
        if (message.isEmpty()) {
            QCOMPARE(o.Result, int(QDialog::Accepted));
            // The route's name is stored trimmed.
            QCOMPARE(route.Name, name.trimmed());
            QCOMPARE(route.DigitForOutsideLine, QStringLiteral("9"));
            QCOMPARE(route.Trunk, QStringLiteral("Provider"));
        } else {
            // On a clash, one message and focus on the route name field.
            QCOMPARE(o.Messages, QStringList{message});
            QCOMPARE(o.Focus, QStringLiteral("edtOutboundRouteName"));
        }
    }
};

KX_TEST_GUI_MAIN(TestPropertyDialogs)
#include "tst_PropertyDialogs.moc"
