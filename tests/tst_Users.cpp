// Users: the record, its files, and the user operations of the database interface.
#include "KxTest.h"

#include "core/DBInterface.h"
#include "core/RecordChecks.h"
#include "store/KXGlobalsCB.h"
#include "store/KxError.h"
#include "records/UserList.h"

#include <QDirIterator>
#include <QSet>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The domain every fixture starts with. It names the users folder, <working
// dir>/directory/office/, as addSaveLoad checks.
const QString Domain = QStringLiteral("office");

// A database interface whose working directory is a fresh temporary folder.
struct TFixture {
    // Dir is declared before Db, so the folder exists when the constructor body points Db's
    // working directory at it, and it is destroyed after Db.
    QTemporaryDir Dir;
    TDBInterface Db{Domain, nullptr};
    // From here on, every file Db writes or reads lives under the temporary folder.
    TFixture() { Db.ControlBlock->WorkingDir = Dir.path(); }
    QString Folder() const { return Db.UsersFolder(); }

    // Adds a user made from the defaults of ext, with a name.
    int Add(int ext, const QString& name)
    {
        // The record is handed to AddUser as a raw pointer. When AddUser refuses it by throwing,
        // the exception passes out of Add.
        auto* u = new TUser;
        u->SetDefaults(ext);
        u->Name = name;
        Db.AddUser(u);
        // The Id is read back after AddUser has assigned it: 1, then 2, on a fresh fixture.
        return u->Id;
    }
};

QStringList filesUnder(const QString& folder)
{
    // Lists every file under folder as a full path, hidden files and files in subfolders included.
    // Empty folders add nothing, so an empty result means that no file was written.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    return files;
}

// The directory file that SetDefaults(100) produces, with the $${...} values written as they
// stand. directoryFileEscapesValues replaces entries 3 (password), 10 (effective_caller_id_name)
// and 14 (callgroup) by index, so the order of the entries matters.
const QStringList Default100Xml = {
    QStringLiteral("<include>"),
    QStringLiteral("  <user id=\"100\">"),
    QStringLiteral("    <params>"),
    QStringLiteral("      <param name=\"password\" value=\"$${default_password}\"/>"),
    QStringLiteral("      <param name=\"vm-password\" value=\"100\"/>"),
    QStringLiteral("      <param name=\"vm-enabled\" value=\"true\"/>"),
    QStringLiteral("    </params>"),
    QStringLiteral("    <variables>"),
    QStringLiteral("      <variable name=\"toll_allow\" value=\"domestic,international,local\"/>"),
    QStringLiteral("      <variable name=\"accountcode\" value=\"100\"/>"),
    QStringLiteral("      <variable name=\"effective_caller_id_name\" value=\"Extension 100\"/>"),
    QStringLiteral("      <variable name=\"effective_caller_id_number\" value=\"100\"/>"),
    QStringLiteral("      <variable name=\"outbound_caller_id_name\" value=\"$${outbound_caller_name}\"/>"),
    QStringLiteral("      <variable name=\"outbound_caller_id_number\" value=\"$${outbound_caller_id}\"/>"),
    QStringLiteral("      <variable name=\"callgroup\" value=\"\"/>"),
    QStringLiteral("    </variables>"),
    QStringLiteral("  </user>"),
    QStringLiteral("</include>"),
};

// Compares every field the record file holds. Modified, NodeKey and XMLText are left out.
void compareUsers(const TUser& a, const TUser& b)
{
    QCOMPARE(a.Id, b.Id);
    QCOMPARE(a.Extension, b.Extension);
    QCOMPARE(a.Name, b.Name);
    QCOMPARE(a.Password, b.Password);
    QCOMPARE(a.VMPassword, b.VMPassword);
    QCOMPARE(a.VMEnabled, b.VMEnabled);
    QCOMPARE(a.TollAllowed, b.TollAllowed);
    QCOMPARE(a.AccountCode, b.AccountCode);
    QCOMPARE(a.UserContext, b.UserContext);
    QCOMPARE(a.EffectiveCallerIdName, b.EffectiveCallerIdName);
    QCOMPARE(a.EffectiveCallerIdNumber, b.EffectiveCallerIdNumber);
    QCOMPARE(a.OutboundCallerIdName, b.OutboundCallerIdName);
    QCOMPARE(a.OutboundCallerIdNumber, b.OutboundCallerIdNumber);
    QCOMPARE(a.CallGroup, b.CallGroup);
}

} // namespace

