// Commit against the test server with the real psftp and plink: what reaches
// the server, what stays in the list of changes, and when the engine reloads.
#include "RecordText.h"
#include "ServerTestSupport.h"
#include "core/CommitHistory.h"
#include "records/Gateway.h"
#include "store/Store.h"

#include <QCryptographicHash>
#include <QRegularExpression>

using namespace ServerTest;

namespace {
// Sends commits one way for as long as it lives ("": the default).
struct TTransport {
    explicit TTransport(const QString& name)
    {
        if (!name.isEmpty()) qputenv("KESTRIX_COMMIT_TRANSPORT", name.toUtf8());
    }
    ~TTransport() { qunsetenv("KESTRIX_COMMIT_TRANSPORT"); }
};

} // namespace

// Text that does not compress (the bulk commit sends its archive
// compressed): a stream cut after N bytes is then cut in the files.
static QByteArray Noise(qsizetype size, quint32 seed)
{
    static const char* const abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray noise;
    noise.reserve(size);
    for (quint32 x = seed * 2654435761u + 1; noise.size() < size;) {
        x = x * 1103515245u + 12345u;
        noise += abc[(x >> 24) & 63];
        if (noise.size() < size) noise += abc[(x >> 18) & 63];
    }
    return noise;
}

class TestServerCommit : public QObject {
    Q_OBJECT
    std::unique_ptr<TWorkspace> m_ws;

private slots:
    void initTestCase()
    {
        if (!Available()) QSKIP("runs only inside tests/sshd/with-test-sshd.sh");
    }
    void init()
    {
        ResetServer();
        m_ws = std::make_unique<TWorkspace>();
    }
    void cleanup() { m_ws.reset(); }

