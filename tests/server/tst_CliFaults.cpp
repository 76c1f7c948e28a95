// kestrix-cli under faults, against the test server: a command killed at
// the worst moment, interrupted while a tool runs, a server that goes
// silent, a corrupt stored pending change, an upload whose local file is
// gone. After each: every change not on the server is pending, every local
// file is old or complete, no password file is left, the message says what
// happened.
#include "KxCli.h"
#include "ServerTestSupport.h"
#include "store/Store.h"

#include <QElapsedTimer>
#include <csignal>

using namespace ServerTest;

class TestCliFaults : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;

    QString work() const { return m_dir->path() + QStringLiteral("/work"); }
    QString tmp() const { return m_dir->path() + QStringLiteral("/tmp"); }
    QStringList base(const QString& server = Host()) const
    {
        return {QStringLiteral("--workdir"), work(), QStringLiteral("--domain"), QStringLiteral("default"),
                QStringLiteral("--server"), server};
    }
    // The command's temporary folder is one of the test's, to look into.
    QProcessEnvironment env(int timeoutSeconds = 0) const
    {
        QProcessEnvironment e = KxCli::Environment();
        e.insert(QStringLiteral("TMPDIR"), tmp());
        if (timeoutSeconds) e.insert(QStringLiteral("KESTRIX_TRANSFER_TIMEOUT"), QString::number(timeoutSeconds));
        return e;
    }
    KxCli::TResult cli(const QStringList& args, const QByteArray& input = {}, const QString& server = Host()) const
    {
        return KxCli::Run(base(server) + args, input, 120000, env());
    }
    void addUser(const QString& ext)
    {
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("add"), ext, QStringLiteral("Name=Ann Lee"),
                          QStringLiteral("Password=Secr3tX7")}),
                     0);
    }
    QStringList pendingPaths() const
    {
        QStringList paths;
        for (const QJsonValue& v : cli({QStringLiteral("pending"), QStringLiteral("--json")}).Json().array())
            paths << v[QStringLiteral("DestFolder")].toString() + v[QStringLiteral("SrcFile")].toString();
        return paths;
    }
    // The processes whose parent is pid.
    static QList<qint64> childrenOf(qint64 pid)
    {
        QList<qint64> kids;
        for (const QString& d : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool ok = false;
            const qint64 p = d.toLongLong(&ok);
            if (!ok) continue;
            const QByteArray stat = KxTest::ReadBytes(QStringLiteral("/proc/%1/stat").arg(p));
            const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
            if (f.size() > 1 && f[1].toLongLong() == pid) kids << p;
        }
        return kids;
    }
    static bool running(qint64 pid)
    {
        const QByteArray stat = KxTest::ReadBytes(QStringLiteral("/proc/%1/stat").arg(pid));
        return !stat.isEmpty() && stat.mid(stat.lastIndexOf(')') + 2, 1) != "Z";
    }
    // Starts a commit through a server that never answers, waits until psftp
    // runs, and returns its process id (0 when it did not start).
    qint64 startStalledCommit(QProcess& p, const TCutProxy& proxy) const
    {
        p.setProcessEnvironment(env());
        p.start(KxCli::Program(), base(proxy.Address()) + QStringList{QStringLiteral("--password-stdin"), QStringLiteral("commit")});
        if (!p.waitForStarted(10000)) return 0;
        p.write(Password().toUtf8() + '\n');
        p.closeWriteChannel();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            const QList<qint64> kids = childrenOf(p.processId());
            if (!kids.isEmpty()) {
                QTest::qWait(300); // psftp has read its password file
                return kids.first();
            }
            QTest::qWait(20);
        }
        return 0;
    }

