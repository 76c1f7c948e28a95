// How a user's record file is read, byte for byte: line ends, byte order
// marks, bytes that are not UTF-8, white space, quotes and backslashes (kept
// as written: the format has no escapes), repeated keys and sections, keys
// outside [General], empty values, numbers that are not numbers, files cut
// short. Each row gives the file's bytes and what LoadUsers makes of them:
// the user's fields, or the problem reported for the file. The rows hold the
// reading as it has always been, so a faster reader cannot change it.
#include "KxTest.h"

#include "core/DBInterface.h"
#include "records/UserList.h"
#include "store/IniFile.h"
#include "store/KXGlobalsCB.h"
#include "store/RecordList.h"

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every field LoadFromIni sets, in one line.
QString fields(const TUser& u)
{
    // Builds the comparison line in a fixed order: Id, Extension, Name, Password, VMPassword, the
    // voicemail flag, TollAllowed, AccountCode, UserContext, the two effective caller fields, the
    // two outbound caller fields, then CallGroup. The flag is written as vm or novm so that a row
    // can state it as text.
    return QStringList{QString::number(u.Id), QString::number(u.Extension), u.Name, u.Password, u.VMPassword,
                       u.VMEnabled ? QStringLiteral("vm") : QStringLiteral("novm"), u.TollAllowed, u.AccountCode,
                       u.UserContext, u.EffectiveCallerIdName, u.EffectiveCallerIdNumber, u.OutboundCallerIdName,
                       u.OutboundCallerIdNumber, u.CallGroup}
        .join(u'|');
}

// A user's file as the program writes it (CR LF line ends).
const QByteArray Whole = "[General]\r\n"
                         "Id=7\r\n"
                         "AccountCode=acc\r\n"
                         "CallGroup=grp\r\n"
                         "Effective_Caller_Id_Name=Ann\r\n"
                         "Effective_Caller_Id_Number=100\r\n"
                         "Extension=100\r\n"
                         "Name=Ann Smith\r\n"
                         "Outbound_Caller_Id_Name=Office\r\n"
                         "Outbound_Caller_Id_Number=555\r\n"
                         "Password=pw\r\n"
                         "TollAllowed=local\r\n"
                         "User_Context=default\r\n"
                         "VM_Enabled=1\r\n"
                         "VMPassword=1234\r\n";

// The fields of Whole, with `name` in place of the name.
QString withName(const QString& name)
{
    // Fills in the values Whole holds, in the order fields() uses: Id 7, Extension 100, Password
    // pw, VMPassword 1234, VM_Enabled=1 as vm, and so on. Only the third field varies, so
    // withName("X") gives "7|100|X|pw|1234|vm|...|grp".
    return QStringLiteral("7|100|%1|pw|1234|vm|local|acc|default|Ann|100|Office|555|grp").arg(name);
}
// The expected line for any row whose bytes should read exactly like Whole, such as the LF-only
// row or the byte order mark row.
const QString AsWritten = withName(QStringLiteral("Ann Smith"));

// Whole with its line `from` (without the line end) replaced by `to`.
QByteArray edited(const QByteArray& from, const QByteArray& to)
{
    QByteArray b = Whole;
    // Searching for the text together with its CR LF matches only a whole line, never a line that
    // merely begins with `from`.
    const qsizetype at = b.indexOf(from + "\r\n");
    // qFatal stops the run, so a row whose `from` is not in Whole cannot quietly test Whole
    // unchanged.
    if (at < 0) qFatal("no line %s", from.constData());
    // Only the line's text is replaced and the CR LF after it stays. `to` may therefore hold its
    // own CR LF to add lines, and an empty `to` leaves a blank line, which the reader skips.
    b.replace(at, from.size(), to);
    return b;
}

// Most rows vary the Name line, because Name's value comes out unchanged as the third field.
QByteArray withNameLine(const QByteArray& line) { return edited("Name=Ann Smith", line); }

QString incomplete(const QString& missing)
{
    // The reason LoadUsers gives when keys of [General] are absent. `missing` is a comma-separated
    // list of key names, in the order Whole holds them after the Id line.
    return QStringLiteral("! the file is incomplete (it may have been cut short): %1 missing").arg(missing);
}

} // namespace

class TestUserFileReading : public QObject {
    Q_OBJECT

private slots:
    // Removes the file at TKXGlobalsCB::FilePath() before each test, so nothing an earlier test
    // stored there can affect this one.
    void init() { QFile::remove(TKXGlobalsCB::FilePath()); }

