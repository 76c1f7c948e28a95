// The progress window, the connect and root-password dialogs and the record
// frames on their own.
#include "KxTest.h"

#include "store/KxError.h"
#include "records/Gateway.h"
#include "records/OutboundRoute.h"
#include "ui/connect.h"
#include "ui/fmeExtensionNoVoicemail.h"
#include "ui/fmeExtensionWithVoicemail.h"
#include "ui/fmeOutboundRouteProperties.h"
#include "ui/fmeTrunkProperties.h"
#include "ui/getrootpassword.h"
#include "ui/kfsProgress.h"
#include "ui/kxKeyValueGrid.h"
#include "ui/kxMessages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

class TestDialogs : public QObject {
    Q_OBJECT

    QStringList m_messages;

private slots:
    // Each slot starts with no collected messages.
    void init()
    {
        m_messages.clear();
        // Every message box is routed here: its text is recorded and Ok is returned at once, so no
        // box waits for a user.
        KxUi::SetMessageHook([this](QWidget*, KxUi::TMsgKind, const QString&, const QString& text,
                                    QMessageBox::StandardButtons) {
            m_messages << text;
            return QMessageBox::Ok;
        });
    }
    void cleanup()
    {
        // Both hooks are reset after each slot, so a hook that captures this test object or a
        // slot's locals is not called once the slot is over.
        KxUi::SetMessageHook({});
        KxUi::SetModalHook({});
    }

    void progressBarFollowsOutputLines()
    {
        TfrmProgress p;
        QCOMPARE(p.windowTitle(), QStringLiteral("Progress"));
        // 490 is the bar's maximum before SetProgressMax is called.
        QCOMPARE(p.pbMain->maximum(), 490);
        QVERIFY(!p.lblLineCount->isVisible());
        // With a maximum of 10, the bar value can follow the line count only up to 10.
        p.SetProgressMax(10);
        // Output arrives in chunks that need not end with a line.
        p.AppendOutput("first line\r\nsecond ");
        // The first chunk ends halfway through a line; "second " and "line" are joined, and the
        // memo text shows "\r\n" as a plain "\n".
        p.AppendOutput("line\nthird line\n");
        QCOMPARE(p.LineCount(), 3);
        QCOMPARE(p.lblLineCount->text(), QStringLiteral("Lines = 3"));
        // Below the maximum the bar value equals the number of complete lines, here 3.
        QCOMPARE(p.pbMain->value(), 3);
        QCOMPARE(p.memMain->toPlainText(), QStringLiteral("first line\nsecond line\nthird line\n"));
        // More lines than the maximum keep the bar full.
        for (int i = 0; i < 20; ++i) p.AppendOutput("x\n");
        // 3 plus 20 lines is 23, above the maximum of 10, so the value stays at 10.
        QCOMPARE(p.pbMain->value(), 10);
        p.ShowStatus("Uploading file(s) to server...");
        QCOMPARE(p.lblInfo->text(), QStringLiteral("Uploading file(s) to server..."));
        // ClearLog resets both the line count and the bar; StepProgress then moves the bar by one
        // from 0.
        p.ClearLog();
        QCOMPARE(p.lblLineCount->text(), QStringLiteral("Lines = 0"));
        QCOMPARE(p.pbMain->value(), 0);
        p.StepProgress();
        QCOMPARE(p.pbMain->value(), 1);
    }

    void cancelAsksTheRunningToolToStop()
    {
        TfrmProgress p;
        // Cancel can only be clicked between BeginRun and EndRun.
        QVERIFY(!p.btnCancel->isEnabled());
        p.BeginRun();
        QVERIFY(p.btnCancel->isEnabled());
        QVERIFY(!p.CancelRequested());
        // The spy checks that a click emits CancelClicked once, besides setting the request flag.
        QSignalSpy spy(&p, &TfrmProgress::CancelClicked);
        p.btnCancel->click();
        QVERIFY(p.CancelRequested());
        // The flag that CancelFlag points to is the one CancelRequested reports, so a running tool
        // that holds the pointer sees the click.
        QVERIFY(*p.CancelFlag());
        QCOMPARE(spy.count(), 1);
        p.EndRun();
        QVERIFY(!p.btnCancel->isEnabled());
        p.BeginRun(); // a new run starts without the old request
        QVERIFY(!p.CancelRequested());
    }

