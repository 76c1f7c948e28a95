// The setup wizard and the change of the server's address against the test
// server: the wizard's download with its success line or failure box, loading
// the new installation into the window, and the network file of the card
// that carries the server's address rewritten, followed by one reboot.
#include "ServerTestSupport.h"

#include "store/KXCB.h"
#include "store/Store.h"
#include "ui/SetupWizard.h"
#include "ui/kfsProgress.h"
#include "ui/kxMessages.h"
#include "ui/main.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

using namespace ServerTest;

namespace {

const QString kDomain = QStringLiteral("office");

void serveSample()
{
    Run(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("cp -r \"$0\"/. /etc/freeswitch/"), QStringLiteral(KX_SOURCE_DIR "/sample")});
}

QString Lan() { return Env("KX_TEST_SERVER_LAN_HOST"); }

} // namespace

class TestServerSetup : public QObject {
    Q_OBJECT

    QTemporaryDir* m_tmp = nullptr;
    QStringList m_titles;
    QStringList m_texts;
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;
    // What the dialogs are answered with.
    QString m_typedPassword;
    QString m_newAddress = QStringLiteral("10.0.2.30");
    QString m_gatewayLast = QStringLiteral("1");
    std::function<int(TfrmSetupWizard&)> m_wizard; // runs the wizard when it opens

    std::unique_ptr<TfrmMain> start(const QString& address)
    {
        TKXControlBlock cb;
        cb.WorkingDir = m_tmp->path() + QStringLiteral("/wd");
        cb.LastIPAddress = address;
        cb.LastDomain = kDomain;
        cb.FirstTimeRun = false;
        cb.SaveToFile();
        auto w = std::make_unique<TfrmMain>();
        TfrmMain::TStartOptions o;
        o.Preset = true;
        o.Address = address;
        o.Domain = kDomain;
        o.Password = Password();
        w->SetStartOptions(o);
        w->show();
        w->FormActivate();
        return w;
    }

private slots:
    void initTestCase()
    {
        if (!Available()) QSKIP("runs only inside tests/sshd/with-test-sshd.sh");
    }
    void init()
    {
        ResetServer();
        serveSample();
        QDir(Store::AppConfigDir()).removeRecursively();
        m_tmp = new QTemporaryDir;
        m_titles.clear();
        m_texts.clear();
        m_answer = QMessageBox::Yes;
        m_typedPassword = Password();
        m_wizard = nullptr;
        KxUi::SetMessageHook([this](QWidget*, KxUi::TMsgKind, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons) {
            m_titles << title;
            m_texts << text;
            if (buttons.testFlag(QMessageBox::Cancel))
                return m_answer == QMessageBox::Yes ? QMessageBox::Ok : QMessageBox::Cancel;
            return buttons.testFlag(QMessageBox::Yes) ? m_answer : QMessageBox::Ok;
        });
        KxUi::SetModalHook([this](QDialog& d) {
            if (auto* wizard = qobject_cast<TfrmSetupWizard*>(&d)) return m_wizard ? m_wizard(*wizard) : 0;
            if (auto* pw = d.findChild<QLineEdit*>("edtRootPassword")) {
                pw->setText(m_typedPassword);
            } else if (d.objectName() == QLatin1String("frmChangeIPAddress")) {
                // The current address and the first octets are filled in already.
                d.findChild<QLineEdit*>("edtNewIP4")->setText(m_newAddress.section(u'.', 3, 3));
                for (int i = 1; i <= 3; ++i)
                    d.findChild<QLineEdit*>(QStringLiteral("edtNewIP%1").arg(i))->setText(m_newAddress.section(u'.', i - 1, i - 1));
                d.findChild<QLineEdit*>("edtGateway4")->setText(m_gatewayLast);
            } else {
                return int(QDialog::Rejected);
            }
            d.findChild<QPushButton*>("btnOK")->click();
            return d.result();
        });
    }
    void cleanup()
    {
        KxUi::SetMessageHook({});
        KxUi::SetModalHook({});
        delete m_tmp;
    }