    // Both ways to send: the tar stream over one plink login (the default),
    // and psftp file by file (servers without tar). Either way the helper on
    // the server puts the files in place and keeps a backup.
    void putsAndDeletesReachTheServerWithOneReload_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::newRow("tar stream") << QString();
        QTest::newRow("psftp") << QStringLiteral("psftp");
    }
    void putsAndDeletesReachTheServerWithOneReload()
    {
        QFETCH(QString, transport);
        const TTransport use(transport);
        TWorkspace& ws = *m_ws;
        const QByteArray oldUser = KxTest::ReadBytes(QStringLiteral("/etc/freeswitch/directory/default/1000.xml"));
        const QByteArray oldRoute = KxTest::ReadBytes(QStringLiteral("/etc/freeswitch/dialplan/public/00 inbound.xml"));
        KxTest::WriteBytes(QStringLiteral("/etc/freeswitch/directory/default/1001.xml"), "<include>old 1001</include>\n");
        ws.Put(QStringLiteral("directory/default"), QStringLiteral("1001.usr"), "[General]\r\nId=2\r\n");
        ws.Put(QStringLiteral("directory/default"), QStringLiteral("1001.xml"), "<include>1001</include>\r\n");
        ws.Put(QStringLiteral("directory/office"), QStringLiteral("2000.xml"), "<include>2000</include>\r\n"); // new server folder
        ws.Put(QStringLiteral("dialplan/public"), QStringLiteral("01 late route.xml"), "<include/>\r\n");
        ws.Delete(QStringLiteral("directory/default"), QStringLiteral("1000.xml"));
        ws.Delete(QStringLiteral("dialplan/public"), QStringLiteral("00 inbound.xml"));
        ws.Delete(QStringLiteral("dialplan/public"), QStringLiteral("never-uploaded.xml"));

        const TTransferResult r = ws.Db->CommitFiles(Login());
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        QCOMPARE(r.Transferred, 7);
        QCOMPARE(ws.Pending(), QStringList{});
        for (const QString& f : {QStringLiteral("directory/default/1001.usr"), QStringLiteral("directory/default/1001.xml"),
                                 QStringLiteral("directory/office/2000.xml"), QStringLiteral("dialplan/public/01 late route.xml")})
            QCOMPARE(KxTest::ReadBytes(QStringLiteral("/etc/freeswitch/") + f), KxTest::ReadBytes(ws.W() + f));
        QVERIFY(!QFile::exists(QStringLiteral("/etc/freeswitch/directory/default/1000.xml")));
        QVERIFY(!QFile::exists(QStringLiteral("/etc/freeswitch/dialplan/public/00 inbound.xml")));
        QCOMPARE(Calls(), QByteArray("fs_cli -x reloadxml\n"));
        // No temporary file is left behind.
        for (const QString& f : FilesUnder(QStringLiteral("/etc/freeswitch")))
            QVERIFY2(!f.endsWith(QLatin1String(".kxnew")) && !f.startsWith(QLatin1String(".kestrix-staging")), qPrintable(f));

        // What was replaced or deleted is kept on the server, with a manifest.
        const QString backup = QStringLiteral("/etc/freeswitch/.kestrix-backup/") + r.Backup + u'/';
        QVERIFY2(!r.Backup.isEmpty() && QFileInfo(backup).isDir(), qPrintable(r.Backup));
        QCOMPARE(QDir(QStringLiteral("/etc/freeswitch/.kestrix-backup")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{r.Backup});
        QCOMPARE(KxTest::ReadBytes(backup + QStringLiteral("files/directory/default/1000.xml")), oldUser);
        QCOMPARE(KxTest::ReadBytes(backup + QStringLiteral("files/dialplan/public/00 inbound.xml")), oldRoute);
        QCOMPARE(KxTest::ReadBytes(backup + QStringLiteral("files/directory/default/1001.xml")),
                 QByteArray("<include>old 1001</include>\n"));
        const QStringList manifest = QString::fromUtf8(KxTest::ReadBytes(backup + QStringLiteral("manifest"))).split(u'\n');
        QCOMPARE(manifest.value(0), QStringLiteral("kestrix-backup 1"));
        QVERIFY(manifest.contains(QStringLiteral("operator\t") + CommitHistory::OperatorName()));
        QVERIFY(manifest.contains(QStringLiteral("action\tcommit")));
        for (const QString& line : {QStringLiteral("created\tdirectory/default/1001.usr"),
                                    QStringLiteral("replaced\tdirectory/default/1001.xml"),
                                    QStringLiteral("createddir\tdirectory/office"),
                                    QStringLiteral("created\tdirectory/office/2000.xml"),
                                    QStringLiteral("created\tdialplan/public/01 late route.xml"),
                                    QStringLiteral("deleted\tdirectory/default/1000.xml"),
                                    QStringLiteral("deleted\tdialplan/public/00 inbound.xml")})
            QVERIFY2(manifest.contains(line), qPrintable(line));
        QVERIFY(!manifest.join(u'\n').contains(QLatin1String("never-uploaded")));

        if (!transport.isEmpty()) {
            // psftp: the script sends the uploads into a staging folder, then
            // the plan; the deletes are the helper's, after their backup.
            const QString d = ws.W() + QStringLiteral("directory/default/");
            const QString o = ws.W() + QStringLiteral("directory/office/");
            const QString p = ws.W() + QStringLiteral("dialplan/public/");
            auto q = [](const QString& s) { return u'"' + s + u'"'; };
            const QStringList script = QString::fromUtf8(KxTest::ReadBytes(ws.W() + QStringLiteral("batchfile.scr"))).split(QStringLiteral("\r\n"));
            static const QRegularExpression run(QStringLiteral("^mkdir \"(/etc/freeswitch/\\.kestrix-staging/psftp-\\d+/)\"$"));
            const QString staging = run.match(script.value(1)).captured(1);
            QVERIFY2(!staging.isEmpty(), qPrintable(script.join(u'\n')));
            QCOMPARE(script, (QStringList{"mkdir \"/etc/freeswitch/.kestrix-staging/\"", "mkdir " + q(staging),
                                          "put " + q(d + "1001.usr") + ' ' + q(staging + "0"),
                                          "put " + q(d + "1001.xml") + ' ' + q(staging + "1"),
                                          "put " + q(o + "2000.xml") + ' ' + q(staging + "2"),
                                          "put " + q(p + "01 late route.xml") + ' ' + q(staging + "3"),
                                          "put " + q(ws.W() + ".kestrix-plan") + ' ' + q(staging + ".kestrix-plan"),
                                          "quit", QString()}));
            QVERIFY(!QFile::exists(ws.W() + QStringLiteral(".kestrix-plan")));
            QCOMPARE(ws.Sink.Statuses, (QStringList{QStringLiteral("Uploading file(s) to server..."),
                                                    QStringLiteral("Putting the files in place on server..."),
                                                    QStringLiteral("Issuing command to server..."),
                                                    QStringLiteral("Reloading files on server..."),
                                                    QStringLiteral("Issuing command to server...")}));
        } else {
            // One login carries every file and the reload; a first login
            // asks about the host key in a run of its own first.
            QCOMPARE(ws.Sink.Statuses, (QStringList{QStringLiteral("Uploading file(s) to server..."),
                                                    QStringLiteral("Issuing command to server..."),
                                                    QStringLiteral("Putting the files in place on server..."),
                                                    QStringLiteral("Reloading files on server...")}));
            QCOMPARE(r.ReloadReply, QStringLiteral("+OK [Success]"));
        }
    }

    // Nothing reached the server: every entry stays, in its place, and the
    // engine is not asked to reload.
    void failedConnectionKeepsEveryEntry_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << Host() << "wrong password" << false << "did not accept the root password";
        QTest::newRow("nobody listening") << Host() + ":2999" << Password() << false << "Unable to connect to the server";
        QTest::newRow("cancelled") << Host() << Password() << true << "The transfer was cancelled";
    }
    void failedConnectionKeepsEveryEntry()
    {
        QFETCH(QString, address);
        QFETCH(QString, password);
        QFETCH(bool, cancel);
        QFETCH(QString, message);
        TWorkspace& ws = *m_ws;
        ws.Sink.Cancel = cancel;
        ws.Put(QStringLiteral("directory/default"), QStringLiteral("1001.xml"), "<include/>\r\n");
        ws.Delete(QStringLiteral("directory/default"), QStringLiteral("1000.xml"));
        ws.Put(QStringLiteral(""), QStringLiteral("vars.xml"), "<include/>\r\n");
        const QStringList before = ws.Pending();

        const TTransferResult r = ws.Db->CommitFiles(TServerLogin{address, password});
        QVERIFY(!r.Ok);
        QCOMPARE(r.Cancelled, cancel);
        QVERIFY2(r.Text().contains(message), qPrintable(r.Text()));
        QCOMPARE(ws.Pending(), before);
        QCOMPARE(Calls(), QByteArray());
        QVERIFY(QFile::exists(QStringLiteral("/etc/freeswitch/directory/default/1000.xml")));
        QVERIFY(!QFile::exists(QStringLiteral("/etc/freeswitch/directory/default/1001.xml")));
    }

    // One file is refused (its folder is read-only, for root too): just that
    // one stays pending, the others go in, the engine reloads.
    void failedUploadKeepsJustThatEntry_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("reason");
        QTest::newRow("tar stream") << QString() << QStringLiteral("Read-only file system");
        QTest::newRow("psftp") << QStringLiteral("psftp") << QStringLiteral("Read-only file system");
    }
    void failedUploadKeepsJustThatEntry()
    {
        QFETCH(QString, transport);
        QFETCH(QString, reason);
        const TTransport use(transport);
        TWorkspace& ws = *m_ws;
        QVERIFY(QDir().mkpath(QStringLiteral("/etc/freeswitch/locked")));
        Ctl({QStringLiteral("readonly"), QStringLiteral("/etc/freeswitch/locked")});
        ws.Put(QStringLiteral("directory/default"), QStringLiteral("1001.xml"), "<include>1001</include>\r\n");
        ws.Put(QStringLiteral("locked"), QStringLiteral("blocked.xml"), "<include>blocked</include>\r\n");
        ws.Put(QStringLiteral("dialplan/default"), QStringLiteral("01_after.xml"), "<include>after</include>\r\n");

        TTransferResult r = ws.Db->CommitFiles(Login());
        QVERIFY(!r.Ok);
        QCOMPARE(r.Transferred, 2);
        QCOMPARE(ws.Pending(), QStringList{QStringLiteral("0 /etc/freeswitch/locked/blocked.xml")});
        QCOMPARE(r.Failures.size(), size_t(1));
        QCOMPARE(r.Failures[0].File, QStringLiteral("blocked.xml"));
        QCOMPARE(r.Failures[0].ServerFolder, QStringLiteral("/etc/freeswitch/locked/"));
        QVERIFY2(r.Failures[0].Reason.contains(reason), qPrintable(r.Failures[0].Reason));
        QVERIFY2(r.Text().contains(QStringLiteral("blocked.xml")), qPrintable(r.Text()));
        QVERIFY(QFile::exists(QStringLiteral("/etc/freeswitch/directory/default/1001.xml")));
        QVERIFY(QFile::exists(QStringLiteral("/etc/freeswitch/dialplan/default/01_after.xml")));
        QCOMPARE(Calls(), QByteArray("fs_cli -x reloadxml\n"));

        // Still locked: nothing goes through, so no second reload.
        r = ws.Db->CommitFiles(Login());
        QVERIFY(!r.Ok);
        QCOMPARE(r.Transferred, 0);
        QCOMPARE(ws.Pending().size(), 1);
        QCOMPARE(Calls(), QByteArray("fs_cli -x reloadxml\n"));

        // Once the folder can be written, the kept entry goes through.
        Ctl({QStringLiteral("writable"), QStringLiteral("/etc/freeswitch/locked")});
        r = ws.Db->CommitFiles(Login());
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        QCOMPARE(ws.Pending(), QStringList{});
        QCOMPARE(KxTest::ReadBytes(QStringLiteral("/etc/freeswitch/locked/blocked.xml")), QByteArray("<include>blocked</include>\r\n"));
        QCOMPARE(Calls(), QByteArray("fs_cli -x reloadxml\nfs_cli -x reloadxml\n"));
    }

    // The connection breaks while a file is on its way: psftp has already
    // named the file. Files travel under a temporary name, so none of them
    // replaces a server file; every entry stays in the list, the engine is not
    // reloaded, and the message says that the connection broke.
    void commitCutMidFileKeepsItAndDoesNotReload()
    {
        TWorkspace& ws = *m_ws;
        ws.Put(QStringLiteral("directory/default"), QStringLiteral("1001.xml"), "<include>1001</include>\r\n");
        ws.Put(QStringLiteral("directory/default"), QStringLiteral("big.xml"), Noise(3 * 1024 * 1024, 1));
        ws.Put(QStringLiteral("dialplan/default"), QStringLiteral("01_after.xml"), "<include>after</include>\r\n");
        const TCutProxy proxy(2223, 1024 * 1024, 0);
        QVERIFY(proxy.Ready());
        // A cut can also look like a server gone silent; then the time-out ends it.
        qputenv("KESTRIX_TRANSFER_TIMEOUT", "10");

        const TTransferResult r = ws.Db->CommitFiles(TServerLogin{proxy.Address(), Password()});
        qunsetenv("KESTRIX_TRANSFER_TIMEOUT");
        QVERIFY(!r.Ok);
        QCOMPARE(ws.Pending(), (QStringList{QStringLiteral("0 /etc/freeswitch/directory/default/1001.xml"),
                                            QStringLiteral("0 /etc/freeswitch/directory/default/big.xml"),
                                            QStringLiteral("0 /etc/freeswitch/dialplan/default/01_after.xml")}));
        QCOMPARE(r.Transferred, 0);
        QVERIFY(!QFile::exists(QStringLiteral("/etc/freeswitch/directory/default/1001.xml")));
        QVERIFY(!QFile::exists(QStringLiteral("/etc/freeswitch/directory/default/big.xml")));
        QCOMPARE(Calls(), QByteArray());
        QVERIFY2(r.Text().contains(QStringLiteral("connection")) || r.Text().contains(QStringLiteral("did not answer")),
                 qPrintable(r.Text()));
        QVERIFY2(r.Text().contains(QStringLiteral("not asked to reload")), qPrintable(r.Text()));
        QVERIFY2(!r.Text().contains(QStringLiteral("No file was changed")), qPrintable(r.Text()));

        // Sent again over a sound connection, the cut file arrives whole.
        const TTransferResult again = ws.Db->CommitFiles(Login());
        QVERIFY2(again.Ok, qPrintable(again.Text()));
        QCOMPARE(ws.Pending(), QStringList{});
        QCOMPARE(QFileInfo(QStringLiteral("/etc/freeswitch/directory/default/big.xml")).size(), qint64(3 * 1024 * 1024));
        QCOMPARE(Calls(), QByteArray("fs_cli -x reloadxml\n"));
    }

    // About 300 files replace files the server has, and the connection is cut
    // part-way, at several points. Every server file is then either its old
    // or its new content, never a part of either; a later commit completes
    // the change and the engine reloads once. A replaced file keeps its mode.
    void cutCommitLeavesEveryFileOldOrNew_data()
    {
        QTest::addColumn<qint64>("upBytes");
        QTest::addColumn<QString>("transport");
        QTest::newRow("early") << qint64(64 * 1024) << QString();
        QTest::newRow("midway") << qint64(1200 * 1024) << QString();
        QTest::newRow("late") << qint64(2300 * 1024) << QString();
        QTest::newRow("midway, psftp") << qint64(1200 * 1024) << QStringLiteral("psftp");
        // A server without perl: temporary names, then one rename command.
        QTest::newRow("midway, without the helper") << qint64(1200 * 1024) << QStringLiteral("plain");
    }
    void cutCommitLeavesEveryFileOldOrNew()
    {
        QFETCH(qint64, upBytes);
        QFETCH(QString, transport);
        const TTransport use(transport);
        TWorkspace& ws = *m_ws;
        const int n = 300;
        const QString server = QStringLiteral("/etc/freeswitch/directory/default/");
        auto name = [](int i) { return QStringLiteral("u%1.xml").arg(1000 + i); };
        auto oldContent = [](int i) { return QByteArray("<include>old ") + QByteArray::number(i) + QByteArray(3000, 'o') + "</include>\n"; };
        // Content that does not compress, so the cuts fall early, midway and
        // late in the stream.
        auto newContent = [](int i) {
            return QByteArray("<include>new ") + QByteArray::number(i) + Noise(12000, quint32(i)) + "</include>\n";
        };
        for (int i = 0; i < n; ++i) {
            KxTest::WriteBytes(server + name(i), oldContent(i));
            QFile::setPermissions(server + name(i), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
            ws.Put(QStringLiteral("directory/default"), name(i), newContent(i));
        }
        const TCutProxy proxy(2223, upBytes, 0);
        QVERIFY(proxy.Ready());
        qputenv("KESTRIX_TRANSFER_TIMEOUT", "10");
        const TTransferResult r = ws.Db->CommitFiles(TServerLogin{proxy.Address(), Password()});
        qunsetenv("KESTRIX_TRANSFER_TIMEOUT");
        QVERIFY(!r.Ok);
        QVERIFY2(r.Text().contains(QStringLiteral("not asked to reload")), qPrintable(r.Text()));
        QCOMPARE(Calls(), QByteArray());
        int renewed = 0;
        const QStringList pending = ws.Pending();
        for (int i = 0; i < n; ++i) {
            const QByteArray now = KxTest::ReadBytes(server + name(i));
            QVERIFY2(now == oldContent(i) || now == newContent(i), qPrintable(name(i)));
            const bool stillPending = pending.contains(QStringLiteral("0 ") + server + name(i));
            // A file that left the list is new on the server.
            QVERIFY2(stillPending || now == newContent(i), qPrintable(name(i)));
            if (now == newContent(i)) ++renewed;
        }
        QCOMPARE(r.Transferred, n - int(pending.size()));

        const TTransferResult again = ws.Db->CommitFiles(Login());
        QVERIFY2(again.Ok, qPrintable(again.Text()));
        QCOMPARE(ws.Pending(), QStringList{});
        for (int i = 0; i < n; ++i) {
            QCOMPARE(KxTest::ReadBytes(server + name(i)), newContent(i));
            QCOMPARE(QFile::permissions(server + name(i)) & (QFile::ReadOther | QFile::WriteGroup), QFile::Permissions());
        }
        QCOMPARE(Calls(), QByteArray("fs_cli -x reloadxml\n"));
        for (const QString& f : FilesUnder(QStringLiteral("/etc/freeswitch")))
            QVERIFY2(!f.endsWith(QLatin1String(".kxnew")), qPrintable(f));
        qInfo("%d of %d files were new after the cut", renewed, n);
    }

    // A commit replaces, creates (in a new folder) and deletes; its rollback
    // makes the server's tree what it was before, byte for byte, reloads,
    // and brings the local copies back in line; rolling back the rollback
    // makes the commit again. Each is entered in the history.
    void rollbackPutsTheTreeBackAndCanBeRolledBack_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::newRow("tar stream") << QString();
        QTest::newRow("psftp") << QStringLiteral("psftp");
    }
    void rollbackPutsTheTreeBackAndCanBeRolledBack()
    {
        QFETCH(QString, transport);
        const TTransport use(transport);
        TWorkspace& ws = *m_ws;
        QFile::remove(CommitHistory::FilePath());
        const QString server = QStringLiteral("/etc/freeswitch/");
        KxTest::WriteBytes(server + QStringLiteral("directory/default/1001.xml"), "<include>old 1001</include>\n");
        QFile::setPermissions(server + QStringLiteral("directory/default/1001.xml"), QFile::ReadOwner | QFile::WriteOwner);
        // The working directory as the last download left it.
        KxTest::WriteBytes(ws.W() + QStringLiteral("directory/default/1000.xml"),
                           KxTest::ReadBytes(server + QStringLiteral("directory/default/1000.xml")));
        const QStringList before = TreeOf(server);

        ws.Put(QStringLiteral("directory/default"), QStringLiteral("1001.xml"), "<include>new 1001</include>\r\n");
        ws.Put(QStringLiteral("directory/sales"), QStringLiteral("3000.xml"), "<include>3000</include>\r\n");
        ws.Delete(QStringLiteral("directory/default"), QStringLiteral("1000.xml"));
        QFile::remove(ws.W() + QStringLiteral("directory/default/1000.xml"));
        TTransferResult r = ws.Db->CommitFiles(Login());
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        const QString commit = r.Backup;
        const QStringList committed = TreeOf(server);
        QVERIFY(committed != before);
        KxTest::WriteBytes(CallsLog(), QByteArray());

        // A change not yet committed to one of the commit's files stops the rollback.
        ws.Put(QStringLiteral("directory/sales"), QStringLiteral("3000.xml"), "<include>3000 again</include>\r\n");
        r = ws.Db->RollbackCommit(Login(), QString());
        QVERIFY(!r.Ok);
        QVERIFY2(r.Text().contains(QStringLiteral("/etc/freeswitch/directory/sales/3000.xml")), qPrintable(r.Text()));
        QCOMPARE(TreeOf(server), committed);
        QCOMPARE(Calls(), QByteArray());
        ws.Db->DropPendingChanges({*ws.Db->FilesNeedingCommiting->Items(0)});
        QCOMPARE(ws.Pending(), QStringList{});

        r = ws.Db->RollbackCommit(Login(), QString());
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        QCOMPARE(TreeOf(server), before);
        QCOMPARE(QFile::permissions(server + QStringLiteral("directory/default/1001.xml")) & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        QCOMPARE(Calls(), QByteArray("fs_cli -x reloadxml\n"));
        QCOMPARE(r.ReloadReply, QStringLiteral("+OK [Success]"));
        // The local copies follow the server.
        QCOMPARE(KxTest::ReadBytes(ws.W() + QStringLiteral("directory/default/1001.xml")), QByteArray("<include>old 1001</include>\n"));
        QCOMPARE(KxTest::ReadBytes(ws.W() + QStringLiteral("directory/default/1000.xml")),
                 KxTest::ReadBytes(server + QStringLiteral("directory/default/1000.xml")));
        QVERIFY(!QFile::exists(ws.W() + QStringLiteral("directory/sales/3000.xml")));
        QCOMPARE(ws.Pending(), QStringList{});
        const QString rollback = r.Backup;
        QVERIFY(!rollback.isEmpty() && rollback != commit);

        // The rollback is a commit of its own: rolled back, the commit is back.
        r = ws.Db->RollbackCommit(Login(), rollback);
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        QCOMPARE(TreeOf(server), committed);
        QCOMPARE(KxTest::ReadBytes(ws.W() + QStringLiteral("directory/sales/3000.xml")), QByteArray("<include>3000</include>\r\n"));
        QVERIFY(!QFile::exists(ws.W() + QStringLiteral("directory/default/1000.xml")));

        // An unknown backup changes nothing.
        r = ws.Db->RollbackCommit(Login(), QStringLiteral("20000101T000000Z"));
        QVERIFY(!r.Ok);
        QVERIFY2(r.Text().contains(commit), qPrintable(r.Text()));
        QCOMPARE(TreeOf(server), committed);

        const CommitHistory::TReadResult h = CommitHistory::Read();
        // Refused rollbacks changed nothing and are not entered.
        QCOMPARE(h.Entries.size(), size_t(3));
        QCOMPARE(h.Entries[0][QStringLiteral("Action")].toString(), QStringLiteral("commit"));
        QCOMPARE(h.Entries[0][QStringLiteral("Backup")].toString(), commit);
        QCOMPARE(h.Entries[1][QStringLiteral("Action")].toString(), QStringLiteral("rollback"));
        QCOMPARE(h.Entries[1][QStringLiteral("RolledBack")].toString(), commit);
        QCOMPARE(h.Entries[1][QStringLiteral("Backup")].toString(), rollback);
        QCOMPARE(h.Entries[1][QStringLiteral("Files")].toArray().size(), 3);
        QCOMPARE(h.Entries[1][QStringLiteral("Reload")].toString(), QStringLiteral("+OK [Success]"));
        QCOMPARE(h.Entries[2][QStringLiteral("RolledBack")].toString(), rollback);
        QCOMPARE(h.Entries[2][QStringLiteral("Ok")].toBool(), true);
    }

    // Only the last 20 backups stay on the server.
    void onlyTheLastBackupsAreKept()
    {
        TWorkspace& ws = *m_ws;
        const QString folder = QStringLiteral("/etc/freeswitch/.kestrix-backup/");
        for (int i = 0; i < 25; ++i) {
            const QString old = folder + QStringLiteral("20200101T0000%1Z/").arg(i, 2, 10, QLatin1Char('0'));
            KxTest::WriteBytes(old + QStringLiteral("manifest"), "kestrix-backup 1\naction\tcommit\ncreated\tx.xml\n");
        }
        ws.Put(QStringLiteral("directory/default"), QStringLiteral("1001.xml"), "<include/>\r\n");
        const TTransferResult r = ws.Db->CommitFiles(Login());
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        const QStringList kept = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        QCOMPARE(kept.size(), 20);
        QCOMPARE(kept.first(), QStringLiteral("20200101T000006Z"));
        QCOMPARE(kept.last(), r.Backup);
        TTransferResult listed;
        const std::vector<TServerBackup> backups = ws.Db->ServerBackups(Login(), listed);
        QVERIFY2(listed.Ok, qPrintable(listed.Text()));
        QCOMPARE(backups.size(), size_t(20));
        QCOMPARE(backups.back().Id, r.Backup);
        QCOMPARE(backups.back().Changes.size(), size_t(1));
        QCOMPARE(backups.back().Changes[0].Kind, QStringLiteral("created"));
        QCOMPARE(backups.back().Changes[0].Path, QStringLiteral("/etc/freeswitch/directory/default/1001.xml"));
    }

    void failedReloadIsReported()
    {
        TWorkspace& ws = *m_ws;
        const QString reply = QStringLiteral("+OK [error near line 3]: missing > in element <include");
        Ctl({QStringLiteral("reload-reply"), reply});
        ws.Put(QStringLiteral("directory/default"), QStringLiteral("1001.xml"), "<include\r\n");
        const TTransferResult r = ws.Db->CommitFiles(Login());
        QVERIFY(!r.Ok);
        QVERIFY2(r.Text().contains(reply), qPrintable(r.Text()));
        QVERIFY2(r.Text().contains(QStringLiteral("did not reload")), qPrintable(r.Text()));
        QCOMPARE(r.Transferred, 1);
        QCOMPARE(ws.Pending(), QStringList{}); // the file itself did arrive
        QCOMPARE(Calls(), QByteArray("fs_cli -x reloadxml\n"));
    }

    // A reload neither starts new gateways nor applies changed ones: the
    // changed and deleted trunks are stopped by name and the profile rescanned.
    void changedTrunksAreMadeLive()
    {
        TWorkspace& ws = *m_ws;
        TGateway carrier;
        carrier.Id = 1;
        carrier.Name = QStringLiteral("carrier");
        ws.Put(QStringLiteral("sip_profiles/external"), QStringLiteral("carrier.trk"), KxTest::RecordText(carrier));
        ws.Put(QStringLiteral("sip_profiles/external"), QStringLiteral("carrier.xml"), "<include/>\r\n");
        ws.Delete(QStringLiteral("sip_profiles/external"), QStringLiteral("example.xml"));
        ws.Put(QStringLiteral("directory/default"), QStringLiteral("1001.xml"), "<include/>\r\n");
        const TTransferResult r = ws.Db->CommitFiles(Login());
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        QCOMPARE(Calls(), QByteArray("fs_cli -x reloadxml\n"
                                     "fs_cli -x sofia profile external killgw carrier\n"
                                     "fs_cli -x sofia profile external killgw example\n"
                                     "fs_cli -x sofia profile external rescan\n"));
    }
};

KX_TEST_MAIN(TestServerCommit)
#include "tst_ServerCommit.moc"
