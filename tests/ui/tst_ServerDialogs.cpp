// The dialogs that deal with the server rather than with records: the
// change of address with its octet edits and checks, the settings, the about
// box and the setup wizard's pages; and the window's actions that open them.
#include "KxMainWindow.h"
#include "KxTest.h"

#include "core/DBInterface.h"
#include "core/NetworkChecks.h"
#include "store/KXCB.h"
#include "ui/SetupWizard.h"
#include "ui/about.h"
#include "ui/changeipaddress.h"
#include "ui/kxIcons.h"
#include "ui/kxMessages.h"
#include "ui/settings.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// Returns the object name of the widget that has focus in the dialog, or an empty string when none
// has it. The octet edits are named from 1, so edtCurrentIP[0] reports "edtCurrentIP1".
QString focusName(QWidget& dialog)
{
    QWidget* f = dialog.focusWidget();
    return f ? f->objectName() : QString();
}

// Splits the dotted text on '.' and puts one piece into each of the four edits; edits past the
// last piece are cleared and pieces past the fourth are ignored. For example, "192.168.1." gives
// "192", "168", "1" and an empty fourth edit.
void fillRow(QLineEdit* const row[4], const QString& dotted)
{
    const QStringList octets = dotted.split(u'.');
    for (int i = 0; i < 4; ++i) row[i]->setText(i < octets.size() ? octets[i] : QString());
}

} // namespace

class TestServerDialogs : public QObject {
    Q_OBJECT

    QStringList m_messages;
    // The answer the message hook gives when a message offers Yes; any other message gets Ok.
    // init() resets it to Yes before each test.
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;

private slots:
    void init()
    {
        m_messages.clear();
        m_answer = QMessageBox::Yes;
        // Every message box is routed here, so none blocks the run; only the text is kept, and
        // tests check its count and content.
        KxUi::SetMessageHook([this](QWidget*, KxUi::TMsgKind, const QString&, const QString& text,
                                    QMessageBox::StandardButtons buttons) {
            m_messages << text;
            return buttons.testFlag(QMessageBox::Yes) ? m_answer : QMessageBox::Ok;
        });
    }
    // Both hooks are cleared after each test because the modal hooks capture the test's local
    // dialogs by reference and must not outlive them.
    void cleanup()
    {
        KxUi::SetMessageHook({});
        KxUi::SetModalHook({});
    }

    // Typing into the octet edits: only digits, "." moves on, the third digit
    // completes the octet and moves on, and the current address's first three
    // octets are copied into the new-address and gateway rows.
    void octetKeys()
    {
        // Each test builds its own dialog, so no octet text or focus carries over from another
        // test.
        TfrmChangeIPAddress dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Change IP Address"));
        dialog.show();
        // The dialog must be shown and exposed so that focus moves between the octet edits can be
        // seen through focusWidget().
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLineEdit* first = dialog.edtCurrentIP[0];
        first->setFocus();

        // A letter is refused outright, so the edit stays empty.
        QTest::keyClick(first, Qt::Key_A, Qt::NoModifier);
        QCOMPARE(first->text(), QString());
        // Of "1x-", only the digit is kept.
        QTest::keyClicks(first, "1x-");
        QCOMPARE(first->text(), QStringLiteral("1"));
        // The '.' is not inserted; it only moves the focus to the second octet.
        QTest::keyClick(first, '.');
        QCOMPARE(first->text(), QStringLiteral("1"));
        QCOMPARE(focusName(dialog), QStringLiteral("edtCurrentIP2"));
        // Nothing is copied into the other rows yet, because the octet is not complete.
        QCOMPARE(dialog.edtNewIP[0]->text(), QString()); // one digit copies nothing

        first->clear();
        first->setFocus();
        QTest::keyClicks(first, "10");
        // Two digits are not enough to complete the octet, so the focus stays on the first edit.
        QCOMPARE(focusName(dialog), QStringLiteral("edtCurrentIP1"));
        // The third digit completes the octet. It is copied into the first edit of both the
        // new-address row and the gateway row, and the focus moves on.
        QTest::keyClick(first, '0');
        QCOMPARE(first->text(), QStringLiteral("100"));
        QCOMPARE(dialog.edtNewIP[0]->text(), QStringLiteral("100"));
        QCOMPARE(dialog.edtGateway[0]->text(), QStringLiteral("100"));
        QCOMPARE(focusName(dialog), QStringLiteral("edtCurrentIP2"));

        // Typing on through the row: 100.168.1 then the last octet.
        QTest::keyClicks(dialog.edtCurrentIP[1], "168");
        // The '.' moves the focus to the fourth edit, but "1" is copied nowhere. Only an octet
        // completed by its third digit is copied.
        QTest::keyClicks(dialog.edtCurrentIP[2], "1.");
        QCOMPARE(focusName(dialog), QStringLiteral("edtCurrentIP4"));
        QCOMPARE(dialog.edtNewIP[1]->text(), QStringLiteral("168"));
        QCOMPARE(dialog.edtNewIP[2]->text(), QString()); // "1" was not a complete octet
        // The keys go straight to the last edit. The '.' has no next edit to move to and is not
        // inserted, and the 'x' is dropped, so "25.4x" leaves "254".
        QTest::keyClicks(dialog.edtCurrentIP[3], "25.4x");
        QCOMPARE(dialog.edtCurrentIP[3]->text(), QStringLiteral("254"));
        // RowText(0) joins the four current-address edits with dots.
        QCOMPARE(dialog.RowText(0), QStringLiteral("100.168.1.254"));

        // The gateway row filters and moves on like the others.
        dialog.edtGateway[1]->clear();
        // The 'a' is dropped, so "2a5" leaves "25".
        QTest::keyClicks(dialog.edtGateway[1], "2a5");
        QCOMPARE(dialog.edtGateway[1]->text(), QStringLiteral("25"));
        // The third digit completes the second gateway octet, which moves the focus to the third
        // gateway edit (edtGateway3).
        QTest::keyClick(dialog.edtGateway[1], '5');
        QCOMPARE(focusName(dialog), QStringLiteral("edtGateway3"));
    }