    // The wizard on its own: a wrong password shows the failure box and
    // leaves no freeswitch.xml; the right one brings the tree and the success
    // line, still there when Back goes from the last page to the status page.
    void wizardDownloadsTheTestTree_data()
    {
        QTest::addColumn<bool>("rightPassword");
        QTest::newRow("wrong password") << false;
        QTest::newRow("right password") << true;
    }
    void wizardDownloadsTheTestTree()
    {
        QFETCH(bool, rightPassword);
        TWorkspace ws;
        QTemporaryDir target;
        TKXControlBlock settings;
        settings.LoadFromFile();
        settings.WorkingDir = target.path();
        settings.LastIPAddress = QStringLiteral("192.0.2.1");
        m_typedPassword = rightPassword ? Password() : QStringLiteral("not the password");
        QStringList pages, status;
        QString nextCaption;
        TfrmSetupWizard wizard;
        m_wizard = [&](TfrmSetupWizard& wz) {
            wz.btnNext->click();
            wz.edtIPAddress->setText(Host());
            wz.btnNext->click(); // password, download, last page
            pages << QString::number(wz.nbMain->currentIndex());
            nextCaption = wz.btnNext->text();
            wz.btnBack->click();
            pages << QString::number(wz.nbMain->currentIndex());
            status = wz.memStatus->toPlainText().split(u'\n');
            wz.btnNext->click(); // nothing on the status page
            pages << QString::number(wz.nbMain->currentIndex());
            wz.btnCancel->click();
            return wz.result();
        };
        wizard.ShowModal(settings, *ws.Db);
        QCOMPARE(pages, QStringList({"3", "2", "2"}));
        QCOMPARE(nextCaption, QStringLiteral("Finish"));
        TKXControlBlock stored;
        stored.LoadFromFile();
        QCOMPARE(stored.LastIPAddress, Host()); // stored before the download, whatever came of it
        const QString xml = target.filePath(QStringLiteral("freeswitch.xml"));
        if (rightPassword) {
            QVERIFY2(m_titles.isEmpty(), qPrintable(m_texts.join(u'\n')));
            QCOMPARE(status.last(), QStringLiteral("Config files successfully downloaded from remote FreeSWITCH server"));
            QVERIFY(wizard.Downloaded());
            QCOMPARE(KxTest::ReadBytes(xml), KxTest::ReadBytes(QStringLiteral("/etc/freeswitch/freeswitch.xml")));
            QCOMPARE(FilesUnder(target.path()).contains(QStringLiteral("directory/office/101.usr")), true);
        } else {
            QCOMPARE(m_texts.size(), 1);
            QVERIFY2(m_texts[0].startsWith(QStringLiteral("Unable to download config files from remote FreeSWITCH "
                                                          "server\r\rPlease check IP Address and Password")),
                     qPrintable(m_texts[0]));
            QVERIFY(!status.contains(QStringLiteral("Config files successfully downloaded from remote FreeSWITCH server")));
            QVERIFY(!wizard.Downloaded());
            QVERIFY(!QFile::exists(xml));
        }
        QVERIFY(!wizard.ProgressWindow); // freed when the wizard closed
        QCOMPARE(ws.Sink.Statuses, QStringList{});
    }

