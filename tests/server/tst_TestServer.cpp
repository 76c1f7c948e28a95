// The test server itself: reachable with the real PuTTY tools and the test
// password, serving the fixture tree, with the stand-ins first on root's PATH.
#include "KxTest.h"

#include <QProcess>
#include <unistd.h>

namespace {
// Returns an empty string when the variable is unset.
QString env(const char* name) { return qEnvironmentVariable(name); }

// Runs a program in a session of its own with the given input, returns its output.
QByteArray run(const QString& program, const QStringList& args, const QByteArray& input, int* exitCode)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setChildProcessModifier([] { ::setsid(); });
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    // After at most 30 seconds the exit code and output are read, whether or not the program has
    // finished.
    p.waitForFinished(30000);
    *exitCode = p.exitCode();
    return p.readAll();
}
} // namespace

class TestTestServer : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_pwfile;

private slots:
    void initTestCase()
    {
        if (env("KX_TEST_SERVER_HOST").isEmpty()) QSKIP("runs only inside tests/sshd/with-test-sshd.sh");
        m_pwfile = m_dir.filePath(QStringLiteral("pw"));
        // The root password is written with a trailing newline to a file that both plink and psftp
        // are given with -pwfile.
        KxTest::WriteBytes(m_pwfile, env("KX_TEST_ROOT_PASSWORD").toUtf8() + '\n');
    }

    void standInsAnswerOverPlink()
    {
        int rc = -1;
        const QByteArray out = run(QStringLiteral("plink"),
                                   {QStringLiteral("-pwfile"), m_pwfile, QStringLiteral("root@127.0.0.1"),
                                    QStringLiteral("fs_cli -x reloadxml; reboot; cat /etc/network/interfaces")},
                                   "y\n", &rc);
        QVERIFY2(out.contains("+OK [Success]"), out.constData());
        QVERIFY2(out.contains("iface ens3 inet dhcp"), out.constData());
        QCOMPARE(rc, 0);
        QCOMPARE(KxTest::ReadBytes(env("KX_TEST_SERVER_DIR") + QStringLiteral("/calls.log")),
                 QByteArray("fs_cli -x reloadxml\nreboot\n"));
    }

    void fixtureTreeOverPsftpOnTheSecondPort()
    {
        const QString script = m_dir.filePath(QStringLiteral("b.scr"));
        KxTest::WriteBytes(script, "get \"/etc/freeswitch/freeswitch.xml\" \"" + m_dir.filePath(QStringLiteral("fs.xml")).toUtf8() + "\"\nquit\n");
        int rc = -1;
        // -P uses the server's alternate port; the batch script downloads one file into the
        // temporary folder.
        const QByteArray out = run(QStringLiteral("psftp"),
                                   {QStringLiteral("-P"), env("KX_TEST_SERVER_ALT_PORT"), QStringLiteral("-pwfile"), m_pwfile,
                                    QStringLiteral("-b"), script, QStringLiteral("root@127.0.0.1")},
                                   "y\n", &rc);
        QCOMPARE(rc, 0);
        // The downloaded file must equal the fixture's file, which shows the server serves the
        // fixture tree.
        QCOMPARE(KxTest::ReadBytes(m_dir.filePath(QStringLiteral("fs.xml"))),
                 KxTest::ReadBytes(env("KX_TEST_SERVER_FIXTURE") + QStringLiteral("/freeswitch.xml")));
        // Only the exit code and the downloaded file are checked here, not the output.
        Q_UNUSED(out);
    }

    // The machine's real root folder is read-only for the server's sessions
    // and for the tests; the server's configuration tree is not.
    void onlyTheServerCopiesAreWritable()
    {
        const QString script = m_dir.filePath(QStringLiteral("w.scr"));
        const QString local = m_dir.filePath(QStringLiteral("probe.xml"));
        KxTest::WriteBytes(local, "probe\n");
        // Three uploads: into the root folder, into /usr and into the server's configuration tree;
        // only the last should succeed.
        KxTest::WriteBytes(script, "put \"" + local.toUtf8() + "\" \"/kx-test-probe.xml\"\n"
                                   "put \"" + local.toUtf8() + "\" \"/usr/kx-test-probe.xml\"\n"
                                   "put \"" + local.toUtf8() + "\" \"/etc/freeswitch/kx-test-probe.xml\"\nquit\n");
        int rc = -1;
        const QByteArray out = run(QStringLiteral("psftp"),
                                   {QStringLiteral("-pwfile"), m_pwfile, QStringLiteral("-b"), script, QStringLiteral("-be"),
                                    QStringLiteral("root@127.0.0.1")},
                                   "y\n", &rc);
        QVERIFY(!QFile::exists(QStringLiteral("/kx-test-probe.xml")));
        QVERIFY(!QFile::exists(QStringLiteral("/usr/kx-test-probe.xml")));
        QVERIFY2(QFile::exists(QStringLiteral("/etc/freeswitch/kx-test-probe.xml")), out.constData());
        QFile::remove(QStringLiteral("/etc/freeswitch/kx-test-probe.xml"));
        QFile probe(QStringLiteral("/kx-test-probe"));
        // The test process itself cannot create files in the root folder either.
        QVERIFY(!probe.open(QIODevice::WriteOnly));
    }

    void wrongPasswordIsRefused()
    {
        const QString bad = m_dir.filePath(QStringLiteral("bad"));
        KxTest::WriteBytes(bad, "not the password\n");
        int rc = -1;
        // The remote command only matters if login succeeds; the wrong password should stop it
        // before it runs.
        const QByteArray out = run(QStringLiteral("plink"),
                                   {QStringLiteral("-pwfile"), bad, QStringLiteral("root@127.0.0.1"), QStringLiteral("true")},
                                   "y\n", &rc);
        QVERIFY2(out.contains("Configured password was not accepted"), out.constData());
        // A refused login must also give a nonzero exit code, not just the message.
        QVERIFY(rc != 0);
    }
};

KX_TEST_MAIN(TestTestServer)
#include "tst_TestServer.moc"