class TestUsers : public QObject {
    Q_OBJECT

private slots:
    void init() { QFile::remove(TKXGlobalsCB::FilePath()); }

    // ---- The record ----------------------------------------------------

    void constructionAndDefaults()
    {
        // A new record has Id -1, Extension 0, voicemail on and empty text fields.
        TUser u;
        QCOMPARE(u.Id, -1);
        QCOMPARE(u.Extension, 0);
        QCOMPARE(u.Modified, false);
        QCOMPARE(u.VMEnabled, true);
        QVERIFY(u.Password.isEmpty());
        u.Id = 9;
        u.Name = QStringLiteral("Alice");
        // SetDefaults keeps Id and Name, marks the record modified and fills the other fields from
        // the extension. For 205 it gives the caller name Extension 205 and the number 205.
        u.SetDefaults(205);
        QCOMPARE(u.Id, 9);
        QCOMPARE(u.Name, QStringLiteral("Alice"));
        QCOMPARE(u.Modified, true);
        QCOMPARE(u.UserContext, QStringLiteral("default"));
        QCOMPARE(u.EffectiveCallerIdName, QStringLiteral("Extension 205"));
        QCOMPARE(u.EffectiveCallerIdNumber, QStringLiteral("205"));
    }

    void directoryFileFromDefaults()
    {
        QTemporaryDir dir;
        TUser u;
        u.SetDefaults(100);
        const QString path = dir.filePath(QStringLiteral("100.xml"));
        // GenerateXML both writes the file and keeps its lines in XMLText, and both are compared
        // with the same list.
        u.GenerateXML(path);
        QCOMPARE(u.XMLText, Default100Xml);
        KxTest::CompareLines(KxTest::ReadBytes(path), Default100Xml);
    }

    void recordFileKeyOrder()
    {
        QTemporaryDir dir;
        TUser u;
        u.SetDefaults(100);
        u.Id = 7;
        u.Name = QStringLiteral("Alice");
        const QString path = dir.filePath(QStringLiteral("100.usr"));
        // Id comes right after the header. The other keys follow in alphabetical order without
        // case, which puts VM_Enabled before VMPassword. The values are those of SetDefaults(100).
        u.SaveToFile(path);
        KxTest::CompareLines(KxTest::ReadBytes(path),
                             {QStringLiteral("[General]"), QStringLiteral("Id=7"),
                              QStringLiteral("AccountCode=100"), QStringLiteral("CallGroup="),
                              QStringLiteral("Effective_Caller_Id_Name=Extension 100"),
                              QStringLiteral("Effective_Caller_Id_Number=100"), QStringLiteral("Extension=100"),
                              QStringLiteral("Name=Alice"),
                              QStringLiteral("Outbound_Caller_Id_Name=$${outbound_caller_name}"),
                              QStringLiteral("Outbound_Caller_Id_Number=$${outbound_caller_id}"),
                              QStringLiteral("Password=$${default_password}"),
                              QStringLiteral("TollAllowed=domestic,international,local"),
                              QStringLiteral("User_Context=default"), QStringLiteral("VM_Enabled=1"),
                              QStringLiteral("VMPassword=100")});
    }