    // New install from the window: after the download the window offers to
    // load the new installation and, on Yes, shows it (caption, records).
    void newInstallIsLoadedWhenTheAdministratorAgrees_data()
    {
        QTest::addColumn<bool>("load");
        QTest::newRow("load now") << true;
        QTest::newRow("later") << false;
    }
    void newInstallIsLoadedWhenTheAdministratorAgrees()
    {
        QFETCH(bool, load);
        if (Lan().isEmpty()) QSKIP("the test server has no network card (veth or bridge)");
        auto w = start(Host());
        QVERIFY2(m_titles.isEmpty(), qPrintable(m_texts.join(u'\n')));
        QVERIFY(w->windowTitle().endsWith(u'@' + Host()));
        // The "new" server: the same one, on its other address, with one more user.
        Run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                        QStringLiteral("sed -e 's/101/199/g' -e 's/^Id=.*/Id=99/' -e 's/Alice Archer/Zoe New/' "
                                                       "/etc/freeswitch/directory/office/101.usr > "
                                                       "/etc/freeswitch/directory/office/199.usr")});
        m_wizard = [&](TfrmSetupWizard& wz) {
            wz.btnNext->click();
            wz.edtIPAddress->setText(Lan());
            wz.btnNext->click();
            wz.btnNext->click(); // Finish
            return wz.result();
        };
        m_answer = load ? QMessageBox::Yes : QMessageBox::No;
        w->actNewInstall->trigger();
        QCOMPARE(m_titles.value(0), QStringLiteral("New install"));
        QVERIFY2(m_texts.value(0).contains(QStringLiteral("Load the new installation now?")), qPrintable(m_texts.join(u'\n')));
        QCOMPARE(w->FindNodeByKey(tsUsers) != nullptr, true);
        QStringList users;
        QTreeWidgetItem* node = w->FindNodeByKey(tsUsers);
        for (int i = 0; i < node->childCount(); ++i) users << node->child(i)->text(0);
        QCOMPARE(users.contains(QStringLiteral("199")), load);
        QCOMPARE(w->tvMain->topLevelItemCount(), 10); // one tree, built anew (Status, Pending changes, History and the seven sections)
        QCOMPARE(w->windowTitle().endsWith(u'@' + Lan()), load);
        QCOMPARE(w->ServerAddress, load ? Lan() : Host());
        TKXControlBlock stored;
        stored.LoadFromFile();
        QCOMPARE(stored.LastIPAddress, Lan());
        QVERIFY(!w->ServerRunActive());
    }

    // Change IP Address: the stanza of the card carrying the server's address
    // (ens3 in the test file) becomes static, the server reboots once, the
    // settings hold the new address and the window keeps the old one.
    void changeOfAddress()
    {
        if (Lan().isEmpty()) QSKIP("the test server has no network card (veth or bridge)");
        auto w = start(Lan());
        QVERIFY2(m_titles.isEmpty(), qPrintable(m_texts.join(u'\n')));
        const QString caption = w->windowTitle();
        KxTest::WriteBytes(CallsLog(), QByteArray());
        w->actChangeIPAddress->trigger();
        QCOMPARE(m_titles.value(0), QStringLiteral("Change IP Address"));
        QVERIFY(m_texts.value(0).startsWith(
            QStringLiteral("The new IP address of the server will now be set and the server will be rebooted.")));
        QCOMPARE(m_titles.size(), 2);
        QVERIFY2(m_texts[1].contains(QStringLiteral("reboots with the address 10.0.2.30")), qPrintable(m_texts[1]));
        const QByteArray file = KxTest::ReadBytes(QStringLiteral("/etc/network/interfaces"));
        QVERIFY2(file.endsWith("allow-hotplug ens3\n#iface ens3 inet dhcp\niface ens3 inet static\n"
                               "     address 10.0.2.30\n     netmask 255.255.255.0\n     gateway 10.0.2.1\n"),
                 file.constData());
        QVERIFY(file.contains("iface lo inet loopback\n"));
        QCOMPARE(Calls(), QByteArray("reboot\n"));
        TKXControlBlock stored;
        stored.LoadFromFile();
        QCOMPARE(stored.LastIPAddress, QStringLiteral("10.0.2.30"));
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(w->ServerAddress, Lan());
        QVERIFY(!w->ServerRunActive());
    }

    // Nothing changes and nothing reboots when the administrator stops at the
    // warning, or when the file has no stanza for the card.
    void changeOfAddressStopsWithoutHarm_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled at the warning") << false << QByteArray() << QString();
        QTest::newRow("only eth0 in the file") << true << QByteArray("auto eth0\niface eth0 inet dhcp\n")
                                               << QStringLiteral("Unable to find the line \"iface ens3 inet dhcp\"");
    }
    void changeOfAddressStopsWithoutHarm()
    {
        QFETCH(bool, confirm);
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        if (Lan().isEmpty()) QSKIP("the test server has no network card (veth or bridge)");
        auto w = start(Lan());
        if (!file.isEmpty()) KxTest::WriteBytes(QStringLiteral("/etc/network/interfaces"), file);
        const QByteArray before = KxTest::ReadBytes(QStringLiteral("/etc/network/interfaces"));
        KxTest::WriteBytes(CallsLog(), QByteArray());
        m_answer = confirm ? QMessageBox::Yes : QMessageBox::No;
        w->actChangeIPAddress->trigger();
        QCOMPARE(KxTest::ReadBytes(QStringLiteral("/etc/network/interfaces")), before);
        QCOMPARE(Calls(), QByteArray());
        TKXControlBlock stored;
        stored.LoadFromFile();
        QCOMPARE(stored.LastIPAddress, Lan());
        QCOMPARE(m_titles.size(), confirm ? 2 : 1);
        if (!message.isEmpty()) QVERIFY2(m_texts.last().contains(message), qPrintable(m_texts.last()));
    }

    // Without a root password nothing is asked of the server.
    void changeOfAddressNeedsThePassword()
    {
        if (Lan().isEmpty()) QSKIP("the test server has no network card (veth or bridge)");
        auto w = start(Lan());
        w->RootPassword.clear();
        m_typedPassword.clear();
        w->actChangeIPAddress->trigger();
        QCOMPARE(m_texts, QStringList{"Please enter the root password of the remote server."});
        QCOMPARE(Calls(), QByteArray());
    }
};

KX_TEST_GUI_MAIN(TestServerSetup)
#include "tst_ServerSetup.moc"
