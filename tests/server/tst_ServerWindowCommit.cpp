// Commit from the main window against the test server: a change made in a
// dialog reaches the server and the engine reloads once; a refused password
// keeps every pending change and says so.
#include "ServerTestSupport.h"

#include "records/User.h"
#include "records/UserList.h"
#include "store/KXCB.h"
#include "store/Store.h"
#include "store/filesneedingcommitinglist.h"
#include "ui/kfsProgress.h"
#include "ui/kxMessages.h"
#include "ui/main.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

using namespace ServerTest;

namespace {

const QString kDomain = QStringLiteral("office");

// The sample on the server. The fixture's catch-all inbound extension would
// take the sample's main number before its route (the check before a commit
// rightly stops on that); these tests are about the commit itself.
void serveSample()
{
    // The sample folder is passed as the shell's $0 so that its path needs no quoting inside the
    // command. The "/." copies the folder's contents, hidden files included, into the existing
    // /etc/freeswitch, and the catch-all inbound file is then deleted.
    Run(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("cp -r \"$0\"/. /etc/freeswitch/ && rm -f \"/etc/freeswitch/dialplan/public/00 inbound.xml\""),
         QStringLiteral(KX_SOURCE_DIR "/sample")});
}

} // namespace

// Each test starts from a freshly reset server and an emptied local configuration folder. The
// message hook records every message, and the modal hook answers dialogs, so no window ever waits
// on a person.
class TestServerWindowCommit : public QObject {
    Q_OBJECT

    QTemporaryDir* m_tmp = nullptr;
    // These hold the title and text of every message, in the order shown. Tests compare these
    // lists to tell which messages appeared and how many.
    QStringList m_titles;
    QStringList m_texts;
    QString m_typedPassword; // what the root-password dialog is answered with
    // This is returned only for messages that offer a Yes button; every other message gets Ok from
    // the hook.
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;

    // Saves a control block that points at the test host with FirstTimeRun off, then builds the
    // window with preset start options so that activation connects without asking. It needs the
    // m_tmp that init creates, and the caller owns the returned window.
    std::unique_ptr<TfrmMain> start()
    {
        TKXControlBlock cb;
        cb.WorkingDir = m_tmp->path() + QStringLiteral("/wd");
        cb.LastIPAddress = Host();
        cb.LastDomain = kDomain;
        cb.FirstTimeRun = false;
        // This is written to disk before the window is constructed and activated.
        cb.SaveToFile();
        auto w = std::make_unique<TfrmMain>();
        TfrmMain::TStartOptions o;
        o.Preset = true;
        o.Address = Host();
        o.Domain = kDomain;
        o.Password = Password();
        w->SetStartOptions(o);
        w->show();
        // Called directly after show(), so activation has run by the time start returns.
        w->FormActivate();
        return w;
    }

    // Renames user 101 to "Alice Cooper" in its dialog.
    void renameUser(TfrmMain& w)
    {
        // Finds user 101 by its visible text and selects it by the key stored under Qt::UserRole.
        // If no child matches, nothing is selected and the check on actEditUser fails.
        QTreeWidgetItem* users = w.FindNodeByKey(tsUsers);
        for (int i = 0; i < users->childCount(); ++i)
            if (users->child(i)->text(0) == QLatin1String("101")) w.SelectNodeByKey(users->child(i)->data(0, Qt::UserRole).toInt());
        // Refreshes which actions are enabled, so that the check below sees the new selection.
        w.alMainUpdate();
        QVERIFY(w.actEditUser->isEnabled());
        // The modal hook types the new name and clicks OK, which leaves two files waiting for a
        // commit. Because this is a helper, a failed QVERIFY or QCOMPARE here returns only from
        // the helper, not from the calling test.
        w.actEditUser->trigger();
        QCOMPARE(w.DBInterface->FilesNeedingCommiting->Count(), 2);
    }

private slots:
    void initTestCase()
    {
        if (!Available()) QSKIP("runs only inside tests/sshd/with-test-sshd.sh");
    }
    void init()
    {
        // Restores the server, copies the sample onto it and removes the local configuration
        // folder, so no test sees files or settings left by the one before.
        ResetServer();
        serveSample();
        QDir(Store::AppConfigDir()).removeRecursively();
        m_tmp = new QTemporaryDir;
        m_titles.clear();
        m_texts.clear();
        m_typedPassword.clear();
        m_answer = QMessageBox::Yes;
        KxUi::SetMessageHook([this](QWidget*, KxUi::TMsgKind, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons) {
            m_titles << title;
            m_texts << text;
            // With m_answer at No, any question offering Yes/No is refused; other messages are
            // simply closed with Ok.
            return buttons.testFlag(QMessageBox::Yes) ? m_answer : QMessageBox::Ok;
        });
        // The user dialog gets the new name, and a dialog with a root-password field gets
        // m_typedPassword. Both are then submitted with OK and return the dialog's own result,
        // while any other dialog is rejected without being filled in.
        KxUi::SetModalHook([this](QDialog& d) {
            if (d.objectName() == QLatin1String("frmUserProperties")) {
                d.findChild<QLineEdit*>("edtName")->setText(QStringLiteral("Alice Cooper"));
            } else if (auto* pw = d.findChild<QLineEdit*>("edtRootPassword")) {
                pw->setText(m_typedPassword);
            } else {
                return int(QDialog::Rejected);
            }
            d.findChild<QPushButton*>("btnOK")->click();
            return d.result();
        });
    }
    void cleanup()
    {
        // Both hooks capture this test object, so they are cleared before the next test replaces
        // them.
        KxUi::SetMessageHook({});
        KxUi::SetModalHook({});
        delete m_tmp;
    }

