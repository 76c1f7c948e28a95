// kestrix-cli download, commit and reload against the test server: the real
// executable with the real psftp and plink, checked on the server's side.
#include "KxCli.h"
#include "ServerTestSupport.h"
#include "core/CommitHistory.h"
#include "store/KXCB.h"
#include "store/Store.h"

using namespace ServerTest;

// Runs the real kestrix-cli executable against the test server and checks both what the command
// prints and what changed on the server: files under /etc/freeswitch, the remote commands recorded
// by Calls(), and the pending list read back through "pending --json". init resets the server, the
// stored pending changes and the history, then makes a fresh temporary folder, so each test starts
// from an empty pending list and an empty log. The helpers build the common arguments, feed the
// root password on standard input and turn pending entries into full server paths. work()
// dereferences m_dir, so every helper needs init to have run first.
class TestCliServer : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;

    // The working directory sits inside the per-test temporary folder; init creates it, and the
    // download test removes it to start from nothing.
    QString work() const { return m_dir->path() + QStringLiteral("/work"); }
    // Every run names the working directory, the domain "default" and a server; callers pass
    // another server (a closed port, "local") to change only that argument.
    QStringList base(const QString& server = Host()) const
    {
        return {QStringLiteral("--workdir"), work(), QStringLiteral("--domain"), QStringLiteral("default"),
                QStringLiteral("--server"), server};
    }
    KxCli::TResult cli(const QStringList& args, const QByteArray& input = {}) const
    {
        // Always uses the default host; tests that need another server call KxCli::Run with
        // base(server) themselves.
        return KxCli::Run(base() + args, input);
    }
    // A command that reads the root password from standard input.
    KxCli::TResult withPassword(const QStringList& args, const QString& password = Password()) const
    {
        // The trailing newline ends the single line of input that carries the password.
        return cli(QStringList{QStringLiteral("--password-stdin")} + args, password.toUtf8() + '\n');
    }
    QJsonArray pending() const
    {
        const KxCli::TResult r = cli({QStringLiteral("pending"), QStringLiteral("--json")});
        return r.Json().array();
    }
    QStringList pendingPaths() const
    {
        QStringList paths;
        // The full server path is DestFolder followed by SrcFile, e.g.
        // "/etc/freeswitch/directory/default/" plus "1001.xml"; the tests compare against such
        // paths.
        for (const QJsonValue& v : pending())
            paths << v[QStringLiteral("DestFolder")].toString() + v[QStringLiteral("SrcFile")].toString();
        return paths;
    }
    void addUser(const QString& ext)
    {
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("add"), ext, QStringLiteral("Name=Ann Lee"),
                          QStringLiteral("Password=Secr3tX7")}),
                     0);
    }
    // The error is one line, the last one on standard error.
    static QString lastErrLine(const KxCli::TResult& r)
    {
        // SkipEmptyParts drops the empty piece after the final newline, so "x\nkestrix-cli:
        // failed\n" yields "kestrix-cli: failed"; empty standard error yields an empty string.
        const QStringList lines = r.ErrText().split(u'\n', Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.last();
    }

private slots:
    void initTestCase()
    {
        if (!Available()) QSKIP("runs only inside tests/sshd/with-test-sshd.sh");
    }
    void init()
    {
        // The pending-changes folder and the history file are not inside m_dir, so they must be
        // removed here or entries from an earlier test would be counted.
        ResetServer();
        QDir(TDBInterface::PendingChangesFolder()).removeRecursively();
        QFile::remove(CommitHistory::FilePath());
        // A new temporary folder per test; cleanup resets the pointer, which deletes the folder.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(work()));
    }
    void cleanup() { m_dir.reset(); }

    void commitUploadsTheUsersFilesAndReloadsOnce()
    {
        addUser(QStringLiteral("1001"));
        // One added user gives two pending uploads, its .usr and its .xml file.
        const QStringList files = pendingPaths();
        QVERIFY(files.contains(QStringLiteral("/etc/freeswitch/directory/default/1001.usr")));
        QVERIFY(files.contains(QStringLiteral("/etc/freeswitch/directory/default/1001.xml")));

        const KxCli::TResult r = withPassword({QStringLiteral("commit"), QStringLiteral("--json")});
        KXCLI_EXPECT(r, 0);
        QCOMPARE(r.Json()[QStringLiteral("Ok")].toBool(), true);
        // Transferred must equal the number of pending paths read before the commit.
        QCOMPARE(r.Json()[QStringLiteral("Transferred")].toInt(), int(files.size()));
        QCOMPARE(r.Json()[QStringLiteral("Pending")].toInt(), 0);
        // Inside the namespace the server's tree is /etc/freeswitch.
        for (const QString& f : files) {
            // Strips the server prefix to find the local copy, e.g.
            // "/etc/freeswitch/directory/default/1001.xml" becomes "directory/default/1001.xml"
            // under work().
            const QString rel = f.mid(QStringLiteral("/etc/freeswitch/").size());
            QVERIFY2(QFile::exists(f), qPrintable(f));
            QCOMPARE(KxTest::ReadBytes(f), KxTest::ReadBytes(work() + u'/' + rel));
        }
        // Calls() lists the commands run on the server; exactly one reload after the whole commit.
        QCOMPARE(Calls(), QByteArray("fs_cli -x reloadxml\n"));
        QCOMPARE(pending(), QJsonArray());

        // Nothing left: no password asked for, no reload.
        const KxCli::TResult again = cli({QStringLiteral("commit")});
        KXCLI_EXPECT(again, 0);
        QVERIFY2(again.OutText().contains(QStringLiteral("Nothing is waiting to be committed.")), qPrintable(again.OutText()));
        // Calls() is unchanged, so the empty commit did not reload.
        QCOMPARE(Calls(), QByteArray("fs_cli -x reloadxml\n"));
    }

    // Nothing reaches the server: a non-zero status, a one-line error, and
    // every pending change still stored. "local" starts no tool at all.
    void failedCommitKeepsThePendingList_data()
    {
        // Each row gives the server, the password, the expected exit status and a text expected on
        // standard error for a failure or on standard output for status 0.
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << Host() << "wrong password" << 1 << "did not accept the root password";
        // Nothing listens on port 2999, so the connection itself fails.
        QTest::newRow("nobody listening") << Host() + ":2999" << Password() << 1 << "Unable to connect";
        // "local" takes no password and exits 0 although nothing is sent.
        QTest::newRow("local") << "local" << QString() << 0 << "nothing was sent to a server";
    }
    void failedCommitKeepsThePendingList()
    {
        QFETCH(QString, server);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, message);
        addUser(QStringLiteral("1001"));
        addUser(QStringLiteral("1002"));
        const QJsonArray before = pending();
        // Two users, two files each: four pending entries.
        QCOMPARE(before.size(), 4);

        // KxCli::Run is called directly because cli() always uses the default host.
        const KxCli::TResult r = KxCli::Run(base(server) + QStringList{QStringLiteral("--password-stdin"), QStringLiteral("commit")},
                                            password.toUtf8() + '\n');
        KXCLI_EXPECT(r, status);
        if (status != 0) {
            QVERIFY2(lastErrLine(r).startsWith(QStringLiteral("kestrix-cli: ")), qPrintable(r.ErrText()));
            QVERIFY2(r.ErrText().contains(message), qPrintable(r.ErrText()));
        } else {
            QVERIFY2(r.OutText().contains(message), qPrintable(r.OutText()));
        }
        // Compared as JSON arrays, so every field and the order must be unchanged.
        QCOMPARE(pending(), before);
        QCOMPARE(Calls(), QByteArray());
        QVERIFY(!QFile::exists(QStringLiteral("/etc/freeswitch/directory/default/1001.xml")));
    }

    // A changed host key: refused with its fingerprint shown; accepted only
    // with exactly that fingerprint.
    void changedHostKeyIsAcceptedOnlyByFingerprint()
    {
        KXCLI_EXPECT(withPassword({QStringLiteral("reload")}), 0); // key a is stored
        // The server now presents key b; the fingerprints of both keys are fetched for the checks
        // below.
        Ctl({QStringLiteral("swap-hostkey")});
        const QString newKey = Ctl({QStringLiteral("fingerprint"), QStringLiteral("b")});
        const QString oldKey = Ctl({QStringLiteral("fingerprint"), QStringLiteral("a")});
        addUser(QStringLiteral("1001"));

        // The first commit after the swap is refused, and the last error line suggests the new
        // fingerprint.
        KxCli::TResult r = withPassword({QStringLiteral("commit")});
        KXCLI_EXPECT(r, 1);
        QVERIFY2(lastErrLine(r).contains(QStringLiteral("--accept-host-key ") + newKey), qPrintable(r.ErrText()));
        QVERIFY2(r.ErrText().contains(QStringLiteral("fingerprint")), qPrintable(r.ErrText()));
        QCOMPARE(pending().size(), 2);

        // Offering the old key's fingerprint is still refused; the only reload so far is the one
        // that stored key a.
        r = withPassword({QStringLiteral("commit"), QStringLiteral("--accept-host-key"), oldKey});
        KXCLI_EXPECT(r, 1);
        QVERIFY2(lastErrLine(r).contains(QStringLiteral("--accept-host-key ") + newKey), qPrintable(r.ErrText()));
        QCOMPARE(pending().size(), 2);
        QCOMPARE(Calls(), QByteArray("fs_cli -x reloadxml\n"));

        // The exact new fingerprint lets the commit through, which uploads and reloads a second
        // time.
        r = withPassword({QStringLiteral("commit"), QStringLiteral("--accept-host-key"), newKey});
        KXCLI_EXPECT(r, 0);
        QCOMPARE(pending(), QJsonArray());
        QVERIFY(QFile::exists(QStringLiteral("/etc/freeswitch/directory/default/1001.xml")));
        QCOMPARE(Calls(), QByteArray("fs_cli -x reloadxml\nfs_cli -x reloadxml\n"));
    }

    // Into a working directory that does not exist yet; a file with a
    // pending upload keeps its local content on the next download.
    void downloadFillsAnEmptyWorkingDirectory()
    {
        // Removing the working directory makes the download create it.
        QDir(work()).removeRecursively();
        // This time the password comes from a file instead of standard input.
        const QString pwFile = m_dir->path() + QStringLiteral("/pw");
        KxTest::WriteBytes(pwFile, Password().toUtf8() + '\n');
        KxCli::TResult r = cli({QStringLiteral("--password-file"), pwFile, QStringLiteral("download")});
        KXCLI_EXPECT(r, 0);
        QVERIFY(r.Err.isEmpty()); // quiet without --verbose
        QStringList local = FilesUnder(work());
        // The command's batchfile.scr is not among the server's files, so it is left out of the
        // comparison.
        local.removeAll(QStringLiteral("batchfile.scr"));
        // Kestrix's own untouched copy of the server's files.
        local.removeIf([](const QString& f) { return f.startsWith(QLatin1String(".kestrix-server/")); });
        // Apart from those, the local tree lists exactly the server's files.
        QCOMPARE(local, FilesUnder(QStringLiteral("/etc/freeswitch")));
        QCOMPARE(KxTest::ReadBytes(work() + QStringLiteral("/freeswitch.xml")),
                 KxTest::ReadBytes(QStringLiteral("/etc/freeswitch/freeswitch.xml")));
        // The window's stored working directory is not used for --workdir's run.
        TKXControlBlock stored;
        // Loads the stored settings to check that batchfile.scr was written only under --workdir,
        // not in the stored working directory.
        stored.LoadFromFile();
        QVERIFY(!QFile::exists(Store::WithTrailingDelimiter(stored.WorkingDir) + QStringLiteral("batchfile.scr")));

        addUser(QStringLiteral("1001"));
        const QByteArray mine = KxTest::ReadBytes(work() + QStringLiteral("/directory/default/1001.xml"));
        // The server's copy is changed; since 1001.xml has a pending upload, the download must
        // keep the local content.
        KxTest::WriteBytes(QStringLiteral("/etc/freeswitch/directory/default/1001.xml"), "<include>server</include>\n");
        r = cli({QStringLiteral("--password-file"), pwFile, QStringLiteral("--verbose"), QStringLiteral("download")});
        KXCLI_EXPECT(r, 0);
        QVERIFY2(r.ErrText().contains(QStringLiteral("Downloading configuration files from server...")), qPrintable(r.ErrText()));
        QCOMPARE(KxTest::ReadBytes(work() + QStringLiteral("/directory/default/1001.xml")), mine);
        // Both uploads of the new user stay pending after the download.
        QCOMPARE(pending().size(), 2);
    }

    // Every commit (also one that failed) and every download is entered in
    // the history, which each later run reads back; a damaged line is named
    // and skipped, the rest still listed.
    void historyListsCommitsAndDownloads()
    {
        addUser(QStringLiteral("1001"));
        // A failed commit, a successful one and a download give three history entries, oldest
        // first.
        KXCLI_EXPECT(withPassword({QStringLiteral("commit")}, QStringLiteral("wrong password")), 1);
        KXCLI_EXPECT(withPassword({QStringLiteral("commit")}), 0);
        KXCLI_EXPECT(withPassword({QStringLiteral("download")}), 0);

        KxCli::TResult r = cli({QStringLiteral("log"), QStringLiteral("--json")});
        KXCLI_EXPECT(r, 0);
        const QJsonArray log = r.Json().array();
        QCOMPARE(log.size(), 3);
        const QString user = QStringLiteral("/etc/freeswitch/directory/default/1001.xml");
        // Returns "(missing)" when the file is not listed, so a failing QCOMPARE shows a readable
        // value.
        auto outcomeOf = [](const QJsonValue& entry, const QString& file) {
            for (const QJsonValue& f : entry[QStringLiteral("Files")].toArray())
                if (f[QStringLiteral("File")].toString() == file) return f[QStringLiteral("Outcome")].toString();
            return QStringLiteral("(missing)");
        };
        for (const QJsonValue& e : log) {
            QCOMPARE(e[QStringLiteral("Server")].toString(), Host());
            QCOMPARE(e[QStringLiteral("Domain")].toString(), QStringLiteral("default"));
            QCOMPARE(e[QStringLiteral("Operator")].toString(), CommitHistory::OperatorName());
            QVERIFY(!e[QStringLiteral("Operator")].toString().isEmpty());
            QVERIFY(QDateTime::fromString(e[QStringLiteral("Time")].toString(), Qt::ISODate).isValid());
        }
        QCOMPARE(log[0][QStringLiteral("Action")].toString(), QStringLiteral("commit"));
        QCOMPARE(log[0][QStringLiteral("Ok")].toBool(), false);
        QCOMPARE(outcomeOf(log[0], user), QStringLiteral("not sent"));
        // The failed commit reached no server, so it records no reload reply.
        QCOMPARE(log[0][QStringLiteral("Reload")].toString(), QString());
        QCOMPARE(log[1][QStringLiteral("Action")].toString(), QStringLiteral("commit"));
        QCOMPARE(log[1][QStringLiteral("Ok")].toBool(), true);
        QCOMPARE(outcomeOf(log[1], user), QStringLiteral("done"));
        QCOMPARE(outcomeOf(log[1], QStringLiteral("/etc/freeswitch/directory/default/1001.usr")), QStringLiteral("done"));
        // The successful commit records the engine's reply to the reload.
        QCOMPARE(log[1][QStringLiteral("Reload")].toString(), QStringLiteral("+OK [Success]"));
        QCOMPARE(log[2][QStringLiteral("Action")].toString(), QStringLiteral("download"));
        QCOMPARE(outcomeOf(log[2], user), QStringLiteral("done"));

        // A line cut short (a crash while writing) does not hide the others.
        QFile f(CommitHistory::FilePath());
        QVERIFY(f.open(QIODevice::Append));
        // An unterminated fragment with no newline stands for a write cut short.
        f.write("{\"Time\":\"2026-");
        f.close();
        r = cli({QStringLiteral("log")});
        KXCLI_EXPECT(r, 0);
        // Standard error names how many history lines could not be read.
        QVERIFY2(r.ErrText().contains(QStringLiteral("1 line(s) of the history")), qPrintable(r.ErrText()));
        // The plain-text log still shows both commits despite the damaged line.
        QCOMPARE(r.OutText().count(QStringLiteral(" commit by ")), 2);
        QVERIFY2(r.OutText().contains(QStringLiteral("    upload ") + user + QStringLiteral(": done")), qPrintable(r.OutText()));
        QVERIFY2(r.OutText().contains(QStringLiteral("reload: +OK [Success]")), qPrintable(r.OutText()));
        // The next entry starts on a line of its own.
        KXCLI_EXPECT(withPassword({QStringLiteral("download")}), 0);
        r = cli({QStringLiteral("log"), QStringLiteral("--json")});
        // Four entries: the new download is read as its own entry, not merged into the fragment.
        QCOMPARE(r.Json().array().size(), 4);
    }

    void reloadReadsTheEnginesAnswer_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("status");
        // An empty reply leaves the server's default reply, which succeeds.
        QTest::newRow("success") << QString() << 0;
        // The reply starts with "+OK" yet reports an error, and the command must still fail.
        QTest::newRow("syntax error") << "+OK [error near line 3]: missing > in element <include" << 1;
        QTest::newRow("engine down") << "[ERROR] fs_cli.c:1679 main() Error Connecting []" << 1;
    }
    void reloadReadsTheEnginesAnswer()
    {
        QFETCH(QString, reply);
        QFETCH(int, status);
        // Sets the answer the server's fs_cli gives to the reload.
        if (!reply.isEmpty()) Ctl({QStringLiteral("reload-reply"), reply});
        const KxCli::TResult r = withPassword({QStringLiteral("reload")});
        KXCLI_EXPECT(r, status);
        // In every row the reload is attempted exactly once.
        QCOMPARE(Calls(), QByteArray("fs_cli -x reloadxml\n"));
        if (status == 0) {
            QVERIFY2(r.OutText().contains(QStringLiteral("reloaded its configuration")), qPrintable(r.OutText()));
            return;
        }
        // On failure nothing goes to standard output; the engine's reply is quoted on standard
        // error.
        QVERIFY(r.Out.isEmpty());
        const QString err = lastErrLine(r);
        QVERIFY2(err.startsWith(QStringLiteral("kestrix-cli: ")), qPrintable(r.ErrText()));
        QVERIFY2(r.ErrText().contains(reply), qPrintable(r.ErrText()));
        QVERIFY2(r.ErrText().contains(QStringLiteral("did not reload")), qPrintable(r.ErrText()));
    }

    // A delete reaches the server at the next commit; an upload the server
    // refuses stays pending by itself, the rest goes through and reloads.
    void deletesGoThroughAndARefusedUploadStays()
    {
        addUser(QStringLiteral("1001"));
        addUser(QStringLiteral("1002"));
        // Both users are on the server before the delete and the refused upload.
        KXCLI_EXPECT(withPassword({QStringLiteral("commit")}), 0);
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("delete"), QStringLiteral("1001")}), 0);
        QVERIFY(QDir().mkpath(QStringLiteral("/etc/freeswitch/sip_profiles/external")));
        // Making the trunk folder read-only on the server makes the upload there fail.
        Ctl({QStringLiteral("readonly"), QStringLiteral("/etc/freeswitch/sip_profiles/external")});
        // Adding the trunk queues two uploads, Office.trk and Office.xml.
        KXCLI_EXPECT(cli({QStringLiteral("trunks"), QStringLiteral("add"), QStringLiteral("FlowRoute"), QStringLiteral("Name=Office")}), 0);

        const KxCli::TResult r = withPassword({QStringLiteral("commit")});
        // Restored right after the run, before any check can end the test early.
        Ctl({QStringLiteral("writable"), QStringLiteral("/etc/freeswitch/sip_profiles/external")});
        KXCLI_EXPECT(r, 1);
        QVERIFY2(r.ErrText().contains(QStringLiteral("Office.trk")), qPrintable(r.ErrText()));
        QVERIFY2(lastErrLine(r).startsWith(QStringLiteral("kestrix-cli: ")), qPrintable(r.ErrText()));
        // Only the two trunk files stay pending; the deletes and everything else went through.
        QCOMPARE(pendingPaths(), (QStringList{QStringLiteral("/etc/freeswitch/sip_profiles/external/Office.trk"),
                                              QStringLiteral("/etc/freeswitch/sip_profiles/external/Office.xml")}));
        // Both files of the deleted user are gone from the server, while the other user's file
        // remains.
        QVERIFY(!QFile::exists(QStringLiteral("/etc/freeswitch/directory/default/1001.usr")));
        QVERIFY(!QFile::exists(QStringLiteral("/etc/freeswitch/directory/default/1001.xml")));
        QVERIFY(QFile::exists(QStringLiteral("/etc/freeswitch/directory/default/1002.xml")));
        // Two reloads: one for the first commit and one for this partly failed commit.
        QCOMPARE(Calls(), QByteArray("fs_cli -x reloadxml\nfs_cli -x reloadxml\n"));
    }

    // On a terminal the password is asked for with the echo off: the
    // terminal never shows it.
    void promptOnATerminalHidesThePassword()
    {
        // util-linux script runs the command on a pseudo-terminal, so it sees a terminal.
        const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
        if (script.isEmpty()) QSKIP("needs script (util-linux) for a terminal");
        QStringList args = QStringList{KxCli::Program(), QStringLiteral("reload")} + base();
        // Each argument is single-quoted because script -c takes one shell command string.
        for (QString& a : args) a = u'\'' + a + u'\'';
        QProcess p;
        p.setProcessEnvironment(KxCli::Environment());
        // -q suppresses script's own messages, -e passes on the child's exit status, -c gives the
        // command; the typescript goes to /dev/null.
        p.start(script, {QStringLiteral("-qec"), args.join(u' '), QStringLiteral("/dev/null")});
        QVERIFY(p.waitForStarted());
        QByteArray seen;
        // Reads until the full prompt appears, or until 20 seconds pass with no output.
        while (!seen.contains("Root password for " + Host().toUtf8() + ": ") && p.waitForReadyRead(20000))
            seen += p.readAllStandardOutput();
        QVERIFY2(seen.contains("Root password for "), seen.constData());
        // The password is typed into the terminal; with echo off it must not come back in the
        // output.
        p.write(Password().toUtf8() + '\n');
        QVERIFY(p.waitForFinished(60000));
        seen += p.readAllStandardOutput();
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(seen.contains("reloaded its configuration"), seen.constData());
        // The captured terminal output never contains the password.
        QVERIFY(!seen.contains(Password().toUtf8()));
        QCOMPARE(Calls(), QByteArray("fs_cli -x reloadxml\n"));
    }

    void noPasswordWithoutATerminalIsAUsageError()
    {
        addUser(QStringLiteral("1001"));
        // No terminal and neither password option: exit status 2 as a usage error.
        const KxCli::TResult r = cli({QStringLiteral("commit")});
        KXCLI_EXPECT(r, 2);
        QVERIFY(lastErrLine(r).contains(QStringLiteral("--password-file FILE or --password-stdin")));
        // The pending list is untouched and nothing ran on the server.
        QCOMPARE(pending().size(), 2);
        QCOMPARE(Calls(), QByteArray());
    }
};

KX_TEST_MAIN(TestCliServer)
#include "tst_CliServer.moc"
