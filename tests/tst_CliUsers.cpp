// kestrix-cli users: the user dialog's checks and messages, the files and
// pending changes of add, edit and delete, and the CSV import and export.
#include "KxCli.h"
#include "KxTest.h"

#include "core/DBInterface.h"
#include "store/IniFile.h"
#include "store/KXGlobalsCB.h"
#include "store/Store.h"
#include "records/UserList.h"

#include <algorithm>

// Tests the `users` commands of the command-line tool by running them against a scratch working
// folder. Each test checks the user files written, the stored pending changes and the Id counter,
// and where possible compares them with what a full load of the users decides.
class TestCliUsers : public QObject {
    Q_OBJECT

    QTemporaryDir m_work;

    // Arguments put before every command, so every run works on this test's temporary folder and
    // on the domain "office", whose files land under usersFolder().
    QStringList base() const
    {
        return {QStringLiteral("--workdir"), m_work.path(), QStringLiteral("--domain"), QStringLiteral("office"),
                QStringLiteral("--server"), QStringLiteral("192.0.2.10")};
    }
    // Runs one command with base() followed by args and feeds input to it as its standard input.
    // The result gives the exit code, the error text and, with --json, the parsed output.
    KxCli::TResult cli(const QStringList& args, const QByteArray& input = {}) const
    {
        return KxCli::Run(base() + args, input);
    }
    // The trailing slash lets file names be appended directly. The same string is expected as the
    // SrcFolder of every upload entry in the pending list.
    QString usersFolder() const { return m_work.path() + QStringLiteral("/directory/office/"); }

    // Reads the stored pending list without handing the real pending folder to LoadFromFolder.
    // Only the *.fnc files are copied into a fresh temporary folder, and the list is loaded from
    // that copy. The copy folder is removed when it goes out of scope, after the list has been
    // loaded.
    static TFilesNeedingCommitingList storedPending()
    {
        QTemporaryDir copy;
        const QString from = TDBInterface::PendingChangesFolder();
        for (const QString& n : QDir(from).entryList({QStringLiteral("*.fnc")}, QDir::Files))
            QFile::copy(from + n, copy.filePath(n));
        TFilesNeedingCommitingList list;
        list.LoadFromFolder(copy.path());
        return list;
    }

    // Turns the stored pending list into one comparable line per entry, in list order, so tests
    // check both the content and the position of each entry.
    static QStringList pendingLines()
    {
        const TFilesNeedingCommitingList list = storedPending();
        QStringList lines;
        for (int i = 0; i < list.Count(); ++i) {
            const TFileNeedingCommiting* e = list.Items(i);
            // Gives lines like "0 <dest>100.usr <- <usersFolder>". DestFolder and SrcFile are
            // joined with nothing between them, so DestFolder carries its own trailing slash. A
            // delete entry has an empty SrcFolder, so its line ends in "<- ".
            lines << QStringLiteral("%1 %2%3 <- %4").arg(e->ActionType).arg(e->DestFolder, e->SrcFile, e->SrcFolder);
        }
        return lines;
    }

