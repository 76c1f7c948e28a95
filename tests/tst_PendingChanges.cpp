// The list of files waiting for the next commit and its stored form.
#include "KxTest.h"
#include "core/DBInterface.h"
#include "store/Store.h"
#include "store/filesneedingcommitinglist.h"

namespace {
TFileNeedingCommiting entry(const QString& file, const QString& dest, int action = fnaaPut)
{
    return TFileNeedingCommiting(action == fnaaPut ? QStringLiteral("/w/") : QString(), file, dest, action);
}
QStringList describe(const TFilesNeedingCommitingList& list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out << QStringLiteral("%1 %2%3").arg(list.Items(i)->ActionType).arg(list.Items(i)->DestFolder,
                                                                           list.Items(i)->SrcFile);
    return out;
}
} // namespace

class TestPendingChanges : public QObject {
    Q_OBJECT
private slots:
    void init() { QDir(Store::AppConfigDir()).removeRecursively(); }

    void sameFileReplacesInPlace()
    {
        TFilesNeedingCommitingList list;
        const QString dir = QStringLiteral("/etc/freeswitch/directory/default/");
        list.Add(entry(QStringLiteral("100.usr"), dir));
        list.Add(entry(QStringLiteral("100.xml"), dir));
        list.Add(entry(QStringLiteral("101.usr"), dir));
        list.Add(entry(QStringLiteral("100.usr"), dir));               // saved again
        list.Add(entry(QStringLiteral("100.xml"), dir, fnaaDelete));   // then deleted
        list.Add(entry(QStringLiteral("100.usr"), QStringLiteral("/etc/freeswitch/directory/other/")));
        QCOMPARE(describe(list), QStringList({"0 " + dir + "100.usr", "1 " + dir + "100.xml", "0 " + dir + "101.usr",
                                              "0 /etc/freeswitch/directory/other/100.usr"}));
        QCOMPARE(list.Items(1)->SrcFolder, QString());
    }

    void localAddressEntersNoUploads()
    {
        TDBInterface db(QStringLiteral("default"), nullptr);
        db.ControlBlock->LastIPAddress = QStringLiteral("local");
        db.AddFileNeedingCommiting(QStringLiteral("/w/"), QStringLiteral("vars.xml"),
                                   QStringLiteral("/etc/freeswitch/"), fnaaPut);
        QCOMPARE(db.FilesNeedingCommiting->Count(), 0);
        db.ControlBlock->LastIPAddress = QStringLiteral("192.0.2.1");
        db.AddFileNeedingCommiting(QStringLiteral("/w/"), QStringLiteral("vars.xml"),
                                   QStringLiteral("/etc/freeswitch/"), fnaaPut);
        QCOMPARE(db.FilesNeedingCommiting->Count(), 1);
    }

    // With ten or more stored entries, listing order would put 10.fnc before
    // 2.fnc; they must come back in the order written.
    void storedEntriesComeBackInWrittenOrder()
    {
        const QString dest = QStringLiteral("/etc/freeswitch/directory/default/");
        TDBInterface db(QStringLiteral("default"), nullptr);
        for (int i = 0; i < 12; ++i)
            db.FilesNeedingCommiting->Add(entry(QString::number(100 + i) + QStringLiteral(".xml"), dest,
                                                i % 3 ? fnaaPut : fnaaDelete));
        const QStringList written = describe(*db.FilesNeedingCommiting);
        db.SaveFilesNeedingCommiting();
        const QString folder = TDBInterface::PendingChangesFolder();
        QCOMPARE(folder, Store::AppConfigDir() + QStringLiteral("fnc/"));
        QVERIFY(QFile::exists(folder + QStringLiteral("12.fnc")));
        KxTest::CompareLines(KxTest::ReadBytes(folder + QStringLiteral("2.fnc")),
                             {"[General]", "ActionType=0", "SrcFile=101.xml", "SrcFolder=/w/",
                              "DestFolder=" + dest});

        TDBInterface next(QStringLiteral("default"), nullptr);
        next.LoadFilesNeedingCommiting();
        QCOMPARE(describe(*next.FilesNeedingCommiting), written);
        // Reading takes nothing away: the stored list is what is pending
        // until a commit has sent it.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 12);
    }