    void commitSendsTheFilesAndReloadsOnce()
    {
        auto w = start();
        QVERIFY2(m_titles.isEmpty(), qPrintable(m_texts.join(u'\n')));
        renameUser(*w);
        // Empties the log of commands run on the server, so Calls() afterwards holds only what the
        // commit ran.
        KxTest::WriteBytes(CallsLog(), QByteArray());
        w->actCommit->trigger();
        QCOMPARE(m_titles, QStringList{"Commit"});
        QVERIFY2(m_texts.first().contains("2 changes were made on the server"), qPrintable(m_texts.first()));
        QVERIFY2(m_texts.first().contains("+OK"), qPrintable(m_texts.first()));
        // Exactly one reload is run, even though two files were sent.
        QCOMPARE(Calls(), QByteArray("fs_cli -x reloadxml\n"));
        QCOMPARE(w->DBInterface->FilesNeedingCommiting->Count(), 0);
        QVERIFY(KxTest::ReadBytes("/etc/freeswitch/directory/office/101.usr").contains("Alice Cooper"));
        // The server's copy must match byte for byte the window's local copy in its users folder.
        QCOMPARE(KxTest::ReadBytes("/etc/freeswitch/directory/office/101.xml"),
                 KxTest::ReadBytes(w->DBInterface->UsersFolder() + "101.xml"));
        // The progress bar maximum of 3 counts the three stages.
        QCOMPARE(w->ProgressWindow->pbMain->maximum(), 3); // upload, put in place, reload
        QVERIFY(!w->ServerRunActive());
        w->alMainUpdate();
        QVERIFY(!w->actCommit->isEnabled());
    }

    // A server whose own catch-all inbound extension takes the main number
    // before its route: the commit asks first; No sends nothing, Yes sends.
    void aCommitWithProblemsAsksFirst()
    {
        // Puts the fixture's catch-all inbound file back, so the check run before the commit
        // reports a problem.
        Run(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("cp \"$0/00 inbound.xml\" /etc/freeswitch/dialplan/public/"),
             QStringLiteral(KX_SOURCE_DIR "/tests/sshd/fixture/freeswitch/dialplan/public")});
        QVERIFY(QFileInfo::exists(QStringLiteral("/etc/freeswitch/dialplan/public/00 inbound.xml")));
        auto w = start();
        QVERIFY2(m_titles.isEmpty(), qPrintable(m_texts.join(u'\n')));
        renameUser(*w);
        KxTest::WriteBytes(CallsLog(), QByteArray());
        // The answer No goes to the "Commit anyway?" question.
        m_answer = QMessageBox::No;
        w->actCommit->trigger();
        QCOMPARE(m_titles, QStringList{"Configuration problems"});
        QVERIFY2(m_texts.first().contains("dialplan/public/MainNumber.xml:10: \"MainNumber\" never runs for the number "
                                          "01632960000: \"inbound\" (dialplan/public/00 inbound.xml)"),
                 qPrintable(m_texts.first()));
        QVERIFY(m_texts.first().endsWith("Commit anyway?"));
        // An empty calls log, two pending files and an unchanged 101.usr together show that
        // nothing reached the server.
        QCOMPARE(Calls(), QByteArray());
        QCOMPARE(w->DBInterface->FilesNeedingCommiting->Count(), 2);
        QVERIFY(!KxTest::ReadBytes("/etc/freeswitch/directory/office/101.usr").contains("Alice Cooper"));
        // The same problem is also listed in the window's problem tree.
        QCOMPARE(w->tvProblems->topLevelItemCount(), 1);

