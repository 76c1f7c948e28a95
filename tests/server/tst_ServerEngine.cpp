// kestrix-cli commit to a server that runs the real FreeSWITCH: inside the
// test server's namespaces the engine runs on /etc/freeswitch (the stock
// configuration, as a new server has it) and the session's fs_cli is the
// engine's own, so the upload goes through psftp and the reload, the gateway
// stop and the profile rescan are the real engine's answers.
#include "../engine/EngineHarness.h"
#include "KxCli.h"
#include "ServerTestSupport.h"
#include "engine/EnginePreprocessor.h"

using namespace ServerTest;

class TestServerEngine : public QObject {
    Q_OBJECT
    KxEngine::TEngine m_engine;
    std::unique_ptr<QTemporaryDir> m_dir;

    QString work() const { return m_dir->path() + QStringLiteral("/work"); }
    KxCli::TResult cli(const QStringList& args, const QByteArray& input = {}) const
    {
        return KxCli::Run(QStringList{QStringLiteral("--workdir"), work(), QStringLiteral("--domain"),
                                      QStringLiteral("office"), QStringLiteral("--server"), Host()}
                              + args,
                          input);
    }

private slots:
    void initTestCase()
    {
        if (!Available()) QSKIP("runs only inside tests/sshd/with-test-sshd.sh");
        if (!m_engine.SkipReason.isEmpty()) QSKIP(qPrintable(m_engine.SkipReason));
        m_engine.OwnNamespace = false;
        m_engine.ConfOverride = QStringLiteral("/etc/freeswitch");
        QString error;
        QVERIFY2(m_engine.PrepareStock(&error), qPrintable(error));
        QVERIFY2(m_engine.Start(&error), qPrintable(error));
        // The session's fs_cli: the engine's own, still recording each call.
        const QString stub = ServerDir() + QStringLiteral("/bin/fs_cli");
        KxTest::WriteBytes(stub, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"fs_cli $*\" >> \"%1\"\nexec \"%2\" \"$@\"\n")
                                     .arg(CallsLog(), m_engine.FsCli)
                                     .toUtf8());
        QFile(stub).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                   | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                   | QFileDevice::ExeOther);
        QDir(TDBInterface::PendingChangesFolder()).removeRecursively();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(work()));
    }

    void cleanupTestCase() { m_engine.Stop(); }

    void commitReachesTheRealEngine()
    {
        KXCLI_EXPECT(cli({QStringLiteral("globals"), QStringLiteral("set"), QStringLiteral("DefaultPassword=Xy7secret9")}), 0);
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("101"), QStringLiteral("Name=Ann"),
                          QStringLiteral("Password=Secr3tX7")}),
                     0);
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("102"), QStringLiteral("Name=Bob"),
                          QStringLiteral("Password=Secr3tX8")}),
                     0);
        KXCLI_EXPECT(cli({QStringLiteral("callgroups"), QStringLiteral("add"), QStringLiteral("Sales"),
                          QStringLiteral("Members=101,102")}),
                     0);
        // A template's default name has blanks: the gateway gets a valid name.
        KXCLI_EXPECT(cli({QStringLiteral("trunks"), QStringLiteral("add"), QStringLiteral("FlowRoute")}), 0);
        KxTest::WriteBytes(CallsLog(), QByteArray());

        const KxCli::TResult r = cli({QStringLiteral("--password-stdin"), QStringLiteral("commit"), QStringLiteral("--json")},
                                     Password().toUtf8() + '\n');
        KXCLI_EXPECT(r, 0);
        QCOMPARE(r.Json()[QStringLiteral("Ok")].toBool(), true);
        QCOMPARE(r.Json()[QStringLiteral("Pending")].toInt(), 0);
        const QString calls = QString::fromUtf8(KxTest::ReadBytes(CallsLog()));
        QVERIFY2(calls.contains(QLatin1String("fs_cli -x reloadxml")), qPrintable(calls));
        QVERIFY2(calls.contains(QLatin1String("killgw My_Flowroute_trunk")), qPrintable(calls));
        QVERIFY2(calls.contains(QLatin1String("rescan")), qPrintable(calls));

        // The engine found what was committed.
        QCOMPARE(m_engine.Api(QStringLiteral("user_exists id 101 office")), QStringLiteral("true"));
        QCOMPARE(m_engine.Api(QStringLiteral("user_data 102@office param password")), QStringLiteral("Secr3tX8"));
        const QString group = m_engine.Api(QStringLiteral("group_call Sales@office"));
        QVERIFY2(group.contains(QLatin1String("101@office")) && group.contains(QLatin1String("102@office")),
                 qPrintable(group));
        QVERIFY(!m_engine.Api(QStringLiteral("xml_locate dialplan context name office")).contains(QLatin1String("can't")));
        const QString gateway = m_engine.Api(QStringLiteral("sofia status gateway My_Flowroute_trunk"));
        QVERIFY2(!gateway.contains(QLatin1String("Invalid")), qPrintable(gateway));
        QCOMPARE(m_engine.Api(QStringLiteral("reloadxml")), QStringLiteral("+OK [Success]"));
    }

    // A working directory with a fault: commit sends nothing; with --force it
    // sends, and the engine reads the files as the check assembled them.
    void faultyCommitIsRefusedUnlessForced()
    {
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("103"), QStringLiteral("Name=Cy"),
                          QStringLiteral("Password=Secr3tX9")}),
                     0);
        // Planted by hand: an undefined variable as the password, and a
        // variable set by a directive inside a comment.
        const QString file = work() + QStringLiteral("/directory/office/103.xml");
        QString text = QString::fromUtf8(KxTest::ReadBytes(file));
        QVERIFY(text.contains(QLatin1String("Secr3tX9")));
        text.replace(QLatin1String("Secr3tX9"), QLatin1String("$${kx_no_such_var}"));
        text.replace(QLatin1String("<include>"),
                     QLatin1String("<!-- <X-PRE-PROCESS cmd=\"set\" data=\"kx_probe=from-comment\"/> -->\r\n<include>"));
        text.replace(QLatin1String("<variables>"),
                     QLatin1String("<variables>\r\n      <variable name=\"kx_probe\" value=\"$${kx_probe}\"/>"));
        KxTest::WriteBytes(file, text.toUtf8());
        KxTest::WriteBytes(CallsLog(), QByteArray());
        const QByteArray password = Password().toUtf8() + '\n';

        KxCli::TResult r = cli({QStringLiteral("--password-stdin"), QStringLiteral("commit")}, password);
        QVERIFY2(r.ExitCode != 0, qPrintable(r.OutText()));
        QVERIFY2(r.ErrText().contains(QLatin1String("error: directory/office/103.xml:")), qPrintable(r.ErrText()));
        QVERIFY2(r.ErrText().contains(QLatin1String("\"$${kx_no_such_var}\" is not defined in vars.xml")),
                 qPrintable(r.ErrText()));
        QVERIFY2(r.ErrText().contains(QLatin1String("Nothing was sent to the server")), qPrintable(r.ErrText()));
        QCOMPARE(KxTest::ReadBytes(CallsLog()), QByteArray());
        QVERIFY(!QFileInfo::exists(QStringLiteral("/etc/freeswitch/directory/office/103.xml")));
        QCOMPARE(m_engine.Api(QStringLiteral("user_exists id 103 office")), QStringLiteral("false"));

        r = cli({QStringLiteral("--password-stdin"), QStringLiteral("commit"), QStringLiteral("--force"),
                 QStringLiteral("--json")},
                password);
        KXCLI_EXPECT(r, 0);
        const QJsonObject o = r.Json().object();
        QCOMPARE(o[QStringLiteral("Ok")].toBool(), true);
        QCOMPARE(o[QStringLiteral("Forced")].toBool(), true);
        QCOMPARE(o[QStringLiteral("Reload")].toString(), QStringLiteral("+OK [Success]"));
        QCOMPARE(o[QStringLiteral("Check")].toObject()[QStringLiteral("Errors")].toInt(), 1);
        QVERIFY(QFileInfo::exists(QStringLiteral("/etc/freeswitch/directory/office/103.xml")));
        QVERIFY(KxTest::ReadBytes(CallsLog()).contains("fs_cli -x reloadxml"));

        // The engine and the check's own preprocessor agree on what the file says.
        TEnginePreprocessor pp;
        pp.Assemble(work() + QStringLiteral("/vars.xml")); // the variables, as the engine reads vars.xml first
        const QString assembled = pp.Assemble(file);
        QCOMPARE(pp.Undefined.size(), size_t(1));
        QCOMPARE(pp.Undefined[0].Name, QStringLiteral("kx_no_such_var"));
        QVERIFY2(assembled.contains(QLatin1String("name=\"password\" value=\"\"")), qPrintable(assembled));
        QVERIFY2(assembled.contains(QLatin1String("name=\"kx_probe\" value=\"from-comment\"")), qPrintable(assembled));
        QCOMPARE(m_engine.Api(QStringLiteral("user_exists id 103 office")), QStringLiteral("true"));
        // The engine's own preprocessed configuration, written at the reload.
        const QString fsxml = QString::fromUtf8(
            KxTest::ReadBytes(QFileInfo(m_engine.LogFile()).path() + QStringLiteral("/freeswitch.xml.fsxml")));
        QVERIFY2(fsxml.contains(QRegularExpression(
                     QStringLiteral("<user id=\"103\">\\s*<params>\\s*<param name=\"password\" value=\"\"/>"))),
                 qPrintable(fsxml.mid(fsxml.indexOf(QLatin1String("<user id=\"103\">")), 300)));
        QVERIFY(fsxml.contains(QLatin1String("<variable name=\"kx_probe\" value=\"from-comment\"/>")));
        QCOMPARE(m_engine.Api(QStringLiteral("user_data 103@office var kx_probe")), QStringLiteral("from-comment"));

        // The text form names the forced send and the engine's reply (103's
        // file still has its fault).
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("104"), QStringLiteral("Name=Di"),
                          QStringLiteral("Password=Secr3tX4")}),
                     0);
        r = cli({QStringLiteral("--password-stdin"), QStringLiteral("commit"), QStringLiteral("--force")}, password);
        KXCLI_EXPECT(r, 0);
        QVERIFY2(r.ErrText().contains(QLatin1String("Sending despite 1 error")), qPrintable(r.ErrText()));
        QVERIFY2(r.OutText().contains(QLatin1String("FreeSWITCH answered the reload: +OK [Success]")),
                 qPrintable(r.OutText()));
    }
};

KX_TEST_MAIN(TestServerEngine)
#include "tst_ServerEngine.moc"
