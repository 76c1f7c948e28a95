// Writing many files as one batch, and the pending list with many entries.
#include "KxTest.h"

#include "store/IniFile.h"
#include "store/KXGlobalsCB.h"
#include "store/KxError.h"
#include "store/Store.h"
#include "store/WriteBatch.h"
#include "store/filesneedingcommitinglist.h"

#include <QDateTime>

class TestWriteBatch : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void init()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        QDir(Store::AppConfigDir()).removeRecursively();
    }

    // Until the batch ends the files on disk keep their old content, while
    // reading through the store sees the new one; then every file is in
    // place and nothing is left beside it.
    void filesArePutInPlaceAtTheEnd()
    {
        // The old content is written first so that the check below can tell the bytes still on
        // disk from the ones the batch holds.
        KxTest::WriteBytes(path(QStringLiteral("a.usr")), "[General]\r\nName=old\r\n");
        {
            // The batch lives only inside this block, so the checks after the closing brace run
            // once it has been committed and destroyed.
            TWriteBatch batch;
            TIniFile a(path(QStringLiteral("a.usr")));
            a.WriteString(QStringLiteral("General"), QStringLiteral("Name"), QStringLiteral("new"));
            // Inside a batch UpdateFile only queues the new content; the comparison two lines down
            // shows the file on disk still has its old bytes.
            a.UpdateFile();
            // The folder "sub" does not exist yet; the test expects the commit to create it
            // together with the file.
            Store::WriteGeneratedFile(path(QStringLiteral("sub/b.xml")), {QStringLiteral("<include>")});
            QCOMPARE(KxTest::ReadBytes(path(QStringLiteral("a.usr"))), QByteArray("[General]\r\nName=old\r\n"));
            QVERIFY(!QFile::exists(path(QStringLiteral("sub/b.xml"))));
            // A second reader opened on the same path sees "new" even though the disk still holds
            // "old", so reads go through the pending content of the batch.
            const TIniFile again(path(QStringLiteral("a.usr")));
            QCOMPARE(again.ReadString(QStringLiteral("General"), QStringLiteral("Name"), QString()), QStringLiteral("new"));
            batch.Commit();
        }
        QCOMPARE(KxTest::ReadBytes(path(QStringLiteral("a.usr"))), QByteArray("[General]\r\nName=new\r\n"));
        QCOMPARE(KxTest::ReadBytes(path(QStringLiteral("sub/b.xml"))), QByteArray("<include>\r\n"));
        // Among the non-hidden files of the top folder only a.usr remains once the batch ends.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{QStringLiteral("a.usr")});
        QCOMPARE(QDir(path(QStringLiteral("sub"))).entryList(QDir::Files), QStringList{QStringLiteral("b.xml")});
    }

    // Leaving the block without Commit still has to put c.txt in place, which did not exist
    // before.
    void batchEndedWithoutCommitStillWrites()
    {
        {
            TWriteBatch batch;
            Store::WriteFileAtomically(path(QStringLiteral("c.txt")), "c");
        }
        QCOMPARE(KxTest::ReadBytes(path(QStringLiteral("c.txt"))), QByteArray("c"));
    }

    // The modification time is set three days back, so a rewrite of the same bytes would show up
    // as a newer time.
    void unchangedFileIsLeftAlone()
    {
        KxTest::WriteBytes(path(QStringLiteral("same.txt")), "same");
        const QDateTime old = QDateTime::currentDateTime().addDays(-3);
        {
            // The inner block closes the QFile before the batch touches the file, so the new time
            // is already set when the write is compared.
            QFile f(path(QStringLiteral("same.txt")));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        TWriteBatch batch;
        Store::WriteFileAtomically(path(QStringLiteral("same.txt")), "same");
        batch.Commit();
        // Times are compared in whole seconds, so any sub-second part kept by the file system or
        // by QDateTime plays no part.
        QCOMPARE(QFileInfo(path(QStringLiteral("same.txt"))).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    }

    // The file exists with "old" before the batch; the queued write of "new" is dropped by the
    // later delete, the read inside the batch already fails, and after Commit the file is gone.
    void deleteInsideBatchDropsTheWrite()
    {
        KxTest::WriteBytes(path(QStringLiteral("gone.txt")), "old");
        TWriteBatch batch;
        Store::WriteFileAtomically(path(QStringLiteral("gone.txt")), "new");
        Store::DeleteFileIfExists(path(QStringLiteral("gone.txt")));
        QByteArray data;
        QVERIFY(!Store::ReadFileBytes(path(QStringLiteral("gone.txt")), data));
        batch.Commit();
        QVERIFY(!QFile::exists(path(QStringLiteral("gone.txt"))));
    }

    // A file that cannot be written is named, and keeps the others of the
    // batch out too: a record file never goes in without its generated file.
    void failureNamesTheFileAndPutsNoneInPlace()
    {
        // "blocker" is a plain file, so the folder needed for blocker/x.txt cannot be created and
        // that write fails at commit.
        KxTest::WriteBytes(path(QStringLiteral("blocker")), "a file where a folder should be");
        KxTest::WriteBytes(path(QStringLiteral("ok1.txt")), "old 1");
        TWriteBatch batch;
        // One good file is queued before the failing one and one after it, so the check covers
        // both orders.
        Store::WriteFileAtomically(path(QStringLiteral("ok1.txt")), "1");
        Store::WriteFileAtomically(path(QStringLiteral("blocker/x.txt")), "x");
        Store::WriteFileAtomically(path(QStringLiteral("ok2.txt")), "2");
        try {
            batch.Commit();
            // Reached only when Commit returns normally, which turns a silent success into a
            // failure.
            QFAIL("no error");
        } catch (const EKXError& e) {
            QVERIFY2(e.Message.contains(QStringLiteral("blocker")), qPrintable(e.Message));
        }
        QCOMPARE(KxTest::ReadBytes(path(QStringLiteral("ok1.txt"))), QByteArray("old 1"));
        QVERIFY(!QFile::exists(path(QStringLiteral("ok2.txt"))));
        // Hidden files are listed too, so any temporary file left next to the targets would make
        // this comparison fail; only the two files made before the batch may remain.
        QCOMPARE(QDir(path(QString())).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("blocker"), QStringLiteral("ok1.txt")}));
    }

    // Ids taken inside a batch read back the counter written just before.
    void idsTakenInsideBatchAreConsecutive()
    {
        // Both ids are taken inside one batch: the second call has to read the counter the first
        // call queued, not the older value on disk.
        TWriteBatch batch;
        const int first = TKXGlobalsCB::TakeNextId(TIdCounter::User);
        const int second = TKXGlobalsCB::TakeNextId(TIdCounter::User);
        QCOMPARE(second, first + 1);
        batch.Commit();
        // A fresh control block loaded after Commit shows the counter that was written, equal to
        // the last id handed out.
        TKXGlobalsCB cb;
        cb.LoadFromFile();
        QCOMPARE(cb.LastUserId, second);
    }

    // Thousands of entries: a file entered again still takes its first
    // entry's place, also after a removal and after an entry was changed in
    // its place.
    void pendingListKeepsOneEntryPerFile()
    {
        TFilesNeedingCommitingList list;
        const QString d = QStringLiteral("/etc/freeswitch/directory/office/");
        // 5000 put entries for 0.usr to 4999.usr, all for the same destination folder, at indexes
        // 0 to 4999.
        for (int i = 0; i < 5000; ++i)
            list.Add(TFileNeedingCommiting(QStringLiteral("/w/"), QString::number(i) + QStringLiteral(".usr"), d, fnaaPut));
        // Same file name and folder as entry 10, so the delete replaces that entry in place and
        // the count stays 5000.
        list.Add(TFileNeedingCommiting(QString(), QStringLiteral("10.usr"), d, fnaaDelete));
        // Same file name but a different destination folder, so this is a new entry at index 5000
        // and the count becomes 5001.
        list.Add(TFileNeedingCommiting(QStringLiteral("/w/"), QStringLiteral("10.usr"), QStringLiteral("/etc/other/"), fnaaPut));
        QCOMPARE(list.Count(), 5001);
        QCOMPARE(list.Items(10)->ActionType, qint32(fnaaDelete));
        QCOMPARE(list.Items(5000)->DestFolder, QStringLiteral("/etc/other/"));

        // Removing index 3 shifts later entries down by one: 4999.usr moves from 4999 to 4998, and
        // the count drops back to 5000.
        list.Delete(3);
        // After the shift, the matching entry is found at its new index 4998 and replaced there,
        // so the count stays 5000.
        list.Add(TFileNeedingCommiting(QString(), QStringLiteral("4999.usr"), d, fnaaDelete));
        QCOMPARE(list.Count(), 5000);
        QCOMPARE(list.Items(4998)->SrcFile, QStringLiteral("4999.usr"));
        QCOMPARE(list.Items(4998)->ActionType, qint32(fnaaDelete));

        // The name is changed through the pointer Items returns; the list's lookup has to follow
        // that change.
        list.Items(0)->SrcFile = QStringLiteral("renamed.usr");
        // "0.usr" no longer matches any entry, so it is appended and the count goes from 5000 to
        // 5001.
        list.Add(TFileNeedingCommiting(QString(), QStringLiteral("0.usr"), d, fnaaDelete));
        QCOMPARE(list.Count(), 5001);
        // "renamed.usr" now matches entry 0, so it replaces that entry and the count stays 5001.
        list.Add(TFileNeedingCommiting(QString(), QStringLiteral("renamed.usr"), d, fnaaDelete));
        QCOMPARE(list.Count(), 5001);
        QCOMPARE(list.Items(0)->ActionType, qint32(fnaaDelete));
    }
};

KX_TEST_MAIN(TestWriteBatch)
#include "tst_WriteBatch.moc"