    // The CSV columns of an import and the values of row i.
    static QStringList columns()
    {
        // The order must match rowValues(): index 2 is Password, which csvText() replaces in the
        // bad row.
        return {QStringLiteral("Extension"), QStringLiteral("Name"), QStringLiteral("Password"),
                QStringLiteral("VMPassword"), QStringLiteral("VMEnabled"), QStringLiteral("CallGroup"),
                QStringLiteral("TollAllowed"), QStringLiteral("AccountCode"), QStringLiteral("EffectiveCallerIdName"),
                QStringLiteral("EffectiveCallerIdNumber"), QStringLiteral("OutboundCallerIdName"),
                QStringLiteral("OutboundCallerIdNumber")};
    }
    // For i = 7 this gives extension "2007" and the name with quote, comma, apostrophe and
    // ampersand (7 % 7 == 0). It also gives password "Pw7xY", VM password "9007" and VMEnabled "1"
    // because 7 is odd. CallGroup is empty because 7 % 3 != 0, the effective caller name is "Desk
    // <7>", and the outbound number ends in "0007" because it is padded to four digits.
    static QStringList rowValues(int i)
    {
        const QString ext = QString::number(2000 + i);
        return {ext,
                i % 7 == 0 ? QStringLiteral("Zoë \"Z\" O'Neil, Sales & Co") : QStringLiteral("User %1").arg(i),
                QStringLiteral("Pw%1xY").arg(i),
                QString::number(9000 + i),
                i % 2 ? QStringLiteral("1") : QStringLiteral("0"),
                i % 3 ? QString() : QStringLiteral("Sales"),
                QStringLiteral("domestic,local"),
                QStringLiteral("AC") + ext,
                QStringLiteral("Desk <%1>").arg(i),
                ext,
                QStringLiteral("Kestrix Ltd"),
                QStringLiteral("+44 20 7946 %1").arg(i, 4, 10, QLatin1Char('0'))};
    }
    // Builds the import file: a header of all columns, then one CRLF-terminated row per index,
    // encoded as UTF-8. badRow = -1 matches no row, so by default every row keeps its generated
    // password.
    static QByteArray csvText(int rows, int badRow = -1, const QString& badPassword = QString())
    {
        auto quote = [](const QString& f) {
            // Only fields containing a comma or a double quote are quoted. Inner quotes are
            // doubled, so a"b,c becomes "a""b,c".
            if (!f.contains(u',') && !f.contains(u'"')) return f;
            return u'"' + QString(f).replace(u'"', QStringLiteral("\"\"")) + u'"';
        };
        QString text = columns().join(u',') + QStringLiteral("\r\n");
        for (int i = 0; i < rows; ++i) {
            QStringList v = rowValues(i);
            if (i == badRow) v[2] = badPassword;
            QStringList q;
            for (const QString& f : v) q << quote(f);
            text += q.join(u',') + QStringLiteral("\r\n");
        }
        return text.toUtf8();
    }

private slots:
    // Qt Test calls this before each test function and before each data row. Every run therefore
    // starts without app config, without the summary caches and with an empty working folder.
    // m_work exists once for the whole class, which is why the folder is recreated after being
    // removed.
    void init()
    {
        QDir(Store::AppConfigDir()).removeRecursively();
        // The command's summary caches of the users and pending folders.
        QDir(QDir::homePath() + QStringLiteral("/.cache/Kestrix")).removeRecursively();
        QDir(m_work.path()).removeRecursively();
        QDir().mkpath(m_work.path());
    }