        m_titles.clear();
        m_texts.clear();
        // The second trigger asks the question again; this time Yes is answered, so the commit
        // message follows it.
        m_answer = QMessageBox::Yes;
        w->actCommit->trigger();
        QCOMPARE(m_titles, (QStringList{"Configuration problems", "Commit"}));
        QVERIFY2(m_texts.last().contains("+OK"), qPrintable(m_texts.last()));
        QCOMPARE(w->DBInterface->FilesNeedingCommiting->Count(), 0);
        QVERIFY(KxTest::ReadBytes("/etc/freeswitch/directory/office/101.usr").contains("Alice Cooper"));
    }

    void aWrongPasswordKeepsEveryChange()
    {
        auto w = start();
        renameUser(*w);
        // The password of this run is forgotten; the one typed now is wrong.
        w->RootPassword.clear();
        m_typedPassword = QStringLiteral("not the password");
        KxTest::WriteBytes(CallsLog(), QByteArray());
        w->actCommit->trigger();
        // The typed password is kept in RootPassword even though the server refused it.
        QCOMPARE(w->RootPassword, m_typedPassword);
        QCOMPARE(m_titles, QStringList{"Commit failed"});
        QVERIFY2(m_texts.first().contains("2 changes wait for a commit"), qPrintable(m_texts.first()));
        QCOMPARE(w->DBInterface->FilesNeedingCommiting->Count(), 2);
        QCOMPARE(Calls(), QByteArray());
        QVERIFY(!KxTest::ReadBytes("/etc/freeswitch/directory/office/101.usr").contains("Alice Cooper"));
    }

    void aChangedServerKeyIsOfferedForAcceptance_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("refused") << false;
    }
    void aChangedServerKeyIsOfferedForAcceptance()
    {
        QFETCH(bool, accept);
        auto w = start();
        renameUser(*w);
        // Makes the server present a different host key before the commit connects.
        Ctl({QStringLiteral("swap-hostkey")});
        KxTest::WriteBytes(CallsLog(), QByteArray());
        // m_answer answers the key question; any later Yes/No question in the same commit gets the
        // same answer.
        m_answer = accept ? QMessageBox::Yes : QMessageBox::No;
        w->actCommit->trigger();
        QCOMPARE(m_titles.first(), QStringLiteral("Server key changed"));
        // The message must contain the fingerprint that Ctl reports for "b".
        QVERIFY2(m_texts.first().contains(Ctl({QStringLiteral("fingerprint"), QStringLiteral("b")})), qPrintable(m_texts.first()));
        QCOMPARE(m_titles.last(), accept ? QStringLiteral("Commit") : QStringLiteral("Commit failed"));
        QCOMPARE(w->DBInterface->FilesNeedingCommiting->Count(), accept ? 0 : 2);
        QCOMPARE(Calls(), accept ? QByteArray("fs_cli -x reloadxml\n") : QByteArray());
    }

    // Administration > Roll back a commit: the newest commit is offered
    // first; once confirmed the server's files and the window's records are
    // what they were before it.
    void rollbackUndoesTheCommitAndReloadsTheRecords()
    {
        auto w = start();
        const QByteArray before = KxTest::ReadBytes("/etc/freeswitch/directory/office/101.usr");
        renameUser(*w);
        w->actCommit->trigger();
        QCOMPARE(m_titles, QStringList{"Commit"});
        m_titles.clear();
        m_texts.clear();
        KxTest::WriteBytes(CallsLog(), QByteArray());
        QStringList offered;
        // Replaces init's hook for the rest of this test. It accepts only the rollback choice
        // dialog, after copying the entries it offered; offered is captured by reference and
        // outlives the trigger below.
        KxUi::SetModalHook([&offered](QDialog& d) {
            if (d.objectName() != QLatin1String("dlgRollbackChoice")) return int(QDialog::Rejected);
            offered = static_cast<QInputDialog&>(d).comboBoxItems();
            d.accept();
            return int(QDialog::Accepted);
        });
        w->alMainUpdate();
        QVERIFY(w->actRollback->isEnabled());
        w->actRollback->trigger();
        QCOMPARE(offered.size(), 1);
        QVERIFY2(offered.first().contains(QLatin1String("commit by")), qPrintable(offered.first()));
        // Two messages appear: the first names the files to be restored, the second reports the
        // result of the reload.
        QCOMPARE(m_titles, (QStringList{"Roll back a commit", "Roll back a commit"}));
        QVERIFY2(m_texts.first().contains("/etc/freeswitch/directory/office/101.usr"), qPrintable(m_texts.first()));
        QVERIFY2(m_texts.last().contains("+OK [Success]"), qPrintable(m_texts.last()));
        // Both the server copy and the window's local copy are back to the bytes read before the
        // rename.
        QCOMPARE(KxTest::ReadBytes("/etc/freeswitch/directory/office/101.usr"), before);
        QCOMPARE(KxTest::ReadBytes(w->DBInterface->UsersFolder() + "101.usr"), before);
        QCOMPARE(Calls(), QByteArray("fs_cli -x reloadxml\n"));
        bool renamed = false;
        // The window's user records were reloaded, so none still carries the new name.
        for (int i = 0; i < w->DBInterface->Users->Count(); ++i)
            if (w->DBInterface->Users->Items(i)->Name == QLatin1String("Alice Cooper")) renamed = true;
        QVERIFY(!renamed);
        QCOMPARE(w->DBInterface->FilesNeedingCommiting->Count(), 0);
    }

    void cancellingThePasswordDoesNothing()
    {
        auto w = start();
        renameUser(*w);
        w->RootPassword.clear();
        // Every dialog, the password prompt included, is rejected.
        KxUi::SetModalHook([](QDialog&) { return int(QDialog::Rejected); });
        w->actCommit->trigger();
        // Cancelling the prompt shows no message at all and leaves both changes pending.
        QVERIFY(m_titles.isEmpty());
        QCOMPARE(w->DBInterface->FilesNeedingCommiting->Count(), 2);
    }
};

KX_TEST_GUI_MAIN(TestServerWindowCommit)
#include "tst_ServerWindowCommit.moc"