    // The netmask opens as 255.255.255.0; OK only with all sixteen octets;
    // the results come back dotted, in the order of the rows.
    void resultsAndEnabling()
    {
        TfrmChangeIPAddress dialog;
        QString current, address, netmask, gateway;
        bool enabledEmpty = true, enabledWithFifteen = true, enabledWithSixteen = false;
        QString openingNetmask;
        // ShowModal hands the dialog to this hook and returns what the hook returns, so the test
        // drives the open dialog from inside the hook.
        KxUi::SetModalHook([&](QDialog& d) {
            openingNetmask = dialog.RowText(2);
            enabledEmpty = dialog.actOK->isEnabled();
            fillRow(dialog.edtCurrentIP, "192.168.1.5");
            fillRow(dialog.edtNewIP, "192.168.1.20");
            // With the netmask already filled, this leaves fifteen of the sixteen octets filled: 4
            // + 4 + 4 + 3. The gateway's fourth edit is empty.
            fillRow(dialog.edtGateway, "192.168.1.");
            enabledWithFifteen = dialog.btnOK->isEnabled();
            dialog.edtGateway[3]->setText(QStringLiteral("1"));
            enabledWithSixteen = dialog.btnOK->isEnabled();
            // All sixteen octets are present and valid, so OK accepts and d.result() becomes
            // Accepted.
            dialog.btnOK->click();
            return d.result();
        });
        QCOMPARE(dialog.ShowModal(current, address, netmask, gateway), int(QDialog::Accepted));
        QCOMPARE(openingNetmask, QStringLiteral("255.255.255.0"));
        QVERIFY(!enabledEmpty);
        QVERIFY(!enabledWithFifteen);
        QVERIFY(enabledWithSixteen);
        // The out parameters come back in row order: current address, new address, netmask,
        // gateway.
        QCOMPARE(QStringList({current, address, netmask, gateway}),
                 QStringList({"192.168.1.5", "192.168.1.20", "255.255.255.0", "192.168.1.1"}));
    }

    // The current address given to the dialog fills its row and the first
    // three octets of the new address and the gateway; Cancel changes nothing.
    void opensWithTheCurrentAddress()
    {
        TfrmChangeIPAddress dialog;
        QString current = QStringLiteral("10.0.2.15"), address = QStringLiteral("kept"), netmask, gateway;
        QStringList rows;
        KxUi::SetModalHook([&](QDialog&) {
            // Reads all four rows as the dialog opened them. A row with an empty fourth octet
            // reads with a trailing dot, for example "10.0.2.".
            for (int r = 0; r < 4; ++r) rows << dialog.RowText(r);
            // Returning Rejected without touching the dialog stands for Cancel.
            return int(QDialog::Rejected);
        });
        QCOMPARE(dialog.ShowModal(current, address, netmask, gateway), int(QDialog::Rejected));
        QCOMPARE(rows, QStringList({"10.0.2.15", "10.0.2.", "255.255.255.0", "10.0.2."}));
        // On Cancel the out parameters keep what they held, so "kept" survives.
        QCOMPARE(address, QStringLiteral("kept"));
        QCOMPARE(current, QStringLiteral("10.0.2.15"));
    }