    void readsEveryFileAsBefore_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected"); // the fields, or "! " and the problem

        QByteArray lf = Whole;
        // LF only: every CR LF becomes a bare LF.
        lf.replace("\r\n", "\n");
        QByteArray cr = Whole;
        // CR only: the file becomes one single line, because a lone CR is not a line end.
        cr.replace("\r\n", "\r");
        QByteArray noLastEnd = Whole;
        // chop(2) removes the final CR LF and leaves VMPassword=1234 without a line end.
        noLastEnd.chop(2);
        // toLower changes the section name, the key names and the values alike. That is why the
        // expected fields of the row that uses it are lower case.
        QByteArray lower = Whole.toLower();

        // Line ends.
        QTest::newRow("as written, CR LF") << Whole << AsWritten;
        QTest::newRow("LF only") << lf << AsWritten;
        QTest::newRow("no line end after the last line") << noLastEnd << AsWritten;
        // With no line ends the reader sees one line that starts with [General]. Text after a
        // header's ] is ignored (see iniReading's "text after the header"), so the file has the
        // section but no keys. As with a header alone, the reason given is the missing Id.
        QTest::newRow("CR only: one line") << cr << QStringLiteral("! it has no Id");
        // The Name line ends in CR CR LF. CR LF ends the line, and the CR left at the end of the
        // value is trimmed away as white space.
        QTest::newRow("CR CR LF") << withNameLine("Name=Ann Smith\r") << AsWritten;
        // Trimming touches only the ends of a value, so a CR between words stays in the name.
        QTest::newRow("CR inside a value stays") << withNameLine("Name=Ann\rSmith")
                                                 << withName(QStringLiteral("Ann\rSmith"));
        // Lines that are empty or hold only white space are skipped wherever they stand, before
        // the header or after the last key.
        QTest::newRow("blank lines and white space lines") << QByteArray("\r\n  \r\n\t\r\n" + Whole + "\r\n \r\n")
                                                           << AsWritten;

        // Encodings.
        QTest::newRow("UTF-8 byte order mark") << QByteArray("\xEF\xBB\xBF" + Whole) << AsWritten;
        // Only one leading byte order mark is dropped. The second stays as U+FEFF at the start of
        // the header line, which then no longer begins with a bracket.
        QTest::newRow("UTF-8 byte order mark twice") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" + Whole)
                                                     << QStringLiteral("! it has no [General] section");
        // The mark is dropped even when a blank line, not the header, follows it.
        QTest::newRow("UTF-8 byte order mark before a blank line")
            << QByteArray("\xEF\xBB\xBF\r\n" + Whole) << AsWritten;
        // Valid multi-byte UTF-8 passes into the name as the same characters QString::fromUtf8
        // gives for those bytes.
        QTest::newRow("UTF-8 beyond ASCII") << withNameLine("Name=Zo\xC3\xAB \xC3\x9Cnal \xE2\x82\xAC \xF0\x9F\x93\x9E")
                                            << withName(QString::fromUtf8("Zo\xC3\xAB \xC3\x9Cnal \xE2\x82\xAC \xF0\x9F\x93\x9E"));
        // Bytes that are not valid UTF-8 are not an error: they become U+FFFD, here one for the
        // lone byte.
        QTest::newRow("Latin-1 byte, not UTF-8") << withNameLine("Name=Zo\xEB")
                                                 << withName(QStringLiteral("Zo") + QChar(0xFFFD));
        // A sequence cut short by the line end also becomes a single U+FFFD.
        QTest::newRow("cut inside a UTF-8 sequence") << withNameLine("Name=Zo\xC3")
                                                     << withName(QStringLiteral("Zo") + QChar(0xFFFD));
        // An overlong form gives one U+FFFD per byte, two here.
        QTest::newRow("overlong UTF-8") << withNameLine("Name=\xC0\xAF")
                                        << withName(QString(2, QChar(0xFFFD)));
        // The explicit length 8 keeps the NUL inside the QByteArray. The reader keeps it as
        // QChar(0) inside the name rather than ending the value there.
        QTest::newRow("NUL byte inside a value") << withNameLine(QByteArray("Name=A\0B", 8))
                                                 << withName(QString(QStringLiteral("A") + QChar(0) + u'B'));
        // A UTF-16 file is read as UTF-8. The zero byte after each character means no line reads
        // as [General], so the file is reported instead of being half read. The length 12 counts
        // the two mark bytes plus five two-byte characters.
        QTest::newRow("UTF-16 file") << QByteArray("\xFF\xFE[\0G\0]\0\r\0\n\0", 12)
                                     << QStringLiteral("! it has no [General] section");