    void recordFileRoundTripKeepsForeignKeys()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("321.usr"));
        // The file already holds a key the record does not know (Note), a stale Id and another
        // section.
        KxTest::WriteBytes(path, "[General]\r\nNote=keep me\r\nId=1\r\n[Other]\r\nX=1\r\n");
        TUser u;
        u.Id = 12;
        u.Extension = 321;
        u.Name = QStringLiteral("Bob Smith");
        u.Password = QStringLiteral("Pa55word");
        u.VMPassword = QStringLiteral("9876");
        u.VMEnabled = false;
        u.TollAllowed = QStringLiteral("local");
        u.AccountCode = QStringLiteral("acc-1");
        u.UserContext = QStringLiteral("default");
        u.EffectiveCallerIdName = QStringLiteral("Reception");
        u.EffectiveCallerIdNumber = QStringLiteral("5550100");
        u.OutboundCallerIdName = QStringLiteral("Smith Ltd");
        u.OutboundCallerIdNumber = QStringLiteral("01234567890");
        u.CallGroup = QStringLiteral("sales");
        // Saving over the file must replace the record's own keys, so Id 1 becomes 12, while Note
        // and [Other] are kept.
        u.SaveToFile(path);

        TUser back;
        back.LoadFromFile(path);
        compareUsers(back, u);
        const TIniFile ini(path);
        // The kept keys are read back through TIniFile, because the record has no fields for them.
        QCOMPARE(ini.ReadString(QStringLiteral("General"), QStringLiteral("Note"), {}), QStringLiteral("keep me"));
        QCOMPARE(ini.ReadString(QStringLiteral("Other"), QStringLiteral("X"), {}), QStringLiteral("1"));
    }

    void missingKeysKeepConstructionValues()
    {
        // Section and key names in any case are read, and VM_Enabled is present but empty.
        const TIniFile ini = TIniFile::FromText(QStringLiteral("[general]\nid=3\nEXTENSION=150\nVM_Enabled=\n"));
        TUser u;
        u.LoadFromIni(ini);
        QCOMPARE(u.Id, 3);
        QCOMPARE(u.Extension, 150);
        // An empty VM_Enabled keeps the constructor's true, and absent keys leave their fields
        // empty.
        QCOMPARE(u.VMEnabled, true);
        QVERIFY(u.EffectiveCallerIdNumber.isEmpty());
    }

    // Field values holding XML-reserved characters must not break the directory file
    // (the engine would refuse the whole configuration on reload).
    void directoryFileEscapesValues()
    {
        QTemporaryDir dir;
        TUser u;
        u.SetDefaults(100);
        u.EffectiveCallerIdName = QStringLiteral("Smith & Sons <\"Sales\">");
        u.Password = QStringLiteral("a\"b&c");
        u.CallGroup = QStringLiteral("${uuid}");
        const QString path = dir.filePath(QStringLiteral("100.xml"));
        u.GenerateXML(path);
        QStringList expected = Default100Xml;
        // Ampersand, quotes and angle brackets in values are written as entities.
        expected[3] = QStringLiteral("      <param name=\"password\" value=\"a&quot;b&amp;c\"/>");
        expected[10] = QStringLiteral("      <variable name=\"effective_caller_id_name\" "
                                      "value=\"Smith &amp; Sons &lt;&quot;Sales&quot;&gt;\"/>");
        // A value without reserved characters, ${ included, is written unchanged.
        expected[14] = QStringLiteral("      <variable name=\"callgroup\" value=\"${uuid}\"/>");
        KxTest::CompareLines(KxTest::ReadBytes(path), expected);
    }

    // ---- The database interface ------------------------------------------

    void addSaveLoad()
    {
        TFixture f;
        // With no users the first extension offered is 100.
        QCOMPARE(f.Db.NextExtension(), QStringLiteral("100"));
        const int a = f.Add(100, QStringLiteral("Alice"));
        const int b = f.Add(101, QStringLiteral("Bob"));
        // Ids are handed out from 1, in the order the users are added.
        QCOMPARE(a, 1);
        QCOMPARE(b, 2);
        QCOMPARE(f.Db.Users->Count(), 2);
        QVERIFY(f.Db.Users->Items(0)->Modified);
        // AddUser only lists the record and marks it modified. Files appear only on SaveUsers.
        QVERIFY(filesUnder(f.Dir.path()).isEmpty()); // nothing written before Save

        f.Db.SaveUsers();
        const QString folder = f.Dir.path() + QStringLiteral("/directory/office/");
        QCOMPARE(f.Folder(), folder);
        // Each modified user gives its .usr file and then its .xml file, in list order. Each file
        // is written to the users folder and entered as a put into
        // /etc/freeswitch/directory/office/.
        const QStringList names = {QStringLiteral("100.usr"), QStringLiteral("100.xml"),
                                   QStringLiteral("101.usr"), QStringLiteral("101.xml")};
        QCOMPARE(f.Db.FilesNeedingCommiting->Count(), 4);
        for (int i = 0; i < 4; ++i) {
            const TFileNeedingCommiting* e = f.Db.FilesNeedingCommiting->Items(i);
            QCOMPARE(e->SrcFile, names[i]);
            QCOMPARE(e->SrcFolder, folder);
            QCOMPARE(e->DestFolder, QStringLiteral("/etc/freeswitch/directory/office/"));
            QCOMPARE(e->ActionType, qint32(fnaaPut));
            QVERIFY(QFile::exists(folder + names[i]));
        }
        // Saving clears Modified, which is what lets the next save skip the user.
        QVERIFY(!f.Db.Users->Items(0)->Modified);
        KxTest::CompareLines(KxTest::ReadBytes(folder + QStringLiteral("100.xml")), Default100Xml);

        // Nothing modified: nothing written, nothing entered.
        QFile::remove(folder + QStringLiteral("101.xml"));
        f.Db.FilesNeedingCommiting->Clear();
        // No record is modified, so the deleted 101.xml is not written again and no entry is
        // added.
        f.Db.SaveUsers();
        QCOMPARE(f.Db.FilesNeedingCommiting->Count(), 0);
        QVERIFY(!QFile::exists(folder + QStringLiteral("101.xml")));

        TUser before;
        // A node key that no user has returns false.
        QVERIFY(!f.Db.GetUserByNodeKey(12345, before));
        // A copy of Bob taken before reloading, to compare with what loading gives.
        before = *f.Db.Users->Items(1);
        f.Db.LoadUsers();
        QCOMPARE(f.Db.Users->Count(), 2);
        const TUser* bob = f.Db.Users->FindById(b);
        QVERIFY(bob);
        // Loading sets NodeKey from the Id. Bob's Id 2 gives 102, just as Alice's Id 1 gives 101
        // in getAndUpdate.
        QCOMPARE(bob->NodeKey, 102);
        QVERIFY(!bob->Modified);
        compareUsers(*bob, before);
        // The next extension is one above the highest listed one, 101.
        QCOMPARE(f.Db.NextExtension(), QStringLiteral("102"));
        QVERIFY(f.Db.UserExtensionExists(101));
        QVERIFY(!f.Db.UserExtensionExists(102));
    }

    void addRefusesTakenExtension()
    {
        TFixture f;
        f.Add(100, QStringLiteral("Alice"));
        auto* dup = new TUser;
        dup->SetDefaults(100);
        // AddUser refuses an extension that is already listed by throwing EKXError, and the list
        // stays as it was.
        QVERIFY_THROWS_EXCEPTION(EKXError, f.Db.AddUser(dup));
        QCOMPARE(f.Db.Users->Count(), 1);
        QCOMPARE(f.Db.NextUserId(), 2); // the refused add took no Id
    }

    void getAndUpdate()
    {
        TFixture f;
        const int id = f.Add(100, QStringLiteral("Alice"));
        f.Db.SaveUsers();
        // Reloaded so that the record carries the NodeKey that loading sets.
        f.Db.LoadUsers();
        const QString usr = f.Folder() + QStringLiteral("100.usr");
        // The saved bytes, kept to show that UpdateUser alone does not touch the disk.
        const QByteArray savedBytes = KxTest::ReadBytes(usr);

        TUser scratch;
        scratch.XMLText = QStringList{QStringLiteral("mine")};
        // GetUserByNodeKey copies the listed record's fields into scratch but, as the next lines
        // show, leaves its XMLText as it was.
        QVERIFY(f.Db.GetUserByNodeKey(Store::MakeNodeKey(Store::nsUsers, id), scratch));
        QCOMPARE(scratch.Name, QStringLiteral("Alice"));
        QCOMPARE(scratch.NodeKey, 101);
        QCOMPARE(scratch.XMLText, QStringList{QStringLiteral("mine")});

        scratch.Name = QStringLiteral("Alice Jones");
        scratch.EffectiveCallerIdName = QStringLiteral("Front desk");
        scratch.VMEnabled = false;
        scratch.Extension = 555;   // not copied
        scratch.NodeKey = 999;     // not copied
        // UpdateUser copies the fields into the listed record with the given Id and marks that
        // record modified. Extension and NodeKey are not taken from the source.
        f.Db.UpdateUser(scratch.Id, scratch);
        const TUser* listed = f.Db.Users->FindById(id);
        QVERIFY(listed->Modified);
        QCOMPARE(listed->Name, QStringLiteral("Alice Jones"));
        QCOMPARE(listed->VMEnabled, false);
        QCOMPARE(listed->Extension, 100);
        QCOMPARE(listed->NodeKey, 101);
        QCOMPARE(KxTest::ReadBytes(usr), savedBytes); // disk unchanged until Save

        f.Db.SaveUsers();
        TUser onDisk;
        onDisk.LoadFromFile(usr);
        QCOMPARE(onDisk.Name, QStringLiteral("Alice Jones"));
        QCOMPARE(onDisk.EffectiveCallerIdName, QStringLiteral("Front desk"));

        // An Id with no listed user is refused with EKXError.
        QVERIFY_THROWS_EXCEPTION(EKXError, f.Db.UpdateUser(id + 50, scratch));
    }

    void deleteUser()
    {
        TFixture f;
        const int a = f.Add(100, QStringLiteral("Alice"));
        const int b = f.Add(101, QStringLiteral("Bob"));
        f.Db.SaveUsers();
        const QString folder = f.Folder();

        // With deleteFiles true, both the record file and the directory file go, and the user
        // leaves the list.
        f.Db.DeleteUser(a, true);
        QCOMPARE(f.Db.Users->Count(), 1);
        QVERIFY(!QFile::exists(folder + QStringLiteral("100.usr")));
        QVERIFY(!QFile::exists(folder + QStringLiteral("100.xml")));
        QVERIFY(QFile::exists(folder + QStringLiteral("101.usr")));

        // An Id no user has changes nothing (and never deletes "<folder>.usr").
        KxTest::WriteBytes(folder + QStringLiteral(".usr"), "x");
        try {
            f.Db.DeleteUser(a, true);
            QFAIL("deleting an unknown Id must fail");
        } catch (const EKXError& e) {
            // The message names the Id that was asked for.
            QCOMPARE(e.Message, QStringLiteral("There is no user with Id %1.").arg(a));
        }
        QVERIFY(QFile::exists(folder + QStringLiteral(".usr")));
        QCOMPARE(f.Db.Users->Count(), 1);

        // A file that cannot be deleted (here a folder in its place) stops
        // Delete with the message; the record file is already gone.
        QFile::remove(folder + QStringLiteral("101.xml"));
        // Writing a file inside 101.xml makes 101.xml a folder, which file deletion cannot remove.
        KxTest::WriteBytes(folder + QStringLiteral("101.xml/inside"), "x");
        try {
            f.Db.DeleteUser(b, true);
            QFAIL("an undeletable file must stop Delete");
        } catch (const EKXError& e) {
            // The error names the file that could not be deleted.
            QVERIFY2(e.Message.startsWith(QStringLiteral("Unable to delete file ") + folder + QStringLiteral("101.xml")),
                     qPrintable(e.Message));
        }
        // The user is off the list as well, even though Delete threw.
        QCOMPARE(f.Db.Users->Count(), 0);
        QVERIFY(!QFile::exists(folder + QStringLiteral("101.usr")));

        // Without deleteFiles the files stay.
        const int c = f.Add(102, QStringLiteral("Carol"));
        f.Db.SaveUsers();
        // With deleteFiles false only the list changes.
        f.Db.DeleteUser(c, false);
        QCOMPARE(f.Db.Users->Count(), 0);
        QVERIFY(QFile::exists(folder + QStringLiteral("102.usr")));
    }

    // NextExtension returns one above the highest listed extension, but never less than 100. So
    // 205 gives 206 in either order, 42 and 99 give 100, and 100 gives 101.
    void nextExtension_data()
    {
        QTest::addColumn<QList<int>>("extensions");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QList<int>{} << QStringLiteral("100");
        QTest::newRow("100 and 205") << QList<int>{100, 205} << QStringLiteral("206");
        QTest::newRow("205 before 100") << QList<int>{205, 100} << QStringLiteral("206");
        QTest::newRow("only 42") << QList<int>{42} << QStringLiteral("100");
        QTest::newRow("99") << QList<int>{99} << QStringLiteral("100");
        QTest::newRow("100") << QList<int>{100} << QStringLiteral("101");
    }
    void nextExtension()
    {
        QFETCH(QList<int>, extensions);
        QFETCH(QString, expected);
        TFixture f;
        for (int ext : extensions) {
            auto* u = new TUser;
            u->Extension = ext;
            // Users are put straight into the list, past AddUser and its checks, so only Extension
            // matters here.
            f.Db.Users->Add(u);
        }
        QCOMPARE(f.Db.NextExtension(), expected);
    }

    void findUserIdByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("expected");
        // Names are compared without case, non-ASCII letters included, and the first listed match
        // wins: alice finds Id 1 before ALICE's Id 3. A name that is not listed, or an empty one,
        // gives -1.
        QTest::newRow("exact") << QStringLiteral("Bob Smith") << 2;
        QTest::newRow("other case") << QStringLiteral("bOB smITH") << 2;
        QTest::newRow("first of two equal names") << QStringLiteral("alice") << 1;
        QTest::newRow("accented letters ignore case") << QStringLiteral("ÉLODIE") << 4;
        QTest::newRow("no such name") << QStringLiteral("Bob") << -1;
        QTest::newRow("empty") << QString() << -1;
    }
    void findUserIdByName()
    {
        QFETCH(QString, name);
        QFETCH(int, expected);
        TFixture f;
        const QStringList names = {QStringLiteral("Alice"), QStringLiteral("Bob Smith"),
                                   QStringLiteral("ALICE"), QStringLiteral("élodie")};
        // Ids are set by hand to 1 to 4 in list order.
        for (int i = 0; i < names.size(); ++i) {
            auto* u = new TUser;
            u->Id = i + 1;
            u->Name = names[i];
            f.Db.Users->Add(u);
        }
        QCOMPARE(f.Db.FindUserIdByName(name), expected);
    }

    // ---- Mended faults -------------------------------------------------

    // With globals.glo lost (new PC, or wiped on a change of server) the
    // counter restarts; the next Id must still be above every loaded Id.
    void noIdCollisionAfterGlobalsLoss()
    {
        TFixture f;
        f.Add(100, QStringLiteral("Alice"));
        f.Add(101, QStringLiteral("Bob"));
        f.Add(102, QStringLiteral("Carol"));
        f.Db.SaveUsers();
        QVERIFY(QFile::remove(TKXGlobalsCB::FilePath()));

        // With the counter file gone, it is the three loaded users that keep the next Id above 3.
        f.Db.LoadUsers();
        const int id = f.Add(103, QStringLiteral("Dave"));
        // 4 is one above the highest loaded Id.
        QCOMPARE(id, 4);
        QCOMPARE(f.Db.NextUserId(), 5); // consecutive, and stored
        TKXGlobalsCB cb;
        cb.LoadFromFile();
        // The stored counter reads 5 after NextUserId has returned 5.
        QCOMPARE(cb.LastUserId, 5);
    }

    // A batch of new users: every extension checked (against the list and
    // within the batch) before any is added; Ids consecutive after the larger
    // of the stored counter and the loaded Ids, the counter stored once.
    void addUsersBatch_data()
    {
        QTest::addColumn<int>("listed");       // users 100.. added one by one first
        QTest::addColumn<int>("counter");      // LastUserId stored before the batch, -1: no globals.glo
        QTest::addColumn<QList<int>>("batch"); // extensions of the batch
        QTest::addColumn<int>("firstId");      // -1: the batch is refused
        // The rows trace the rule. With the counter lost, the first Id follows the listed Ids, so
        // 3 listed users give 4. With the counter ahead, 40 gives 41 although only Id 1 is listed.
        // An extension that is already listed, or repeated within the batch, refuses the whole
        // batch.
        QTest::newRow("empty list") << 0 << -1 << QList<int>{100, 101, 102} << 1;
        QTest::newRow("after listed users") << 2 << 2 << QList<int>{300, 301} << 3;
        QTest::newRow("counter lost") << 3 << -1 << QList<int>{300} << 4;
        QTest::newRow("counter ahead") << 1 << 40 << QList<int>{300, 301, 302} << 41;
        QTest::newRow("extension listed") << 2 << 2 << QList<int>{300, 101} << -1;
        QTest::newRow("extension twice in batch") << 0 << -1 << QList<int>{200, 201, 200} << -1;
    }
    void addUsersBatch()
    {
        QFETCH(int, listed);
        QFETCH(int, counter);
        QFETCH(QList<int>, batch);
        QFETCH(int, firstId);
        TFixture f;
        // The listed users are added first, and the counter file is set or removed only
        // afterwards.
        for (int i = 0; i < listed; ++i) f.Add(100 + i, QStringLiteral("Listed %1").arg(i));
        // A counter of -1 stands for having no counter file.
        if (counter < 0) QFile::remove(TKXGlobalsCB::FilePath());
        else {
            TKXGlobalsCB cb;
            cb.LoadFromFile();
            cb.LastUserId = counter;
            cb.SaveToFile();
        }
        // AddUsers takes the batch as owning pointers, moved in.
        std::vector<std::unique_ptr<TUser>> users;
        for (int ext : batch) {
            users.push_back(std::make_unique<TUser>());
            users.back()->SetDefaults(ext);
        }
        if (firstId < 0) {
            QVERIFY_THROWS_EXCEPTION(EKXError, f.Db.AddUsers(std::move(users)));
            // A refused batch adds no user and leaves the stored counter as it was. max(counter,
            // 0) is the value read back when the file has been removed.
            QCOMPARE(f.Db.Users->Count(), listed);
            TKXGlobalsCB cb;
            cb.LoadFromFile();
            QCOMPARE(cb.LastUserId, std::max(counter, 0)); // no Id taken
            return;
        }
        f.Db.AddUsers(std::move(users));
        QCOMPARE(f.Db.Users->Count(), listed + batch.size());
        QSet<int> ids;
        // Ids stay unique across the old users and the new ones.
        for (const auto& u : *f.Db.Users) ids << u->Id;
        QCOMPARE(ids.size(), f.Db.Users->Count());
        // The batch is appended in its own order, with consecutive Ids from firstId: 41, 42, 43
        // for the counter-ahead row.
        for (int i = 0; i < batch.size(); ++i) {
            const TUser* u = f.Db.Users->Items(listed + i);
            QCOMPARE(u->Extension, batch[i]);
            QCOMPARE(u->Id, firstId + i);
            QVERIFY(u->Modified);
        }
        TKXGlobalsCB cb;
        cb.LoadFromFile();
        // The counter holds the last Id given and NextUserId returns the one after it, 43 and 44
        // in the counter-ahead row.
        QCOMPARE(cb.LastUserId, firstId + int(batch.size()) - 1);
        QCOMPARE(f.Db.NextUserId(), firstId + int(batch.size()));
    }

    // One unreadable record file must not hide the others.
    void badRecordFilesSkippedAndReported()
    {
        TFixture f;
        for (int ext : {100, 101, 102}) f.Add(ext, QStringLiteral("User %1").arg(ext));
        f.Db.SaveUsers();
        const QString folder = f.Folder();
        // Three unreadable files: one whose Id is not a number, one with no Id, and one of binary
        // bytes.
        KxTest::WriteBytes(folder + QStringLiteral("200.usr"), "[General]\r\nId=abc\r\nExtension=200\r\n");
        KxTest::WriteBytes(folder + QStringLiteral("201.usr"), "[General]\r\nExtension=201\r\n");
        KxTest::WriteBytes(folder + QStringLiteral("202.usr"), QByteArray("\x00\x01garbage\xff", 10));

        f.Db.LoadUsers(); // must not throw
        // The three good users still load, and each bad file gives one problem.
        QCOMPARE(f.Db.Users->Count(), 3);
        for (int ext : {100, 101, 102}) QVERIFY(f.Db.UserExtensionExists(ext));
        QCOMPARE(int(f.Db.LoadProblems.size()), 3);
        const QString texts = f.Db.LoadProblemTexts().join(u'\n');
        QVERIFY2(texts.contains(folder + QStringLiteral("200.usr: its Id \"abc\" is not a number")), qPrintable(texts));
        QVERIFY2(texts.contains(folder + QStringLiteral("201.usr: it has no Id")), qPrintable(texts));
        // The binary file is checked only by its path, and its reason text is left free.
        QVERIFY2(texts.contains(folder + QStringLiteral("202.usr: ")), qPrintable(texts));

        // A second load reports each problem once.
        QFile::remove(folder + QStringLiteral("202.usr"));
        // Reloading after 202.usr is removed reports the two remaining problems, once each, rather
        // than adding them to the earlier three.
        f.Db.LoadUsers();
        QCOMPARE(int(f.Db.LoadProblems.size()), 2);
    }

    // A record file cut short loads as nothing rather than as a user with
    // empty fields, and its extension is not free for a new user: neither
    // as the next free one nor when asked for by number.
    void cutShortFileIsUnreadableAndItsExtensionTaken()
    {
        TFixture f;
        for (int ext : {100, 101}) f.Add(ext, QStringLiteral("User %1").arg(ext));
        f.Db.SaveUsers();
        const QString folder = f.Folder();
        const QByteArray whole = KxTest::ReadBytes(folder + QStringLiteral("101.usr"));
        // Cutting at Outbound_Caller_Id_Name drops that key and every later one, Password and
        // User_Context among them.
        const qsizetype cut = whole.indexOf("Outbound_Caller_Id_Name");
        QVERIFY(cut > 0);
        KxTest::WriteBytes(folder + QStringLiteral("101.usr"), whole.left(cut));
        // 104.usr is neither listed nor readable, and stands for a second extension that has a
        // file but no user behind it.
        KxTest::WriteBytes(folder + QStringLiteral("104.usr"), QByteArray("\x00\x01garbage\xff", 10));

        f.Db.LoadUsers();
        // Only 100 loads. 101.usr is reported rather than loading as a user with empty fields.
        QCOMPARE(f.Db.Users->Count(), 1);
        const QString texts = f.Db.LoadProblemTexts().join(u'\n');
        QVERIFY2(texts.contains(folder + QStringLiteral("101.usr: the file is incomplete")), qPrintable(texts));
        QVERIFY2(texts.contains(QStringLiteral("Password")) && texts.contains(QStringLiteral("User_Context")), qPrintable(texts));

        // The highest listed extension is 100, but 101 has a record file, so 102 is offered. Once
        // 102.usr exists, 103 is offered.
        QCOMPARE(f.Db.NextExtension(), QStringLiteral("102"));
        KxTest::WriteBytes(folder + QStringLiteral("102.usr"), "x");
        QCOMPARE(f.Db.NextExtension(), QStringLiteral("103"));
        for (int ext : {101, 104}) {
            // CheckUser refuses adding a user over either unreadable file.
            QVERIFY(!RecordChecks::CheckUser(f.Db, TEditMode::Add, QString::number(ext), QStringLiteral("Secr3tX7"),
                                             QStringLiteral("New"))
                         .Ok());
            const QByteArray before = KxTest::ReadBytes(folder + QStringLiteral("%1.usr").arg(ext));
            // AddUser refuses them as well, and a save afterwards leaves the files' bytes as they
            // were.
            QVERIFY_THROWS_EXCEPTION(EKXError, f.Add(ext, QStringLiteral("New")));
            f.Db.SaveUsers();
            QCOMPARE(KxTest::ReadBytes(folder + QStringLiteral("%1.usr").arg(ext)), before);
        }
    }

    // A name that would leave the users' folder, or break the transfer
    // script, is refused before any file is written or entered.
    void unsafeNamesRefusedBeforeWriting_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("extension");
        // Each row holds one bad name: a negative extension, or a domain that is .., holds a path
        // separator or a quote, or is empty.
        QTest::newRow("negative extension") << Domain << -5;
        QTest::newRow("domain with ..") << QStringLiteral("..") << 100;
        QTest::newRow("domain with separator") << QStringLiteral("a/../../b") << 100;
        QTest::newRow("domain with quote") << QStringLiteral("off\"ice") << 100;
        QTest::newRow("empty domain") << QString() << 100;
    }
    void unsafeNamesRefusedBeforeWriting()
    {
        QFETCH(QString, domain);
        QFETCH(int, extension);
        TFixture f;
        // The domain is changed after construction, so the users folder is built from the bad one.
        f.Db.Domain = domain;
        // A valid user is listed before the bad one, so the save must check every name before it
        // writes any file.
        f.Add(150, QStringLiteral("Fine")); // listed first: must not be written either
        auto* u = new TUser;
        u->SetDefaults(extension);
        // This user is put straight into the list, past AddUser, with Id and Modified set by hand,
        // so that the bad name reaches SaveUsers.
        u->Id = 99;
        u->Modified = true;
        f.Db.Users->Add(u);
        try {
            f.Db.SaveUsers();
            QFAIL("an unsafe name must be refused");
        } catch (const EKXError& e) {
            // The message names the part that was refused, the extension or the domain.
            QVERIFY2(e.Message.contains(extension < 0 ? QStringLiteral("extension") : QStringLiteral("domain")),
                     qPrintable(e.Message));
        }
        // Nothing was written under the temporary folder, nor in a folder b beside it.
        QCOMPARE(filesUnder(f.Dir.path()), QStringList());
        QCOMPARE(filesUnder(QFileInfo(f.Dir.path()).absolutePath() + QStringLiteral("/b")), QStringList());
        // Nothing is entered for commit, and the valid user is still modified, so a later save
        // would still write it.
        QCOMPARE(f.Db.FilesNeedingCommiting->Count(), 0);
        QVERIFY(f.Db.Users->Items(0)->Modified);
    }
};

KX_TEST_MAIN(TestUsers)
#include "tst_Users.moc"
