// The startup download against the test server: only what changed travels,
// the untouched copy of the server's files (.kestrix-server/) follows the
// server and every commit, a cut download changes nothing, and the preview
// of pending changes (kestrix-cli pending --diff) compares with that copy.
#include "KxCli.h"
#include "ServerTestSupport.h"
#include "core/CommitHistory.h"
#include "store/Store.h"
#include "sync/ServerCopy.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <sys/stat.h>
#include <utime.h>

using namespace ServerTest;

namespace {
const QString Conf = QStringLiteral("/etc/freeswitch/");

struct TFileState {
    ino_t Inode = 0;
    qint64 MTime = 0;
    QByteArray Bytes;
    bool operator==(const TFileState& o) const { return Inode == o.Inode && MTime == o.MTime && Bytes == o.Bytes; }
};
TFileState stateOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {st.st_ino, qint64(st.st_mtime), KxTest::ReadBytes(path)};
}
qint64 mtimeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_mtime) : -1;
}
// Writes a server file with a given modification time (seconds), so that a
// change within the same second is still a change.
void writeServer(const QString& rel, const QByteArray& bytes, qint64 mtime)
{
    const QString path = Conf + rel;
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    KxTest::WriteBytes(path, bytes);
    struct utimbuf t {time_t(mtime), time_t(mtime)};
    QCOMPARE(::utime(QFile::encodeName(path).constData(), &t), 0);
}
// The working directory's files without Kestrix's own.
QStringList workFiles(const QString& dir)
{
    QStringList out;
    for (const QString& f : FilesUnder(dir))
        if (!f.startsWith(QLatin1String(".kestrix-")) && f != QLatin1String("batchfile.scr")) out << f;
    return out;
}
// The files the untouched copy holds, and the bytes of one of them.
QStringList copyFiles(const QString& w)
{
    QStringList out = ServerCopy::ReadManifest(w, Conf).keys();
    out.sort();
    return out;
}
QByteArray copyBytes(const QString& w, const QString& rel)
{
    QByteArray bytes;
    const ServerCopy::TManifest m = ServerCopy::ReadManifest(w, Conf);
    if (!m.contains(rel) || !ServerCopy::ReadEntry(w, rel, m[rel], bytes)) return QByteArrayLiteral("(not in the copy)");
    return bytes;
}
QStringList fetched(const TTransferResult& r)
{
    QStringList out;
    static const QRegularExpression got(QStringLiteral("^remote:/etc/freeswitch/(.*) => local:"));
    for (const QString& l : r.Output) {
        const QRegularExpressionMatch m = got.match(l);
        if (m.hasMatch()) out << m.captured(1);
    }
    out.sort();
    return out;
}
} // namespace

class TestServerDownload : public QObject {
    Q_OBJECT
    std::unique_ptr<TWorkspace> m_ws;

    TTransferResult download(const TServerLogin& login = Login())
    {
        return m_ws->Db->DownloadConfiguration(login, Conf, m_ws->Dir.path());
    }
    // The working directory and the untouched copy both equal the server's tree.
    void compareWithServer()
    {
        const QString w = m_ws->W();
        QStringList server = FilesUnder(Conf);
        // A commit's backup on the server is the server's own; it never travels.
        server.removeIf([](const QString& f) { return f.startsWith(QLatin1String(".kestrix-")); });
        QCOMPARE(workFiles(w), server);
        QCOMPARE(copyFiles(w), server);
        for (const QString& f : server) {
            QCOMPARE(KxTest::ReadBytes(w + f), KxTest::ReadBytes(Conf + f));
            QCOMPARE(copyBytes(w, f), KxTest::ReadBytes(Conf + f));
            QCOMPARE(mtimeOf(w + f), mtimeOf(Conf + f));
        }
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
        QFile::remove(CommitHistory::FilePath());
        m_ws = std::make_unique<TWorkspace>();
    }
    void cleanup() { m_ws.reset(); }