private slots:
    void initTestCase()
    {
        if (!Available()) QSKIP("runs only inside tests/sshd/with-test-sshd.sh");
    }
    void init()
    {
        ResetServer();
        QDir(TDBInterface::PendingChangesFolder()).removeRecursively();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(work()));
        QVERIFY(QDir().mkpath(tmp()));
    }
    void cleanup() { m_dir.reset(); }

    // kill -9 or an interrupt while psftp runs: no password file stays, and
    // psftp does not go on alone.
    void killedCommandLeavesNoPasswordAndNoTool_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("kill -9") << int(SIGKILL);
        QTest::newRow("Ctrl-C") << int(SIGINT);
        QTest::newRow("hang-up") << int(SIGHUP);
    }
    void killedCommandLeavesNoPasswordAndNoTool()
    {
        QFETCH(int, signal);
        addUser(QStringLiteral("1001"));
        const TCutProxy proxy(2225, 0, 1, QStringLiteral("stall"));
        QVERIFY(proxy.Ready());
        QProcess p;
        const qint64 tool = startStalledCommit(p, proxy);
        QVERIFY(tool > 0);
        QCOMPARE(::kill(pid_t(p.processId()), signal), 0);
        QVERIFY(p.waitForFinished(10000));
        QElapsedTimer t;
        t.start();
        while (running(tool) && t.elapsed() < 10000) QTest::qWait(50);
        QVERIFY2(!running(tool), "psftp went on after the command ended");
        QCOMPARE(QDir(tmp()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(pendingPaths().size(), 2);
    }

    // A password file that an older run left behind is removed at the next start.
    void stalePasswordFileIsRemovedAtStart()
    {
        const QString stale = tmp() + QStringLiteral("/kestrix-AbC123");
        KxTest::WriteBytes(stale, "old root password\n");
        QFile::setPermissions(stale, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-d"), QStringLiteral("-1 hour"), stale}) == 0);
        const QString other = tmp() + QStringLiteral("/kestrix-keepme"); // not of the pattern's length
        KxTest::WriteBytes(other, "x");
        KXCLI_EXPECT(cli({QStringLiteral("pending")}), 0);
        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(other));
    }

    // A server that takes the connection and never answers: the command
    // gives up after the configured silence, everything stays pending.
    void silentServerTimesOut()
    {
        addUser(QStringLiteral("1001"));
        const TCutProxy proxy(2226, 0, 1, QStringLiteral("stall"));
        QVERIFY(proxy.Ready());
        QElapsedTimer t;
        t.start();
        const KxCli::TResult r = KxCli::Run(base(proxy.Address()) + QStringList{QStringLiteral("--password-stdin"), QStringLiteral("commit")},
                                            Password().toUtf8() + '\n', 60000, env(3));
        QCOMPARE(r.ExitCode, 1);
        QVERIFY(t.elapsed() < 30000);
        QVERIFY2(r.ErrText().contains(QStringLiteral("did not answer for 3 seconds")), qPrintable(r.ErrText()));
        QCOMPARE(pendingPaths().size(), 2);
        QCOMPARE(Calls(), QByteArray());
        QCOMPARE(QDir(tmp()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // A corrupt stored entry (no server folder) is skipped, named and kept
    // aside; the sound entries are sent; nothing reaches the server's "/".
    void corruptStoredEntryIsSkippedAndNamed()
    {
        addUser(QStringLiteral("1001"));
        const QString folder = TDBInterface::PendingChangesFolder();
        KxTest::WriteBytes(folder + QStringLiteral("3.fnc"), "[General]\r\nActionType=0\r\nSrcFile=1001.xml\r\nSrcFolder="
                                                                 + work().toUtf8() + "/directory/default/\r\n");
        KxTest::WriteBytes(folder + QStringLiteral("4.fnc"), "[General]\r\nActionType=2\r\nSrcFile=x.xml\r\nDestFolder=/etc/freeswitch/\r\n");

        const KxCli::TResult list = cli({QStringLiteral("pending")});
        KXCLI_EXPECT(list, 0);
        QVERIFY2(list.ErrText().contains(folder + QStringLiteral("3.fnc")) && list.ErrText().contains(folder + QStringLiteral("4.fnc")),
                 qPrintable(list.ErrText()));
        QVERIFY2(!list.OutText().contains(QStringLiteral("invalid")), qPrintable(list.OutText()));
        QCOMPARE(QDir(folder + QStringLiteral("unreadable")).entryList(QDir::Files).size(), 2);

        const KxCli::TResult r = cli({QStringLiteral("--password-stdin"), QStringLiteral("commit")}, Password().toUtf8() + '\n');
        KXCLI_EXPECT(r, 0);
        QVERIFY(QFile::exists(QStringLiteral("/etc/freeswitch/directory/default/1001.xml")));
        QVERIFY(!QFile::exists(QStringLiteral("/1001.xml")));
        QCOMPARE(pendingPaths(), QStringList());
    }

    // An upload whose local file was deleted: the commit sends the rest and
    // names it; "pending drop" takes it out, and the next commit is clean.
    void uploadWithoutItsLocalFileCanBeDropped()
    {
        addUser(QStringLiteral("1001"));
        addUser(QStringLiteral("1002"));
        QVERIFY(QFile::remove(work() + QStringLiteral("/directory/default/1002.xml")));
        KxCli::TResult r = cli({QStringLiteral("--password-stdin"), QStringLiteral("commit")}, Password().toUtf8() + '\n');
        KXCLI_EXPECT(r, 1);
        QVERIFY2(r.ErrText().contains(QStringLiteral("1002.xml")) && r.ErrText().contains(QStringLiteral("pending drop")),
                 qPrintable(r.ErrText()));
        QCOMPARE(pendingPaths(), QStringList{QStringLiteral("/etc/freeswitch/directory/default/1002.xml")});
        QVERIFY(QFile::exists(QStringLiteral("/etc/freeswitch/directory/default/1002.usr")));

        KXCLI_EXPECT(cli({QStringLiteral("pending"), QStringLiteral("drop"), QStringLiteral("nothere.xml")}), 1);
        r = cli({QStringLiteral("pending"), QStringLiteral("drop"), QStringLiteral("1002.xml")});
        KXCLI_EXPECT(r, 0);
        QVERIFY2(r.OutText().contains(QStringLiteral("Dropped")), qPrintable(r.OutText()));
        QCOMPARE(pendingPaths(), QStringList());
        r = cli({QStringLiteral("--password-stdin"), QStringLiteral("commit")}, Password().toUtf8() + '\n');
        KXCLI_EXPECT(r, 0);
    }

    // An import killed while its files are being put in place: at the next
    // start every imported file is there, each with its pending upload, and
    // no user has a record file without its directory file.
    void importKilledMidwayEndsComplete()
    {
        QString csv = QStringLiteral("Extension,Name,Password\n");
        for (int i = 0; i < 400; ++i) csv += QStringLiteral("%1,User %1,Secr3tX%1\n").arg(2000 + i);
        const QString file = m_dir->path() + QStringLiteral("/users.csv");
        KxTest::WriteBytes(file, csv.toUtf8());
        QProcessEnvironment e = env();
        e.insert(QStringLiteral("KESTRIX_TEST_KILL_AFTER_RENAMES"), QStringLiteral("300"));
        const KxCli::TResult r = KxCli::Run(base() + QStringList{QStringLiteral("users"), QStringLiteral("import"), file}, {}, 120000, e);
        QCOMPARE(r.ExitCode, -1); // killed

        const QStringList pending = pendingPaths(); // the next start finishes the batch
        const QString folder = work() + QStringLiteral("/directory/default/");
        QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 800);
        for (const QString& f : files) {
            QVERIFY2(!f.contains(QLatin1String(".kx")), qPrintable(f));
            QVERIFY2(pending.contains(QStringLiteral("/etc/freeswitch/directory/default/") + f), qPrintable(f));
        }
        QCOMPARE(pending.size(), 800);
    }
};

KX_TEST_MAIN(TestCliFaults)
#include "tst_CliFaults.moc"
