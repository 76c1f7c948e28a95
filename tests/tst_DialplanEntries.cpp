// Dialplan entries: the record files, the generated dialplan file of the two
// extension kinds, and the database interface's dialplan-entry operations.
#include "KxTest.h"
#include "PendingText.h"
#include "RecordText.h"

#include "core/DBInterface.h"
#include "store/KesFSGlobalsCB.h"
#include "records/DPECallGroup.h"
#include "records/DPEExtensionNoVM.h"
#include "records/DPEExtensionWithVM.h"
#include "records/DPEVoicemailMain.h"
#include "records/basicdialplanentrylist.h"
#include "records/UserList.h"

#include <QTemporaryDir>

namespace {

// Remote folder of the office domain's dialplan files; every pending upload or delete these tests
// expect is this folder plus a file name.
const QString Server = QStringLiteral("/etc/freeswitch/dialplan/office/");

// The application-wide globals.glo, as opposed to the working directory's one; init deletes it
// before each test so that a country saved there by one test cannot leak into the next.
QString globalsPath() { return Store::AppConfigDir() + QStringLiteral("globals.glo"); }

// ring: the extension the entry rings; domain: as the file names it.
QStringList expectedExtensionFile(const QString& name, const QString& number, const QString& country,
                          const QString& timeout, bool withVoicemail, const QString& ring, const QString& domain)
{
    // The 26 fixed lines of an extension's dialplan file, up to the sleep action; the voicemail
    // line and three closing lines follow, giving 29 lines without voicemail and 30 with it.
    QStringList l{
        QStringLiteral("<include>"),
        QStringLiteral("  <extension name=\"%1\">").arg(name),
        QStringLiteral("    <condition field=\"destination_number\" expression=\"^(%1)$\">").arg(number),
        QStringLiteral("      <action application=\"export\" data=\"dialed_extension=%1\"/>").arg(ring),
        QStringLiteral("      <!-- bind_meta_app can have these args <key> [a|b|ab] [a|b|o|s] <app> -->"),
        QStringLiteral("      <action application=\"bind_meta_app\" data=\"1 b s execute_extension::dx XML features\"/>"),
        QStringLiteral("      <action application=\"bind_meta_app\" data=\"2 b s record_session::$${recordings_dir}/${caller_id_number}.${strftime(%Y-%m-%d-%H-%M-%S)}.wav\"/>"),
        QStringLiteral("      <action application=\"bind_meta_app\" data=\"3 b s execute_extension::cf XML features\"/>"),
        QStringLiteral("      <action application=\"bind_meta_app\" data=\"4 b s execute_extension::att_xfer XML features\"/>"),
        QStringLiteral("      <action application=\"set\" data=\"ringback=${") + country + QStringLiteral("-ring}\"/>"),
        QStringLiteral("      <action application=\"set\" data=\"transfer_ringback=$${hold_music}\"/>"),
        QStringLiteral("      <action application=\"set\" data=\"call_timeout=%1\"/>").arg(timeout),
        QStringLiteral("      <!-- <action application=\"set\" data=\"sip_exclude_contact=${network_addr}\"/> -->"),
        QStringLiteral("      <action application=\"set\" data=\"hangup_after_bridge=true\"/>"),
        QStringLiteral("      <!--<action application=\"set\" data=\"continue_on_fail=NORMAL_TEMPORARY_FAILURE,USER_BUSY,NO_ANSWER,TIMEOUT,NO_ROUTE_DESTINATION\"/> -->"),
        QStringLiteral("      <action application=\"set\" data=\"continue_on_fail=true\"/>"),
        QStringLiteral("      <action application=\"hash\" data=\"insert/${domain_name}-call_return/${dialed_extension}/${caller_id_number}\"/>"),
        QStringLiteral("      <action application=\"hash\" data=\"insert/${domain_name}-last_dial_ext/${dialed_extension}/${uuid}\"/>"),
        QStringLiteral("      <action application=\"set\" data=\"called_party_callgroup=${user_data(${dialed_extension}@${domain_name} var callgroup)}\"/>"),
        QStringLiteral("      <action application=\"hash\" data=\"insert/${domain_name}-last_dial_ext/${called_party_callgroup}/${uuid}\"/>"),
        QStringLiteral("      <action application=\"hash\" data=\"insert/${domain_name}-last_dial_ext/global/${uuid}\"/>"),
        QStringLiteral("      <!--<action application=\"export\" data=\"nolocal:sip_secure_media=${user_data(${dialed_extension}@${domain_name} var sip_secure_media)}\"/>-->"),
        QStringLiteral("      <action application=\"hash\" data=\"insert/${domain_name}-last_dial/${called_party_callgroup}/${uuid}\"/>"),
        QStringLiteral("      <action application=\"bridge\" data=\"user/%1@%2\"/>").arg(ring, domain),
        QStringLiteral("      <action application=\"answer\"/>"),
        QStringLiteral("      <action application=\"sleep\" data=\"1000\"/>"),
    };
    // Only the voicemail kind gets this line, which names the domain first and the rung extension
    // second, e.g. "default office 202".
    if (withVoicemail)
        l << QStringLiteral("      <action application=\"voicemail\" data=\"default %1 %2\"/>").arg(domain, ring);
    // The closing tags come after the optional voicemail line, so it stays inside the condition.
    l << QStringLiteral("    </condition>") << QStringLiteral("  </extension>") << QStringLiteral("</include>");
    // The list is also compared with the generator's XMLText, so its order must match the file
    // line for line.
    return l;
}

// The record file of an extension entry as the program writes it.
QByteArray extensionEntry(int id, int number, int type = detExtensionWithVM, const QString& name = QString(),
                          const QStringList& without = {})
{
    // Every kind is built as a with-voicemail record and only its DialplanEntryType is changed, so
    // a no-voicemail or an invalid type (3) produces a file with the same keys.
    TDPEExtensionWithVM e;
    e.Id = id;
    e.NumberDialled = number;
    e.ExtToRing = number;
    e.DialplanEntryType = type;
    // A null name falls back to the number, e.g. extensionEntry(4, 200) writes Name=200; an empty
    // but non-null name stays empty.
    e.Name = name.isNull() ? QString::number(number) : name;
    return KxTest::RecordText(e, without);
}

// Record files of the kinds Kestrix only reads, with every key they hold.
QByteArray groupEntry(int number, const QString& group)
{
    // %1 appears twice and arg fills both before %2 is filled; groupEntry(500, "Sales") gives
    // CallGroupToRing=Sales, Name=Ring Sales and NumberDialled=500.
    return QStringLiteral("[General]\r\nCallGroupToRing=%1\r\nDialplanEntryType=4\r\nLegTimeout=15\r\n"
                          "Name=Ring %1\r\nNumberDialled=%2\r\nRingType=0\r\n")
        .arg(group)
        .arg(number)
        .toUtf8();
}
QByteArray voicemailMainEntry(const QString& number)
{
    // The number is text because voicemail main dials a code such as *98; the file carries no Id
    // key, so the loader has to give the entry one.
    return "[General]\r\nDialplanEntryType=5\r\nName=VMMain\r\nNumberDialled=" + number.toUtf8() + "\r\n";
}

// A database interface for the domain office in a temporary working directory.
struct Fixture {
    // Each fixture has its own temporary folder, so two fixtures in one test (batch and single)
    // never see each other's files.
    QTemporaryDir dir;
    TDBInterface db{QStringLiteral("office"), nullptr};
    // The working directory is set after construction; the dialplan folder is then derived from it
    // (here dir/dialplan/office/).
    Fixture() { db.ControlBlock->WorkingDir = dir.path(); }
    QString folder() const { return db.DialplanEntryFolder(); }
    void writeEntry(const QString& base, const QByteArray& text) const
    {
        // Writes the record file directly, bypassing the save path, so nothing becomes pending and
        // the list changes only after LoadDialplanEntries.
        KxTest::WriteBytes(folder() + base + ".dpe", text);
    }
    QStringList files() const
    {
        // Sorted so that comparisons do not depend on the order in which the file system lists
        // entries.
        QStringList names = QDir(folder()).entryList(QDir::Files);
        names.sort();
        return names;
    }
    // Each pending item reads as "put <remote path>" or "del <remote path>", in the order it was
    // entered.
    QStringList pending() const { return KxTest::PendingTargets(*db.FilesNeedingCommiting); }
    // Sorted, so the comparisons check the set of listed entries rather than the list's order.
    QStringList heads() const // "Id:Number:NodeKey"
    {
        QStringList out;
        for (const auto& h : *db.BasicDialplanEntries)
            out << QStringLiteral("%1:%2:%3").arg(h->Id).arg(h->NumberDialled).arg(h->NodeKey);
        out.sort();
        return out;
    }
    // The Id is given explicitly instead of taken from NextDialplanEntryId, so tests control which
    // Id owns which number.
    void saveNew(int number, int id)
    {
        TDPEExtensionWithVM e;
        e.NumberDialled = number;
        e.ExtToRing = number;
        e.Name = QString::number(number);
        e.Id = id;
        db.SaveDPEExtensionWithVM(e);
    }
};

} // namespace

