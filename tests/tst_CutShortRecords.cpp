// A record file cut short (a full disk, a broken transfer, a killed program)
// of any kind is reported as unreadable with its name and never loads with
// empty fields; a new record never takes the number or name of such a file,
// which stays exactly as it was.
#include "KxTest.h"
#include "RecordText.h"

#include "core/DBInterface.h"
#include "core/RecordChecks.h"
#include "store/KXGlobalsCB.h"
#include "records/CallGroupList.h"
#include "records/DPEExtensionNoVM.h"
#include "records/DPEExtensionWithVM.h"
#include "records/Gateway.h"
#include "records/InboundRouteDestList.h"
#include "records/InboundRouteList.h"
#include "records/OutboundRouteList.h"
#include "records/UserList.h"
#include "records/basicdialplanentrylist.h"
#include "records/gatewaylist.h"

#include <QTemporaryDir>
#include <functional>

namespace {

// One record kind: a file of it as the program writes it, how the kind is
// loaded and counted, and a new record that wants the same number or name.
struct TKindSample {
    // Where the record file is written, inside the folders of db.
    QString Path;
    // The complete file text, as the kind's own writer produces it.
    QByteArray Whole;
    QStringList Required; // the keys a file of this kind must hold
    // Reloads every record of the kind, which refills db.LoadProblems.
    std::function<void()> Load;
    // How many records of the kind were loaded.
    std::function<int()> Listed;
    // Tries to add (and write) a new record with the file's number or name;
    // returns what refused it, or an empty text when it was taken.
    std::function<QString()> TakeItsPlace;
};

// Runs f and gives the message it was refused with (empty: it was not).
QString refusal(const std::function<void()>& f)
{
    // Only EKXError counts as a refusal; any other exception leaves the test.
    try {
        f();
    } catch (const EKXError& e) {
        // An empty message becomes "(refused)", so a refusal never looks like an accepted record.
        return e.Message.isEmpty() ? QStringLiteral("(refused)") : e.Message;
    }
    return {};
}

// The check's message; empty means the check passed.
QString failed(const TCheckResult& r) { return r.Message; }

// The lambdas capture db by reference, so db must outlive the returned sample, as it does in the
// test's scope.
TKindSample sample(TDBInterface& db, const QString& kind)
{
    TKindSample s;
    if (kind == QLatin1String("user")) {
        TUser u;
        u.SetDefaults(100);
        u.Id = 4;
        u.Name = QStringLiteral("Ann");
        s.Path = db.UsersFolder() + QStringLiteral("100.usr");
        s.Whole = KxTest::RecordText(u);
        s.Required = TUser::RequiredKeys();
        s.Load = [&db] { db.LoadUsers(); };
        s.Listed = [&db] { return db.Users->Count(); };
        s.TakeItsPlace = [&db] {
            // If the next extension offered is 100, the unreadable file's number counts as free,
            // so its place was taken.
            if (db.NextExtension() == QLatin1String("100")) return QString();
            // A passing check means the number was taken; when the check refuses, adding and
            // saving directly must also refuse, and that refusal is returned.
            const QString check = failed(RecordChecks::CheckUser(db, TEditMode::Add, QStringLiteral("100"),
                                                                 QStringLiteral("Secret123"), QStringLiteral("Bob")));
            if (check.isEmpty()) return QString();
            return refusal([&db] {
                auto* u = new TUser;
                u->SetDefaults(100);
                db.AddUser(u);
                db.SaveUsers();
            });
        };
    } else if (kind == QLatin1String("trunk")) {
        TGateway t;
        // The trunk is filled from a built-in template before its Id and name are set.
        t.ApplyTemplate(TGateway::gtGradwell);
        t.Id = 3;
        t.Name = QStringLiteral("Carrier");
        s.Path = db.TrunkFolder() + QStringLiteral("Carrier.trk");
        s.Whole = KxTest::RecordText(t);
        s.Required = TGateway::RequiredKeys();
        s.Load = [&db] { db.LoadTrunks(); };
        s.Listed = [&db] { return db.Gateways->Count(); };
        s.TakeItsPlace = [&db] {
            return refusal([&db] {
                auto* t = new TGateway;
                t->Name = QStringLiteral("Carrier");
                db.AddTrunk(t);
                db.SaveTrunks();
            });
        };
    } else if (kind == QLatin1String("call group")) {
        TKXCallGroup g;
        g.Id = 2;
        g.Name = QStringLiteral("Sales");
        g.Members = {QStringLiteral("101"), QStringLiteral("102")};
        s.Path = db.CallGroupsFolder() + QStringLiteral("Sales.cgp");
        s.Whole = KxTest::RecordText(g);
        s.Required = TKXCallGroup::RequiredKeys();
        s.Load = [&db] { db.LoadCallGroups(); };
        s.Listed = [&db] { return db.CallGroups->Count(); };
        s.TakeItsPlace = [&db] {
            return refusal([&db] {
                auto* g = new TKXCallGroup;
                g->Name = QStringLiteral("Sales");
                db.AddCallGroup(g);
                db.SaveCallGroups();
            });
        };
    } else if (kind == QLatin1String("inbound route")) {
        TInboundRoute r;
        r.Reset(QStringLiteral("office"));
        r.Id = 5;
        r.Name = QStringLiteral("Main");
        r.FileName = QStringLiteral("Main.ibr");
        r.DestinationNumber = QStringLiteral("300");
        s.Path = db.InboundRoutesFolder() + QStringLiteral("Main.ibr");
        s.Whole = KxTest::RecordText(r);
        s.Required = TInboundRoute::RequiredKeys();
        s.Load = [&db] { db.LoadInboundRoutes(); };
        s.Listed = [&db] { return db.InboundRoutes->Count(); };
        s.TakeItsPlace = [&db] {
            const QString check = failed(RecordChecks::CheckInboundRoute(db, TEditMode::Add, QStringLiteral("Main")));
            if (check.isEmpty()) return QString();
            return refusal([&db] {
                auto* r = new TInboundRoute;
                db.ResetInboundRoute(*r);
                r->Name = QStringLiteral("Main");
                db.AddInboundRoute(r);
                db.SaveInboundRoutes();
            });
        };
    } else if (kind == QLatin1String("inbound route step")) {
        TKXInboundRouteDest d;
        d.Id = 7;
        d.InboundRouteId = 5;
        d.Name = QStringLiteral("Main_1");
        d.DestinationType = irdExtension;
        d.Destination = QStringLiteral("101");
        d.Position = 0;
        s.Path = db.InboundRoutesFolder() + QStringLiteral("Main_1.ird");
        s.Whole = KxTest::RecordText(d);
        s.Required = TKXInboundRouteDest::RequiredKeys();
        s.Load = [&db] { db.LoadInboundRouteDests(); };
        s.Listed = [&db] { return db.InboundRouteDests->Count(); };
        s.TakeItsPlace = [&db] {
            return refusal([&db] {
                // The route is owned by the unique_ptr until AddInboundRoute takes it, so it is
                // deleted if adding the step throws.
                auto r = std::make_unique<TInboundRoute>();
                db.ResetInboundRoute(*r);
                r->Name = QStringLiteral("Other");
                auto* step = new TKXInboundRouteDest;
                step->Name = QStringLiteral("Main_1");
                step->DestinationType = irdMailbox;
                step->Destination = QStringLiteral("101");
                db.AddInboundRouteDest(*r, step);
                db.AddInboundRoute(r.release());
                db.SaveInboundRoutes();
            });
        };
    } else if (kind == QLatin1String("outbound route")) {
        TOutboundRoute o;
        o.Id = 1;
        o.Name = QStringLiteral("Outside");
        o.DigitForOutsideLine = QStringLiteral("9");
        o.Trunk = QStringLiteral("Carrier");
        s.Path = db.OutboundRoutesFolder() + QStringLiteral("Outside.obr");
        s.Whole = KxTest::RecordText(o);
        s.Required = TOutboundRoute::RequiredKeys();
        s.Load = [&db] { db.LoadOutboundRoutes(); };
        s.Listed = [&db] { return db.OutboundRoutes->Count(); };
        s.TakeItsPlace = [&db] {
            const QString check = failed(
                RecordChecks::CheckOutboundRoute(db, TEditMode::Add, QStringLiteral("Outside"), QStringLiteral("Carrier")));
            if (check.isEmpty()) return QString();
            return refusal([&db] {
                auto* o = new TOutboundRoute;
                o->Name = QStringLiteral("Outside");
                o->Trunk = QStringLiteral("Carrier");
                db.AddOutboundRoute(o);
                db.SaveOutboundRoutes();
            });
        };
    } else {
        // Dialplan entries: the file is 00_<number>.dpe; a new extension entry
        // for the same number would be written into it.
        int number = 0;
        if (kind == QLatin1String("entry with voicemail") || kind == QLatin1String("entry without voicemail")) {
            // Each entry kind gets its own number, so their files 00_201.dpe and 00_202.dpe
            // differ.
            number = kind.contains(QLatin1String("without")) ? 202 : 201;
            TDPEExtensionWithVM with;
            TDPEExtensionNoVM without;
            with.Id = without.Id = 1;
            with.NumberDialled = without.NumberDialled = number;
            with.ExtToRing = without.ExtToRing = number;
            with.Name = without.Name = QStringLiteral("Reception");
            s.Whole = number == 201 ? KxTest::RecordText(with) : KxTest::RecordText(without);
        } else if (kind == QLatin1String("call group entry")) {
            number = 500;
            // Call group entry text written by hand with CRLF line ends and keys in alphabetical
            // order.
            s.Whole = "[General]\r\nCallGroupToRing=Sales\r\nDialplanEntryType=4\r\nLegTimeout=20\r\nName=Sales line\r\n"
                      "NumberDialled=500\r\nRingType=1\r\n";
        } else if (kind == QLatin1String("voicemail main entry")) {
            number = 98;
            s.Whole = "[General]\r\nDialplanEntryType=5\r\nName=Voicemail\r\nNumberDialled=98\r\n";
        } else {
            // qFatal aborts the run for a kind the table does not know.
            qFatal("unknown kind %s", qPrintable(kind));
        }
        s.Path = db.DialplanEntryFolder() + QStringLiteral("00_%1.dpe").arg(number);
        // The required keys of a dialplan entry depend on its contents, so they are read from the
        // parsed text.
        s.Required = TBasicDialplanEntry::RequiredKeys(TIniFile::FromText(QString::fromUtf8(s.Whole)));
        s.Load = [&db] { db.LoadDialplanEntries(); };
        s.Listed = [&db] { return db.BasicDialplanEntries->Count(); };
        s.TakeItsPlace = [&db, number] {
            // A default entry accepted for the number means the unreadable file's place was taken.
            if (db.AddDefaultDialplanEntry(number)) return QString();
            return refusal([&db, number] {
                TDPEExtensionNoVM e;
                e.NumberDialled = number;
                e.ExtToRing = number;
                e.Id = db.NextDialplanEntryId();
                db.SaveDPEExtensionNoVM(e);
            });
        };
    }
    return s;
}

// The file cut at the start of the line of the last key it must hold (named
// in lastKey): every line before it is whole, so only the missing key tells.
QByteArray cutBeforeLastRequiredKey(const QByteArray& whole, const QStringList& required, QString& lastKey)
{
    // Finds the required key whose line starts latest and cuts just before it; for
    // "[General]\r\nA=1\r\nB=2\r\n" with A and B, B's CRLF is at 14 and left(16) gives
    // "[General]\r\nA=1\r\n".
    qsizetype at = -1;
    for (const QString& key : required) {
        // The leading CRLF skips a key on the first line, and the '=' stops Name from matching a
        // longer key such as NameX.
        const qsizetype i = whole.indexOf("\r\n" + key.toUtf8() + '=');
        if (i > at) {
            at = i;
            lastKey = key;
        }
    }
    // If no required key is found the result is empty, which the test then rejects.
    return at < 0 ? QByteArray() : whole.left(at + 2);
}

} // namespace

