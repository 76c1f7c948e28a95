// The Status node and page of the main window, and the registration state on
// the user and trunk pages: nothing is asked of the engine until Refresh.
#include "KxTest.h"

#include "core/DBInterface.h"
#include "records/Gateway.h"
#include "records/User.h"
#include "records/UserList.h"
#include "records/gatewaylist.h"
#include "store/KXCB.h"
#include "store/Store.h"
#include "sync/EngineStatus.h"
#include "ui/fmeStatus.h"
#include "ui/kxMessages.h"
#include "ui/kxRender.h"
#include "ui/main.h"

#include <QDirIterator>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <sched.h>
#include <unistd.h>

namespace {

// Copies every file under from into to, creating the subfolders as needed, and leaves each copy
// readable and writable by its owner alone.
void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + u'/' + QDir(from).relativeFilePath(src);
        QDir().mkpath(QFileInfo(dst).absolutePath());
        QFile::copy(src, dst);
        QFile(dst).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// Returns the first row whose column-0 text equals first, skipping rows with no item there;
// returns -1 if there is none.
int rowOf(const QTableWidget* t, const QString& first)
{
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, 0) && t->item(r, 0)->text() == first) return r;
    return -1;
}

} // namespace

class TestStatusPage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void statusNodeOnTopAsksNothing();
    void tablesShowStateInColour();
    void recordPagesShowRegistration();
    void failedRefreshKeepsWindowUsable();

private:
    // A fresh temporary folder and main window are made for each test in init() and torn down in
    // cleanup().
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<TfrmMain> m_w;
    QStringList m_messages;
};

void TestStatusPage::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    // Any saved configuration is removed first, so the window starts only from the control block
    // saved below.
    QDir(Store::AppConfigDir()).removeRecursively();
    const QString wd = m_tmp->path() + QStringLiteral("/sample");
    // The sample is copied into the temporary folder, so the window works on a copy and the sample
    // itself stays untouched.
    copyTree(QStringLiteral(KX_SOURCE_DIR "/sample"), wd);
    TKXControlBlock cb;
    cb.WorkingDir = wd;
    cb.FirstTimeRun = false;
    cb.SaveToFile();
    m_messages.clear();
    // Each message is kept as "title: text" and answered with Ok, so no box blocks the run.
    KxUi::SetMessageHook([this](QWidget*, KxUi::TMsgKind, const QString& title, const QString& text,
                                QMessageBox::StandardButtons) {
        m_messages << title + QStringLiteral(": ") + text;
        return QMessageBox::Ok;
    });
    m_w = std::make_unique<TfrmMain>();
    TfrmMain::TStartOptions o;
    o.Preset = true;
    o.Address = QStringLiteral("local");
    o.Domain = QStringLiteral("office");
    m_w->SetStartOptions(o);
    m_w->show();
    // FormActivate runs the startup. The assertion after it requires a startup that raises no
    // message.
    m_w->FormActivate();
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
}

void TestStatusPage::cleanup()
{
    // The window is closed while the hook is still installed, so any box raised on closing is
    // caught. The temporary folder is freed last because the window uses files inside it.
    if (m_w) m_w->close();
    m_w.reset();
    KxUi::SetMessageHook({});
    m_tmp.reset();
}

void TestStatusPage::statusNodeOnTopAsksNothing()
{
    QTreeWidgetItem* top = m_w->tvMain->topLevelItem(0);
    QCOMPARE(top->text(0), QStringLiteral("Status"));
    // The node's UserRole data holds its key, here tsStatus.
    QCOMPARE(top->data(0, Qt::UserRole).toInt(), int(tsStatus));
    m_w->SelectNodeByKey(tsStatus);
    QCOMPARE(m_w->nbMain->currentIndex(), pgiStatus);
    QVERIFY(m_w->nbMain->currentWidget()->isAncestorOf(m_w->frameStatus1));
    // Each refresh is a login on the server: showing the page asks nothing.
    QVERIFY(!m_w->LastEngineStatus);
    QVERIFY(m_w->frameStatus1->lblLastRefresh->text().startsWith(QLatin1String("Not refreshed yet")));
    QVERIFY(m_w->frameStatus1->btnRefresh->isEnabled());
    QVERIFY(!m_w->frameStatus1->pbRefresh->isVisible());
    // No record action applies to it.
    QVERIFY(!m_w->actEditUser->isEnabled());
    QVERIFY(!m_w->actDeleteTrunk->isEnabled());
}