class TestDialplanEntries : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function, not only once per class.
    void init() { QFile::remove(globalsPath()); }

    void createDefaults()
    {
        // An Id of -1 marks an entry that has not yet been given one; saving replaces it with a
        // real Id (see the legacy entry in the load test).
        const TBasicDialplanEntry head;
        QCOMPARE(head.Id, -1);
        QCOMPARE(head.NodeKey, -1);
        QCOMPARE(head.DialplanEntryType, 0);
        const TDPEExtensionWithVM with;
        QCOMPARE(with.Id, -1);
        QCOMPARE(with.Call_Timeout, 15);
        QCOMPARE(with.DialplanEntryType, 1);
        QCOMPARE(with.ExtToRing, -1);
        QCOMPARE(with.NumberDialled, 0);
        // The kind numbers the tests rely on: 1 with voicemail, 2 without, 4 call group, 5
        // voicemail main.
        QCOMPARE(TDPEExtensionNoVM().DialplanEntryType, 2);
        const TDPECallGroup group;
        QCOMPARE(group.LegTimeout, 15);
        QCOMPARE(group.DialplanEntryType, 4);
        QCOMPARE(group.RingType, 0);
        const TDPEVoicemailMain vm;
        QCOMPARE(vm.DialplanEntryType, 5);
        QCOMPARE(vm.Name, QStringLiteral("VMMain"));
    }

    // The dialplan file of entry 2001 with and without voicemail, with the
    // ring-back tone of the country given. The file rings the entry's
    // ExtToRing (the dialled number when it has none) in the domain given
    // (the call's own without one), and the voicemail is that extension's.
    void extensionFile_data()
    {
        QTest::addColumn<bool>("withVoicemail");
        QTest::addColumn<QString>("country");
        QTest::addColumn<int>("extToRing");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("ring");
        QTest::addColumn<QString>("fileDomain");
        // extToRing -1 means none, so the file rings the dialled 2001; an empty domain makes the
        // bridge and voicemail lines use ${domain_name}.
        QTest::newRow("without voicemail, uk") << false << "uk" << -1 << "" << "2001" << "${domain_name}";
        QTest::newRow("with voicemail, uk") << true << "uk" << -1 << "" << "2001" << "${domain_name}";
        // A set ExtToRing (202) replaces the dialled number in the export, bridge and voicemail
        // lines, while the condition still matches 2001.
        QTest::newRow("with voicemail, us, rings 202") << true << "us" << 202 << "office" << "202" << "office";
        QTest::newRow("without voicemail, rings 202") << false << "us" << 202 << "127.0.0.1" << "202" << "127.0.0.1";
    }
    void extensionFile()
    {
        QFETCH(bool, withVoicemail);
        QFETCH(QString, country);
        QFETCH(int, extToRing);
        QFETCH(QString, domain);
        QFETCH(QString, ring);
        QFETCH(QString, fileDomain);
        QTemporaryDir dir;
        // The file name follows the 00_<number>.xml pattern that saving uses.
        const QString path = dir.filePath(QStringLiteral("00_2001.xml"));
        QStringList lines;
        // The two kinds are separate types, so each branch sets the same fields; GenerateXML both
        // writes the file and leaves its lines in XMLText.
        if (withVoicemail) {
            TDPEExtensionWithVM e;
            e.Name = QStringLiteral("Reception");
            e.NumberDialled = 2001;
            e.Call_Timeout = 20;
            e.ExtToRing = extToRing;
            e.GenerateXML(path, country, domain);
            lines = e.XMLText;
        } else {
            TDPEExtensionNoVM e;
            e.Name = QStringLiteral("Reception");
            e.NumberDialled = 2001;
            e.Call_Timeout = 20;
            e.ExtToRing = extToRing;
            e.GenerateXML(path, country, domain);
            lines = e.XMLText;
        }
        const QStringList expected =
            expectedExtensionFile(QStringLiteral("Reception"), QStringLiteral("2001"), country, QStringLiteral("20"), withVoicemail, ring,
                                  fileDomain);
        // Guards the expectation itself: 29 lines without voicemail, 30 with.
        QCOMPARE(expected.size(), withVoicemail ? 30 : 29);
        // Checks that the dialled number, not the rung one, went into the condition, even in the
        // rows that ring 202.
        QCOMPARE(expected.at(2), QStringLiteral("    <condition field=\"destination_number\" expression=\"^(2001)$\">"));
        // The file on disk and the in-memory lines are checked separately, since either could
        // differ.
        KxTest::CompareLines(KxTest::ReadBytes(path), expected);
        QCOMPARE(lines, expected);
    }

    // A saved entry rings back with the country of globals.glo in the working
    // directory in use (where the globals page writes it), read afresh at
    // each save; another folder's globals.glo does not count.
    void ringbackCountryOfTheWorkingDirectory_data()
    {
        QTest::addColumn<QByteArray>("workingDirGlobals");
        QTest::addColumn<QString>("ringback");
        // With no globals.glo in the working directory the country falls back to uk.
        QTest::newRow("none there: uk") << QByteArray() << "${uk-ring}";
        QTest::newRow("us there") << QByteArray("[General]\r\nRingbackCountry=us\r\n") << "${us-ring}";
        // RingbackCountry is still found under [General] when other sections follow it.
        QTest::newRow("beside counters") << QByteArray("[General]\r\nRingbackCountry=fr\r\n[Ids]\r\nLastUserId=4\r\n")
                                         << "${fr-ring}";
    }
    void ringbackCountryOfTheWorkingDirectory()
    {
        QFETCH(QByteArray, workingDirGlobals);
        QFETCH(QString, ringback);
        // The application-wide file says de; no row expects de, which shows it is not the one
        // read.
        TKesFSGlobalsCB elsewhere;
        elsewhere.RingbackCountry = QStringLiteral("de");
        elsewhere.SaveToFile(globalsPath());
        Fixture f;
        // An empty row writes nothing, which leaves no working-directory file at all.
        if (!workingDirGlobals.isEmpty()) KxTest::WriteBytes(f.db.EngineGlobalsFile(), workingDirGlobals);
        // Pins where the working-directory globals file is, e.g. <temp>/globals.glo.
        QCOMPARE(f.db.EngineGlobalsFile(), f.dir.path() + QStringLiteral("/globals.glo"));
        f.saveNew(205, 1);
        // Checks the dialplan file that the save wrote beside the record file, not a string held
        // in memory.
        QVERIFY(KxTest::ReadBytes(f.folder() + "00_205.xml").contains("data=\"ringback=" + ringback.toUtf8() + "\""));
    }

    void nameIsEscaped()
    {
        QTemporaryDir dir;
        TDPEExtensionNoVM e;
        e.Name = QStringLiteral("Sales & \"Support\" <1>");
        // Called without a domain, so only the name's escaping is under test here.
        e.GenerateXML(dir.filePath(QStringLiteral("x.xml")), QStringLiteral("uk"));
        QCOMPARE(e.XMLText.at(1),
                 QStringLiteral("  <extension name=\"Sales &amp; &quot;Support&quot; &lt;1&gt;\">"));
    }

    // Saving writes the record file with its keys in order and the dialplan
    // file, enters both as uploads, and lists the entry.
    void saveWritesRecordFileAndPendingUploads()
    {
        Fixture f;
        TDPEExtensionNoVM e;
        // On an empty folder this gives 1, as the nextDialplanEntryId "empty" row also shows.
        e.Id = f.db.NextDialplanEntryId();
        e.NumberDialled = 205;
        e.ExtToRing = 201;
        e.Name = QStringLiteral("205");
        e.Call_Timeout = 25;
        f.db.SaveDPEExtensionNoVM(e);
        // Id is written first and the remaining keys follow in alphabetical order; an unset
        // Ringback is still written with an empty value.
        KxTest::CompareLines(KxTest::ReadBytes(f.folder() + "00_205.dpe"), {
            QStringLiteral("[General]"), QStringLiteral("Id=1"), QStringLiteral("Call_Timeout=25"),
            QStringLiteral("DialplanEntryType=2"), QStringLiteral("ExtToRing=201"), QStringLiteral("Name=205"),
            QStringLiteral("NumberDialled=205"), QStringLiteral("Ringback=")});
        // 29 CRLF endings match the 29 lines of a no-voicemail file, so every line, the last
        // included, ends in CRLF.
        QCOMPARE(KxTest::ReadBytes(f.folder() + "00_205.xml").count("\r\n"), 29);
        // The record file is entered before the dialplan file, both under the server's domain
        // folder.
        QCOMPARE(f.pending(), (QStringList{"put " + Server + "00_205.dpe", "put " + Server + "00_205.xml"}));
        // Uploads are taken from the local dialplan/office folder of the working directory.
        QCOMPARE(f.db.FilesNeedingCommiting->Items(0)->SrcFolder, f.dir.path() + "/dialplan/office/");
        // The node key is "11" followed by the Id, read as a number: Id 1 gives 111.
        QCOMPARE(f.heads(), QStringList{"1:205:111"});

        // Reloading from disk must give the same list as the one the save updated in memory.
        f.db.LoadDialplanEntries();
        QCOMPARE(f.heads(), QStringList{"1:205:111"});
        QCOMPARE(f.db.GetDialplanEntryTypeByNodeKey(111), 2);
        // An unknown node key gives type 0 rather than an error.
        QCOMPARE(f.db.GetDialplanEntryTypeByNodeKey(999), 0);
        QCOMPARE(f.db.GetDialplanEntryNumberById(1), QStringLiteral("205"));
        // An unknown Id gives a null string rather than an error.
        QCOMPARE(f.db.GetDialplanEntryNumberById(2), QString());

        TDPEExtensionNoVM back;
        // The with-voicemail and no-voicemail loaders take the number as an int.
        f.db.LoadDPEExtensionNoVM(205, back);
        QCOMPARE(back.Id, 1);
        QCOMPARE(back.ExtToRing, 201);
        QCOMPARE(back.Call_Timeout, 25);
    }

    void nextDialplanEntryId_data()
    {
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<int>("next");
        // With no entries the first Id is 1.
        QTest::newRow("empty") << QList<int>{} << 1;
        // The next Id is the largest one plus 1, whatever the file order.
        QTest::newRow("3 and 7") << QList<int>{3, 7} << 8;
        QTest::newRow("7 and 3") << QList<int>{7, 3} << 8;
        // A stored Id of 0 is usable, so the next Id is 1.
        QTest::newRow("only 0") << QList<int>{0} << 1;
        // An Id of -1 and the second 7 are replaced at load by 8 and 9 in turn, so the next free
        // Id is 10.
        QTest::newRow("unusable Ids get 8 and 9") << QList<int>{-1, 7, 7} << 10;
    }
    void nextDialplanEntryId()
    {
        QFETCH(QList<int>, ids);
        QFETCH(int, next);
        Fixture f;
        int number = 300;
        for (int id : ids)
            f.writeEntry(QStringLiteral("00_%1").arg(++number), extensionEntry(id, number));
        f.db.LoadDialplanEntries();
        // Entries with bad or duplicate Ids are still listed under new Ids, never dropped.
        QCOMPARE(f.db.BasicDialplanEntries->Count(), int(ids.size()));
        QCOMPARE(f.db.NextDialplanEntryId(), next);
    }

    // Every listed entry has a distinct, non-negative Id and a valid node key,
    // also the kinds whose files carry no Id; bad files are skipped and named.
    void loadGivesUsableIdsAndSkipsBadFiles()
    {
        Fixture f;
        // The good files: Id 4, Id -1 and two kinds without an Id key; the four bad ones have a
        // non-numeric Id, no NumberDialled, an unknown type 3, and bytes that are not a record
        // file.
        f.writeEntry("00_200", extensionEntry(4, 200));
        f.writeEntry("00_201", extensionEntry(-1, 201, detExtensionWithVM, QStringLiteral("Local Extension")));
        f.writeEntry("00_500", groupEntry(500, QStringLiteral("Sales")));
        f.writeEntry("00_Star98", voicemailMainEntry(QStringLiteral("*98")));
        f.writeEntry("00_bad1", extensionEntry(1, 1).replace("\r\nId=1\r\n", "\r\nId=x\r\n"));
        f.writeEntry("00_bad2", extensionEntry(9, 2, detExtensionWithVM, QString(), {QStringLiteral("NumberDialled")}));
        f.writeEntry("00_bad3", extensionEntry(9, 3, 3));
        KxTest::WriteBytes(f.folder() + "00_bad4.dpe", "\x7f\x45garbage");
        f.db.LoadDialplanEntries();

        // Only the four good files are listed.
        QCOMPARE(f.db.BasicDialplanEntries->Count(), 4);
        QSet<int> ids;
        for (const auto& h : *f.db.BasicDialplanEntries) {
            QVERIFY(h->Id >= 0);
            // E.g. the entry stored with Id 4 keeps it and gets node key 114; the others get fresh
            // Ids and keys of the same form.
            QCOMPARE(h->NodeKey, (QStringLiteral("11") + QString::number(h->Id)).toInt());
            ids.insert(h->Id);
        }
        QCOMPARE(ids.size(), 4);
        QVERIFY(ids.contains(4));
        // One problem per bad file, each naming the file's full path.
        QCOMPARE(f.db.LoadProblems.size(), size_t(4));
        const QString problems = f.db.LoadProblemTexts().join(u'\n');
        for (const char* name : {"00_bad1.dpe", "00_bad2.dpe", "00_bad3.dpe", "00_bad4.dpe"})
            QVERIFY2(problems.contains(f.folder() + name), qPrintable(problems));
        // Loading again resets the problems instead of adding to them, so the count stays at four.
        f.db.LoadDialplanEntries();
        QCOMPARE(f.db.LoadProblems.size(), size_t(4));

        // The read-only kinds load by number; voicemail main by its file-safe name.
        TDPECallGroup group;
        // The call group is looked up by its number as an int; its file was written by hand above.
        f.db.LoadDPECallGroup(500, group);
        QCOMPARE(group.CallGroupToRing, QStringLiteral("Sales"));
        TDPEVoicemailMain vm;
        // Looked up by the dialled text; the file found is 00_Star98.dpe.
        f.db.LoadDPEVoicemailMain(QStringLiteral("*98"), vm);
        QCOMPARE(vm.NumberDialled, QStringLiteral("*98"));
        QCOMPARE(vm.DialplanEntryType, 5);

        // An entry listed without a stored Id gets a real one when it is saved.
        TDPEExtensionWithVM legacy;
        f.db.LoadDPEExtensionWithVM(201, legacy);
        // The loader keeps the file's -1 even though the list holds this entry under a new Id.
        QCOMPARE(legacy.Id, -1);
        f.db.SaveDPEExtensionWithVM(legacy);
        // The save gives an Id above every one in use, so greater than the stored 4.
        QVERIFY(legacy.Id > 4);
        f.db.LoadDialplanEntries();
        // After reloading, the new Id leads back to number 201.
        QCOMPARE(f.db.GetDialplanEntryNumberById(legacy.Id), QStringLiteral("201"));
    }

    void fileBase_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("base");
        // The base is "00_" plus the number, with * written as Star and # as Hash: "*#9" gives
        // 00_StarHash9.
        QTest::newRow("digits") << "200" << "00_200";
        QTest::newRow("star") << "*98" << "00_Star98";
        QTest::newRow("star hash 9") << "*#9" << "00_StarHash9";
    }
    void fileBase()
    {
        QFETCH(QString, number);
        QFETCH(QString, base);
        QCOMPARE(TBasicDialplanEntry::FileBase(number), base);
        Fixture f;
        // The check goes through FileBase, so a number with * finds its Star file.
        QVERIFY(!f.db.DialplanEntryFileExists(number));
        f.writeEntry(base, voicemailMainEntry(number));
        QVERIFY(f.db.DialplanEntryFileExists(number));
    }

    // Writing an entry under a new number removes the old number's files here
    // and, through pending deletes, on the server.
    void renumberRemovesOldFiles()
    {
        Fixture f;
        // Saved with Id 1, the entry gets node key 111.
        f.saveNew(200, 1);
        f.db.LoadDialplanEntries();
        // Cleared so that only the renumbering's uploads and deletes are left to check.
        f.db.FilesNeedingCommiting->Clear();
        TDPEExtensionWithVM e;
        f.db.LoadDPEExtensionWithVM(200, e);
        e.NumberDialled = 210;
        f.db.SaveDPEExtensionWithVM(e);
        // The old number's .dpe and .xml are removed locally.
        QCOMPARE(f.files(), (QStringList{"00_210.dpe", "00_210.xml"}));
        // The new files are uploaded first, then the old number's files are deleted on the server.
        QCOMPARE(f.pending(), (QStringList{"put " + Server + "00_210.dpe", "put " + Server + "00_210.xml",
                                           "del " + Server + "00_200.dpe", "del " + Server + "00_200.xml"}));
        // The Id and node key carry over; only the number changes.
        QCOMPARE(f.heads(), QStringList{"1:210:111"});
        f.db.LoadDialplanEntries();
        QCOMPARE(f.heads(), QStringList{"1:210:111"});

        // Also when the caller built the entry itself and only its Id tells
        // which entry it is.
        TDPEExtensionNoVM fresh;
        // Only the Id is set, so the save must find the old number (210) through the list, not
        // through the object.
        fresh.Id = 1;
        fresh.NumberDialled = 220;
        f.db.SaveDPEExtensionNoVM(fresh);
        QCOMPARE(f.files(), (QStringList{"00_220.dpe", "00_220.xml"}));
    }

    // A number whose files belong to another entry is refused before anything
    // is written: saving would replace that entry.
    void numberOfAnotherEntryRefused()
    {
        Fixture f;
        f.saveNew(200, 1);
        f.saveNew(201, 2);
        const QByteArray before = KxTest::ReadBytes(f.folder() + "00_201.dpe");
        f.db.FilesNeedingCommiting->Clear();

        TDPEExtensionWithVM added;
        // A new Id (3), but 201 already belongs to Id 2, so this save is refused.
        added.Id = f.db.NextDialplanEntryId();
        added.NumberDialled = 201;
        QVERIFY_THROWS_EXCEPTION(EKXError, f.db.SaveDPEExtensionWithVM(added));

        TDPEExtensionWithVM moved;
        f.db.LoadDPEExtensionWithVM(200, moved);
        moved.NumberDialled = 201;
        // Moving entry 1 onto 201 is refused the same way.
        QVERIFY_THROWS_EXCEPTION(EKXError, f.db.SaveDPEExtensionWithVM(moved));

        // Neither refusal touched the other entry's file, left any file behind, or entered
        // anything to commit.
        QCOMPARE(KxTest::ReadBytes(f.folder() + "00_201.dpe"), before);
        QCOMPARE(f.files(), (QStringList{"00_200.dpe", "00_200.xml", "00_201.dpe", "00_201.xml"}));
        QCOMPARE(f.db.FilesNeedingCommiting->Count(), 0);

        // Saving an entry again under its own number is an edit, not a clash.
        TDPEExtensionWithVM same;
        f.db.LoadDPEExtensionWithVM(201, same);
        same.Call_Timeout = 40;
        f.db.SaveDPEExtensionWithVM(same);
        // The Id matches the owner of the files, so the save goes through and keeps Id 2.
        QCOMPARE(same.Id, 2);
    }

    void deleteRemovesFilesAndEntersDeletes()
    {
        Fixture f;
        f.saveNew(200, 1);
        f.saveNew(201, 2);
        f.writeEntry("00_Star98", voicemailMainEntry(QStringLiteral("*98")));
        // The voicemail-main dialplan file is written by hand as well, so that both of its files
        // exist to delete.
        KxTest::WriteBytes(f.folder() + "00_Star98.xml", "<include/>\r\n");
        f.db.LoadDialplanEntries();
        f.db.FilesNeedingCommiting->Clear();

        f.db.DeleteDialplanEntry(QStringLiteral("200"));
        QCOMPARE(f.pending(), (QStringList{"del " + Server + "00_200.dpe", "del " + Server + "00_200.xml"}));
        // A delete has nothing to upload, so its source folder is empty.
        QCOMPARE(f.db.FilesNeedingCommiting->Items(0)->SrcFolder, QString());

        // The voicemail-main entry's files carry the file-safe number.
        f.db.DeleteDialplanEntry(QStringLiteral("*98"));
        // Both Star98 files are gone and only the entry for 201 remains listed.
        QCOMPARE(f.files(), (QStringList{"00_201.dpe", "00_201.xml"}));
        QCOMPARE(f.db.BasicDialplanEntries->Count(), 1);
        QCOMPARE(f.pending().last(), "del " + Server + "00_Star98.xml");

        // A number not listed is still deleted from disk and the server.
        f.db.BasicDialplanEntries->Clear();
        f.db.DeleteDialplanEntry(QStringLiteral("201"));
        QVERIFY(f.files().isEmpty());
        // Two deletes for each of the three numbers removed.
        QCOMPARE(f.pending().size(), 6);

        // A file that cannot be deleted (a folder in its place) stops it.
        KxTest::WriteBytes(f.folder() + "00_300.dpe/inside", "x");
        try {
            f.db.DeleteDialplanEntry(QStringLiteral("300"));
            QFAIL("the delete should have failed");
        } catch (const EKXError& e) {
            // The message starts with the quoted full path followed by a blank line.
            QVERIFY2(e.Message.startsWith("Unable to delete the file \"" + f.folder() + "00_300.dpe\"\n\n"),
                     qPrintable(e.Message));
        }
    }

    void unsafeNumberRefused_data()
    {
        QTest::addColumn<QString>("number");
        // Each row is a number that must not reach a path or a file unchanged: parent folders, a
        // separator, a quote, a control character.
        QTest::newRow("parent folder") << "/../../../escaped";
        QTest::newRow("separator") << "2/00";
        QTest::newRow("double quote") << "20\"0";
        QTest::newRow("control character") << "20\n0";
    }
    void unsafeNumberRefused()
    {
        QFETCH(QString, number);
        Fixture f;
        // Both deleting and loading refuse it, and nothing is entered to commit.
        QVERIFY_THROWS_EXCEPTION(EKXError, f.db.DeleteDialplanEntry(number));
        TDPEVoicemailMain vm;
        QVERIFY_THROWS_EXCEPTION(EKXError, f.db.LoadDPEVoicemailMain(number, vm));
        QCOMPARE(f.db.FilesNeedingCommiting->Count(), 0);
    }

    // First run: every user without an entry file gets one ringing its
    // extension with voicemail, each with a real, distinct Id that follows
    // the Ids already on disk.
    void defaultEntriesGetRealIds()
    {
        Fixture f;
        // An existing entry file with Id 4 and the no-voicemail kind, which the defaults must not
        // replace.
        f.writeEntry("00_101", extensionEntry(4, 101, detExtensionNoVM, QStringLiteral("Kept")));
        QVERIFY(f.db.AddDefaultDialplanEntry(100));
        // Returns false and leaves 00_101 untouched, because its file already exists.
        QVERIFY(!f.db.AddDefaultDialplanEntry(101));
        QVERIFY(f.db.AddDefaultDialplanEntry(102));
        // Only the two new entries are entered as uploads, in the order they were added.
        QCOMPARE(f.pending(), (QStringList{"put " + Server + "00_100.dpe", "put " + Server + "00_100.xml",
                                           "put " + Server + "00_102.dpe", "put " + Server + "00_102.xml"}));
        TDPEExtensionWithVM e;
        f.db.LoadDPEExtensionWithVM(102, e);
        // The default entry: named Local Extension, 30 s timeout, ringing its own extension, with
        // voicemail.
        QCOMPARE(e.Name, QStringLiteral("Local Extension"));
        QCOMPARE(e.Call_Timeout, 30);
        QCOMPARE(e.ExtToRing, 102);
        QCOMPARE(e.DialplanEntryType, 1);

        f.db.LoadDialplanEntries();
        // Ids follow the 4 on disk in the order of the calls: 100 gets 5 (key 115) and 102 gets 6
        // (key 116).
        QCOMPARE(f.heads(), (QStringList{"4:101:114", "5:100:115", "6:102:116"}));
    }

    // The first-run defaults for every user in one batch write the same files,
    // pending entries and list as one entry at a time, and every file is in
    // place (nothing left beside it) when the call returns.
    void defaultEntriesInOneBatch_data()
    {
        QTest::addColumn<QList<int>>("users");    // extensions, in list order
        QTest::addColumn<QList<int>>("existing"); // numbers that have an entry file already
        QTest::addColumn<int>("written");
        // written counts the new entries, each adding a .dpe and a .xml file.
        QTest::newRow("none yet") << QList<int>{100, 101, 102} << QList<int>{} << 3;
        QTest::newRow("one there") << QList<int>{100, 101, 102} << QList<int>{101} << 2;
        QTest::newRow("all there") << QList<int>{100} << QList<int>{100} << 0;
        // An extension listed twice gets one entry, and the unrelated file for 300 does not stop
        // 205 and 7.
        QTest::newRow("same extension twice") << QList<int>{205, 205, 7} << QList<int>{300} << 2;
        QTest::newRow("no users") << QList<int>{} << QList<int>{101} << 0;
    }
    void defaultEntriesInOneBatch()
    {
        QFETCH(QList<int>, users);
        QFETCH(QList<int>, existing);
        QFETCH(int, written);
        // Both fixtures are built identically so that the batch and one-at-a-time results can be
        // compared file by file.
        Fixture batch, single;
        for (Fixture* f : {&batch, &single}) {
            TKesFSGlobalsCB globals;
            // de appears only in the working-directory globals, so a de ringback shows the batch
            // read them.
            globals.RingbackCountry = QStringLiteral("de");
            globals.SaveToFile(f->db.EngineGlobalsFile());
            // The existing files take Ids 4, 5, … so that new Ids must follow them.
            int id = 4;
            for (int n : existing)
                f->writeEntry(QStringLiteral("00_%1").arg(n), extensionEntry(id++, n, detExtensionNoVM));
            for (int ext : users) {
                auto* u = new TUser;
                u->SetDefaults(ext);
                f->db.Users->Add(u);
            }
        }
        // The batch returns how many entries it wrote.
        QCOMPARE(batch.db.AddDefaultDialplanEntries(), written);
        for (int ext : users) single.db.AddDefaultDialplanEntry(ext);

        QCOMPARE(batch.files(), single.files());
        for (const QString& name : batch.files())
            QCOMPARE(KxTest::ReadBytes(batch.folder() + name), KxTest::ReadBytes(single.folder() + name));
        // Each existing number has one file here (its .dpe), and each written entry has two.
        QCOMPARE(batch.files().size(), existing.size() + 2 * written);
        QCOMPARE(batch.pending(), single.pending());
        QCOMPARE(batch.heads(), single.heads());
        // The last user's file is always among those written when anything is, since the rows with
        // existing files never end on one of them.
        if (written > 0)
            QVERIFY(KxTest::ReadBytes(batch.folder() + QStringLiteral("00_%1.xml").arg(users.last()))
                        .contains("ringback=${de-ring}"));
    }
};

KX_TEST_MAIN(TestDialplanEntries)
#include "tst_DialplanEntries.moc"
