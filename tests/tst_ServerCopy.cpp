// The untouched copy of the server's files in the working directory: what a
// commit records in it, how it stays small over many updates, and how a copy
// kept by an older version (a folder of separate files) is read and moved
// into a pack without losing a file.
#include "KxTest.h"
#include "sync/ServerCopy.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString Conf = QStringLiteral("/etc/freeswitch/");

QByteArray copyOf(const QString& wd, const QString& folder, const QString& file)
{
    QByteArray bytes;
    if (!ServerCopy::ReadServerFile(wd, Conf, Conf + folder, file, bytes)) return QByteArrayLiteral("(none)");
    return bytes;
}
QStringList packs(const QString& wd)
{
    return QDir(ServerCopy::Folder(wd)).entryList({QStringLiteral("pack-*"), QStringLiteral(".pack-*")}, QDir::Files | QDir::Hidden);
}
// Records a commit of these uploads (folder/file -> bytes, written to the
// working directory first) and deletes.
void commit(const QString& wd, const QHash<QString, QByteArray>& uploads, const QStringList& deletes = {})
{
    std::vector<TFileNeedingCommiting> done;
    for (auto it = uploads.cbegin(); it != uploads.cend(); ++it) {
        KxTest::WriteBytes(wd + it.key(), it.value());
        const QString folder = QFileInfo(it.key()).path() == u"." ? QString() : QFileInfo(it.key()).path() + u'/';
        done.emplace_back(wd + folder, QFileInfo(it.key()).fileName(), Conf + folder, fnaaPut);
    }
    for (const QString& d : deletes) {
        const QString folder = QFileInfo(d).path() == u"." ? QString() : QFileInfo(d).path() + u'/';
        done.emplace_back(QString(), QFileInfo(d).fileName(), Conf + folder, fnaaDelete);
    }
    ServerCopy::RecordCommitted(wd, Conf, done);
}
} // namespace