    // Each row gives the arguments after "users add" and a part of the one message the refusal
    // must print. User 101 already exists when the row runs.
    void dialogChecksRefuseWithItsMessages_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // Refused because the test body adds 101 before running the row.
        QTest::newRow("duplicate extension")
            << QStringList{QStringLiteral("101"), QStringLiteral("Name=Other"), QStringLiteral("Password=Secr3tX")}
            << QStringLiteral("A user with this extension already exists.");
        // "abc1" has no upper-case letter, unlike the accepted "Secr3tX".
        QTest::newRow("insecure password, no upper case")
            << QStringList{QStringLiteral("102"), QStringLiteral("Name=Bob"), QStringLiteral("Password=abc1")}
            << QStringLiteral("Please enter a secure password for this user");
        // The engine's default password (5807 until changed) is what a new
        // user refers to when no password is given: not a secure one.
        QTest::newRow("default password") << QStringList{QStringLiteral("102"), QStringLiteral("Name=Bob")}
                                          << QStringLiteral("Please enter a secure password for this user");
        QTest::newRow("no name") << QStringList{QStringLiteral("102"), QStringLiteral("Password=Secr3tX")}
                                 << QStringLiteral("Please enter a name for this user");
        QTest::newRow("blank name")
            << QStringList{QStringLiteral("102"), QStringLiteral("Name=  "), QStringLiteral("Password=Secr3tX")}
            << QStringLiteral("Please enter a name for this user");
        // The second character is the letter o, not a zero.
        QTest::newRow("extension not a number")
            << QStringList{QStringLiteral("1o2"), QStringLiteral("Name=Bob"), QStringLiteral("Password=Secr3tX")}
            << QStringLiteral("The extension \"1o2\" is not a number");
        QTest::newRow("Boolean of the wrong form")
            << QStringList{QStringLiteral("102"), QStringLiteral("Name=Bob"), QStringLiteral("Password=Secr3tX"),
                           QStringLiteral("VMEnabled=maybe")}
            << QStringLiteral("The value of VMEnabled must be 1 or 0");
        // This row also gives no password, yet exactly one message line is expected, so only the
        // unknown field is reported.
        QTest::newRow("unknown field")
            << QStringList{QStringLiteral("102"), QStringLiteral("Nmae=Bob")} << QStringLiteral("Unknown field \"Nmae\"");
    }

    void dialogChecksRefuseWithItsMessages()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // Creates the user that the duplicate-extension row collides with; every row depends on
        // this add succeeding.
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("101"), QStringLiteral("Name=Ann"),
                          QStringLiteral("Password=Secr3tX")}),
                     0);
        // Taken after the first add, so the comparison shows the refused add entered nothing as
        // pending.
        const QStringList before = pendingLines();
        const KxCli::TResult r = cli(QStringList{QStringLiteral("users"), QStringLiteral("add")} + args);
        QVERIFY(r.ExitCode != 0);
        QVERIFY2(r.ErrText().contains(message), qPrintable(r.ErrText()));
        // One newline means the refusal prints a single message line.
        QCOMPARE(r.ErrText().count(u'\n'), 1);
        QVERIFY(!QFile::exists(usersFolder() + QStringLiteral("102.usr")));
        QCOMPARE(pendingLines(), before);
    }

    // Add, edit and delete leave the files and the pending changes the
    // window's actions leave.
    void addEditDeleteFilesAndPending()
    {
        // No extension is given, so the command picks one. The name carries spaces at both ends.
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("Name= Ann Lee "),
                          QStringLiteral("Password=Secr3tX"), QStringLiteral("OutboundCallerIdName=FreeSWITCH")}),
                     0);
        // The first free extension is 100; the name is trimmed; a caller name
        // equal to the global's value is stored as the reference to it.
        const TIniFile ini(usersFolder() + QStringLiteral("100.usr"));
        QCOMPARE(ini.ReadString(QStringLiteral("General"), QStringLiteral("Name"), QString()), QStringLiteral("Ann Lee"));
        QCOMPARE(ini.ReadString(QStringLiteral("General"), QStringLiteral("Outbound_Caller_Id_Name"), QString()),
                 QStringLiteral("$${outbound_caller_name}"));
        // init() cleared everything, so this first user takes Id 1.
        QCOMPARE(ini.ReadInteger(QStringLiteral("General"), QStringLiteral("Id"), 0), 1);
        QVERIFY(KxTest::ReadBytes(usersFolder() + QStringLiteral("100.xml"))
                    .contains("<param name=\"password\" value=\"Secr3tX\"/>"));

        // "no" is accepted as false here, while "maybe" was refused in the dialog checks.
        const KxCli::TResult edit = cli({QStringLiteral("users"), QStringLiteral("edit"), QStringLiteral("100"),
                                         QStringLiteral("VMEnabled=no"), QStringLiteral("--json")});
        KXCLI_EXPECT(edit, 0);
        QCOMPARE(edit.Json().object()[QStringLiteral("VMEnabled")].toBool(), false);
        QVERIFY(KxTest::ReadBytes(usersFolder() + QStringLiteral("100.xml"))
                    .contains("<param name=\"vm-enabled\" value=\"false\"/>"));
        // Changing the extension through edit is refused with exit code 2, not the 1 used for
        // other refusals in this file.
        const KxCli::TResult changeExt = cli({QStringLiteral("users"), QStringLiteral("edit"), QStringLiteral("100"),
                                              QStringLiteral("Extension=101")});
        QCOMPARE(changeExt.ExitCode, 2);

        // d is the folder the entries upload to; l is the local folder the files come from.
        const QString d = QStringLiteral("/etc/freeswitch/directory/office/");
        const QString l = usersFolder();
        // After an add and an edit there are still only two upload entries, one per file, both of
        // type 0. The edit did not append new entries for files already pending.
        QCOMPARE(pendingLines(), (QStringList{QStringLiteral("0 ") + d + QStringLiteral("100.usr <- ") + l,
                                              QStringLiteral("0 ") + d + QStringLiteral("100.xml <- ") + l}));

        // Deleting removes both local files and turns the two entries into type 1 entries with an
        // empty source folder.
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("delete"), QStringLiteral("100")}), 0);
        QVERIFY(!QFile::exists(usersFolder() + QStringLiteral("100.usr")));
        QVERIFY(!QFile::exists(usersFolder() + QStringLiteral("100.xml")));
        // The deletes take the uploads' places: the .usr entry came first.
        QCOMPARE(pendingLines(), (QStringList{QStringLiteral("1 ") + d + QStringLiteral("100.usr <- "),
                                              QStringLiteral("1 ") + d + QStringLiteral("100.xml <- ")}));
        // show of the deleted extension exits with 1 and the message below.
        const KxCli::TResult missing = cli({QStringLiteral("users"), QStringLiteral("show"), QStringLiteral("100")});
        KXCLI_EXPECT(missing, 1);
        QVERIFY(missing.ErrText().contains(QStringLiteral("There is no user with the extension 100.")));
    }

    // One bad row among 500: every bad row is named by its line, nothing is
    // written, no Id is taken, nothing is entered as pending.
    void importWithOneBadRowWritesNothing()
    {
        // The CSV lives beside the working folder, not in it. init() does not remove it, and it
        // does not count in the users-folder checks.
        const QString csv = m_work.path() + QStringLiteral("/../users-bad.csv");
        // Row 249 gets the password "password", which the checks refuse.
        KxTest::WriteBytes(csv, csvText(500, 249, QStringLiteral("password")));
        const KxCli::TResult r = cli({QStringLiteral("users"), QStringLiteral("import"), csv});
        KXCLI_EXPECT(r, 1);
        // Header on line 1, row i on line i + 2.
        const QStringList err = r.ErrText().split(u'\n', Qt::SkipEmptyParts);
        // One line for the bad row and one summary line.
        QCOMPARE(err.size(), 2);
        QCOMPARE(err[0], QStringLiteral("line 251: Please enter a secure password for this user"));
        QVERIFY2(err[1].startsWith(QStringLiteral("kestrix-cli: 1 of 500 rows of ")), qPrintable(err[1]));
        QVERIFY(err[1].endsWith(QStringLiteral("are invalid; nothing was imported.")));
        // Either the folder was never created or it holds no files: no row was written, not even
        // the 499 valid ones.
        QVERIFY(!QDir(usersFolder()).exists() || QDir(usersFolder()).isEmpty());
        QVERIFY(pendingLines().isEmpty());
        TKXGlobalsCB counters;
        counters.LoadFromFile();
        // The counter stays at its state after init(), so validation failed before any Id was
        // handed out.
        QCOMPARE(counters.LastUserId, 0);
    }

    void importReportsEveryKindOfBadRow()
    {
        // User 100 exists first, so the last CSV row is a change to an existing user rather than
        // an add.
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("100"), QStringLiteral("Name=Ann"),
                          QStringLiteral("Password=Secr3tX")}),
                     0);
        const QString csv = m_work.path() + QStringLiteral("/../users-mixed.csv");
        KxTest::WriteBytes(csv, "Extension,Name,Password,VMEnabled\n"
                                "101,Bob,Secr3tX,1\n"
                                "102,,Secr3tX,1\n"            // line 3: no name
                                "101,Bob again,Secr3tX,1\n"   // line 4: extension twice in the file
                                "abc,Carl,Secr3tX,1\n"        // line 5: not a number
                                "103,Dan,Secr3tX\n"           // line 6: a value missing
                                "\n"
                                "104,Eve,Secr3tX,perhaps\n"   // line 8: not a Boolean
                                "\"105\",\"Fay\nFoo\",Secr3tX,1\n" // line 9: a line break in a value
                                "100,Ann Lee,Secr3tX,0\n");   // line 11: changes user 100, valid
        const KxCli::TResult r = cli({QStringLiteral("users"), QStringLiteral("import"), csv});
        KXCLI_EXPECT(r, 1);
        const QStringList err = r.ErrText().split(u'\n', Qt::SkipEmptyParts);
        // Every message but the last, in line order; the last is the summary.
        QCOMPARE(err.mid(0, err.size() - 1),
                 (QStringList{QStringLiteral("line 3: Please enter a name for this user"),
                              QStringLiteral("line 4: the extension 101 is on line 2 already."),
                              QStringLiteral("line 5: The extension \"abc\" is not a number: please enter the extension "
                                             "as a whole number."),
                              QStringLiteral("line 6: 3 values for 4 columns."),
                              QStringLiteral("line 8: The value of VMEnabled must be 1 or 0 (true or false), not \"perhaps\"."),
                              QStringLiteral("line 9: The value of Name must not contain a line break.")}));
        QVERIFY2(err.last().contains(QStringLiteral("6 of 8 rows")), qPrintable(err.last()));
        // The valid row 101 is not written, and user 100 keeps the name "Ann" rather than "Ann
        // Lee".
        QVERIFY(!QFile::exists(usersFolder() + QStringLiteral("101.usr")));
        const TIniFile ini(usersFolder() + QStringLiteral("100.usr"));
        QCOMPARE(ini.ReadString(QStringLiteral("General"), QStringLiteral("Name"), QString()), QStringLiteral("Ann"));

        const QString header = m_work.path() + QStringLiteral("/../users-header.csv");
        KxTest::WriteBytes(header, "Extension;Name;Colour\n101;Bob;red\n");
        const KxCli::TResult h = cli({QStringLiteral("users"), QStringLiteral("import"), header});
        KXCLI_EXPECT(h, 1);
        QVERIFY2(h.ErrText().startsWith(QStringLiteral("line 1: \"Colour\" is not a column that can be imported")),
                 qPrintable(h.ErrText()));

        // A spreadsheet's Latin-1 export would turn names into garbage: refused.
        const QString latin1 = m_work.path() + QStringLiteral("/../users-latin1.csv");
        // Byte 0xEB on its own is not valid UTF-8, so the whole file is refused.
        KxTest::WriteBytes(latin1, "Extension,Name,Password\n101,Zo\xeb,Secr3tX\n");
        const KxCli::TResult l = cli({QStringLiteral("users"), QStringLiteral("import"), latin1});
        KXCLI_EXPECT(l, 1);
        QVERIFY2(l.ErrText().contains(QStringLiteral("is not UTF-8 text")), qPrintable(l.ErrText()));
        QVERIFY(!QFile::exists(usersFolder() + QStringLiteral("101.usr")));
    }

    // A valid import loads in the window's model with every value as given;
    // importing again changes users by extension; export and import again
    // changes nothing.
    void importedUsersLoadUnchanged()
    {
        // 500 valid rows with extensions 2000 to 2499.
        const QString csv = m_work.path() + QStringLiteral("/../users.csv");
        KxTest::WriteBytes(csv, csvText(500));
        const KxCli::TResult r = cli({QStringLiteral("users"), QStringLiteral("import"), csv, QStringLiteral("--json")});
        KXCLI_EXPECT(r, 0);
        QCOMPARE(r.Json().object()[QStringLiteral("Added")].toInt(), 500);

        // Loads the users the way the window's model does, from the test's working folder.
        TDBInterface db(QStringLiteral("office"), nullptr);
        db.ControlBlock->WorkingDir = m_work.path();
        db.LoadUsers();
        QVERIFY(db.LoadProblems.empty());
        QCOMPARE(db.Users->Count(), 500);
        QSet<int> ids;
        for (const auto& u : *db.Users) {
            // The extension minus 2000 gives the row index, so each user's values can be rebuilt
            // with rowValues().
            const int i = u->Extension - 2000;
            QVERIFY(i >= 0 && i < 500);
            const QStringList v = rowValues(i);
            QCOMPARE(u->Name, v[1]);
            QCOMPARE(u->Password, v[2]);
            QCOMPARE(u->VMPassword, v[3]);
            // The CSV gives "1" or "0"; the model holds a Boolean.
            QCOMPARE(u->VMEnabled, v[4] == u"1");
            QCOMPARE(u->CallGroup, v[5]);
            QCOMPARE(u->TollAllowed, v[6]);
            QCOMPARE(u->AccountCode, v[7]);
            QCOMPARE(u->EffectiveCallerIdName, v[8]);
            QCOMPARE(u->EffectiveCallerIdNumber, v[9]);
            QCOMPARE(u->OutboundCallerIdName, v[10]);
            QCOMPARE(u->OutboundCallerIdNumber, v[11]);
            // The CSV has no context column; every imported user gets "default".
            QCOMPARE(u->UserContext, QStringLiteral("default"));
            ids << u->Id;
        }
        // Every one of the 500 users has a distinct Id.
        QCOMPARE(ids.size(), 500);
        // The batch took its Ids with one write of the counter, which holds the last.
        TKXGlobalsCB counters;
        counters.LoadFromFile();
        QCOMPARE(counters.LastUserId, *std::max_element(ids.begin(), ids.end()));
        // The stored pending list names exactly the files written, each once.
        const TFilesNeedingCommitingList stored = storedPending();
        // Two entries per user, one for the .usr file and one for the .xml file.
        QCOMPARE(stored.Count(), 1000);
        QSet<QString> pendingFiles;
        for (int i = 0; i < stored.Count(); ++i) {
            QCOMPARE(stored.Items(i)->SrcFolder, usersFolder());
            pendingFiles << stored.Items(i)->SrcFile;
        }
        const QStringList written = QDir(usersFolder()).entryList(QDir::Files);
        // Comparing the set of source files with the folder's files shows that no file was written
        // without an entry. Together with the count of 1000, it also shows that no file is listed
        // twice.
        QCOMPARE(pendingFiles, QSet<QString>(written.begin(), written.end()));
        // The next single add continues after the batch.
        const KxCli::TResult one =
            cli({QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("Name=One more"),
                 QStringLiteral("Password=Pw1xYz"), QStringLiteral("--json")});
        KXCLI_EXPECT(one, 0);
        QCOMPARE(one.Json().object()[QStringLiteral("Id")].toInt(), counters.LastUserId + 1);
        // The batch used 2000 to 2499, so the first free extension is 2500.
        QCOMPARE(one.Json().object()[QStringLiteral("Extension")].toInt(), 2500);
        QCOMPARE(storedPending().Count(), 1002);
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("delete"), QStringLiteral("2500")}), 0);
        // The delete took the places of the two uploads; the entries before stay.
        const QStringList lines = pendingLines();
        // Still 1002 entries: the two deletes replaced the two uploads of 2500 at the end of the
        // list.
        QCOMPARE(lines.size(), 1002);
        QCOMPARE(lines.mid(1000), (QStringList{QStringLiteral("1 /etc/freeswitch/directory/office/2500.usr <- "),
                                               QStringLiteral("1 /etc/freeswitch/directory/office/2500.xml <- ")}));
        // The first entry is still the upload of the first imported row, so the list keeps the
        // import order.
        QCOMPARE(lines.first(), QStringLiteral("0 /etc/freeswitch/directory/office/2000.usr <- ") + usersFolder());
        // The generated file carries the values escaped.
        QVERIFY(KxTest::ReadBytes(usersFolder() + QStringLiteral("2007.xml"))
                    .contains("<variable name=\"effective_caller_id_name\" value=\"Desk &lt;7&gt;\"/>"));

        // Changing users by extension: only the columns given change.
        const QString change = m_work.path() + QStringLiteral("/../change.csv");
        // Lower-case column names are accepted. Before this import, 2001 had VMEnabled 1 (odd
        // index) and 2002 had 0; the import swaps them.
        KxTest::WriteBytes(change, "extension,vmenabled\n2001,0\n2002,1\n");
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("import"), change}), 0);
        db.LoadUsers();
        QCOMPARE(db.Users->Count(), 500);
        for (const auto& u : *db.Users) {
            if (u->Extension == 2001) {
                QCOMPARE(u->VMEnabled, false);
                // The name column was not given, so the imported name stays.
                QCOMPARE(u->Name, QStringLiteral("User 1"));
            }
            if (u->Extension == 2002) QCOMPARE(u->VMEnabled, true);
        }

        // Export and import again: the same users, nothing new.
        const QString exported = m_work.path() + QStringLiteral("/../exported.csv");
        // Row 7's file is the one compared, because its values need quoting in CSV and escaping in
        // XML.
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("export"), exported}), 0);
        const QByteArray before = KxTest::ReadBytes(usersFolder() + QStringLiteral("2007.usr"));
        const KxCli::TResult again = cli({QStringLiteral("users"), QStringLiteral("import"), exported, QStringLiteral("--json")});
        KXCLI_EXPECT(again, 0);
        // Every exported row matches an existing extension, so all 500 count as updated and none
        // as added.
        QCOMPARE(again.Json().object()[QStringLiteral("Updated")].toInt(), 500);
        QCOMPARE(KxTest::ReadBytes(usersFolder() + QStringLiteral("2007.usr")), before);
        QCOMPARE(QDir(usersFolder()).entryList({QStringLiteral("*.usr")}).size(), 500);
    }

    // users add reads the other users' extensions and Ids and the stored
    // pending list from the folders' summary caches. Whatever changed behind
    // a warm cache, it decides as a full load would: a listed extension is
    // refused, a file that does not load keeps its number, the Id follows the
    // largest, and the stored list is the list before with the two uploads
    // entered (in the place of a pending entry for the same file).
    void addOnIndexedStoreDecidesAsAFullLoad_data()
    {
        // Each row gives a change made behind the warm caches, the arguments after "users add" and
        // the refusal text. An empty refusal means the add must succeed.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("refusal");
        const QStringList named{QStringLiteral("Name=New one"), QStringLiteral("Password=Pw9xYz")};
        // An empty change leaves the files as the warm-up left them.
        QTest::newRow("next extension") << QString() << named << QString();
        QTest::newRow("given extension") << QString() << QStringList{QStringLiteral("3000")} + named << QString();
        QTest::newRow("extension listed") << QString() << QStringList{QStringLiteral("2005")} + named
                                          << QStringLiteral("A user with this extension already exists.");
        // 2005 is rewritten to 2300 inside its file. The replacement has the same number of bytes,
        // so the file size does not change.
        QTest::newRow("extension changed in place, same size")
            << QStringLiteral("retag") << QStringList{QStringLiteral("2300")} + named
            << QStringLiteral("A user with this extension already exists.");
        // 2006's file is cut to 30 bytes. The add of 2006 is still refused, with a read error.
        QTest::newRow("file cut short keeps its number")
            << QStringLiteral("cut 2006") << QStringList{QStringLiteral("2006")} + named
            << QStringLiteral("could not be read as a user");
        // 2019 is the highest imported extension. The command must pick the same next extension as
        // a full load even though 2019's file no longer loads.
        QTest::newRow("file cut short, next extension passes it")
            << QStringLiteral("cut 2019") << named << QString();
        // User 2010's Id is set to 90000, so the expected Id becomes 90001.
        QTest::newRow("Id raised behind the cache") << QStringLiteral("raise id") << named << QString();
        // Without the counter file, the Id must come from the users' own Ids.
        QTest::newRow("Id counter lost") << QStringLiteral("lose counter") << named << QString();
        // The delete happens after the caches are warm; the same extension must then be free
        // again.
        QTest::newRow("added again after a delete")
            << QStringLiteral("delete 2003") << QStringList{QStringLiteral("2003")} + named << QString();
        // The pending file 1.fnc is turned into a delete of 2500.usr, the first file this add
        // writes.
        QTest::newRow("stored pending entry rewritten")
            << QStringLiteral("rewrite 1.fnc") << QStringList{QStringLiteral("2500")} + named << QString();
    }

    void addOnIndexedStoreDecidesAsAFullLoad()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, args);
        QFETCH(QString, refusal);
        const QString csv = m_work.path() + QStringLiteral("/../users.csv");
        KxTest::WriteBytes(csv, csvText(20));
        // Creates users 2000 to 2019 with their pending entries.
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("import"), csv}), 0);
        // Files younger than two seconds are never taken from a cache: let
        // them settle, then one add fills the caches.
        QTest::qSleep(2200);
        // 1990 is below the imported range. This add leaves at least two cache files, one per
        // summary.
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("1990"),
                          QStringLiteral("Name=Warm"), QStringLiteral("Password=Pw1xYz")}),
                     0);
        QVERIFY(QDir(QDir::homePath() + QStringLiteral("/.cache/Kestrix")).entryList(QDir::Files).size() >= 2);

        const QString folder = usersFolder();
        // A missing `from` fails the test. QVERIFY2 then returns from the lambda only, and the
        // file is not written.
        auto rewrite = [](const QString& path, const QByteArray& from, const QByteArray& to) {
            QByteArray bytes = KxTest::ReadBytes(path);
            QVERIFY2(bytes.contains(from), qPrintable(path));
            KxTest::WriteBytes(path, bytes.replace(from, to));
        };
        const QStringList words = change.split(u' ', Qt::SkipEmptyParts);
        if (change == u"retag") {
            rewrite(folder + QStringLiteral("2005.usr"), "Extension=2005", "Extension=2300");
        } else if (words.value(0) == u"cut") {
            const QString path = folder + words[1] + QStringLiteral(".usr");
            // Keeps only the first 30 bytes of the user file.
            KxTest::WriteBytes(path, KxTest::ReadBytes(path).left(30));
        } else if (change == u"raise id") {
            const QString path = folder + QStringLiteral("2010.usr");
            QByteArray bytes = KxTest::ReadBytes(path);
            // Searching for "\nId=" matches only a key named Id at the start of a line. If it is
            // not found, indexOf gives -1, so at is 0 and the check below fails.
            const qsizetype at = bytes.indexOf("\nId=") + 1;
            QVERIFY(at > 0);
            qsizetype end = at;
            while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
            KxTest::WriteBytes(path, bytes.replace(at, end - at, "Id=90000"));
        } else if (change == u"lose counter") {
            QVERIFY(QFile::remove(TKXGlobalsCB::FilePath()));
        } else if (words.value(0) == u"delete") {
            KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("delete"), words[1]}), 0);
        } else if (change == u"rewrite 1.fnc") {
            // Another program stored a pending delete of the file about to be added.
            const QString path = TDBInterface::PendingChangesFolder() + QStringLiteral("1.fnc");
            TIniFile ini(path);
            // Turns the entry into a delete with an empty source folder, matching the delete
            // entries checked above.
            ini.WriteInteger(QStringLiteral("General"), QStringLiteral("ActionType"), fnaaDelete);
            ini.WriteString(QStringLiteral("General"), QStringLiteral("SrcFile"), QStringLiteral("2500.usr"));
            ini.WriteString(QStringLiteral("General"), QStringLiteral("SrcFolder"), QString());
            // Writes the changed keys back into 1.fnc.
            ini.UpdateFile();
        }

        // What a full load decides.
        TDBInterface loaded(QStringLiteral("office"), nullptr);
        loaded.ControlBlock->WorkingDir = m_work.path();
        loaded.LoadUsers();
        TKXGlobalsCB counters;
        counters.LoadFromFile();
        // The Id after the larger of the stored counter and the highest user Id. For the "raise
        // id" row this gives 90000 + 1.
        const int expectedId = std::max(counters.LastUserId, loaded.Users->MaxId()) + 1;
        // When the first argument is a field assignment, no extension was given and the full
        // load's next extension is expected.
        const QString expectedExt = args.first().contains(u'=') ? loaded.NextExtension() : args.first();
        // Uses the list's own Add for both files, so the expected list places the new entries
        // wherever Add puts them, including in place of a pending entry for the same file.
        TFilesNeedingCommitingList expectedPending = storedPending();
        for (const char* suffix : {".usr", ".xml"})
            expectedPending.Add(TFileNeedingCommiting(folder, expectedExt + QLatin1String(suffix),
                                                      loaded.UsersServerFolder(), fnaaPut));
        // Taken just before the add; a refused add must leave exactly this.
        const QStringList pendingBefore = pendingLines();

        const KxCli::TResult r =
            cli(QStringList{QStringLiteral("users"), QStringLiteral("add")} + args + QStringList{QStringLiteral("--json")});
        // A refusal must change neither the pending list nor the Id counter.
        if (!refusal.isEmpty()) {
            KXCLI_EXPECT(r, 1);
            QVERIFY2(r.ErrText().contains(refusal), qPrintable(r.ErrText()));
            QCOMPARE(pendingLines(), pendingBefore);
            TKXGlobalsCB after;
            after.LoadFromFile();
            QCOMPARE(after.LastUserId, counters.LastUserId);
            return;
        }
        KXCLI_EXPECT(r, 0);
        QCOMPARE(QString::number(r.Json().object()[QStringLiteral("Extension")].toInt()), expectedExt);
        QCOMPARE(r.Json().object()[QStringLiteral("Id")].toInt(), expectedId);
        // The stored list as the window reads it, and one file per entry.
        QStringList expectedLines;
        // Uses the same format as pendingLines(), so the expected and stored lists compare line by
        // line.
        for (int i = 0; i < expectedPending.Count(); ++i) {
            const TFileNeedingCommiting* e = expectedPending.Items(i);
            expectedLines << QStringLiteral("%1 %2%3 <- %4").arg(e->ActionType).arg(e->DestFolder, e->SrcFile, e->SrcFolder);
        }
        QCOMPARE(pendingLines(), expectedLines);
        // Each entry is its own .fnc file, so the file count equals the entry count.
        QCOMPARE(QDir(TDBInterface::PendingChangesFolder()).entryList({QStringLiteral("*.fnc")}, QDir::Files).size(),
                 expectedPending.Count());
        // The new user loads with what the command reported.
        loaded.LoadUsers();
        int found = 0;
        for (const auto& u : *loaded.Users)
            if (QString::number(u->Extension) == expectedExt) {
                QCOMPARE(u->Id, expectedId);
                ++found;
            }
        QCOMPARE(found, 1);
    }
};

KX_TEST_MAIN(TestCliUsers)
#include "tst_CliUsers.moc"