class TestCutShortRecords : public QObject {
    Q_OBJECT

private slots:
    // Removing the globals file restarts the Id counters for every row.
    void init() { QFile::remove(TKXGlobalsCB::FilePath()); }

    void cutShortFileIsUnreadableAndKeepsItsPlace_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("inHalf"); // else cut before its last key
        for (const char* kind : {"user", "trunk", "call group", "inbound route", "inbound route step",
                                 "outbound route", "entry with voicemail", "entry without voicemail",
                                 "call group entry", "voicemail main entry"})
            QTest::newRow(kind) << QString::fromLatin1(kind) << false;
        QTest::newRow("user cut in half") << QStringLiteral("user") << true;
    }
    void cutShortFileIsUnreadableAndKeepsItsPlace()
    {
        QFETCH(QString, kind);
        QFETCH(bool, inHalf);
        QTemporaryDir dir;
        // A database for the domain office, pointed at a fresh temporary folder per row.
        TDBInterface db(QStringLiteral("office"), nullptr);
        // Set before sample() asks for the record folders.
        db.ControlBlock->WorkingDir = dir.path();
        const TKindSample s = sample(db, kind);
        QVERIFY(!s.Required.isEmpty());

        // The whole file is what the kind writes: it loads.
        KxTest::WriteBytes(s.Path, s.Whole);
        s.Load();
        // The whole file must load without any problem and be listed once.
        QVERIFY2(db.LoadProblems.empty(), qPrintable(db.LoadProblemTexts().join(u'\n')));
        QCOMPARE(s.Listed(), 1);

        QString lastKey;
        const QByteArray cut =
            inHalf ? KxTest::FirstHalf(s.Whole) : cutBeforeLastRequiredKey(s.Whole, s.Required, lastKey);
        // The cut must leave something and still be shorter than the whole file.
        QVERIFY(!cut.isEmpty() && cut.size() < s.Whole.size());
        KxTest::WriteBytes(s.Path, cut);
        s.Load();
        // The cut file is not listed with empty fields; instead exactly one load problem names its
        // path.
        QCOMPARE(s.Listed(), 0);
        QCOMPARE(db.LoadProblems.size(), size_t(1));
        const QString problem = db.LoadProblemTexts().join(u'\n');
        QCOMPARE(db.LoadProblems[0].Path, s.Path);
        QVERIFY2(problem.startsWith(s.Path + QStringLiteral(": ")), qPrintable(problem));
        // The message names what is missing ("it has no NumberDialled" where
        // the listing itself needs the key).
        if (inHalf)
            QVERIFY2(problem.contains(QStringLiteral("the file is incomplete")), qPrintable(problem));
        else
            QVERIFY2(problem.endsWith(QStringLiteral(" %1 missing").arg(lastKey))
                         || problem.endsWith(QStringLiteral("it has no %1").arg(lastKey)),
                     qPrintable(problem));

        // Its number or name is not free, and nothing is written into it.
        const QString refused = s.TakeItsPlace();
        QVERIFY2(!refused.isEmpty(), "a new record took the place of the unreadable file");
        // The refusal names the unreadable file or says the record already exists.
        QVERIFY2(refused.contains(s.Path) || refused.contains(QStringLiteral("already exists")), qPrintable(refused));
        // The file must keep exactly the cut bytes: nothing was written into it.
        QCOMPARE(KxTest::ReadBytes(s.Path), cut);
        // Reloading after the refused attempt still lists no record of the kind.
        s.Load();
        QCOMPARE(s.Listed(), 0);
    }
};

KX_TEST_MAIN(TestCutShortRecords)
#include "tst_CutShortRecords.moc"