class TestServerCopy : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { KxTest::IsolateHome(); }

    // Every commit adds a pack; packs that are mostly unused are folded into
    // the next one, so 60 commits leave a handful of packs about the size of
    // what they hold. The copy is its own bytes: writing a working file in
    // place does not change it.
    void commitsKeepTheCopySmall()
    {
        QTemporaryDir dir;
        const QString wd = dir.path() + u'/';
        commit(wd, {{QStringLiteral("vars.xml"), QByteArray(100000, 'v')}, {QStringLiteral("directory/a.xml"), "a0"}});
        for (int i = 1; i <= 60; ++i) {
            commit(wd, {{QStringLiteral("directory/a.xml"), "a" + QByteArray::number(i)},
                        {QStringLiteral("directory/b.xml"), QByteArray(20000, char('a' + i % 26))}},
                   i == 30 ? QStringList{QStringLiteral("vars.xml")} : QStringList{});
            QCOMPARE(copyOf(wd, QStringLiteral("directory/"), QStringLiteral("a.xml")), "a" + QByteArray::number(i));
        }
        QCOMPARE(copyOf(wd, QString(), QStringLiteral("vars.xml")), QByteArray("(none)"));
        QCOMPARE(copyOf(wd, QStringLiteral("directory/"), QStringLiteral("b.xml")), QByteArray(20000, char('a' + 60 % 26)));
        const QStringList p = packs(wd);
        QVERIFY2(p.size() <= 17, qPrintable(p.join(u' ')));
        qint64 onDisk = 0;
        for (const QString& f : p) onDisk += QFileInfo(ServerCopy::Folder(wd) + f).size();
        QVERIFY2(onDisk <= 4 * 20003 + 17 * 65536, qPrintable(QString::number(onDisk)));

        // An editor writing the working file in place leaves the copy alone.
        {
            QFile f(wd + QStringLiteral("directory/a.xml"));
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.write("XX");
        }
        QCOMPARE(copyOf(wd, QStringLiteral("directory/"), QStringLiteral("a.xml")), QByteArray("a60"));
    }

    // A copy written by an older version: separate files below files/ and a
    // manifest without packs. It is read as it is; the next update moves its
    // files into a pack and removes the folder. A file of it that is gone is
    // left out, so the next download fetches it.
    void olderCopyIsReadAndConverted()
    {
        QTemporaryDir dir;
        const QString wd = dir.path() + u'/';
        const QString files = ServerCopy::FilesFolder(wd);
        KxTest::WriteBytes(files + QStringLiteral("vars.xml"), "<include>vars</include>\n");
        KxTest::WriteBytes(files + QStringLiteral("directory/default/1000.xml"), "<include>1000</include>\n");
        KxTest::WriteBytes(files + QStringLiteral("odd/with space.xml"), "space\n");
        const QByteArray manifest = QByteArrayLiteral("kestrix-server-copy 1\n/etc/freeswitch/\n")
                                    + "24 1700000000.5000000000 vars.xml" + '\0'
                                    + "24 1700000001.0000000000 directory/default/1000.xml" + '\0'
                                    + "6 1700000002.0000000000 odd/with space.xml" + '\0'
                                    + "5 1700000003.0000000000 lost.xml" + '\0';
        KxTest::WriteBytes(ServerCopy::Folder(wd) + QStringLiteral("manifest"), manifest);

        ServerCopy::TManifest m = ServerCopy::ReadManifest(wd, Conf);
        QCOMPARE(m.size(), 4);
        QCOMPARE(m.value(QStringLiteral("vars.xml")).Time, QStringLiteral("1700000000.5000000000"));
        QCOMPARE(ServerCopy::EntrySeconds(m.value(QStringLiteral("vars.xml"))), qint64(1700000000));
        QCOMPARE(copyOf(wd, QStringLiteral("directory/default/"), QStringLiteral("1000.xml")), QByteArray("<include>1000</include>\n"));
        ServerCopy::TPresence present(wd);
        QVERIFY(present.Has(QStringLiteral("vars.xml"), m.value(QStringLiteral("vars.xml"))));
        QVERIFY(!present.Has(QStringLiteral("lost.xml"), m.value(QStringLiteral("lost.xml"))));

        commit(wd, {{QStringLiteral("directory/default/1001.xml"), "<include>1001</include>\n"}});
        QVERIFY(!QFileInfo::exists(files));
        QVERIFY(KxTest::ReadBytes(ServerCopy::Folder(wd) + QStringLiteral("manifest")).startsWith("kestrix-server-copy 2\n"));
        m = ServerCopy::ReadManifest(wd, Conf);
        QStringList names = m.keys();
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("directory/default/1000.xml"), QStringLiteral("directory/default/1001.xml"),
                                     QStringLiteral("odd/with space.xml"), QStringLiteral("vars.xml")}));
        // The times of the server stay, so the next download does not fetch these again.
        QCOMPARE(m.value(QStringLiteral("odd/with space.xml")).Time, QStringLiteral("1700000002.0000000000"));
        QCOMPARE(copyOf(wd, QString(), QStringLiteral("vars.xml")), QByteArray("<include>vars</include>\n"));
        QCOMPARE(copyOf(wd, QStringLiteral("odd/"), QStringLiteral("with space.xml")), QByteArray("space\n"));
        QCOMPARE(copyOf(wd, QStringLiteral("directory/default/"), QStringLiteral("1001.xml")), QByteArray("<include>1001</include>\n"));
        QCOMPARE(packs(wd).size(), 1);
    }

    // A pack that was never finished (an update that broke off) is not part
    // of the copy and goes at the next update; a manifest of another folder
    // or a damaged one counts as no copy.
    void unfinishedAndForeignCopiesCountForNothing()
    {
        QTemporaryDir dir;
        const QString wd = dir.path() + u'/';
        commit(wd, {{QStringLiteral("vars.xml"), "v1"}});
        {
            ServerCopy::TPackWriter broken(wd, ServerCopy::Folder(wd));
            broken.Append("half of a file");
            QVERIFY(packs(wd).size() == 2);
        }
        QCOMPARE(packs(wd).size(), 1); // dropped without Save: the unfinished pack goes
        KxTest::WriteBytes(ServerCopy::Folder(wd) + QStringLiteral(".pack-left"), "left by a killed run");
        commit(wd, {{QStringLiteral("vars.xml"), "v2"}});
        QCOMPARE(packs(wd), QStringList{QStringLiteral("pack-1")});
        QCOMPARE(copyOf(wd, QString(), QStringLiteral("vars.xml")), QByteArray("v2"));
        QVERIFY(ServerCopy::ReadManifest(wd, QStringLiteral("/etc/other/")).isEmpty());
        QByteArray manifest = KxTest::ReadBytes(ServerCopy::Folder(wd) + QStringLiteral("manifest"));
        manifest.replace(" 1 0 vars.xml", " x 0 vars.xml");
        KxTest::WriteBytes(ServerCopy::Folder(wd) + QStringLiteral("manifest"), manifest);
        QVERIFY(ServerCopy::ReadManifest(wd, Conf).isEmpty());
    }
};

KX_TEST_MAIN(TestServerCopy)
#include "tst_ServerCopy.moc"