        // Values: no escapes, no quoting, no comments after a value.
        QTest::newRow("quotes kept") << withNameLine("Name=\"Ann Smith\"") << withName(QStringLiteral("\"Ann Smith\""));
        // Quotes, double or single, stay part of the value.
        QTest::newRow("single quotes kept") << withNameLine("Name='Ann'") << withName(QStringLiteral("'Ann'"));
        // A backslash before t stays a backslash and a t. A backslash at the end of the line does
        // not join it to the next line.
        QTest::newRow("backslashes kept") << withNameLine("Name=Ann\\tSmith\\\\x\\") << withName(QStringLiteral("Ann\\tSmith\\\\x\\"));
        // ; and # start a comment only at the start of a line (see the comment-lines row), never
        // after a value.
        QTest::newRow("semicolon and hash inside a value") << withNameLine("Name=Ann ; no comment # none")
                                                           << withName(QStringLiteral("Ann ; no comment # none"));
        // The key ends at the first equals sign, and any later equals signs belong to the value.
        QTest::newRow("equals sign inside a value") << withNameLine("Name=a=b==") << withName(QStringLiteral("a=b=="));
        // Key and value are trimmed at both ends, tabs included. The two spaces between the words
        // stay.
        QTest::newRow("white space around key and value") << withNameLine(" \t Name \t =  Ann  Smith \t ")
                                                          << withName(QStringLiteral("Ann  Smith"));
        // Trimming uses Unicode white space, not only ASCII spaces and tabs.
        QTest::newRow("Unicode white space trimmed") << withNameLine("Name=\xC2\xA0" "Ann\xE2\x80\x83")
                                                     << withName(QStringLiteral("Ann"));
        // Vertical tab and form feed count as white space too.
        QTest::newRow("vertical tab and form feed trimmed") << withNameLine("Name=\x0B\x0C" "Ann\x0C")
                                                            << withName(QStringLiteral("Ann"));
        // Other control characters are not white space and are kept at either end of the value.
        QTest::newRow("other control characters kept") << withNameLine("Name=\x01" "Ann\x1F")
                                                       << withName(QStringLiteral("\x01" "Ann\x1F"));
        // An empty Name is a key that is present with an empty value. The file still loads and no
        // problem is reported.
        QTest::newRow("empty value") << withNameLine("Name=") << withName(QString());
        // A value of spaces only trims to empty, with the same result.
        QTest::newRow("white space only value") << withNameLine("Name=   ") << withName(QString());