    // The first download brings everything (timestamps too); the next one
    // only what changed on the server, and removes what the server deleted;
    // every other file is left exactly as it was (same inode, same time).
    void onlyChangedFilesTravel()
    {
        const QString w = m_ws->W();
        // Odd names travel too.
        writeServer(QStringLiteral("odd/with space 'quote'.xml"), "<include/>\n", 1600000000);
        writeServer(QStringLiteral("odd/-dash.xml"), "<include>dash</include>\n", 1600000000);
        writeServer(QStringLiteral("odd/new\nline.xml"), "<include>nl</include>\n", 1600000000);
        // Kestrix's own files on the server stay there.
        writeServer(QStringLiteral(".kestrix-backup/20260101/vars.xml"), "old", 1600000000);
        writeServer(QStringLiteral("dialplan/.default.xml.kxnew"), "half", 1600000000);
        TTransferResult r = download();
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        QVERIFY(!QFile::exists(w + QStringLiteral(".kestrix-backup")));
        QVERIFY(!QFile::exists(w + QStringLiteral("dialplan/.default.xml.kxnew")));
        QDir(Conf + QStringLiteral(".kestrix-backup")).removeRecursively();
        QFile::remove(Conf + QStringLiteral("dialplan/.default.xml.kxnew"));
        compareWithServer();
        QCOMPARE(r.Transferred, int(FilesUnder(Conf).size()));

        QHash<QString, TFileState> before;
        for (const QString& f : workFiles(w)) before.insert(f, stateOf(w + f));

        // On the server: one changed in content and time, one changed in time
        // only, one new (in a new folder), two deleted.
        writeServer(QStringLiteral("vars.xml"), "<include>changed on the server</include>\n", 1700000000);
        writeServer(QStringLiteral("freeswitch.xml"), KxTest::ReadBytes(Conf + QStringLiteral("freeswitch.xml")), 1700000100);
        writeServer(QStringLiteral("new/folder/new file.xml"), "<include>new</include>\n", 1700000200);
        QVERIFY(QFile::remove(Conf + QStringLiteral("odd/-dash.xml")));
        QVERIFY(QFile::remove(Conf + QStringLiteral("sip_profiles/external/example.xml")));

        r = download();
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        QCOMPARE(fetched(r), (QStringList{QStringLiteral("freeswitch.xml"), QStringLiteral("new/folder/new file.xml"),
                                          QStringLiteral("vars.xml")}));
        QCOMPARE(r.Transferred, 3);
        compareWithServer();
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.key() == u"vars.xml" || it.key() == u"freeswitch.xml") continue;
            if (it.key() == u"odd/-dash.xml" || it.key() == u"sip_profiles/external/example.xml") {
                QVERIFY2(!QFile::exists(w + it.key()), qPrintable(it.key()));
                continue;
            }
            QVERIFY2(stateOf(w + it.key()) == it.value(), qPrintable(it.key()));
        }
        // The history names what came and what went.
        const std::vector<QJsonObject> h = CommitHistory::Read().Entries;
        QCOMPARE(int(h.size()), 2);
        QStringList files;
        for (const QJsonValue& v : h.back()[QStringLiteral("Files")].toArray())
            files << v[QStringLiteral("Action")].toString() + u' ' + v[QStringLiteral("File")].toString();
        files.sort();
        QCOMPARE(files, (QStringList{QStringLiteral("download /etc/freeswitch/freeswitch.xml"),
                                     QStringLiteral("download /etc/freeswitch/new/folder/new file.xml"),
                                     QStringLiteral("download /etc/freeswitch/vars.xml"),
                                     QStringLiteral("remove /etc/freeswitch/odd/-dash.xml"),
                                     QStringLiteral("remove /etc/freeswitch/sip_profiles/external/example.xml")}));

        // Nothing changed: nothing travels, and it is quick.
        QElapsedTimer t;
        t.start();
        r = download();
        const qint64 ms = t.elapsed();
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        QCOMPARE(r.Transferred, 0);
        QCOMPARE(fetched(r), QStringList());
        qInfo("unchanged tree of %d files: %lld ms", int(FilesUnder(Conf).size()), ms);
        compareWithServer();
    }

    // Pending changes keep their local state while the server's copy follows
    // the server; a working file changed or lost without a pending change
    // gets the server's content back.
    void pendingChangesKeepTheirLocalState()
    {
        const QString w = m_ws->W();
        TTransferResult r = download();
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        m_ws->Put(QStringLiteral(""), QStringLiteral("vars.xml"), "<include>edited here</include>\n");
        m_ws->Delete(QStringLiteral("sip_profiles/external"), QStringLiteral("example.xml"));
        QVERIFY(QFile::remove(w + QStringLiteral("sip_profiles/external/example.xml")));
        // Stored at the last exit: the window reads them back after the download.
        m_ws->Put(QStringLiteral("directory/default"), QStringLiteral("1000.xml"), "<include>edited 1000</include>\n");
        m_ws->Db->SaveFilesNeedingCommiting();
        m_ws->Db->FilesNeedingCommiting->Delete(m_ws->Db->FilesNeedingCommiting->Count() - 1);
        // No pending change: these come back from the server.
        KxTest::WriteBytes(w + QStringLiteral("directory/default.xml"), "changed by hand\n");
        QVERIFY(QFile::remove(w + QStringLiteral("dialplan/public.xml")));
        // Meanwhile on the server.
        writeServer(QStringLiteral("vars.xml"), "<include>server vars</include>\n", 1700000000);
        writeServer(QStringLiteral("sip_profiles/external/example.xml"), "<include>server gw</include>\n", 1700000000);

        r = download();
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        QCOMPARE(KxTest::ReadBytes(w + QStringLiteral("vars.xml")), QByteArray("<include>edited here</include>\n"));
        QCOMPARE(KxTest::ReadBytes(w + QStringLiteral("directory/default/1000.xml")), QByteArray("<include>edited 1000</include>\n"));
        QVERIFY(!QFile::exists(w + QStringLiteral("sip_profiles/external/example.xml")));
        QVERIFY2(r.Text().contains(QStringLiteral("vars.xml")), qPrintable(r.Text()));
        for (const QString& f : {QStringLiteral("directory/default.xml"), QStringLiteral("dialplan/public.xml")}) {
            QCOMPARE(KxTest::ReadBytes(w + f), KxTest::ReadBytes(Conf + f));
            QCOMPARE(mtimeOf(w + f), mtimeOf(Conf + f));
        }
        // The untouched copy is the server's, whatever is pending.
        QCOMPARE(copyBytes(w, QStringLiteral("vars.xml")), QByteArray("<include>server vars</include>\n"));
        QCOMPARE(copyBytes(w, QStringLiteral("sip_profiles/external/example.xml")), QByteArray("<include>server gw</include>\n"));

        // A commit brings the copy up to date with what it placed, and the
        // hidden folder itself never reaches the server.
        m_ws->Db->LoadFilesNeedingCommiting();
        r = m_ws->Db->CommitFiles(Login());
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        QCOMPARE(m_ws->Db->FilesNeedingCommiting->Count(), 0);
        for (const QString& f : {QStringLiteral("vars.xml"), QStringLiteral("directory/default/1000.xml")})
            QCOMPARE(copyBytes(w, f), KxTest::ReadBytes(Conf + f));
        QVERIFY(!copyFiles(w).contains(QStringLiteral("sip_profiles/external/example.xml")));
        QVERIFY(!QFile::exists(Conf + QStringLiteral(".kestrix-server")));
        // The server's time of a committed file is not known here: the next
        // download fetches just those once.
        r = download();
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        QCOMPARE(fetched(r), (QStringList{QStringLiteral("directory/default/1000.xml"), QStringLiteral("vars.xml")}));
        compareWithServer();
    }

    // The connection breaks in the middle of the tar stream: no local file,
    // no file of the untouched copy and not its manifest changes; no staging
    // folder is left. The next download completes it.
    void cutDownloadChangesNothing()
    {
        const QString w = m_ws->W();
        TTransferResult r = download();
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        for (int i = 0; i < 40; ++i)
            writeServer(QStringLiteral("many/file-%1.xml").arg(i, 2, 10, QChar(u'0')), QByteArray(40000 + i, 'a' + char(i % 26)), 1700000000);
        writeServer(QStringLiteral("vars.xml"), "<include>changed</include>\n", 1700000000);
        QHash<QString, QByteArray> before;
        for (const QString& f : FilesUnder(w)) before.insert(f, KxTest::ReadBytes(w + f));

        {
            const TCutProxy proxy(2224, 0, 600 * 1024);
            QVERIFY(proxy.Ready());
            qputenv("KESTRIX_TRANSFER_TIMEOUT", "10");
            r = download(TServerLogin{proxy.Address(), Password()});
            qunsetenv("KESTRIX_TRANSFER_TIMEOUT");
        }
        QVERIFY(!r.Ok);
        QVERIFY2(r.Text().contains(QStringLiteral("Nothing was changed locally")), qPrintable(r.Text()));
        QHash<QString, QByteArray> after;
        for (const QString& f : FilesUnder(w)) after.insert(f, KxTest::ReadBytes(w + f));
        after.remove(QStringLiteral("batchfile.scr"));
        before.remove(QStringLiteral("batchfile.scr"));
        QCOMPARE(after.keys().size(), before.keys().size());
        for (auto it = before.cbegin(); it != before.cend(); ++it) QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));

        r = download();
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        QCOMPARE(r.Transferred, 41);
        compareWithServer();
    }

    // A working directory whose copy an older version kept as separate
    // files: the next download fetches only what changed on the server, and
    // afterwards the copy is a pack with every file's bytes and time.
    void olderCopyIsKeptByTheNextDownload()
    {
        const QString w = m_ws->W();
        TTransferResult r = download();
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        const ServerCopy::TManifest m = ServerCopy::ReadManifest(w, Conf);
        QByteArray records;
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            KxTest::WriteBytes(ServerCopy::FilesFolder(w) + it.key(), copyBytes(w, it.key()));
            records += QByteArray::number(it->Size) + ' ' + it->Time.toLatin1() + ' ' + QFile::encodeName(it.key()) + '\0';
        }
        for (const QString& p : QDir(ServerCopy::Folder(w)).entryList({QStringLiteral("pack-*")}, QDir::Files))
            QVERIFY(QFile::remove(ServerCopy::Folder(w) + p));
        KxTest::WriteBytes(ServerCopy::Folder(w) + QStringLiteral("manifest"),
                           "kestrix-server-copy 1\n/etc/freeswitch/\n" + records);
        // The preview compares with it as it is.
        QTemporaryDir mine;
        KxTest::WriteBytes(mine.filePath(QStringLiteral("vars.xml")), KxTest::ReadBytes(Conf + QStringLiteral("vars.xml")) + "<!-- added -->\n");
        TDBInterface::TPendingPreview p = m_ws->Db->PreviewPendingChange(
            TFileNeedingCommiting(mine.path() + u'/', QStringLiteral("vars.xml"), Conf, fnaaPut));
        QCOMPARE(p.Kind, TDBInterface::TPendingPreview::Changed);
        QVERIFY2(p.Diff.endsWith("+<!-- added -->\n"), p.Diff.constData());

        writeServer(QStringLiteral("vars.xml"), "<include>changed on the server</include>\n", 1700000000);
        r = download();
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        QCOMPARE(fetched(r), QStringList{QStringLiteral("vars.xml")});
        QVERIFY(!QFileInfo::exists(ServerCopy::FilesFolder(w)));
        QVERIFY(KxTest::ReadBytes(ServerCopy::Folder(w) + QStringLiteral("manifest")).startsWith("kestrix-server-copy 2\n"));
        compareWithServer();
        QCOMPARE(ServerCopy::ReadManifest(w, Conf).value(QStringLiteral("freeswitch.xml")).Time,
                 m.value(QStringLiteral("freeswitch.xml")).Time);
        r = download();
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        QCOMPARE(r.Transferred, 0);
    }

    // A commit and its rollback each bring the copy to what the server
    // holds; the next download then fetches just the files they placed.
    void rollbackKeepsTheCopyTrue()
    {
        const QString w = m_ws->W();
        TTransferResult r = download();
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        const QByteArray vars = KxTest::ReadBytes(Conf + QStringLiteral("vars.xml"));
        m_ws->Put(QString(), QStringLiteral("vars.xml"), "<include>committed</include>\n");
        m_ws->Delete(QStringLiteral("sip_profiles/external"), QStringLiteral("example.xml"));
        QVERIFY(QFile::remove(w + QStringLiteral("sip_profiles/external/example.xml")));
        r = m_ws->Db->CommitFiles(Login());
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        QCOMPARE(copyBytes(w, QStringLiteral("vars.xml")), QByteArray("<include>committed</include>\n"));
        QVERIFY(!copyFiles(w).contains(QStringLiteral("sip_profiles/external/example.xml")));

        r = m_ws->Db->RollbackCommit(Login(), QString());
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        QCOMPARE(KxTest::ReadBytes(Conf + QStringLiteral("vars.xml")), vars);
        QStringList server = FilesUnder(Conf);
        server.removeIf([](const QString& f) { return f.startsWith(QLatin1String(".kestrix-")); });
        QCOMPARE(copyFiles(w), server);
        for (const QString& f : server) QCOMPARE(copyBytes(w, f), KxTest::ReadBytes(Conf + f));

        r = download();
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        QCOMPARE(fetched(r), (QStringList{QStringLiteral("sip_profiles/external/example.xml"), QStringLiteral("vars.xml")}));
        compareWithServer();
    }

    // Without a local tar the files come one by one through psftp; the copy
    // is a pack all the same, and the next download with tar fetches every
    // file once (psftp does not tell the server's times).
    void withoutLocalTarTheCopyIsKeptToo()
    {
        const QString w = m_ws->W();
        QTemporaryDir bin;
        for (const QString& tool : {QStringLiteral("plink"), QStringLiteral("psftp")})
            QVERIFY(QFile::link(QStandardPaths::findExecutable(tool), bin.filePath(tool)));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
        TTransferResult r = download();
        qputenv("PATH", path);
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        QVERIFY2(r.Text().contains(QStringLiteral("one by one")), qPrintable(r.Text()));
        QStringList server = FilesUnder(Conf);
        QCOMPARE(copyFiles(w), server);
        for (const QString& f : server) {
            QCOMPARE(copyBytes(w, f), KxTest::ReadBytes(Conf + f));
            QCOMPARE(KxTest::ReadBytes(w + f), KxTest::ReadBytes(Conf + f));
        }
        r = download();
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        QCOMPARE(r.Transferred, int(server.size()));
        compareWithServer();
    }

    // kestrix-cli pending --diff: a changed user as exactly its changed
    // lines (the same hunks as diff -u against the server's file), a new file
    // against an empty one, a delete as the removal of the server's file.
    void pendingDiffShowsTheChangedLines()
    {
        const QString w = m_ws->W();
        TTransferResult r = download();
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        const QString user = QStringLiteral("directory/default/1000.xml");
        QByteArray edited = KxTest::ReadBytes(w + user);
        QVERIFY(edited.contains("1000"));
        const qsizetype at = edited.indexOf("</include>");
        QVERIFY(at > 0);
        edited.insert(at, "<!-- added -->\n");
        m_ws->Put(QStringLiteral("directory/default"), QStringLiteral("1000.xml"), edited);
        m_ws->Put(QStringLiteral("directory/default"), QStringLiteral("2000.xml"), "<include>\n  <user id=\"2000\"/>\n</include>\n");
        m_ws->Delete(QStringLiteral("sip_profiles/external"), QStringLiteral("example.xml"));
        m_ws->Db->SaveFilesNeedingCommiting();

        const KxCli::TResult d = KxCli::Run({QStringLiteral("--workdir"), m_ws->Dir.path(), QStringLiteral("--server"), Host(),
                                              QStringLiteral("pending"), QStringLiteral("--diff")});
        QVERIFY2(d.ExitCode == 0, d.Err.constData());
        const QByteArray out = d.Out;
        // The changed user: diff -u's own hunks.
        QProcess diff;
        diff.start(QStringLiteral("diff"), {QStringLiteral("-u"), Conf + user, w + user});
        QVERIFY(diff.waitForFinished(30000));
        QByteArray expected = diff.readAllStandardOutput();
        expected = expected.mid(expected.indexOf("\n@@") + 1);
        QVERIFY2(out.contains("\n+++ " + (w + user).toUtf8() + "\t(pending)\n" + expected), out.constData());
        QVERIFY(out.contains("--- /etc/freeswitch/directory/default/1000.xml\t(server)\n"));
        QVERIFY(out.contains("+<!-- added -->\n"));
        // The new file and the delete.
        QVERIFY2(out.contains("New file /etc/freeswitch/directory/default/2000.xml"), out.constData());
        QVERIFY(out.contains("--- /dev/null\n+++ " + (w + QStringLiteral("directory/default/2000.xml")).toUtf8()));
        QVERIFY(out.contains("@@ -0,0 +1,3 @@\n+<include>\n"));
        QVERIFY(out.contains("Deletes /etc/freeswitch/sip_profiles/external/example.xml on the server."));
        QVERIFY(out.contains("--- /etc/freeswitch/sip_profiles/external/example.xml\t(server)\n+++ /dev/null\n"));

        const KxCli::TResult j = KxCli::Run({QStringLiteral("--workdir"), m_ws->Dir.path(), QStringLiteral("--server"), Host(),
                                              QStringLiteral("pending"), QStringLiteral("--diff"), QStringLiteral("--json")});
        QCOMPARE(j.ExitCode, 0);
        QStringList states;
        for (const QJsonValue& v : j.Json().array()) states << v[QStringLiteral("Status")].toString();
        QCOMPARE(states, (QStringList{QStringLiteral("changed"), QStringLiteral("new"), QStringLiteral("deleted")}));
    }

    // A pending change that points into the hidden folder is never sent.
    void hiddenFolderNeverTravels()
    {
        const QString w = m_ws->W();
        TTransferResult r = download();
        QVERIFY2(r.Ok, qPrintable(r.Text()));
        m_ws->Db->FilesNeedingCommiting->Add(new TFileNeedingCommiting(ServerCopy::FilesFolder(w), QStringLiteral("vars.xml"),
                                                                       Conf, fnaaPut));
        m_ws->Db->FilesNeedingCommiting->Add(new TFileNeedingCommiting(w + QStringLiteral("directory/"), QStringLiteral("x.xml"),
                                                                       Conf + QStringLiteral(".kestrix-server/"), fnaaPut));
        KxTest::WriteBytes(w + QStringLiteral("directory/x.xml"), "x");
        const QByteArray vars = KxTest::ReadBytes(Conf + QStringLiteral("vars.xml"));
        const qint64 varsTime = mtimeOf(Conf + QStringLiteral("vars.xml"));
        r = m_ws->Db->CommitFiles(Login());
        QVERIFY(!r.Ok);
        QVERIFY2(r.Text().contains(QStringLiteral("hidden folders")), qPrintable(r.Text()));
        QCOMPARE(m_ws->Db->FilesNeedingCommiting->Count(), 2);
        QCOMPARE(KxTest::ReadBytes(Conf + QStringLiteral("vars.xml")), vars);
        QCOMPARE(mtimeOf(Conf + QStringLiteral("vars.xml")), varsTime);
        QVERIFY(!QFile::exists(Conf + QStringLiteral(".kestrix-server")));
    }
};

KX_TEST_MAIN(TestServerDownload)
#include "tst_ServerDownload.moc"
