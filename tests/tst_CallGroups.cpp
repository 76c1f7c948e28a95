// Call groups: record file, directory group file and the database operations.
#include "KxTest.h"
#include "PendingText.h"
#include "RecordText.h"

#include "core/DBInterface.h"
#include "store/KXGlobalsCB.h"
#include "records/CallGroupList.h"

#include <QTemporaryDir>
#include <memory>

// Each test function runs on a new temporary working directory and a new database interface,
// because QtTest calls init() before every test function. Files, pending changes and the Id
// counter therefore never carry over from one test to the next.
class TestCallGroups : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_work;
    // The interface under test, for domain "office". init() points its working directory into
    // m_work.
    std::unique_ptr<TDBInterface> m_db;

    // The trailing slash lets a file name be appended directly, as in folder() + "Sales.cgp". Both
    // the record file (.cgp) and the group file (.xml) of every group land here.
    QString folder() const { return m_work->path() + QStringLiteral("/directory/office/"); }

    // The pending changes as "action file folder" lines (action: put/del).
    QStringList pending() const { return KxTest::PendingLines(*m_db->FilesNeedingCommiting); }

    // The pointer stays with the caller so a test can read what AddCallGroup set, such as the new
    // Id and the Modified flag. When AddCallGroup throws EKXError, the group is not added to the
    // list.
    TKXCallGroup* addGroup(const QString& name, const QStringList& members)
    {
        auto* g = new TKXCallGroup;
        g->Name = name;
        g->Members = members;
        // Only the in-memory list changes here; recordPattern shows that no file exists until
        // SaveCallGroups runs.
        m_db->AddCallGroup(g);
        return g;
    }

    // A group's record file as the program writes it.
    static QByteArray groupFile(int id, const QString& name, const QStringList& members = {},
                                const QStringList& without = {})
    {
        TKXCallGroup g;
        g.Id = id;
        g.Name = name;
        g.Members = members;
        // Keys named in `without` are left out of the text. For example, {"Id"} gives a record
        // with no Id key, which badRecordFileSkipped expects the loader to reject.
        return KxTest::RecordText(g, without);
    }

    QStringList files() const
    {
        // Only plain files are listed, sorted by name, so the result can be compared with a
        // literal sorted list. The folder made in deleteFailureNamesTheFile is not listed.
        return QDir(folder()).entryList(QDir::Files, QDir::Name);
    }