    void connectDialogChecks_data()
    {
        // Each row gives the three field texts, the message expected on OK (empty when the dialog
        // is accepted) and the object name of the field that should then have focus.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QString>("focus");
        // An address of one blank counts as empty, because the fields are trimmed before they are
        // checked.
        QTest::newRow("no address") << " " << "office" << "pw" << "Please enter the IP address" << "edtIPAddress";
        QTest::newRow("no domain") << "10.0.0.1" << "" << "pw" << "Please enter the domain" << "edtDomain";
        QTest::newRow("no password") << "10.0.0.1" << "office" << "  " << "Please enter the root password"
                                     << "edtPassword";
        // Blanks around every value are accepted, and the values handed back are trimmed.
        QTest::newRow("complete") << " 10.0.0.1 " << " office " << " pw " << "" << "";
        // The address "local" is accepted with an empty password.
        QTest::newRow("local needs no password") << "local" << "office" << "" << "" << "";
    }
    void connectDialogChecks()
    {
        QFETCH(QString, address);
        QFETCH(QString, domain);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TfrmConnect dialog;
        // All three outputs start as "old", so a rejected dialog can be shown to leave them as
        // they were.
        QString a = "old", d = "old", p = "old";
        QString focusedOnFail;
        // The hook takes the place of running the dialog: it fills the fields, shows the dialog so
        // focus can be given, presses OK, and returns the dialog's result to ShowModal.
        KxUi::SetModalHook([&](QDialog& dlg) {
            dialog.edtIPAddress->setText(address);
            dialog.edtDomain->setText(domain);
            dialog.edtPassword->setText(password);
            dlg.show();
            dialog.btnOK->click();
            // The focus is read straight after OK, where a failed check puts it on the offending
            // field.
            if (QWidget* f = dlg.focusWidget()) focusedOnFail = f->objectName();
            // When OK did not accept, the dialog is rejected here, so ShowModal returns Rejected
            // rather than an unset result.
            if (dlg.result() != QDialog::Accepted) dlg.reject();
            return dlg.result();
        });
        const int result = dialog.ShowModal(a, d, p);
        if (message.isEmpty()) {
            QCOMPARE(result, int(QDialog::Accepted));
            QVERIFY(m_messages.isEmpty());
            QCOMPARE(a, address.trimmed());
            QCOMPARE(d, domain.trimmed());
            QCOMPARE(p, password.trimmed());
        } else {
            QCOMPARE(result, int(QDialog::Rejected));
            // Exactly one message is expected, with the row's text.
            QCOMPARE(m_messages, QStringList{message});
            QCOMPARE(focusedOnFail, focus);
            QCOMPARE(a + d + p, QStringLiteral("oldoldold")); // untouched
        }
    }

    void connectDialogFocusesTheFirstEmptyField_data()
    {
        // The address and domain stored beforehand decide which field gets focus when the dialog
        // opens.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("focus");
        QTest::newRow("nothing stored") << "" << "" << "edtIPAddress";
        QTest::newRow("address stored") << "10.0.0.1" << "" << "edtDomain";
        QTest::newRow("both stored") << "10.0.0.1" << "office" << "edtPassword";
    }
    void connectDialogFocusesTheFirstEmptyField()
    {
        QFETCH(QString, address);
        QFETCH(QString, domain);
        QFETCH(QString, focus);
        TfrmConnect dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Connect"));
        QCOMPARE(dialog.edtPassword->echoMode(), QLineEdit::Password);
        QString focused;
        KxUi::SetModalHook([&](QDialog& dlg) {
            dlg.show();
            // Processing events lets the work queued by show() run, so the focus read next is the
            // one the dialog gives on opening.
            QCoreApplication::processEvents();
            if (QWidget* f = dlg.focusWidget()) focused = f->objectName();
            return int(QDialog::Rejected);
        });
        // The password starts empty in every row, so with all fields empty the first field has to
        // win.
        QString a = address, d = domain, p;
        QCOMPARE(dialog.ShowModal(a, d, p), int(QDialog::Rejected));
        QCOMPARE(focused, focus);
        QCOMPARE(a, address);
    }

