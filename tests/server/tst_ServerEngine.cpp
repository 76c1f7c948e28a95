// kestrix-cli commit and rollback to a server that runs the real FreeSWITCH:
// inside the test server's namespaces the engine runs on /etc/freeswitch (the
// stock configuration, as a new server has it) and the session's fs_cli is
// the engine's own, so the upload goes through plink and the reload, the
// gateway stop and the profile rescan are the real engine's answers.
#include "../engine/EngineHarness.h"
#include "KxCli.h"
#include "ServerTestSupport.h"
#include "core/CommitHistory.h"
#include "engine/EnginePreprocessor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

using namespace ServerTest;

namespace {
// Test phones: a second SIP profile whose gateways register to the internal
// profile as EXT@office. Not Kestrix's files.
const char* const PhonesProfile =
    "<profile name=\"kxphones\">\n  <gateways>\n"
    "    <gateway name=\"ph101\"><param name=\"username\" value=\"101\"/><param name=\"password\" value=\"Secr3tX7\"/>"
    "<param name=\"realm\" value=\"office\"/><param name=\"from-domain\" value=\"office\"/>"
    "<param name=\"proxy\" value=\"%1:5060\"/><param name=\"register\" value=\"true\"/>"
    "<param name=\"expire-seconds\" value=\"300\"/><param name=\"retry-seconds\" value=\"2\"/></gateway>\n"
    "    <gateway name=\"ph102\"><param name=\"username\" value=\"102\"/><param name=\"password\" value=\"Secr3tX8\"/>"
    "<param name=\"realm\" value=\"office\"/><param name=\"from-domain\" value=\"office\"/>"
    "<param name=\"proxy\" value=\"%1:5060\"/><param name=\"register\" value=\"true\"/>"
    "<param name=\"expire-seconds\" value=\"300\"/><param name=\"retry-seconds\" value=\"2\"/></gateway>\n"
    "  </gateways>\n  <settings>\n"
    "    <param name=\"sip-port\" value=\"5090\"/><param name=\"sip-ip\" value=\"127.0.0.1\"/>\n"
    "    <param name=\"rtp-ip\" value=\"127.0.0.1\"/><param name=\"context\" value=\"public\"/>\n"
    "  </settings>\n</profile>\n";
} // namespace

// Checks that commits, rollbacks and forced commits made with kestrix-cli change what a real
// running engine reports, not just the files on the server. initTestCase starts the engine once
// and puts a recording wrapper in place of the session's fs_cli, so each test can read back from
// CallsLog() which engine commands an upload ran. No per-test reset exists: the engine, the
// working directory under m_dir and the pending changes carry from one test to the next, so the
// tests depend on their order. Users 101 and 102 made in commitReachesTheRealEngine are the ones
// whose phones register in rollbackRestoresTheServerAndThePhones. registers() polls the engine
// until a phone's registration shows up or twelve seconds pass.
class TestServerEngine : public QObject {
    Q_OBJECT
    KxEngine::TEngine m_engine;
    // Created once in initTestCase and never replaced, so the working directory beneath it lives
    // for the whole run.
    std::unique_ptr<QTemporaryDir> m_dir;