void TestStatusPage::tablesShowStateInColour()
{
    const QByteArray bytes = KxTest::ReadBytes(QStringLiteral(KX_SOURCE_DIR "/tests/fixtures/status/registered.txt"));
    // The fixture transcript is parsed line by line into an engine status.
    TEngineStatus st = EngineStatus::ParseTranscript(QString::fromUtf8(bytes).split(u'\n'));
    QStringList users;
    for (int i = 0; i < m_w->DBInterface->Users->Count(); ++i)
        users << QString::number(m_w->DBInterface->Users->Items(i)->Extension);
    QVERIFY(!users.isEmpty());
    st.MarkUnregistered(users);
    // The sample's own trunk is called Provider too: the engine's one gets another name here.
    for (TGatewayStatus& g : st.Gateways)
        if (g.Name == QLatin1String("provider")) g.Name = QStringLiteral("carrier");
    m_w->ShowEngineStatus(st);
    m_w->SelectNodeByKey(tsStatus);

    const TframeStatus* f = m_w->frameStatus1;
    QVERIFY(f->lblLastRefresh->text().startsWith(QLatin1String("Last refreshed at")));
    QVERIFY2(f->lblSummary->text().contains(QLatin1String("calls in progress: 2")), qPrintable(f->lblSummary->text()));
    const int provider = rowOf(f->tblTrunks, QStringLiteral("carrier"));
    QVERIFY(provider >= 0);
    QCOMPARE(f->tblTrunks->item(provider, 1)->text(), QStringLiteral("failed"));
    // The state cell is coloured by StateColour for that state, so the colour is compared directly
    // with it.
    QCOMPARE(f->tblTrunks->item(provider, 1)->background().color(), TframeStatus::StateColour(EGatewayState::Failed));
    QVERIFY(f->tblTrunks->item(provider, 3)->text().contains(QLatin1String("5999")));
    const int reged = rowOf(f->tblTrunks, QStringLiteral("ph1000"));
    QCOMPARE(f->tblTrunks->item(reged, 1)->background().color(), TframeStatus::StateColour(EGatewayState::Registered));
    // The sample's own trunk is not among the engine's gateways: named as unknown.
    const QString sampleTrunk = m_w->DBInterface->Gateways->Items(0)->Name;
    const int unknown = rowOf(f->tblTrunks, sampleTrunk);
    QVERIFY2(unknown >= 0, qPrintable(sampleTrunk));
    QCOMPARE(f->tblTrunks->item(unknown, 1)->text(), QStringLiteral("unknown"));

    // Registered phones first, then every user without one.
    QCOMPARE(f->tblPhones->rowCount(), 2 + users.size());
    const int phone = rowOf(f->tblPhones, QStringLiteral("1000"));
    QCOMPARE(f->tblPhones->item(phone, 1)->text(), QStringLiteral("registered"));
    QCOMPARE(f->tblPhones->item(phone, 2)->text(), QStringLiteral("127.0.0.1:5090"));
    QCOMPARE(f->tblPhones->item(phone, 3)->text(), QStringLiteral("TestPhone/1.0"));
    // A user with no registered phone reads "not registered", coloured as NotRegistering.
    const int none = rowOf(f->tblPhones, users[0]);
    QCOMPARE(f->tblPhones->item(none, 1)->text(), QStringLiteral("not registered"));
    QCOMPARE(f->tblPhones->item(none, 1)->background().color(),
             TframeStatus::StateColour(EGatewayState::NotRegistering));
}

void TestStatusPage::recordPagesShowRegistration()
{
    TDBInterface& db = *m_w->DBInterface;
    // The steps below need a third user and a first trunk in the sample.
    QVERIFY(db.Users->Count() >= 3 && db.Gateways->Count() >= 1);
    m_w->SelectNodeByKey(db.Users->Items(0)->NodeKey);
    QVERIFY(m_w->lblUserRegistration->isVisible());
    // Before any status has been shown, the page says the registration is not known yet.
    QVERIFY(m_w->lblUserRegistration->text().contains(QLatin1String("not known yet")));

    // A status built from the database's own records; its first gateway is then forced into Failed
    // with a message.
    TEngineStatus st = KxRender::SampleEngineStatus(db);
    st.Gateways[0].State = EGatewayState::Failed;
    st.Gateways[0].LastError = QStringLiteral("Registration at sip:x failed (FAIL_WAIT)");
    m_w->ShowEngineStatus(st);
    // The page in front follows the refresh.
    QVERIFY2(m_w->lblUserRegistration->text().startsWith(QLatin1String("Registration: registered from 192.168.1.101:5060")),
             qPrintable(m_w->lblUserRegistration->text()));
    m_w->SelectNodeByKey(db.Users->Items(2)->NodeKey);
    QVERIFY(m_w->lblUserRegistration->text().startsWith(QLatin1String("Registration: no phone registered")));
    m_w->SelectNodeByKey(db.Gateways->Items(0)->NodeKey);
    // A trunk node opens the trunk properties page, where the failure reason is shown in brackets.
    QCOMPARE(m_w->nbMain->currentIndex(), int(pgiTrunkProperties));
    QVERIFY2(m_w->lblTrunkRegistration->text().startsWith(
                 QLatin1String("Registration: failed (Registration at sip:x failed (FAIL_WAIT))")),
             qPrintable(m_w->lblTrunkRegistration->text()));
}

void TestStatusPage::failedRefreshKeepsWindowUsable()
{
    // Local mode with no engine here: this test moves into a network
    // namespace of its own (as root), so no engine of the machine answers.
    if (geteuid() == 0) {
        QVERIFY(unshare(CLONE_NEWNET) == 0);
    }
    m_w->SelectNodeByKey(tsStatus);
    // The assertions right after the click expect the refresh to have finished by the time the
    // click returns.
    QTest::mouseClick(m_w->frameStatus1->btnRefresh, Qt::LeftButton);
    if (m_w->LastEngineStatus) QSKIP("an engine answered on this machine; run as root to test without one");
    QVERIFY2(m_w->frameStatus1->lblSummary->text().contains(QLatin1String("Unable to get the status of FreeSWITCH on this computer")),
             qPrintable(m_w->frameStatus1->lblSummary->text()));
    QVERIFY(m_w->frameStatus1->lblLastRefresh->text().startsWith(QLatin1String("The last refresh failed")));
    QVERIFY(m_w->frameStatus1->btnRefresh->isEnabled());
    QVERIFY(!m_w->frameStatus1->pbRefresh->isVisible());
    // A failed refresh leaves no server run active, with the button enabled and the progress bar
    // hidden.
    QVERIFY(!m_w->ServerRunActive());
    // The failure appears only on the page; no message box is raised for it.
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
}

KX_TEST_GUI_MAIN(TestStatusPage)
#include "tst_StatusPage.moc"