    void rootPasswordDialog()
    {
        TfrmGetRootPassword dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Root password"));
        QCOMPARE(dialog.edtRootPassword->echoMode(), QLineEdit::Password);
        QString password = "kept";
        // This hook returns Rejected without showing the dialog or touching its fields.
        KxUi::SetModalHook([&](QDialog&) { return int(QDialog::Rejected); });
        QCOMPARE(dialog.ShowModal(password), int(QDialog::Rejected));
        QCOMPARE(password, QStringLiteral("kept"));
        // On OK the typed password, with blanks on both sides, is handed back trimmed, and the
        // dialog's result becomes Accepted.
        KxUi::SetModalHook([&](QDialog& dlg) {
            dialog.edtRootPassword->setText("  s3cret  ");
            dialog.btnOK->click();
            return dlg.result();
        });
        QCOMPARE(dialog.ShowModal(password), int(QDialog::Accepted));
        QCOMPARE(password, QStringLiteral("s3cret"));
    }

    void dialledNumberPreselectsTheExtension()
    {
        TframeExtensionWithVoicemail frame;
        // After the list is filled, no extension is selected (index -1).
        frame.FillExtensions({"200", "201", "202"});
        QCOMPARE(frame.cboExtension->currentIndex(), -1);
        // The dialled number is trimmed and then matched against the list, so " 201 " selects 201.
        frame.edtDialledNumber->setText(" 201 ");
        QCOMPARE(frame.cboExtension->currentText(), QStringLiteral("201"));
        // "2019" matches no item exactly, so the selection goes back to -1 instead of staying at
        // 201.
        frame.edtDialledNumber->setText("2019");
        QCOMPARE(frame.cboExtension->currentIndex(), -1);
        QCOMPARE(frame.spSeconds->minimum(), 1);
        QCOMPARE(frame.spSeconds->maximum(), 180);
        // The frame without voicemail matches the dialled number in the same way.
        TframeExtensionNoVoicemail other;
        other.FillExtensions({"300"});
        other.edtDialledNumber->setText("300");
        QCOMPARE(other.cboExtension->currentIndex(), 0);
    }

    void trunkFrameRowsFollowTheTemplate_data()
    {
        // Each row gives a gateway type number and the keys the property grid should show for that
        // type's template, in their order.
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("bandwidth") << 0
                                   << QStringList{"Trunk name", "Username", "From-User", "From-Domain", "Password",
                                                  "Extension", "Proxy", "Expire-Seconds", "Register-With-Gateway",
                                                  "Retry-Seconds", "Context"};
        QTest::newRow("flowroute") << 1
                                   << QStringList{"Trunk name", "Username", "AuthUsername", "Password", "Proxy",
                                                  "Expire-Seconds", "Register-With-Gateway", "Retry-Seconds", "Ping"};
        QTest::newRow("gradwell") << 2
                                  << QStringList{"Trunk name", "Username", "Password", "Proxy", "Expire-Seconds",
                                                 "Register-With-Gateway", "Retry-Seconds", "Ping", "Context",
                                                 "Caller-Id-In-From"};
        QTest::newRow("vitelity") << 6
                                  << QStringList{"Trunk name", "Username", "Password", "Proxy", "Outbound-Proxy",
                                                 "Expire-Seconds", "Register-With-Gateway", "Retry-Seconds", "Context"};
    }
    void trunkFrameRowsFollowTheTemplate()
    {
        QFETCH(int, type);
        QFETCH(QStringList, keys);
        TframeTrunkProperties frame;
        frame.FillProviderList();
        // The type list has 7 entries; types 5 and 7 are not among them.
        QCOMPARE(frame.cboTrunkType->count(), 7);
        QVERIFY(frame.cboTrunkType->findData(5) < 0);
        QVERIFY(frame.cboTrunkType->findData(7) < 0);
        TGateway trunk;
        trunk.ApplyTemplate(type);
        // The name is set after the template is applied.
        trunk.Name = "Carrier";
        frame.Trunk2Frame(trunk);
        QStringList shown;
        // Keys are read row by row, so the order of the rows is checked as well as the set of
        // keys.
        for (int r = 0; r < frame.vleTrunkProperties->rowCount(); ++r) shown << frame.vleTrunkProperties->Key(r);
        QCOMPARE(shown, keys);
        QCOMPARE(frame.cboTrunkType->currentData().toInt(), type);

        // What is typed into any row shown is read back.
        TKeyValueGrid* g = frame.vleTrunkProperties;
        g->SetValueAt(g->FindRow("Trunk name"), "Renamed");
        g->SetValueAt(g->FindRow("Retry-Seconds"), "45");
        g->SetValueAt(g->FindRow("Register-With-Gateway"), "false");
        // Not every template has a Context row (the type 1 row has none), so it is only typed
        // where it is shown.
        if (g->HasKey("Context")) g->SetValueAt(g->FindRow("Context"), "inbound");
        TGateway back;
        // The copy starts from the original trunk, so fields the grid does not show keep their
        // values and only the shown rows are read back.
        back.CopyFieldsFrom(trunk);
        frame.TrunkFromFrame(back);
        QCOMPARE(back.Name, QStringLiteral("Renamed"));
        QCOMPARE(back.RetrySeconds, 45);
        QVERIFY(!back.RegisterWithGateway);
        if (g->HasKey("Context")) QCOMPARE(back.Context, QStringLiteral("inbound"));
        // The gateway type is taken from the type list, which Trunk2Frame set to the template's
        // type.
        QCOMPARE(back.GatewayType, type);
    }