private slots:
    void init()
    {
        // The globals file holds the Id counter. Removing it before each test makes Ids start
        // fresh, which nextIdAboveLoaded depends on.
        QFile::remove(TKXGlobalsCB::FilePath());
        m_work = std::make_unique<QTemporaryDir>();
        m_db = std::make_unique<TDBInterface>(QStringLiteral("office"), nullptr);
        m_db->ControlBlock->WorkingDir = m_work->path();
        // The upload tests run with this server address set.
        // deleteRemovesFilesAndEntersPendingDeletes switches it to "local" and still expects its
        // deletions to be entered.
        m_db->ControlBlock->LastIPAddress = QStringLiteral("192.0.2.10");
    }

    // A new group starts with Id 0, Modified true and a default name. Reset() restores that name
    // and empties Members.
    void defaultsAndReset()
    {
        TKXCallGroup g;
        QCOMPARE(g.Id, 0);
        QCOMPARE(g.Modified, true);
        QCOMPARE(g.Name, QStringLiteral("My CallGroup"));
        g.Name = QStringLiteral("Sales");
        g.Members = {QStringLiteral("201")};
        g.Reset();
        QCOMPARE(g.Name, QStringLiteral("My CallGroup"));
        QVERIFY(g.Members.isEmpty());
    }

    // Each row gives the members, the Members value expected in the record file, and the <user>
    // lines expected in the group file. With no members, the value is empty and no user lines are
    // written, yet the users element still appears.
    void groupFile_data()
    {
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QStringList>("userLines");
        QTest::newRow("Sales 201 202") << QStringList{"201", "202"} << "3230310D0A3230320D0A"
                                       << QStringList{"      <user id=\"201\" type=\"pointer\"/>",
                                                      "      <user id=\"202\" type=\"pointer\"/>"};
        QTest::newRow("no members") << QStringList{} << "" << QStringList{};
    }

    // The record file and the group file of a saved group, byte for byte.
    void groupFile()
    {
        QFETCH(QStringList, members);
        QFETCH(QString, hex);
        QFETCH(QStringList, userLines);
        TKXCallGroup* g = addGroup(QStringLiteral("Sales"), members);
        // Saving writes both files of every modified group into folder().
        m_db->SaveCallGroups();

        // The record file is INI text with a [General] section and keys in this order.
        // MembersCount is the list size: 2 for the first row and 0 for "no members".
        KxTest::CompareLines(KxTest::ReadBytes(folder() + "Sales.cgp"),
                             {"[General]", QStringLiteral("Id=%1").arg(g->Id), "Name=Sales", "Members=" + hex,
                              QStringLiteral("MembersCount=%1").arg(members.size())});
        // The group file wraps the users in include, group and users elements, with two more
        // spaces of indentation at each level.
        QStringList xml{"<include>", "  <group name=\"Sales\">", "    <users>"};
        xml << userLines << "    </users>" << "  </group>" << "</include>";
        KxTest::CompareLines(KxTest::ReadBytes(folder() + "Sales.xml"), xml);
        // The generated lines are kept on the group as well, identical to what was written.
        QCOMPARE(g->XMLText, xml);
    }

    void membersText_data()
    {
        // QString() is null, so that row writes no Members line at all (see the check below). ""
        // is empty but not null, so the "empty" row writes "Members=" with nothing after it. Both
        // give an empty member list.
        QTest::addColumn<QString>("stored"); // null: no Members key at all
        QTest::addColumn<QStringList>("members");
        // The other rows show that hex digits in either case are accepted and that the last line
        // end may be missing.
        QTest::newRow("100 101") << "3130300D0A3130310D0A" << QStringList{"100", "101"};
        QTest::newRow("lower-case digits") << "3130300d0a" << QStringList{"100"};
        QTest::newRow("no line end") << "313030" << QStringList{"100"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("missing") << QString() << QStringList{};
    }

    void membersText()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, members);
        // The text uses CRLF line ends, as the program writes them, and is parsed with
        // TIniFile::FromText without touching a file.
        QString text = QStringLiteral("[General]\r\nId=3\r\nName=Sales\r\n");
        if (!stored.isNull()) text += QStringLiteral("Members=") + stored + QStringLiteral("\r\n");
        TKXCallGroup g;
        g.LoadFromIni(TIniFile::FromText(text));
        QCOMPARE(g.Id, 3);
        QCOMPARE(g.Name, QStringLiteral("Sales"));
        QCOMPARE(g.Members, members);
    }

    // GenerateXML escapes &, ", < and > in both the group name attribute and each user id. For
    // example, R&D "lab" <1> becomes R&amp;D &quot;lab&quot; &lt;1&gt;. The file is written to the
    // path given, not to folder().
    void escapedGroupFile()
    {
        TKXCallGroup g;
        g.Name = QStringLiteral("R&D \"lab\" <1>");
        g.Members = {QStringLiteral("2&1")};
        g.GenerateXML(m_work->path() + "/g.xml");
        KxTest::CompareLines(KxTest::ReadBytes(m_work->path() + "/g.xml"),
                             {"<include>", "  <group name=\"R&amp;D &quot;lab&quot; &lt;1&gt;\">", "    <users>",
                              "      <user id=\"2&amp;1\" type=\"pointer\"/>", "    </users>", "  </group>",
                              "</include>"});
    }

    // Add, save (two uploads per modified group, record file first), load,
    // get, update, look-ups.
    void recordPattern()
    {
        TKXCallGroup* sales = addGroup(QStringLiteral("Sales"), {"201", "202"});
        TKXCallGroup* support = addGroup(QStringLiteral("Support"), {"300"});
        // Ids are handed out one after another: the second group gets the first group's Id plus 1.
        QCOMPARE(support->Id, sales->Id + 1);
        QVERIFY(sales->Modified);
        QVERIFY(files().isEmpty()); // nothing is written by Add

        // Each entry reads action, local folder, file name and server folder. Groups follow the
        // order in which they were added, and each group's record file comes before its group
        // file.
        m_db->SaveCallGroups();
        const QString f = folder();
        // The server folder has the same directory/<domain>/ layout as the local one.
        const QString s = QStringLiteral("/etc/freeswitch/directory/office/");
        QCOMPARE(pending(), (QStringList{"put " + f + " Sales.cgp " + s, "put " + f + " Sales.xml " + s,
                                         "put " + f + " Support.cgp " + s, "put " + f + " Support.xml " + s}));
        // Saving clears Modified. That is why the second save below finds nothing to enter.
        QVERIFY(!sales->Modified);
        m_db->FilesNeedingCommiting->Clear();
        m_db->SaveCallGroups(); // nothing modified: nothing entered
        QCOMPARE(m_db->FilesNeedingCommiting->Count(), 0);

        // Loading replaces the list rather than adding to it: after one save of two groups, the
        // count is 2.
        m_db->LoadCallGroups();
        QCOMPARE(m_db->CallGroups->Count(), 2);
        // The look-up by name ignores case, so "sALES" finds Sales. CallGroupNameExists, checked
        // below, does not ignore case.
        const int salesId = m_db->FindCallGroupIdByName(QStringLiteral("sALES"));
        QVERIFY(salesId > 0);
        TKXCallGroup copy;
        // The group is copied into the caller's object. The call returns false for an unknown Id,
        // as the 9999 check shows.
        QVERIFY(m_db->GetCallGroupById(salesId, copy));
        QCOMPARE(copy.Name, QStringLiteral("Sales"));
        QCOMPARE(copy.Members, (QStringList{"201", "202"}));
        // NodeKey is "27" followed by the Id's decimal digits, read as a number. Id 4 gives 274
        // (see nodeKey), and Id 12 would give 2712.
        QCOMPARE(copy.NodeKey, QString("27%1").arg(salesId).toInt());
        QVERIFY(copy.Modified); // a group read from disk is written by the next save
        QVERIFY(!m_db->GetCallGroupById(9999, copy));

        QVERIFY(m_db->CallGroupNameExists(QStringLiteral("Sales")));
        QVERIFY(!m_db->CallGroupNameExists(QStringLiteral("sales")));
        QCOMPARE(m_db->FindCallGroupIdByName(QStringLiteral("nobody")), -1);

        copy.Members << QStringLiteral("203");
        // UpdateCallGroup changes only the group in memory. The record file still says
        // MembersCount=2 until the next save writes 3.
        m_db->UpdateCallGroup(salesId, copy);
        QVERIFY(KxTest::ReadBytes(f + "Sales.cgp").contains("MembersCount=2")); // not yet written
        m_db->SaveCallGroups();
        QVERIFY(KxTest::ReadBytes(f + "Sales.cgp").contains("MembersCount=3"));
        m_db->LoadCallGroups();
        QCOMPARE(m_db->CallGroups->FindById(salesId)->Members, (QStringList{"201", "202", "203"}));
    }

    void nodeKey()
    {
        KxTest::WriteBytes(folder() + "G.cgp", groupFile(4, QStringLiteral("G")));
        m_db->LoadCallGroups();
        // Group Id 4 gives NodeKey 274.
        QCOMPARE(m_db->CallGroups->Items(0)->NodeKey, 274);
    }

    // A lost globals.glo never hands out an Id that a loaded group holds.
    void nextIdAboveLoaded()
    {
        // The record is written straight to disk, so no globals file knows about Id 12.
        KxTest::WriteBytes(folder() + "G.cgp", groupFile(12, QStringLiteral("G")));
        m_db->LoadCallGroups();
        QCOMPARE(m_db->CallGroups->Count(), 1);
        // With the counter file gone after loading, the next Id can only come from the loaded
        // group. NextCallGroupId returns 13, one above the loaded Id 12, and then 14.
        QFile::remove(TKXGlobalsCB::FilePath());
        QCOMPARE(m_db->NextCallGroupId(), 13);
        QCOMPARE(m_db->NextCallGroupId(), 14);
    }

    // One good record sits beside three bad ones: one has no Id key, one is not a record at all,
    // and one has a Members value with a non-hex character.
    void badRecordFileSkipped()
    {
        KxTest::WriteBytes(folder() + "Good.cgp", groupFile(1, QStringLiteral("Good"), {QStringLiteral("201")}));
        KxTest::WriteBytes(folder() + "NoId.cgp", groupFile(3, QStringLiteral("NoId"), {}, {QStringLiteral("Id")}));
        KxTest::WriteBytes(folder() + "Garbage.cgp", "\x01\x02 not a record");
        // The valid hex for member 201 is swapped for "3G". 'G' is not a hex digit, so the members
        // cannot be read.
        KxTest::WriteBytes(folder() + "BadHex.cgp", groupFile(2, QStringLiteral("BadHex"), {QStringLiteral("201")})
                                                        .replace("Members=3230310D0A", "Members=3G"));
        m_db->LoadCallGroups();
        // Only Good loads. Each of the other three files is entered in LoadProblems, and its full
        // path appears in LoadProblemTexts.
        QCOMPARE(m_db->CallGroups->Count(), 1);
        QCOMPARE(m_db->CallGroups->Items(0)->Name, QStringLiteral("Good"));
        const QString problems = m_db->LoadProblemTexts().join(u'\n');
        QCOMPARE(m_db->LoadProblems.size(), size_t(3));
        for (const char* name : {"NoId.cgp", "Garbage.cgp", "BadHex.cgp"})
            QVERIFY2(problems.contains(folder() + name), qPrintable(problems));
        // Loading again reports each file once.
        m_db->LoadCallGroups();
        // A second load of the same folder adds no new entries, so the count stays at 3.
        QCOMPARE(m_db->LoadProblems.size(), size_t(3));

        // The name of a file that did not load is not free: a new group would overwrite it.
        QVERIFY_THROWS_EXCEPTION(EKXError, addGroup(QStringLiteral("Garbage"), {}));
        // The refused group is not in the list, and the unreadable file keeps its bytes.
        QCOMPARE(m_db->CallGroups->Count(), 1);
        QCOMPARE(KxTest::ReadBytes(folder() + "Garbage.cgp"), QByteArray("\x01\x02 not a record"));
    }

    // Each row pairs a usable first name with a second name that has a path separator, a leading
    // "..", a double quote, a control character, or only a blank, or that repeats the first name.
    void unsafeOrDuplicateNameRefused_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("path separator") << QStringList{"Sales", "a/b"};
        QTest::newRow("parent folder") << QStringList{"Sales", "..x"};
        QTest::newRow("double quote") << QStringList{"Sales", "a\"b"};
        QTest::newRow("control character") << QStringList{"Sales", "a\tb"};
        QTest::newRow("empty") << QStringList{"Sales", " "};
        QTest::newRow("same name twice") << QStringList{"Sales", "Sales"};
    }

    // Nothing at all is written when one name cannot be used.
    void unsafeOrDuplicateNameRefused()
    {
        QFETCH(QStringList, names);
        // AddCallGroup accepts these names. The refusal comes from SaveCallGroups, which checks
        // every name before it writes any file.
        for (const QString& n : names) addGroup(n, {"201"});
        QVERIFY_THROWS_EXCEPTION(EKXError, m_db->SaveCallGroups());
        // Not even the valid first group is written, and no pending entry is made.
        QVERIFY(files().isEmpty());
        QCOMPARE(m_db->FilesNeedingCommiting->Count(), 0);
        QVERIFY(!QFileInfo::exists(m_work->path() + "/directory/a"));
    }

    // Renaming writes the new files and removes the old ones here and on the
    // server; after a reload only the new name exists.
    void renameRemovesOldFiles()
    {
        addGroup(QStringLiteral("Sales"), {"201"});
        // Saving and then loading means the group being renamed is one read from disk. Clearing
        // the pending list leaves only the entries that come from the rename.
        m_db->SaveCallGroups();
        m_db->LoadCallGroups();
        m_db->FilesNeedingCommiting->Clear();

        const int id = m_db->CallGroups->Items(0)->Id;
        TKXCallGroup copy;
        m_db->GetCallGroupById(id, copy);
        copy.Name = QStringLiteral("Support");
        // The renamed group keeps its Id; the reload checks this.
        m_db->UpdateCallGroup(id, copy);
        m_db->SaveCallGroups();

        QCOMPARE(files(), (QStringList{"Support.cgp", "Support.xml"}));
        const QString f = folder();
        const QString s = QStringLiteral("/etc/freeswitch/directory/office/");
        // The uploads of the new files come first, then the deletions of the old names. A deletion
        // has "-" as its local folder because no local file remains.
        QCOMPARE(pending(), (QStringList{"put " + f + " Support.cgp " + s, "put " + f + " Support.xml " + s,
                                         "del - Sales.cgp " + s, "del - Sales.xml " + s}));
        m_db->LoadCallGroups();
        QCOMPARE(m_db->CallGroups->Count(), 1);
        QCOMPARE(m_db->CallGroups->Items(0)->Name, QStringLiteral("Support"));
        QCOMPARE(m_db->CallGroups->Items(0)->Id, id);
    }

    // Two groups that swap names both keep their (new) files.
    void swappedNamesKeepBothFiles()
    {
        addGroup(QStringLiteral("A"), {"1"});
        addGroup(QStringLiteral("B"), {"2"});
        m_db->SaveCallGroups();
        m_db->LoadCallGroups();
        m_db->FilesNeedingCommiting->Clear();
        // The names are changed in place through the list, without UpdateCallGroup. Each old name
        // is now the new name of the other group.
        for (const auto& g : *m_db->CallGroups)
            g->Name = g->Name == u"A" ? QStringLiteral("B") : QStringLiteral("A");
        m_db->SaveCallGroups();
        QCOMPARE(files(), (QStringList{"A.cgp", "A.xml", "B.cgp", "B.xml"}));
        for (int i = 0; i < m_db->FilesNeedingCommiting->Count(); ++i)
            QCOMPARE(m_db->FilesNeedingCommiting->Items(i)->ActionType, qint32(fnaaPut));
        m_db->LoadCallGroups();
        QCOMPARE(m_db->CallGroups->Count(), 2);
        for (const auto& g : *m_db->CallGroups)
            QCOMPARE(g->Members, QStringList{g->Name == u"A" ? QStringLiteral("2") : QStringLiteral("1")});
    }

    void deleteRemovesFilesAndEntersPendingDeletes()
    {
        addGroup(QStringLiteral("Sales"), {"201"});
        addGroup(QStringLiteral("Support"), {"300"});
        m_db->SaveCallGroups();
        m_db->LoadCallGroups();
        m_db->FilesNeedingCommiting->Clear();
        m_db->ControlBlock->LastIPAddress = QStringLiteral("local"); // deletions are entered all the same

        // Deleting takes effect at once, without a save. The group leaves the list, its two local
        // files are removed, and two deletions are entered with "-" as the local folder.
        m_db->DeleteCallGroup(m_db->FindCallGroupIdByName(QStringLiteral("Sales")));
        QCOMPARE(m_db->CallGroups->Count(), 1);
        QCOMPARE(files(), (QStringList{"Support.cgp", "Support.xml"}));
        const QString s = QStringLiteral("/etc/freeswitch/directory/office/");
        QCOMPARE(pending(), (QStringList{"del - Sales.cgp " + s, "del - Sales.xml " + s}));
        m_db->LoadCallGroups();
        QCOMPARE(m_db->CallGroups->Count(), 1);

        // An unknown Id is ignored, so the list and the two pending deletions stay as they were.
        m_db->DeleteCallGroup(4242); // no such group: nothing happens
        QCOMPARE(m_db->CallGroups->Count(), 1);
        QCOMPARE(m_db->FilesNeedingCommiting->Count(), 2);
    }

    void deleteFailureNamesTheFile()
    {
        addGroup(QStringLiteral("Sales"), {"201"});
        m_db->SaveCallGroups();
        QFile::remove(folder() + "Sales.cgp");
        QDir().mkpath(folder() + "Sales.cgp/in-the-way"); // a folder cannot be deleted as a file
        const int id = m_db->CallGroups->Items(0)->Id;
        try {
            // Removing the record file fails because a folder now stands at its path.
            // DeleteCallGroup throws EKXError, and the message names the full path.
            m_db->DeleteCallGroup(id);
            QFAIL("the delete should fail");
        } catch (const EKXError& e) {
            QVERIFY2(e.Message.startsWith("Unable to delete file " + folder() + "Sales.cgp"), qPrintable(e.Message));
        }
        // The group was taken out of the list before the file removal failed, so the list no
        // longer holds it even though the folder is still on disk.
        QCOMPARE(m_db->CallGroups->Count(), 0); // already out of the list
    }
};

KX_TEST_MAIN(TestCallGroups)
#include "tst_CallGroups.moc"