        // Numbers and the flag.
        QTest::newRow("Id with white space") << edited("Id=7", "Id= 7 ") << AsWritten;
        // Together with the row above, this shows the Id is trimmed before it is parsed, and a
        // plus sign and leading zeros are accepted. All three rows read as 7.
        QTest::newRow("Id with a plus sign") << edited("Id=7", "Id=+7") << AsWritten;
        QTest::newRow("Id with leading zeros") << edited("Id=7", "Id=007") << AsWritten;
        // Text that is not a decimal integer is a problem for the whole file, and the reason
        // quotes the trimmed text.
        QTest::newRow("Id not a number") << edited("Id=7", "Id=seven") << QStringLiteral("! its Id \"seven\" is not a number");
        // Only decimal is read: a 0x prefix makes the value not a number.
        QTest::newRow("Id hexadecimal") << edited("Id=7", "Id=0x7") << QStringLiteral("! its Id \"0x7\" is not a number");
        // An empty Id is a parse failure, quoted as empty. This differs from a missing Id line,
        // which gives "it has no Id".
        QTest::newRow("Id empty") << edited("Id=7", "Id=") << QStringLiteral("! its Id \"\" is not a number");
        // 2147483648 is one above the largest 32-bit int. It is reported as not a number rather
        // than wrapped, while 2147483647 in the next row loads.
        QTest::newRow("Id too large") << edited("Id=7", "Id=2147483648")
                                      << QStringLiteral("! its Id \"2147483648\" is not a number");
        QTest::newRow("Id largest") << edited("Id=7", "Id=2147483647")
                                    << QStringLiteral("2147483647|100|Ann Smith|pw|1234|vm|local|acc|default|Ann|100|Office|555|grp");
        // A negative Id parses, but it is refused with its own reason, given without quotes.
        QTest::newRow("Id negative") << edited("Id=7", "Id=-3") << QStringLiteral("! its Id -3 is negative");
        // A decimal point fails the parse, and so does an inner space in the next row.
        QTest::newRow("Id with a fraction") << edited("Id=7", "Id=7.0") << QStringLiteral("! its Id \"7.0\" is not a number");
        QTest::newRow("Id with a space inside") << edited("Id=7", "Id=1 2") << QStringLiteral("! its Id \"1 2\" is not a number");
        // Only ASCII digits count. The reason repeats the character as decoded.
        QTest::newRow("Id in Arabic-Indic digits") << edited("Id=7", "Id=\xD9\xA7")
                                                   << QStringLiteral("! its Id \"%1\" is not a number").arg(QChar(0x667));
        // The Extension is treated differently from the Id: text that is not a number leaves it 0
        // and reports no problem.
        QTest::newRow("extension not a number keeps 0") << edited("Extension=100", "Extension=1e2")
                                                        << QStringLiteral("7|0|Ann Smith|pw|1234|vm|local|acc|default|Ann|100|Office|555|grp");
        // A negative Extension is kept as read.
        QTest::newRow("extension negative") << edited("Extension=100", "Extension=-100")
                                            << QStringLiteral("7|-100|Ann Smith|pw|1234|vm|local|acc|default|Ann|100|Office|555|grp");
        // An empty value also leaves the Extension at 0.
        QTest::newRow("extension empty keeps 0") << edited("Extension=100", "Extension=")
                                                 << QStringLiteral("7|0|Ann Smith|pw|1234|vm|local|acc|default|Ann|100|Office|555|grp");
        // The fields of Whole with only the flag off, for the rows that turn voicemail off.
        const QString noVm = QStringLiteral("7|100|Ann Smith|pw|1234|novm|local|acc|default|Ann|100|Office|555|grp");
        // The flag reads as on for any non-zero number, 10 as well as 1. It reads as off for 0 and
        // for text that is not a number, such as true. An empty value keeps the default, which is
        // on.
        QTest::newRow("voicemail 0") << edited("VM_Enabled=1", "VM_Enabled=0") << noVm;
        QTest::newRow("voicemail 10") << edited("VM_Enabled=1", "VM_Enabled=10") << AsWritten;
        QTest::newRow("voicemail true") << edited("VM_Enabled=1", "VM_Enabled=true") << noVm;
        QTest::newRow("voicemail empty keeps the default") << edited("VM_Enabled=1", "VM_Enabled=") << AsWritten;