    void trunkFrameRefusesWhatItCannotShowOrRead()
    {
        TframeTrunkProperties frame;
        frame.FillProviderList();
        TGateway trunk;
        // Type 5 is not in the type list, so the frame cannot show this trunk.
        trunk.ApplyTemplate(5);
        QVERIFY_THROWS_EXCEPTION(EKXError, frame.Trunk2Frame(trunk));
        // QVERIFY_THROWS_EXCEPTION does not expose the exception it caught, so the call is made
        // again to check its message.
        try {
            frame.Trunk2Frame(trunk);
        } catch (const EKXError& e) {
            QCOMPARE(e.Message, QStringLiteral("Unable to determine Gateway Type - TframeTrunkProperties.Trunk2Frame"));
        }
        trunk.ApplyTemplate(1);
        trunk.Name = "Keep";
        frame.Trunk2Frame(trunk);
        frame.vleTrunkProperties->SetValueAt(frame.vleTrunkProperties->FindRow("Trunk name"), "Changed");
        // "soon" is not a value that can be read for Ping, so reading the grid fails.
        frame.vleTrunkProperties->SetValueAt(frame.vleTrunkProperties->FindRow("Ping"), "soon");
        QVERIFY_THROWS_EXCEPTION(EKXError, frame.TrunkFromFrame(trunk));
        // The name typed before the bad Ping row is not written either, so reading the grid is all
        // or nothing.
        QCOMPARE(trunk.Name, QStringLiteral("Keep")); // nothing half-read
    }

    void outboundRouteFrameReadsBack()
    {
        TframeOutboundRouteProperties frame;
        // A new frame has one options row.
        QCOMPARE(frame.vleOutboundRouteOptions->rowCount(), 1);
        // The item text becomes the route's trunk and the item data, 2, becomes its gateway type.
        frame.cboTrunkToUse->addItem("Gradwell line", 2);
        frame.cboTrunkToUse->setCurrentIndex(0);
        frame.edtOutboundRouteName->setText("  Local ");
        frame.edtDigitisToDialForLine->setText(" 9");
        frame.edtDigitExpression->setText("[0-9]+ ");
        // The default row is cleared first, so the grid holds only the caller id row added next.
        frame.vleOutboundRouteOptions->Clear();
        frame.vleOutboundRouteOptions->AddRow("effective_caller_id_number", "0123");
        TOutboundRoute route;
        frame.OutboundRouteFromFrame(route);
        // Name, digit and expression fields are read back trimmed.
        QCOMPARE(route.Name, QStringLiteral("Local"));
        QCOMPARE(route.DigitForOutsideLine, QStringLiteral("9"));
        QCOMPARE(route.DigitExpression, QStringLiteral("[0-9]+"));
        QCOMPARE(route.Trunk, QStringLiteral("Gradwell line"));
        QCOMPARE(route.GatewayType, 2);
        QCOMPARE(route.EffectiveCallerIDNumber, QStringLiteral("0123"));
        // Without a trunk to choose, the route keeps its trunk.
        frame.cboTrunkToUse->clear();
        // Starting values are set so that the check can show they are kept when no trunk is
        // offered.
        TOutboundRoute other;
        other.Trunk = "Old";
        other.GatewayType = 6;
        frame.OutboundRouteFromFrame(other);
        QCOMPARE(other.Trunk, QStringLiteral("Old"));
        QCOMPARE(other.GatewayType, 6);
    }
};

KX_TEST_GUI_MAIN(TestDialogs)
#include "tst_Dialogs.moc"