    // What the server could not use is refused on OK, naming the field, with
    // the focus on the row at fault; the dialog stays open.
    void unsoundAddressesRefused_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("netmask");
        QTest::addColumn<QString>("gateway");
        // Only a substring of the expected message is checked. An empty message and an empty focus
        // mean the row must be accepted without any message.
        QTest::addColumn<QString>("message"); // a part of it; empty: accepted
        QTest::addColumn<QString>("focus");
        // When the whole address is refused, the focus goes to the row's first edit. When one
        // octet is out of range, it goes to that octet's edit instead: 256 in the fourth current
        // octet gives edtCurrentIP4, and 256 in the third netmask octet gives edtNetmask3.
        QTest::newRow("octet over 255") << "10.0.0.5" << "300.1.1.1" << "255.255.255.0" << "300.1.1.254"
                                        << "New (Static) IP Address \"300.1.1.1\" is not a valid address"
                                        << "edtNewIP1";
        QTest::newRow("current address octet") << "10.0.0.256" << "10.0.0.6" << "255.255.255.0" << "10.0.0.1"
                                               << "Current IP Address \"10.0.0.256\"" << "edtCurrentIP4";
        QTest::newRow("netmask with a hole") << "10.0.0.5" << "10.0.0.6" << "255.0.255.0" << "10.0.0.1"
                                             << "Netmask \"255.0.255.0\" is not valid" << "edtNetmask1";
        QTest::newRow("netmask octet") << "10.0.0.5" << "10.0.0.6" << "255.255.256.0" << "10.0.0.1"
                                       << "Netmask \"255.255.256.0\" is not a valid address" << "edtNetmask3";
        // A mask of all ones leaves no host part in the network.
        QTest::newRow("no host left") << "10.0.0.5" << "10.0.0.6" << "255.255.255.255" << "10.0.0.1"
                                      << "Netmask \"255.255.255.255\" cannot be used" << "edtNetmask1";
        QTest::newRow("gateway elsewhere") << "10.0.0.5" << "192.168.1.20" << "255.255.255.0" << "192.168.2.1"
                                           << "Gateway \"192.168.2.1\" is not in the network" << "edtGateway1";
        QTest::newRow("gateway is the broadcast") << "10.0.0.5" << "192.168.1.20" << "255.255.255.0"
                                                  << "192.168.1.255" << "Gateway \"192.168.1.255\"" << "edtGateway1";
        QTest::newRow("gateway is the server") << "10.0.0.5" << "192.168.1.20" << "255.255.255.0" << "192.168.1.20"
                                               << "is the New (Static) IP Address itself" << "edtGateway1";
        QTest::newRow("network address") << "10.0.0.5" << "192.168.1.0" << "255.255.255.0" << "192.168.1.1"
                                         << "is the network address" << "edtNewIP1";
        QTest::newRow("loopback") << "10.0.0.5" << "127.0.0.2" << "255.0.0.0" << "127.0.0.1"
                                  << "loopback" << "edtNewIP1";
        QTest::newRow("wider network") << "10.0.0.5" << "172.16.5.20" << "255.255.0.0" << "172.16.0.1" << ""
                                       << "";
        QTest::newRow("leading zeros") << "10.0.0.5" << "192.168.001.020" << "255.255.255.0" << "192.168.1.1" << ""
                                       << "";
    }
    void unsoundAddressesRefused()
    {
        QFETCH(QString, current);
        QFETCH(QString, address);
        QFETCH(QString, netmask);
        QFETCH(QString, gateway);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TfrmChangeIPAddress dialog;
        QString focused;
        KxUi::SetModalHook([&](QDialog& d) {
            fillRow(dialog.edtCurrentIP, current);
            fillRow(dialog.edtNewIP, address);
            fillRow(dialog.edtNetmask, netmask);
            fillRow(dialog.edtGateway, gateway);
            // The dialog is shown so that the focus it sets on refusal can be read afterwards.
            d.show();
            dialog.btnOK->click();
            focused = focusName(d);
            // A refused OK leaves the dialog open and its result not Accepted. The test rejects it
            // so that ShowModal returns Rejected.
            if (d.result() != QDialog::Accepted) d.reject();
            return d.result();
        });
        QString c, a, m, g;
        const int result = dialog.ShowModal(c, a, m, g);
        if (message.isEmpty()) {
            QCOMPARE(result, int(QDialog::Accepted));
            QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
            // Written as plain numbers: never read as octal by the server's tools.
            QCOMPARE(a, NetworkChecks::FormatAddress(*NetworkChecks::ParseAddress(address)));
            return;
        }
        QCOMPARE(result, int(QDialog::Rejected));
        // Exactly one message per refusal, so a refusal never raises a second box.
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].contains(message), qPrintable(m_messages[0]));
        QCOMPARE(focused, focus);
        // A refused dialog writes nothing to the out parameters.
        QVERIFY(a.isEmpty());
    }

    // The settings dialog shows and changes the working directory, nothing else.
    void settingsChangeOnlyTheWorkingDirectory()
    {
        TKXControlBlock settings;
        settings.WorkingDir = QStringLiteral("/srv/kestrix/old");
        settings.LastIPAddress = QStringLiteral("10.0.0.5");
        settings.LastDomain = QStringLiteral("office");
        settings.MaxProgBarInitialTransfer = 77;
        settings.FirstTimeRun = false;
        TfrmSettings dialog;
        // The title is compared as the dialog sets it, letter for letter.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Setttings"));
        QString shown;
        KxUi::SetModalHook([&](QDialog& d) {
            shown = dialog.edtKestrixWorkingDir->text();
            dialog.edtKestrixWorkingDir->setText(QStringLiteral("  /srv/kestrix/new  "));
            dialog.btnOK->click();
            return d.result();
        });
        QCOMPARE(dialog.ShowModal(settings), int(QDialog::Accepted));
        QCOMPARE(shown, QStringLiteral("/srv/kestrix/old"));
        QCOMPARE(settings.WorkingDir, QStringLiteral("/srv/kestrix/new"));
        // The other fields of the control block were set beforehand only to show that OK leaves
        // them alone.
        QCOMPARE(settings.LastIPAddress, QStringLiteral("10.0.0.5"));
        QCOMPARE(settings.LastDomain, QStringLiteral("office"));
        QCOMPARE(settings.MaxProgBarInitialTransfer, 77);
        QCOMPARE(settings.FirstTimeRun, false);

        // An empty or relative folder is refused and the settings stay.
        for (const QString& bad : {QStringLiteral("  "), QStringLiteral("relative/dir")}) {
            m_messages.clear();
            // A fresh dialog for each bad value. The control block is the one already changed to
            // the new folder above.
            TfrmSettings again;
            KxUi::SetModalHook([&](QDialog& d) {
                again.edtKestrixWorkingDir->setText(bad);
                again.btnOK->click();
                // As with a refused address, the dialog stays open, so the test closes it with
                // Rejected.
                if (d.result() != QDialog::Accepted) d.reject();
                return d.result();
            });
            QCOMPARE(again.ShowModal(settings), int(QDialog::Rejected));
            QCOMPARE(m_messages.size(), 1);
            // The folder set in the first half survives both refusals.
            QCOMPARE(settings.WorkingDir, QStringLiteral("/srv/kestrix/new"));
        }
    }

    // From the window: the settings file gets the new folder, the running
    // window keeps its own and says so.
    void settingsActionTakesEffectAtTheNextStart()
    {
        QTemporaryDir wd, next;
        {
            TKXControlBlock cb;
            cb.WorkingDir = wd.path();
            cb.FirstTimeRun = false;
            cb.SaveToFile();
        }
        auto w = KxTest::StartLocalWindow(QStringLiteral("office"));
        m_messages.clear(); // what the startup had to say
        // Read from the file after startup, so the comparison uses the file as it was just before
        // the action ran.
        TKXControlBlock before;
        before.LoadFromFile();
        KxUi::SetModalHook([&](QDialog& d) {
            // The action makes its own dialog, so the hook finds the edit and the button by object
            // name.
            d.findChild<QLineEdit*>(QStringLiteral("edtKestrixWorkingDir"))->setText(next.path());
            d.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
            return d.result();
        });
        w->actSettings->trigger();
        TKXControlBlock after;
        after.LoadFromFile();
        QCOMPARE(after.WorkingDir, next.path());
        QCOMPARE(after.LastIPAddress, before.LastIPAddress);
        QCOMPARE(after.LastDomain, before.LastDomain);
        // Both control blocks of the running window keep the old folder; only the file changes.
        QCOMPARE(w->DBInterface->ControlBlock->WorkingDir, wd.path());
        QCOMPARE(w->ControlBlock->WorkingDir, wd.path());
        // The one message is the notice that the change waits for a restart.
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].contains(QStringLiteral("until it is started again")), qPrintable(m_messages[0]));
    }

    void aboutBox()
    {
        TfrmAbout dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About"));
        QString text;
        KxUi::SetModalHook([&](QDialog& d) {
            text = dialog.memAbout->toPlainText();
            // The hook returns without clicking anything, so the test takes whatever result the
            // unexecuted dialog holds.
            return int(d.result());
        });
        dialog.ShowModal();
        const QStringList lines = text.split(u'\n');
        // The text must have exactly five lines. Only the first, third and fifth are checked
        // further, and the version prefix is checked only up to its trailing space.
        QVERIFY2(lines.size() == 5, qPrintable(text));
        QVERIFY(lines[0].startsWith(QStringLiteral("Kestrix v0.99.3 ALPHA ")));
        QCOMPARE(lines[2], QStringLiteral("Kestrix is a software PBX which uses the enterprise class, FreeSWITCH "
                                          "telephony engine at it's core."));
        QVERIFY(!lines[4].isEmpty());
        QVERIFY(!dialog.lblPicture->pixmap().isNull());
        QCOMPARE(dialog.lblPoweredBy->text(), QStringLiteral("Powered by"));
        // The same picture is the application's icon.
        QVERIFY(!KxIcons::AppIcon().isNull());
        // The application icon must carry five sizes.
        QCOMPARE(KxIcons::AppIcon().availableSizes().size(), 5);
    }

    // The wizard's pages and buttons without a server: Next and Back move as
    // they should, and Next on page 1 wants an address before anything else.
    void wizardPagesAndButtons()
    {
        // A database interface for "office" with no parent, enough for the wizard to open without
        // a server.
        TDBInterface db(QStringLiteral("office"), nullptr);
        TKXControlBlock settings;
        TfrmSetupWizard wizard;
        QCOMPARE(wizard.windowTitle(), QStringLiteral("KesFS - Setup Wizard"));
        QStringList seen;
        int passwordDialogs = 0;
        KxUi::SetModalHook([&](QDialog& d) {
            // Any dialog other than the wizard is taken to be the password dialog, counted and
            // cancelled.
            if (&d != &wizard) {
                ++passwordDialogs;
                return int(QDialog::Rejected);
            }
            // Records each step as "page index, Next button text, back or -", where "-" means Back
            // is disabled.
            auto state = [&] {
                seen << QStringLiteral("%1 %2 %3").arg(wizard.nbMain->currentIndex()).arg(wizard.btnNext->text())
                             .arg(wizard.btnBack->isEnabled() ? QStringLiteral("back") : QStringLiteral("-"));
            };
            state();
            wizard.btnNext->click();
            state();
            // With no address, Next raises the one message and stays on page 1.
            wizard.btnNext->click(); // no address yet
            state();
            // The address is padded with spaces. Next then moves on to the password dialog, which
            // the hook counts and cancels.
            wizard.edtIPAddress->setText(QStringLiteral(" 192.0.2.7 "));
            wizard.btnNext->click(); // the password dialog is cancelled: stay
            state();
            wizard.btnBack->click();
            state();
            // Jumping straight to the last page changes Next to Finish.
            wizard.ShowPage(TfrmSetupWizard::pgiAllComplete);
            state();
            // Back from page 3 goes to page 2, one page at a time, not to where the wizard came
            // from.
            wizard.btnBack->click();
            state();
            // Cancel rejects the wizard, so ShowModal returns Rejected.
            wizard.btnCancel->click();
            return d.result();
        });
        QCOMPARE(wizard.ShowModal(settings, db), int(QDialog::Rejected));
        QCOMPARE(seen, QStringList({"0 Next -", "1 Next back", "1 Next back", "1 Next back", "0 Next -",
                                    "3 Finish back", "2 Next back"}));
        QCOMPARE(m_messages, QStringList{"Please enter the IP address"});
        QCOMPARE(passwordDialogs, 1);
        QVERIFY(!wizard.Downloaded());
        QCOMPARE(wizard.lblTitle->text(), QStringLiteral("Kestrix setup Wizard v0.99.3 ALPHA"));
        QCOMPARE(wizard.lblTitleDesc->text(), QStringLiteral(" Choose Local or Remote"));
        QVERIFY(!wizard.imgHeader->pixmap().isNull());
        QCOMPARE(wizard.memoAllComplete->toPlainText().split(u'\n').size(), 4);
    }
};

KX_TEST_GUI_MAIN(TestServerDialogs)
#include "tst_ServerDialogs.moc"