    // A stored entry that cannot be sent as it is is skipped, named, and
    // kept aside for the administrator; the sound entries around it load.
    void unusableStoredEntryIsSkippedAndKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("why");
        QTest::newRow("no action") << QByteArray("[General]\r\nSrcFile=a.xml\r\nDestFolder=/etc/freeswitch/\r\n") << "action";
        QTest::newRow("unknown action")
            << QByteArray("[General]\r\nActionType=7\r\nSrcFile=a.xml\r\nDestFolder=/etc/freeswitch/\r\n") << "action";
        QTest::newRow("no server folder") << QByteArray("[General]\r\nActionType=0\r\nSrcFile=a.xml\r\nSrcFolder=/w/\r\n")
                                          << "server folder";
        QTest::newRow("root folder")
            << QByteArray("[General]\r\nActionType=0\r\nSrcFile=a.xml\r\nSrcFolder=/w/\r\nDestFolder=/\r\n") << "server folder";
        QTest::newRow("climbs out")
            << QByteArray("[General]\r\nActionType=1\r\nSrcFile=a.xml\r\nDestFolder=/etc/freeswitch/../../root/\r\n")
            << "server folder";
        QTest::newRow("no file name") << QByteArray("[General]\r\nActionType=1\r\nDestFolder=/etc/freeswitch/\r\n") << "file name";
        QTest::newRow("upload without local folder")
            << QByteArray("[General]\r\nActionType=0\r\nSrcFile=a.xml\r\nDestFolder=/etc/freeswitch/\r\n") << "local folder";
        QTest::newRow("cut short") << QByteArray("[General]\r\nActionTy") << "action";
    }
    void unusableStoredEntryIsSkippedAndKeptAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, why);
        const QString folder = TDBInterface::PendingChangesFolder();
        QDir(folder).removeRecursively();
        const QString dest = QStringLiteral("/etc/freeswitch/directory/default/");
        TFilesNeedingCommitingList good;
        good.Add(entry(QStringLiteral("100.xml"), dest, fnaaPut));
        good.Add(entry(QStringLiteral("101.xml"), dest, fnaaDelete));
        good.SaveToFolder(folder);
        KxTest::WriteBytes(folder + QStringLiteral("2.fnc"), content); // between the two
        KxTest::WriteBytes(folder + QStringLiteral("3.fnc"), KxTest::ReadBytes(folder + QStringLiteral("1.fnc")).replace("100.xml", "102.xml"));

        TDBInterface db(QStringLiteral("default"), nullptr);
        db.LoadFilesNeedingCommiting();
        QCOMPARE(describe(*db.FilesNeedingCommiting).size(), 2);
        QCOMPARE(db.FilesNeedingCommiting->Items(0)->SrcFile, QStringLiteral("100.xml"));
        QCOMPARE(db.FilesNeedingCommiting->Items(1)->SrcFile, QStringLiteral("102.xml"));
        QCOMPARE(db.PendingProblems.size(), 1);
        QVERIFY2(db.PendingProblems[0].contains(folder + QStringLiteral("2.fnc")), qPrintable(db.PendingProblems[0]));
        QVERIFY2(db.PendingProblems[0].contains(why), qPrintable(db.PendingProblems[0]));
        const QStringList aside = QDir(folder + QStringLiteral("unreadable")).entryList(QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(KxTest::ReadBytes(folder + QStringLiteral("unreadable/") + aside[0]), content);

        // Storing the list again keeps the entry aside as it is.
        db.FilesNeedingCommiting->Add(entry(QStringLiteral("103.xml"), dest, fnaaPut));
        db.SaveFilesNeedingCommiting();
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.fnc")}, QDir::Files).size(), 3);
        QCOMPARE(KxTest::ReadBytes(folder + QStringLiteral("unreadable/") + aside[0]), content);
    }
};

KX_TEST_MAIN(TestPendingChanges)
#include "tst_PendingChanges.moc"