        // Keys and sections.
        QTest::newRow("names without case") << lower
                                            << QStringLiteral("7|100|ann smith|pw|1234|vm|local|acc|default|ann|100|office|555|grp");
        // When a key appears twice the first line wins, even when the second spells it in another
        // case.
        QTest::newRow("repeated key: the first counts") << withNameLine("Name=First\r\nname=Second")
                                                        << withName(QStringLiteral("First"));
        // The first line wins even when its value is empty.
        QTest::newRow("repeated key, first one empty") << withNameLine("Name=\r\nName=Second") << withName(QString());
        // The header is matched by the name between its brackets, trimmed and compared without
        // case. Spaces outside the brackets and text after the ] do not matter.
        QTest::newRow("section name with spaces and case") << edited("[General]", "  [ gENERAL ]  trailing")
                                                           << AsWritten;
        // A line that starts with [ but has no ] is not a header. It has no equals sign either, so
        // it is skipped, and Name=Kept still belongs to [General].
        QTest::newRow("section header cut: keys stay in [General]")
            << withNameLine("[Other\r\nName=Kept") << withName(QStringLiteral("Kept"));
        QTest::newRow("lone bracket line is no header") << withNameLine("[\r\nName=Kept") << withName(QStringLiteral("Kept"));
        // These are the keys Whole holds after its Name line. When a header ends [General] at that
        // point, all of them go missing.
        const QString nameOnwards = incomplete(QStringLiteral("Name, Outbound_Caller_Id_Name, Outbound_Caller_Id_Number, "
                                                              "Password, TollAllowed, User_Context, VM_Enabled, VMPassword"));
        // [] is a header with an empty name, so it closes [General] like any other section.
        QTest::newRow("empty section name ends [General]") << withNameLine("[]\r\nName=Lost") << nameOnwards;
        QTest::newRow("key in another section does not count") << withNameLine("[Other]\r\nName=Lost") << nameOnwards;
        // Only the first [General] is read. A later one, in any case, adds no keys, so Name, which
        // was removed from the first, stays missing.
        QTest::newRow("second [General] does not count")
            << QByteArray(edited("Name=Ann Smith", "") + "[Other]\r\nX=1\r\n[general]\r\nName=Late\r\n")
            << incomplete(QStringLiteral("Name"));
        // A key before the first header belongs to no section and does not fill Name.
        QTest::newRow("key before any section does not count")
            << QByteArray("Name=Early\r\n" + edited("Name=Ann Smith", "")) << incomplete(QStringLiteral("Name"));
        // Comment lines, other sections and unknown keys in [General] are ignored. The Id=99 in
        // [More] does not replace Id 7.
        QTest::newRow("other sections and keys ignored")
            << QByteArray("; head\r\n[Extra]\r\nName=Other\r\n" + Whole + "Foo=bar\r\n[More]\r\nId=99\r\n") << AsWritten;
        // A line whose first non-blank character is ; or # is a comment, so only Name=Yes counts.
        QTest::newRow("comment lines") << withNameLine(";Name=No\r\n  # Name=No\r\nName=Yes") << withName(QStringLiteral("Yes"));
        // Lines without an equals sign are skipped rather than reported, and so are lines whose
        // key trims to empty (next row).
        QTest::newRow("line without equals sign") << withNameLine("Name\r\nName=Yes") << withName(QStringLiteral("Yes"));
        QTest::newRow("empty key") << withNameLine(" = x\r\nName=Yes") << withName(QStringLiteral("Yes"));
        // A key is the whole trimmed text before the equals sign, so an inner space makes it a
        // different key.
        QTest::newRow("key with a space inside is another key") << withNameLine("Na me=No\r\nName=Yes")
                                                                 << withName(QStringLiteral("Yes"));
        // Keys are compared by Unicode case folding. A key written with a non-ASCII letter that
        // folds to an ASCII one therefore fills Password.
        QTest::newRow("key beyond ASCII that folds to ASCII")
            << edited("Password=pw", "Pa\xC5\xBFsword=folded") // U+017F LATIN SMALL LETTER LONG S
            << QStringLiteral("7|100|Ann Smith|folded|1234|vm|local|acc|default|Ann|100|Office|555|grp");
        // A section name or key with non-ASCII letters that do not fold to the ASCII name does not
        // match. The file then lacks [General], or, in the next row, lacks that key.
        QTest::newRow("section beyond ASCII") << edited("[General]", "[G\xC3\xA9n\xC3\xA9ral]")
                                              << QStringLiteral("! it has no [General] section");
        QTest::newRow("non-ASCII key does not match") << edited("Name=Ann Smith", "N\xC3\xA4me=Ann")
                                                      << incomplete(QStringLiteral("Name"));

