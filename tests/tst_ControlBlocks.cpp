// Settings and Id counters in the application configuration folder.
#include "KxTest.h"
#include "store/IniFile.h"
#include "store/KXCB.h"
#include "store/KXGlobalsCB.h"
#include "store/KesFSGlobalsCB.h"
#include "store/Store.h"

// init wipes the application configuration folder before every test, so each test starts as a
// first start and the Id counters start at zero.
class TestControlBlocks : public QObject {
    Q_OBJECT
private slots:
    void init() { QDir(Store::AppConfigDir()).removeRecursively(); }

    // Loading without a file creates the configuration folder and leaves every setting at its
    // default.
    void firstStartGivesDefaults()
    {
        TKXControlBlock cb;
        cb.LoadFromFile();
        QVERIFY(QFileInfo(Store::AppConfigDir()).isDir());
        QVERIFY(cb.FirstTimeRun);
        QCOMPARE(cb.SplitterPos, 170);
        QCOMPARE(cb.TrunkKeyColWidth, 150);
        QCOMPARE(cb.OutboundRouteKeyColWidth, 150);
        QCOMPARE(cb.LastDomain, QString());
        QCOMPARE(cb.LastIPAddress, QString());
        // With no setting stored, the working directory is the configuration folder itself.
        QCOMPARE(cb.WorkingDir, Store::AppConfigDir());
        QCOMPARE(cb.FormWidth, 680);
        QCOMPARE(cb.FormHeight, 430);
    }

    // Saving writes all keys under [General] in a fixed order; unset ones keep their defaults, and
    // the lines are compared one by one.
    void settingsRoundTripInKeyOrder()
    {
        TKXControlBlock cb;
        cb.SplitterPos = 250;
        cb.FirstTimeRun = false;
        cb.LastDomain = QStringLiteral("office");
        cb.LastIPAddress = QStringLiteral("192.0.2.10");
        cb.WorkingDir = QStringLiteral("/srv/kx");
        cb.SaveToFile();
        // The folder path is joined directly to the name, so AppConfigDir ends with a separator.
        QCOMPARE(TKXControlBlock::SettingsFilePath(), Store::AppConfigDir() + QStringLiteral("Kestrix.cfg"));
        KxTest::CompareLines(KxTest::ReadBytes(TKXControlBlock::SettingsFilePath()),
                             {"[General]", "FirstTimeRun=0", "LastViewedTab=0", "FormTop=50", "FormLeft=50",
                              "FormWidth=680", "FormHeight=430", "SplitterPos=250", "TrunkKeyColWidth=150",
                              "OutboundRouteKeyColWidth=150", "LastDomain=office", "LastIPAddress=192.0.2.10",
                              "MaxProgBarInitialTransfer=0", "WorkingDir=/srv/kx"});
        TKXControlBlock again;
        again.LoadFromFile();
        QCOMPARE(again.SplitterPos, 250);
        QCOMPARE(again.FirstTimeRun, false);
        QCOMPARE(again.LastIPAddress, QStringLiteral("192.0.2.10"));
        QCOMPARE(again.WorkingDir, QStringLiteral("/srv/kx"));
    }

    // Each counter kind counts on its own and each taken Id is saved; the [Ids] keys come in
    // alphabetical order.
    void consecutiveIdsAndMissingGlobalsStartAtOne()
    {
        QCOMPARE(TKXGlobalsCB::TakeNextId(TIdCounter::User), 1);
        QCOMPARE(TKXGlobalsCB::TakeNextId(TIdCounter::User), 2);
        QCOMPARE(TKXGlobalsCB::TakeNextId(TIdCounter::Gateway), 1);
        TKXGlobalsCB cb;
        cb.LoadFromFile();
        QCOMPARE(cb.LastUserId, 2);
        QCOMPARE(cb.LastGatewayId, 1);
        KxTest::CompareLines(KxTest::ReadBytes(TKXGlobalsCB::FilePath()),
                             {"[General]", "FreeSWITCHConfDir=", "RingbackCountry=uk", "", "[Ids]",
                              "LastCallGroupId=0", "LastGatewayId=1", "LastInboundRouteId=0",
                              "LastInboundRouteDestId=0", "LastUserId=2"});
    }

    // A lost globals.glo must not hand out an Id that a loaded record holds.
    void nextIdStaysAboveLoadedIds()
    {
        // The second argument is the highest Id among loaded records: with last 0 and 7 given the
        // next is 8; then last 8 beats 3, giving 9.
        QCOMPARE(TKXGlobalsCB::TakeNextId(TIdCounter::CallGroup, 7), 8);
        QCOMPARE(TKXGlobalsCB::TakeNextId(TIdCounter::CallGroup, 3), 9);
        TKXGlobalsCB cb;
        cb.LoadFromFile();
        QCOMPARE(cb.LastCallGroupId, 9);
    }

    // The engine globals class reads and writes the same file; saving it must keep the [Ids]
    // counters already there.
    void engineGlobalsKeepCounters()
    {
        QCOMPARE(TKXGlobalsCB::TakeNextId(TIdCounter::InboundRoute), 1);
        QCOMPARE(TKXGlobalsCB::TakeNextId(TIdCounter::InboundRouteDest), 1);
        TKesFSGlobalsCB g;
        g.LoadFromFile(TKXGlobalsCB::FilePath());
        QCOMPARE(g.RingbackCountry, QStringLiteral("uk"));
        g.RingbackCountry = QStringLiteral("us");
        g.SaveToFile(TKXGlobalsCB::FilePath());
        TKXGlobalsCB cb;
        cb.LoadFromFile();
        QCOMPARE(cb.RingbackCountry, QStringLiteral("us"));
        QCOMPARE(cb.LastInboundRouteId, 1);
        QCOMPARE(cb.LastInboundRouteDestId, 1);
    }
};

KX_TEST_MAIN(TestControlBlocks)
#include "tst_ControlBlocks.moc"