    // Has no trailing slash, so callers append paths that start with "/".
    QString work() const { return m_dir->path() + QStringLiteral("/work"); }
    // Puts the shared working directory, the office domain and the test server's host in front of
    // every command, so each test passes only the command itself. input goes to the tool's
    // standard input, which carries the password for --password-stdin.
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
        // A non-empty SkipReason means the engine cannot run here, so the whole test case is
        // skipped instead of failing.
        if (!m_engine.SkipReason.isEmpty()) QSKIP(qPrintable(m_engine.SkipReason));
        // The engine does not make namespaces of its own but uses the test server's, and
        // ConfOverride points it at the tree the uploads write to.
        m_engine.OwnNamespace = false;
        m_engine.ConfOverride = QStringLiteral("/etc/freeswitch");
        QString error;
        // The stock configuration has to be in place before Start, because the engine reads its
        // tree when it starts.
        QVERIFY2(m_engine.PrepareStock(&error), qPrintable(error));
        QVERIFY2(m_engine.Start(&error), qPrintable(error));
        // The session's fs_cli: the engine's own, still recording each call.
        const QString stub = ServerDir() + QStringLiteral("/bin/fs_cli");
        // The wrapper appends "fs_cli" and its arguments as one line to CallsLog(), then execs the
        // real fs_cli with the same arguments. Its output and exit status therefore reach the
        // caller unchanged, and only the log line is added.
        KxTest::WriteBytes(stub, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"fs_cli $*\" >> \"%1\"\nexec \"%2\" \"$@\"\n")
                                     .arg(CallsLog(), m_engine.FsCli)
                                     .toUtf8());
        // Sets mode 0755. Without execute bits the session could not run the wrapper at all.
        QFile(stub).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                   | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                   | QFileDevice::ExeOther);
        // Clears pending changes left from earlier runs so they cannot join a commit made here.
        QDir(TDBInterface::PendingChangesFolder()).removeRecursively();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(work()));
    }

    // Tears down the one engine that all tests shared.
    void cleanupTestCase() { m_engine.Stop(); }

    // Whether the phone's registration as EXT@office is taken, asked afresh.
    bool registers(const QString& phone, const QString& ext)
    {
        // Flushing existing inbound registrations means a match below can only come from a
        // registration made after this call.
        m_engine.Api(QStringLiteral("sofia profile internal flush_inbound_reg"));
        // The pattern needs whitespace before the extension. With ext 101 it matches "User:
        // 101@office " but not "User: 1101@office ".
        const QRegularExpression as(QStringLiteral("User:\\s+%1@office\\s").arg(ext));
        QElapsedTimer t;
        t.start();
        // Each round asks the phone's gateway to register and waits 700 ms before reading the
        // registrations, so about seventeen tries fit in the twelve seconds.
        while (t.elapsed() < 12000) {
            m_engine.Api(QStringLiteral("sofia profile kxphones register ") + phone);
            QThread::msleep(700);
            if (as.match(m_engine.Api(QStringLiteral("sofia status profile internal reg"))).hasMatch()) return true;
        }
        // Reached only on timeout. It logs 400 characters of the internal profile starting 50
        // before "force-register", plus the tail of the engine log, so a failure shows why no
        // registration arrived.
        const QString profile = QString::fromUtf8(KxTest::ReadBytes(QStringLiteral("/etc/freeswitch/sip_profiles/internal.xml")));
        qInfo("%s", qPrintable(profile.mid(profile.indexOf(QLatin1String("force-register")) - 50, 400)));
        qInfo("%s", qPrintable(m_engine.LogSince(0).right(2500)));
        return false;
    }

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
        // Emptying the log first means the checks below see only the fs_cli calls made by this
        // commit.
        KxTest::WriteBytes(CallsLog(), QByteArray());

        // The password goes in on standard input and ends with a newline.
        const KxCli::TResult r = cli({QStringLiteral("--password-stdin"), QStringLiteral("commit"), QStringLiteral("--json")},
                                     Password().toUtf8() + '\n');
        KXCLI_EXPECT(r, 0);
        QCOMPARE(r.Json()[QStringLiteral("Ok")].toBool(), true);
        // Pending 0 means every pending change was sent, none left behind.
        QCOMPARE(r.Json()[QStringLiteral("Pending")].toInt(), 0);
        const QString calls = QString::fromUtf8(KxTest::ReadBytes(CallsLog()));
        QVERIFY2(calls.contains(QLatin1String("fs_cli -x reloadxml")), qPrintable(calls));
        // The gateway is named by the tool from the template's default name, which contains
        // blanks. The killgw call is made with the derived name, which has none.
        QVERIFY2(calls.contains(QLatin1String("killgw My_Flowroute_trunk")), qPrintable(calls));
        QVERIFY2(calls.contains(QLatin1String("rescan")), qPrintable(calls));

        // The engine found what was committed.
        QCOMPARE(m_engine.Api(QStringLiteral("user_exists id 101 office")), QStringLiteral("true"));
        QCOMPARE(m_engine.Api(QStringLiteral("user_data 102@office param password")), QStringLiteral("Secr3tX8"));
        const QString group = m_engine.Api(QStringLiteral("group_call Sales@office"));
        QVERIFY2(group.contains(QLatin1String("101@office")) && group.contains(QLatin1String("102@office")),
                 qPrintable(group));
        // An answer containing "can't" means the engine did not find the office dialplan context.
        QVERIFY(!m_engine.Api(QStringLiteral("xml_locate dialplan context name office")).contains(QLatin1String("can't")));
        const QString gateway = m_engine.Api(QStringLiteral("sofia status gateway My_Flowroute_trunk"));
        QVERIFY2(!gateway.contains(QLatin1String("Invalid")), qPrintable(gateway));
        // One more reload succeeding shows the committed tree still parses as a whole.
        QCOMPARE(m_engine.Api(QStringLiteral("reloadxml")), QStringLiteral("+OK [Success]"));
    }

    // A commit that changes two users' passwords and adds a third, rolled
    // back: the server's tree is byte for byte what it was,
    // the engine reloads, and the phones register as before; rolling back the
    // rollback makes the commit again. The history (read by a new process)
    // lists all three with their files.
    void rollbackRestoresTheServerAndThePhones()
    {
        // No trailing slash: paths below are appended with a leading "/".
        const QString server = QStringLiteral("/etc/freeswitch");
        // The internal profile listens on the server's own address.
        const QString ip = m_engine.Api(QStringLiteral("global_getvar local_ip_v4"));
        // Written straight onto the server, not through the tool. %1 becomes the engine's own IPv4
        // address, so both phone gateways register to the internal profile there.
        KxTest::WriteBytes(server + QStringLiteral("/sip_profiles/zz_kxphones.xml"), QString::fromLatin1(PhonesProfile).arg(ip).toUtf8());
        // The reload is needed for the engine to read the new profile file.
        QCOMPARE(m_engine.Api(QStringLiteral("reloadxml")), QStringLiteral("+OK [Success]"));
        // The committed internal profile (registrations forced into office) takes effect on a restart.
        const QRegularExpression running(QStringLiteral("\\binternal\\s+profile\\s.*RUNNING"));
        // Stop, wait until the profile is no longer RUNNING, then start it. Both waits share one
        // timer, so the second wait gets what is left of 60 seconds: if stopping took 10 s,
        // starting has 50 s.
        m_engine.Api(QStringLiteral("sofia profile internal stop"));
        QElapsedTimer t;
        t.start();
        while (running.match(m_engine.Api(QStringLiteral("sofia status"))).hasMatch() && t.elapsed() < 30000)
            QThread::msleep(300);
        m_engine.Api(QStringLiteral("sofia profile internal start"));
        while (!running.match(m_engine.Api(QStringLiteral("sofia status"))).hasMatch() && t.elapsed() < 60000)
            QThread::msleep(300);
        m_engine.Api(QStringLiteral("sofia profile kxphones start"));
        // Gives the new profile's gateways a moment before registrations are checked.
        QThread::msleep(1000);
        QVERIFY(registers(QStringLiteral("ph101"), QStringLiteral("101")));
        QVERIFY(registers(QStringLiteral("ph102"), QStringLiteral("102")));
        // This snapshot of the whole tree is what the rollback must restore exactly.
        const QStringList before = TreeOf(server);
        // With the history removed, the log read at the end holds only this test's three entries.
        QFile::remove(CommitHistory::FilePath());

        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("edit"), QStringLiteral("101"), QStringLiteral("Password=Chang3dX8")}), 0);
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("edit"), QStringLiteral("102"), QStringLiteral("Password=Chang3dX9")}), 0);
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("103"), QStringLiteral("Name=Cy"),
                          QStringLiteral("Password=Secr3tX3")}),
                     0);
        const QByteArray password = Password().toUtf8() + '\n';
        KxCli::TResult r = cli({QStringLiteral("--password-stdin"), QStringLiteral("commit"), QStringLiteral("--json")}, password);
        KXCLI_EXPECT(r, 0);
        const QStringList committed = TreeOf(server);
        QCOMPARE(m_engine.Api(QStringLiteral("user_data 101@office param password")), QStringLiteral("Chang3dX8"));
        QCOMPARE(m_engine.Api(QStringLiteral("user_data 102@office param password")), QStringLiteral("Chang3dX9"));
        // The phone still sends its old password, so registration must now fail.
        QVERIFY(!registers(QStringLiteral("ph101"), QStringLiteral("101")));

        r = cli({QStringLiteral("--password-stdin"), QStringLiteral("rollback"), QStringLiteral("--json")}, password);
        KXCLI_EXPECT(r, 0);
        // The rollback's own backup name is kept so that the rollback can be rolled back below.
        const QString rollback = r.Json()[QStringLiteral("Backup")].toString();
        QVERIFY(!rollback.isEmpty());
        // Byte-for-byte equality of the whole tree, not only the three users' files.
        QCOMPARE(TreeOf(server), before);
        QCOMPARE(m_engine.Api(QStringLiteral("reloadxml")), QStringLiteral("+OK [Success]"));
        QCOMPARE(m_engine.Api(QStringLiteral("user_data 101@office param password")), QStringLiteral("Secr3tX7"));
        QCOMPARE(m_engine.Api(QStringLiteral("user_exists id 103 office")), QStringLiteral("false"));
        QCOMPARE(m_engine.Api(QStringLiteral("user_data 102@office param password")), QStringLiteral("Secr3tX8"));
        QVERIFY(registers(QStringLiteral("ph101"), QStringLiteral("101")));
        QVERIFY(registers(QStringLiteral("ph102"), QStringLiteral("102")));
        // The working directory holds the server's files again.
        for (const QString& f : {QStringLiteral("/directory/office/101.usr"), QStringLiteral("/directory/office/102.xml")})
            QCOMPARE(KxTest::ReadBytes(work() + f), KxTest::ReadBytes(server + f));
        // The user added by the rolled-back commit is gone from the working directory too.
        QVERIFY(!QFile::exists(work() + QStringLiteral("/directory/office/103.usr")));
        r = cli({QStringLiteral("users"), QStringLiteral("list"), QStringLiteral("--json")});
        KXCLI_EXPECT(r, 0);
        QVERIFY2(r.Out.contains("\"101\"") && !r.Out.contains("\"103\""), r.Out.constData());

        // The rollback rolled back: the commit again.
        r = cli({QStringLiteral("--password-stdin"), QStringLiteral("rollback"), rollback, QStringLiteral("--json")}, password);
        KXCLI_EXPECT(r, 0);
        QCOMPARE(TreeOf(server), committed);
        QCOMPARE(m_engine.Api(QStringLiteral("user_data 102@office param password")), QStringLiteral("Chang3dX9"));
        QCOMPARE(m_engine.Api(QStringLiteral("user_exists id 103 office")), QStringLiteral("true"));

        r = cli({QStringLiteral("log"), QStringLiteral("--json")});
        KXCLI_EXPECT(r, 0);
        const QJsonArray log = r.Json().array();
        // Commit, rollback and rollback of the rollback, in that order.
        QCOMPARE(log.size(), 3);
        QCOMPARE(log[0][QStringLiteral("Action")].toString(), QStringLiteral("commit"));
        QCOMPARE(log[1][QStringLiteral("Action")].toString(), QStringLiteral("rollback"));
        // The first rollback points at the commit's backup, which is how the two are linked.
        QCOMPARE(log[1][QStringLiteral("RolledBack")].toString(), log[0][QStringLiteral("Backup")].toString());
        QCOMPARE(log[1][QStringLiteral("Reload")].toString(), QStringLiteral("+OK [Success]"));
        QCOMPARE(log[2][QStringLiteral("RolledBack")].toString(), rollback);
        QStringList files;
        // The first rollback's entry lists the server paths it restored. The added user's file is
        // among them although that user did not exist before.
        for (const QJsonValue& f : log[1][QStringLiteral("Files")].toArray()) files << f[QStringLiteral("File")].toString();
        for (const QString& f : {QStringLiteral("/etc/freeswitch/directory/office/101.xml"),
                                 QStringLiteral("/etc/freeswitch/directory/office/102.xml"),
                                 QStringLiteral("/etc/freeswitch/directory/office/103.xml")})
            QVERIFY2(files.contains(f), qPrintable(files.join(u' ')));
        r = cli({QStringLiteral("log")});
        // The text form of the log shows the same link as the JSON form.
        QVERIFY2(r.Out.contains("rolled back: " + rollback.toUtf8()), r.Out.constData());
    }

    // A working directory with a fault: commit sends nothing; with --force it
    // sends, and the engine reads the files as the check assembled them.
    void faultyCommitIsRefusedUnlessForced()
    {
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("105"), QStringLiteral("Name=Cy"),
                          QStringLiteral("Password=Secr3tX9")}),
                     0);
        // Planted by hand: an undefined variable as the password, and a
        // variable set by a directive inside a comment.
        const QString file = work() + QStringLiteral("/directory/office/105.xml");
        QString text = QString::fromUtf8(KxTest::ReadBytes(file));
        QVERIFY(text.contains(QLatin1String("Secr3tX9")));
        // An undefined variable takes the password's place. This is the one error the check must
        // find.
        text.replace(QLatin1String("Secr3tX9"), QLatin1String("$${kx_no_such_var}"));
        // A set directive hidden inside an XML comment, with CRLF line ends. The assertions below
        // show both the engine and the check's preprocessor still apply it.
        text.replace(QLatin1String("<include>"),
                     QLatin1String("<!-- <X-PRE-PROCESS cmd=\"set\" data=\"kx_probe=from-comment\"/> -->\r\n<include>"));
        text.replace(QLatin1String("<variables>"),
                     QLatin1String("<variables>\r\n      <variable name=\"kx_probe\" value=\"$${kx_probe}\"/>"));
        KxTest::WriteBytes(file, text.toUtf8());
        // Emptied so that a refused commit can be shown to run no fs_cli call at all.
        KxTest::WriteBytes(CallsLog(), QByteArray());
        const QByteArray password = Password().toUtf8() + '\n';

        // The check runs while plink logs in: a refused commit still sends
        // nothing, leaves nothing on the server and enters nothing in the history.
        const auto entries = [](const QString& dir) {
            return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        };
        // Snapshots of the server's backups and of the history, taken before the refused commit,
        // against which it must leave no trace.
        const QStringList backups = entries(QStringLiteral("/etc/freeswitch/.kestrix-backup"));
        const QByteArray history = cli({QStringLiteral("log"), QStringLiteral("--json")}).Out;
        KxCli::TResult r = cli({QStringLiteral("--password-stdin"), QStringLiteral("commit")}, password);
        QVERIFY2(r.ExitCode != 0, qPrintable(r.OutText()));
        QCOMPARE(entries(QStringLiteral("/etc/freeswitch/.kestrix-backup")), backups);
        // Staging must be empty or absent after the refusal. A missing folder also lists as empty.
        QCOMPARE(entries(QStringLiteral("/etc/freeswitch/.kestrix-staging")), QStringList());
        QCOMPARE(cli({QStringLiteral("log"), QStringLiteral("--json")}).Out, history);
        // The refused change is still pending, so it can be sent later.
        QVERIFY(cli({QStringLiteral("pending")}).Out.contains("105.xml"));
        QVERIFY2(r.ErrText().contains(QLatin1String("error: directory/office/105.xml:")), qPrintable(r.ErrText()));
        QVERIFY2(r.ErrText().contains(QLatin1String("\"$${kx_no_such_var}\" is not defined in vars.xml")),
                 qPrintable(r.ErrText()));
        QVERIFY2(r.ErrText().contains(QLatin1String("Nothing was sent to the server")), qPrintable(r.ErrText()));
        // No fs_cli call at all: neither the reload nor any gateway command ran.
        QCOMPARE(KxTest::ReadBytes(CallsLog()), QByteArray());
        QVERIFY(!QFileInfo::exists(QStringLiteral("/etc/freeswitch/directory/office/105.xml")));
        QCOMPARE(m_engine.Api(QStringLiteral("user_exists id 105 office")), QStringLiteral("false"));

        // --force sends despite the check's error, and the JSON reports the send as forced.
        r = cli({QStringLiteral("--password-stdin"), QStringLiteral("commit"), QStringLiteral("--force"),
                 QStringLiteral("--json")},
                password);
        KXCLI_EXPECT(r, 0);
        const QJsonObject o = r.Json().object();
        QCOMPARE(o[QStringLiteral("Ok")].toBool(), true);
        QCOMPARE(o[QStringLiteral("Forced")].toBool(), true);
        QCOMPARE(o[QStringLiteral("Reload")].toString(), QStringLiteral("+OK [Success]"));
        // One error, the undefined variable. The directive inside the comment is not counted.
        QCOMPARE(o[QStringLiteral("Check")].toObject()[QStringLiteral("Errors")].toInt(), 1);
        QVERIFY(QFileInfo::exists(QStringLiteral("/etc/freeswitch/directory/office/105.xml")));
        QVERIFY(KxTest::ReadBytes(CallsLog()).contains("fs_cli -x reloadxml"));

        // The engine and the check's own preprocessor agree on what the file says.
        TEnginePreprocessor pp;
        pp.Assemble(work() + QStringLiteral("/vars.xml")); // the variables, as the engine reads vars.xml first
        const QString assembled = pp.Assemble(file);
        // Only kx_no_such_var is undefined, because kx_probe is set by the commented directive.
        QCOMPARE(pp.Undefined.size(), size_t(1));
        QCOMPARE(pp.Undefined[0].Name, QStringLiteral("kx_no_such_var"));
        // The undefined variable expands to an empty value, the same as in the engine's file
        // checked below.
        QVERIFY2(assembled.contains(QLatin1String("name=\"password\" value=\"\"")), qPrintable(assembled));
        QVERIFY2(assembled.contains(QLatin1String("name=\"kx_probe\" value=\"from-comment\"")), qPrintable(assembled));
        QCOMPARE(m_engine.Api(QStringLiteral("user_exists id 105 office")), QStringLiteral("true"));
        // The engine's own preprocessed configuration, written at the reload.
        const QString fsxml = QString::fromUtf8(
            KxTest::ReadBytes(QFileInfo(m_engine.LogFile()).path() + QStringLiteral("/freeswitch.xml.fsxml")));
        QVERIFY2(fsxml.contains(QRegularExpression(
                     QStringLiteral("<user id=\"105\">\\s*<params>\\s*<param name=\"password\" value=\"\"/>"))),
                 qPrintable(fsxml.mid(fsxml.indexOf(QLatin1String("<user id=\"105\">")), 300)));
        QVERIFY(fsxml.contains(QLatin1String("<variable name=\"kx_probe\" value=\"from-comment\"/>")));
        // The variable set from inside the comment reaches the engine's user data.
        QCOMPARE(m_engine.Api(QStringLiteral("user_data 105@office var kx_probe")), QStringLiteral("from-comment"));

        // The text form names the forced send and the engine's reply (105's
        // file still has its fault).
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("106"), QStringLiteral("Name=Di"),
                          QStringLiteral("Password=Secr3tX4")}),
                     0);
        // Still forced, because user 105's file keeps its error and would otherwise block the new
        // user's commit.
        r = cli({QStringLiteral("--password-stdin"), QStringLiteral("commit"), QStringLiteral("--force")}, password);
        KXCLI_EXPECT(r, 0);
        // The error count goes to standard error and the engine's reply to standard output.
        QVERIFY2(r.ErrText().contains(QLatin1String("Sending despite 1 error")), qPrintable(r.ErrText()));
        QVERIFY2(r.OutText().contains(QLatin1String("FreeSWITCH answered the reload: +OK [Success]")),
                 qPrintable(r.OutText()));
    }
};

KX_TEST_MAIN(TestServerEngine)
#include "tst_ServerEngine.moc"