        // Problems.
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("! it has no [General] section");
        // An empty file, or one whose only section has another name, has no [General].
        QTest::newRow("no [General]") << QByteArray(Whole).replace("[General]", "[Main]")
                                      << QStringLiteral("! it has no [General] section");
        // Without an Id line the reason names only the Id, even though every other key is present.
        // The only-the-header row shows that the Id is reported ahead of any other missing keys.
        QTest::newRow("no Id") << edited("Id=7", "") << QStringLiteral("! it has no Id");
        // Whole is 290 bytes, so left(145) keeps everything through the Name line (142 bytes) plus
        // "Out". That is a line without an equals sign, so the missing list starts at
        // Outbound_Caller_Id_Name.
        QTest::newRow("cut in half") << Whole.left(Whole.size() / 2)
                                     << incomplete(QStringLiteral("Outbound_Caller_Id_Name, "
                                                                  "Outbound_Caller_Id_Number, Password, TollAllowed, "
                                                                  "User_Context, VM_Enabled, VMPassword"));
        // Dropping 10 bytes leaves 280, which is 7 bytes into the VMPassword line. That leaves a
        // key fragment with no equals sign, so only VMPassword is missing.
        QTest::newRow("cut inside the last key's name") << Whole.left(Whole.size() - 10)
                                                        << incomplete(QStringLiteral("VMPassword"));
        // Dropping 6 bytes leaves "VMPassword=" whole. The key is present with an empty value, so
        // the file loads and only that field is empty.
        QTest::newRow("cut after the last key's equals sign") << Whole.left(Whole.size() - 6)
                                                              << withName(QStringLiteral("Ann Smith")).replace(QStringLiteral("|1234|"), QStringLiteral("||"));
        // A header with no keys reports the missing Id rather than the full list of absent keys.
        QTest::newRow("only the header") << QByteArray("[General]\r\n") << QStringLiteral("! it has no Id");
    }
    void readsEveryFileAsBefore()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        // Each row gets its own temporary folder, and the working directory points there, so
        // LoadUsers finds only the one file written below.
        QTemporaryDir dir;
        TDBInterface db(QStringLiteral("office"), nullptr);
        db.ControlBlock->WorkingDir = dir.path();
        // UsersFolder() ends with a separator, so the file name is appended directly.
        const QString path = db.UsersFolder() + QStringLiteral("100.usr");
        KxTest::WriteBytes(path, bytes);

        db.LoadUsers();
        QString got;
        // A file with a problem gives exactly one entry, which names the file's path, and loads no
        // user. The reason is compared with the "! " prefix the rows use.
        if (!db.LoadProblems.empty()) {
            QCOMPARE(db.LoadProblems.size(), size_t(1));
            QCOMPARE(db.LoadProblems[0].Path, path);
            QCOMPARE(db.Users->Count(), 0);
            got = QStringLiteral("! ") + db.LoadProblems[0].Reason;
        } else {
            // A readable file gives one user. Its NodeKey is derived from its Id, and loading does
            // not mark it modified.
            QCOMPARE(db.Users->Count(), 1);
            got = fields(*db.Users->Items(0));
            QCOMPARE(db.Users->Items(0)->NodeKey, Store::MakeNodeKey(Store::nsUsers, db.Users->Items(0)->Id));
            QVERIFY(!db.Users->Items(0)->Modified);
        }
        QCOMPARE(got, expected);

        // The file read on its own gives the same verdict and fields.
        TUser single;
        // LoadRecordFile reads the same file on its own and returns the reason, empty when the
        // file loads. The row's expectation must hold for this path as well, so both readers give
        // the same verdict.
        const QString problem = Store::LoadRecordFile(path, single);
        QCOMPARE(problem.isEmpty() ? fields(single) : QStringLiteral("! ") + problem, expected);
    }

    // Which files of the folder are users' files, and in which order they are
    // listed and their problems reported.
    void listsTheFolderAsBefore()
    {
        QTemporaryDir dir;
        TDBInterface db(QStringLiteral("office"), nullptr);
        db.ControlBlock->WorkingDir = dir.path();
        const QString folder = db.UsersFolder();
        // Makes a readable file from Whole with another Id and Extension, so that each listed user
        // can be told apart by its Id.
        auto user = [](int id, int ext) {
            QByteArray b = Whole;
            b.replace("Id=7", "Id=" + QByteArray::number(id));
            b.replace("Extension=100", "Extension=" + QByteArray::number(ext));
            return b;
        };
        // The files are written in an order unlike the expected list, so the result depends on how
        // LoadUsers orders the names, not on the order of creation.
        KxTest::WriteBytes(folder + QStringLiteral("b.usr"), user(2, 200));
        KxTest::WriteBytes(folder + QStringLiteral("A.usr"), user(1, 100));
        KxTest::WriteBytes(folder + QStringLiteral("C.USR"), user(3, 300));
        KxTest::WriteBytes(folder + QStringLiteral("B.usr"), user(4, 400)); // equal to b.usr but for case: first
        // A file that can be read but whose Id is not a number. It is expected as a problem, with
        // the file name's own case in its path.
        KxTest::WriteBytes(folder + QStringLiteral("d.Usr"), "[General]\r\nId=x\r\n");
        KxTest::WriteBytes(folder + QStringLiteral("10.usr"), user(10, 1000));
        KxTest::WriteBytes(folder + QStringLiteral("9.usr"), user(9, 900));
        KxTest::WriteBytes(folder + QStringLiteral("_u.usr"), user(11, 1100));
        KxTest::WriteBytes(folder + QString::fromUtf8("\xC3\xA9.usr"), user(12, 1200)); // é sorts after ASCII
        // Neither x.usr.bak nor xusr ends in .usr, and .hidden.usr is skipped, so Ids 20, 21 and
        // 22 never appear.
        KxTest::WriteBytes(folder + QStringLiteral("x.usr.bak"), user(20, 2000));
        KxTest::WriteBytes(folder + QStringLiteral("xusr"), user(21, 2100));
        KxTest::WriteBytes(folder + QStringLiteral(".hidden.usr"), user(22, 2200));
        // An empty .usr file is listed and reported, as the empty-file row of
        // readsEveryFileAsBefore shows.
        KxTest::WriteBytes(folder + QStringLiteral("empty.usr"), QByteArray());
        // A directory, a link to a missing file, a link to a directory and a FIFO all carry the
        // .usr ending, yet none of them gives a user or a problem.
        QVERIFY(QDir(folder).mkdir(QStringLiteral("folder.usr")));
        // A link to a readable file is followed, which is why Id 1 appears twice in the list.
        QVERIFY(QFile::link(folder + QStringLiteral("A.usr"), folder + QStringLiteral("link.usr")));
        QVERIFY(QFile::link(folder + QStringLiteral("gone"), folder + QStringLiteral("broken.usr")));
        QVERIFY(QFile::link(folder + QStringLiteral("folder.usr"), folder + QStringLiteral("dirlink.usr")));
        QCOMPARE(::mkfifo(QFile::encodeName(folder + QStringLiteral("fifo.usr")).constData(), 0600), 0);

        db.LoadUsers();
        QStringList listed;
        for (const auto& u : *db.Users) listed << QString::number(u->Id);
        // The names are ordered as text without case, digits included: 10, 9, _u, A, B, b, C.USR,
        // link, é, giving Ids 10 9 11 1 4 2 3 1 12. B comes before b, which is equal to it but for
        // case. The ending matches without case, since C.USR is read.
        QCOMPARE(listed.join(u' '), QStringLiteral("10 9 11 1 4 2 3 1 12"));
        // Problems read "path: reason" and follow the same name order, d.Usr before empty.usr.
        QCOMPARE(db.LoadProblemTexts(),
                 (QStringList{folder + QStringLiteral("d.Usr: its Id \"x\" is not a number"),
                              folder + QStringLiteral("empty.usr: it has no [General] section")}));

        // A second load starts again: same list, the same problems once.
        db.LoadUsers();
        // The counts show that a second load replaces the list and the problems rather than adding
        // to them.
        QCOMPARE(db.Users->Count(), 9);
        QCOMPARE(db.LoadProblems.size(), size_t(2));

        // No folder: nothing, no problem.
        QVERIFY(QDir(folder).removeRecursively());
        // A missing users folder is not a problem: the list and the problems are both empty.
        db.LoadUsers();
        QCOMPARE(db.Users->Count(), 0);
        QVERIFY(db.LoadProblems.empty());
    }

    // The reader's own rules, on texts no record file would hold.
    void iniReading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // "<none>" when missing

        QTest::newRow("plain") << QByteArray("[S]\nk=v\n") << "S" << "k" << "v";
        QTest::newRow("section and key without case") << QByteArray("[s]\nK=v\n") << "S" << "k" << "v";
        // Names with non-ASCII letters match without case, for both the section and the key.
        QTest::newRow("names beyond ASCII without case")
            << QByteArray("[G\xC3\xA9n\xC3\xA9ral]\nN\xC3\xA4me=v\n") << QString::fromUtf8("G\xC3\x89N\xC3\x89RAL")
            << QString::fromUtf8("n\xC3\x84ME") << "v";
        // The name asked for is compared by case folding too, so a name that folds to password
        // matches the key.
        QTest::newRow("asked with a name that folds") << QByteArray("[S]\npassword=v\n") << "S"
                                                      << QString::fromUtf8("PA\xC5\xBFSWORD") << "v";
        // Section names are trimmed when read, so they are asked for without the spaces.
        QTest::newRow("section with spaces asked without") << QByteArray("[ My Section ]\nk=v\n") << "My Section"
                                                          << "k" << "v";
        QTest::newRow("key with inner space") << QByteArray("[S]\nmy key = v\n") << "S" << "my key" << "v";
        // The name asked for is not trimmed: " k" does not match the key k.
        QTest::newRow("key asked with spaces") << QByteArray("[S]\nk=v\n") << "S" << " k" << "<none>";
        // An empty section name can be asked for and read.
        QTest::newRow("empty section name") << QByteArray("[]\nk=v\n") << "" << "k" << "v";
        QTest::newRow("text after the header") << QByteArray("[S] ; c\nk=v\n") << "S" << "k" << "v";
        // The header's name ends at the first ], so [S]x] is section S.
        QTest::newRow("bracket inside the header") << QByteArray("[S]x]\nk=v\n") << "S" << "k" << "v";
        // A repeated section is not read again, so k in the second [S] is not found.
        QTest::newRow("first section occurrence only") << QByteArray("[S]\na=1\n[T]\n[S]\nk=v\n") << "S" << "k"
                                                       << "<none>";
        QTest::newRow("repeated key") << QByteArray("[S]\nk=1\nK=2\n") << "S" << "k" << "1";
        // A line that starts with [ is never a key line, even with an equals sign in it.
        QTest::newRow("key of a line starting with a bracket") << QByteArray("[S]\n[x=1\n") << "S" << "[x"
                                                               << "<none>";
        // An unclosed [T is not a header, so k stays in S.
        QTest::newRow("key cut by a header without end") << QByteArray("[S]\n[T\nk=v\n") << "S" << "k" << "v";
        QTest::newRow("key line of one bracket") << QByteArray("[S]\n[\nk=v\n") << "S" << "k" << "v";
        // An empty key is never found, even when a line =v exists.
        QTest::newRow("empty key asked") << QByteArray("[S]\n=v\n") << "S" << "" << "<none>";
        // Lines are split before names are compared, so a name that contains a line end can never
        // match.
        QTest::newRow("key with a newline asked") << QByteArray("[S]\nk=v\n") << "S" << "S\nk" << "<none>";
        QTest::newRow("section with a newline asked") << QByteArray("[S\nk]\nk=v\n") << "S\nk" << "k" << "<none>";
        // A byte order mark at the very start is dropped before the header.
        QTest::newRow("BOM before the header") << QByteArray("\xEF\xBB\xBF[S]\nk=v\n") << "S" << "k" << "v";
        // Anywhere else the mark stays in the text and becomes part of the key.
        QTest::newRow("BOM as the key's start") << QByteArray("[S]\n\xEF\xBB\xBFk=v\n") << "S"
                                                << QString(QChar(0xFEFF)) + u'k' << "v";
        // Unicode white space around section and key names is trimmed as well.
        QTest::newRow("Unicode space around a name") << QByteArray("[\xE3\x80\x80S\xE3\x80\x80]\n\xC2\xA0k\xC2\xA0=v\n")
                                                     << "S" << "k" << "v";
        // CR LF is a line end, and a CR left just before it is trimmed off the value.
        QTest::newRow("CR before LF kept off, others kept") << QByteArray("[S]\r\nk=v\r\r\n") << "S" << "k" << "v";
        // A lone CR does not end a line. The text is one header line, S, with text after it, so S
        // has no k.
        QTest::newRow("lone CR is no line end") << QByteArray("[S]\rk=v\n") << "S" << "k" << "<none>";
    }
    void iniReading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.ini"));
        KxTest::WriteBytes(path, bytes);
        const QString none = QStringLiteral("<none>");
        // The same checks run on a TIniFile read from the file and on one built from the decoded
        // text, so both ways of making it must agree.
        for (const TIniFile& ini : {TIniFile(path), TIniFile::FromText(QString::fromUtf8(bytes))}) {
            QCOMPARE(ini.ReadString(section, key, none), expected);
            // ValueExists must agree with ReadString: it is true exactly when the default did not
            // come back.
            QCOMPARE(ini.ValueExists(section, key), expected != none);
            // The text is kept as read (CR LF line ends).
            QString text = QString::fromUtf8(bytes);
            // Text() keeps the text as read, with line ends written as CR LF and a final one added
            // to a non-empty text that lacks it. For example, "[S]", LF, "k=v" comes back as
            // "[S]", CR LF, "k=v", CR LF, while a lone CR stays as it was.
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            if (!text.isEmpty() && !text.endsWith(u'\n')) text += u'\n';
            text.replace(u'\n', QStringLiteral("\r\n"));
            QCOMPARE(ini.Text(), text);
        }
    }
};

KX_TEST_MAIN(TestUserFileReading)
#include "tst_UserFileReading.moc"
