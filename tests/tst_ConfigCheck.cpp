// The configuration check before a commit: the working directory the model
// writes (the sample) with one planted fault per row is reported with the
// right file, record and sentence; the untouched one has no problem.
#include "KxCli.h"
#include "KxTest.h"
#include "core/ConfigCheck.h"
#include "engine/EnginePreprocessor.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <sys/resource.h>

namespace {

// Recreates the tree under from inside to, copying each file, hidden ones included, to the same
// relative path; folders that hold no file are not recreated.
void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        // Keeps the path relative to the source root, so from/dialplan/office/Outside.xml becomes
        // to/dialplan/office/Outside.xml.
        const QString dst = to + u'/' + QDir(from).relativeFilePath(src);
        // QFile::copy does not create missing folders, so the target's parent folder is made
        // first.
        QDir().mkpath(QFileInfo(dst).absolutePath());
        // QFile::copy refuses to overwrite an existing file; the targets are fresh temporary
        // folders, so nothing is in the way.
        QFile::copy(src, dst);
    }
}

// KX_SOURCE_DIR is joined to the literal at compile time, so it must expand to a string literal.
QString sample() { return QStringLiteral(KX_SOURCE_DIR "/sample"); }

// Joins the text of each problem, one per line, for failure messages; a result with no problems
// gives an empty text.
QString problemsText(const TConfigCheckResult& r)
{
    QStringList l;
    for (const TConfigProblem& p : r.Problems) l << p.Text();
    return l.join(u'\n');
}

// Replaces text in a file of the working directory (the text must be there).
void edit(const QString& wd, const QString& file, const QString& from, const QString& to)
{
    const QString path = wd + u'/' + file;
    // The file is read and written back as UTF-8 text.
    QString text = QString::fromUtf8(KxTest::ReadBytes(path));
    // A missing FROM text is reported with the file name instead of silently leaving the file
    // unchanged.
    QVERIFY2(text.contains(from), qPrintable(file + QStringLiteral(" lacks ") + from));
    // QString::replace changes every occurrence of from, not only the first.
    text.replace(from, to);
    KxTest::WriteBytes(path, text.toUtf8());
}

} // namespace

// Each test works on a copy of the sample in a QTemporaryDir, so planted faults never reach the
// source tree and vanish when the folder object is destroyed.
class TestConfigCheck : public QObject {
    Q_OBJECT

private slots:
    // The untouched sample copy must give no problem of any severity.
    void sampleHasNoProblem()
    {
        QTemporaryDir dir;
        copyTree(sample(), dir.path());
        const TConfigCheckResult r = ConfigCheck::Run(dir.path());
        QVERIFY2(r.Problems.empty(), qPrintable(problemsText(r)));
        // Guards against a check that read almost nothing, which would also report no problems.
        QVERIFY2(r.FilesRead > 15, qPrintable(QString::number(r.FilesRead)));
    }

    // Each row: a file of the sample edited (FROM -> TO; an empty FROM writes
    // TO as a new file), and the problem expected.
    void plantedFaultIsReported_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("problemFile");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("sentence");

        // A gateway whose name contains a space, written as a new file because its row has an
        // empty FROM.
        const QString gatewayFile = QStringLiteral("<include>\n  <gateway name=\"Backup trunk\">\n"
                                                   "    <param name=\"proxy\" value=\"sip.example.net\"/>\n"
                                                   "  </gateway>\n</include>\n");
        // Renaming the closing tag leaves the XML unparseable; only file and record are pinned,
        // not the line.
        QTest::newRow("file that does not parse")
            << "directory/office/101.xml" << "  </user>" << "  </usr>" << true << "directory/office/101.xml" << 0
            << "directory/office/101.usr" << "The engine cannot read this file:";
        QTest::newRow("undefined variable")
            << "directory/office/102.xml" << "$${default_password}" << "$${default_pasword}" << true
            << "directory/office/102.xml" << 4 << "directory/office/102.usr"
            << "\"$${default_pasword}\" is not defined in vars.xml, so the engine puts an empty value in its place.";
        // An undefined variable that appears only inside an XML comment must raise nothing, so
        // problemFile is empty.
        QTest::newRow("undefined variable inside a comment")
            << "directory/office/102.xml" << "<include>" << "<!-- about $${kx_nothing} -->\n<include>" << true << ""
            << 0 << "" << "";
        // A new file that no record of the program produced: the undefined variable is only a
        // warning and the record is empty.
        QTest::newRow("undefined variable in a file of the server's own")
            << "dialplan/public/zz_server.xml" << ""
            << "<include>\n  <extension name=\"server\">\n    <condition field=\"destination_number\" "
               "expression=\"^(555)$\">\n      <action application=\"set\" data=\"x=$${kx_server_only}\"/>\n"
               "    </condition>\n  </extension>\n</include>\n"
            << false << "dialplan/public/zz_server.xml" << 4 << ""
            << "\"$${kx_server_only}\" is not defined in vars.xml";
        // Changing the bridge target to a user id the domain lacks is an error on the inbound
        // route record.
        QTest::newRow("bridge to a user that does not exist")
            << "dialplan/public/MainNumber.xml" << "user/100@office" << "user/109@office" << true
            << "dialplan/public/MainNumber.xml" << 0 << "dialplan/public/MainNumber.ibr"
            << "Calls here go to the user 109 of the domain office, but there is no such user, so these calls fail.";
        // Here the domain part is misspelled instead, which gives a different sentence than a
        // missing user.
        QTest::newRow("bridge to a user of a domain that does not exist")
            << "dialplan/office/00_101.xml" << "user/101@office" << "user/101@ofice" << true
            << "dialplan/office/00_101.xml" << 0 << "dialplan/office/00_101.dpe"
            << "Calls here go to the user 101@ofice, but there is no directory domain \"ofice\"";
        // A group target is checked against the call groups of the domain.
        QTest::newRow("bridge to a group that does not exist")
            << "dialplan/public/MainNumber.xml" << "user/100@office" << "group/Support@office" << true
            << "dialplan/public/MainNumber.xml" << 0 << "dialplan/public/MainNumber.ibr"
            << "Calls here ring the call group \"Support\" of the domain office, but there is no such group";
        // The sample's group is named Sales in the domain office; lower-case name and upper-case
        // domain must still match, so nothing is reported.
        QTest::newRow("group found regardless of letter case")
            << "dialplan/public/MainNumber.xml" << "user/100@office" << "group/sales@OFFICE" << true << "" << 0 << ""
            << "";
        // The outbound route's gateway name is misspelled; the check compares it with the gateway
        // names defined.
        QTest::newRow("bridge to a gateway that does not exist")
            << "dialplan/office/Outside.xml" << "sofia/gateway/Provider/$1" << "sofia/gateway/Provder/$1" << true
            << "dialplan/office/Outside.xml" << 0 << "dialplan/office/Outside.obr"
            << "Calls here go out through the trunk gateway \"Provder\", but no gateway has that name";
        QTest::newRow("gateway name the engine rejects")
            << "sip_profiles/external/Backup.xml" << "" << gatewayFile << true << "sip_profiles/external/Backup.xml"
            << 2 << "" << "The gateway name \"Backup trunk\" has characters the engine does not accept";
        // The new file sorts after 00_101.xml because '.' (0x2E) comes before 'x' (0x78) in byte
        // order, so the existing entry wins the number 101.
        QTest::newRow("two dialplan entries for one number")
            << "dialplan/office/00_101x.xml" << ""
            << "<include>\n  <extension name=\"Ann direct\">\n    <condition field=\"destination_number\" "
               "expression=\"^101$\">\n      <action application=\"bridge\" data=\"user/102@office\"/>\n"
               "    </condition>\n  </extension>\n</include>\n"
            << true << "dialplan/office/00_101x.xml" << 2 << ""
            << "\"Ann direct\" never runs for the number 101: \"101\" (dialplan/office/00_101.xml) comes before it "
               "in the context office and takes the same number.";
        // Second.xml is read after MainNumber.xml ('M' before 'S'), so MainNumber takes the number
        // first.
        QTest::newRow("two inbound routes for one number")
            << "dialplan/public/Second.xml" << ""
            << "<include>\n  <extension name=\"Second\">\n    <condition field=\"destination_number\" "
               "expression=\"^(01632960000)$\">\n      <action application=\"bridge\" data=\"user/101@office\"/>\n"
               "    </condition>\n  </extension>\n</include>\n"
            << true << "dialplan/public/Second.xml" << 2 << ""
            << "\"Second\" never runs for the number 01632960000: \"MainNumber\" (dialplan/public/MainNumber.xml)";
        // Outside2.xml follows Outside.xml because '.' (0x2E) is below '2' (0x32); identical
        // conditions make the later extension unreachable.
        QTest::newRow("two outbound routes with the same conditions")
            << "dialplan/office/Outside2.xml" << ""
            << "<include>\n  <extension name=\"Outside2\">\n    <condition field=\"${user_exists(id "
               "${destination_number} office)}\" expression=\"^false$\"/>\n    <condition field=\"destination_number\" "
               "expression=\"^9([0-9]+)$\">\n      <action application=\"bridge\" data=\"sofia/gateway/Provider/$1\"/>\n"
               "    </condition>\n  </extension>\n</include>\n"
            << true << "dialplan/office/Outside2.xml" << 2 << ""
            << "\"Outside2\" never runs: \"Outside\" (dialplan/office/Outside.xml) comes before it";
        QTest::newRow("register domain no directory domain answers")
            << "sip_profiles/internal.xml" << "<param name=\"force-register-domain\" value=\"office\"/>"
            << "<param name=\"force-register-domain\" value=\"offices\"/>" << true << "sip_profiles/internal.xml" << 82
            << "sip_profiles/internal.six"
            << "Phones of the SIP profile \"internal\" register in the domain \"offices\", but no directory domain has "
               "that name, so no phone can register or call.";
        QTest::newRow("step unreachable after a transfer")
            << "dialplan/public/MainNumber.xml" << "<action application=\"bridge\" data=\"user/100@office\"/>"
            << "<action application=\"transfer\" data=\"100 XML office\"/>\n      <action application=\"bridge\" "
               "data=\"user/100@office\"/>"
            << false << "dialplan/public/MainNumber.xml" << 17 << "dialplan/public/MainNumber.ibr"
            << "This step of \"MainNumber\" never runs: the transfer before it ends the extension.";
        // The include path is taken against the folder of directory/office.xml, so the missing
        // file is reported as directory/office-extra.xml.
        QTest::newRow("included file missing")
            << "directory/office.xml" << "    </groups>"
            << "    </groups>\n    <X-PRE-PROCESS cmd=\"include\" data=\"office-extra.xml\"/>" << true
            << "directory/office.xml" << 0 << "directory/office.ddm"
            << "The included file directory/office-extra.xml does not exist";
        // The engine acts on a directive inside a comment: the variable is set.
        QTest::newRow("variable set inside a comment")
            << "directory/office/102.xml" << "$${default_password}" << "$${kx_probe}" << true << "" << 0 << "" << "";
        // A pointer to a user that does not exist only shrinks the group, so it is a warning.
        QTest::newRow("call group member missing")
            << "directory/office/Sales.xml" << "<user id=\"102\" type=\"pointer\"/>"
            << "<user id=\"107\" type=\"pointer\"/>" << false << "directory/office/Sales.xml" << 0
            << "directory/office/Sales.cgp"
            << "The call group \"Sales\" lists 107, which is no user of the domain office; the group rings only its "
               "other members.";
    }

    // Copies the sample, plants the row's edit, runs the check and compares the single problem of
    // the row's severity with the expected file, record, line and sentence.
    void plantedFaultIsReported()
    {
        QFETCH(QString, file);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, error);
        QFETCH(QString, problemFile);
        QFETCH(int, line);
        QFETCH(QString, record);
        QFETCH(QString, sentence);
        QTemporaryDir dir;
        const QString wd = dir.path();
        copyTree(sample(), wd);
        // An empty FROM means the row writes TO as a whole new file instead of editing one.
        if (from.isEmpty()) KxTest::WriteBytes(wd + u'/' + file, to.toUtf8());
        else edit(wd, file, from, to);
        // Only this row also adds a commented set directive to vars.xml; edit replaces every CRLF,
        // so the comment follows each line ending, and vars.xml must contain CRLF or the edit
        // fails.
        if (QByteArray(QTest::currentDataTag()) == "variable set inside a comment")
            edit(wd, QStringLiteral("vars.xml"), QStringLiteral("\r\n"),
                 QStringLiteral("\r\n<!-- <X-PRE-PROCESS cmd=\"set\" data=\"kx_probe=Secr3t\"/> -->\r\n"));

        const TConfigCheckResult r = ConfigCheck::Run(wd);
        const QString all = problemsText(r);
        // Rows without a problem file expect a clean check, warnings included.
        if (problemFile.isEmpty()) {
            QVERIFY2(r.Problems.empty(), qPrintable(all));
            return;
        }
        // The planted fault is the only problem of its severity.
        QCOMPARE(error ? r.Errors : r.Warnings, 1);
        // The loop keeps the last problem of the wanted severity; the count checked above makes it
        // the only one.
        const TConfigProblem* found = nullptr;
        for (const TConfigProblem& p : r.Problems)
            if (p.IsError() == error) found = &p;
        QVERIFY2(found, qPrintable(all));
        QCOMPARE(found->File, problemFile);
        QCOMPARE(found->Record, record);
        // Only the start of the message is fixed, so rows can omit the sentence's tail.
        QVERIFY2(found->Message.startsWith(sentence), qPrintable(found->Message));
        if (line > 0) QCOMPARE(found->Line, line);
        else QVERIFY(found->Line > 0 || found->File.endsWith(QLatin1String(".xml")));
        // A warning row also requires that the edit caused no error.
        if (!error) QCOMPARE(r.Errors, 0);
    }

    // Includes are read in byte order of the names and against the folder of
    // the including file; directive lines are dropped whole.
    void preprocessorReadsAsTheEngine()
    {
        QTemporaryDir dir;
        const QString d = dir.path();
        // The set directive shares its line with " lost text", which must disappear with it;
        // $${late} is defined only later, inside a.xml.
        KxTest::WriteBytes(d + QStringLiteral("/root.xml"),
                           "<doc>\n<X-PRE-PROCESS cmd=\"set\" data=\"who=world\"/> lost text\n"
                           "<X-PRE-PROCESS cmd=\"include\" data=\"sub/*.xml\"/>\n<end v=\"$${late}\"/>\n</doc>\n");
        // These names test byte order: "10" before "9" ('1' < '9'), then upper case, then '_'
        // (0x5F), then lower case.
        for (const char* n : {"10", "9", "B", "Z", "_x", "a", "b", "z"})
            KxTest::WriteBytes(d + QStringLiteral("/sub/%1.xml").arg(QLatin1String(n)),
                               QStringLiteral("<include>\n<f n=\"%1\" w=\"$${who}\"/>\n</include>\n")
                                   .arg(QLatin1String(n))
                                   .toUtf8());
        // a.xml is rewritten: its commented set still defines late, and ../inner.xml is resolved
        // against sub/, giving d/inner.xml.
        KxTest::WriteBytes(d + QStringLiteral("/sub/a.xml"),
                           "<include>\n<f n=\"a\" w=\"$${who}\"/>\n<!-- <X-PRE-PROCESS cmd=\"set\" data=\"late=x\"/> -->\n"
                           "<X-PRE-PROCESS cmd=\"include\" data=\"../inner.xml\"/>\n</include>\n");
        KxTest::WriteBytes(d + QStringLiteral("/inner.xml"), "<include>\n<inner/>\n</include>\n");
        TEnginePreprocessor pp;
        const QString out = pp.Assemble(d + QStringLiteral("/root.xml"));
        // Empty lines left by dropped directives are skipped; the expected list has no <include>
        // lines and places <inner/> right after a's line, before b.
        QCOMPARE(out.split(u'\n', Qt::SkipEmptyParts),
                 QStringList({"<doc>", "<f n=\"10\" w=\"world\"/>", "<f n=\"9\" w=\"world\"/>",
                              "<f n=\"B\" w=\"world\"/>", "<f n=\"Z\" w=\"world\"/>", "<f n=\"_x\" w=\"world\"/>",
                              "<f n=\"a\" w=\"world\"/>", "<inner/>", "<f n=\"b\" w=\"world\"/>",
                              "<f n=\"z\" w=\"world\"/>", "<end v=\"x\"/>", "</doc>"}));
        // Both who and late are defined by the time they are used, so nothing is undefined.
        QVERIFY(pp.Undefined.empty());
        // FileOf and LineOf map a line of the assembled text back to its source; this one comes
        // from the second line of inner.xml, the <inner/> line.
        QCOMPARE(pp.FileOf(8), QDir(d).absoluteFilePath(QStringLiteral("inner.xml")));
        QCOMPARE(pp.LineOf(8), 2);
    }

    // kestrix-cli check: the problems in text and JSON, non-zero with errors.
    void cliCheckReportsAndFails()
    {
        QTemporaryDir dir;
        copyTree(sample(), dir.path());
        // Common arguments: the copied folder as working directory and office as domain.
        const QStringList base{QStringLiteral("--workdir"), dir.path(), QStringLiteral("--domain"),
                               QStringLiteral("office")};
        // A clean sample must exit with 0 and print a summary of zero errors and warnings on
        // stdout.
        KxCli::TResult r = KxCli::Run(base + QStringList{QStringLiteral("check")});
        QVERIFY2(r.ExitCode == 0, qPrintable(r.ErrText() + r.OutText()));
        QVERIFY2(r.OutText().contains(QLatin1String("0 errors, 0 warnings")), qPrintable(r.OutText()));
        // The same misspelled gateway as in the table gives exactly one error.
        edit(dir.path(), QStringLiteral("dialplan/office/Outside.xml"), QStringLiteral("gateway/Provider/"),
             QStringLiteral("gateway/Provder/"));
        r = KxCli::Run(base + QStringList{QStringLiteral("check")});
        // With an error the command exits with 1, prints each problem on stdout as "error:
        // file:..." and the summary, with singular "error", on stderr.
        QCOMPARE(r.ExitCode, 1);
        QVERIFY2(r.OutText().contains(QLatin1String("error: dialplan/office/Outside.xml:")), qPrintable(r.OutText()));
        QVERIFY2(r.ErrText().contains(QLatin1String("1 error, 0 warnings")), qPrintable(r.ErrText()));
        r = KxCli::Run(base + QStringList{QStringLiteral("check"), QStringLiteral("--json")});
        QCOMPARE(r.ExitCode, 1);
        const QJsonObject o = r.Json().object();
        // The default of true makes a missing Ok key fail this comparison.
        QCOMPARE(o[QStringLiteral("Ok")].toBool(true), false);
        QCOMPARE(o[QStringLiteral("Errors")].toInt(), 1);
        // Only the first problem is read because exactly one error is expected.
        const QJsonObject p = o[QStringLiteral("Problems")].toArray().at(0).toObject();
        QCOMPARE(p[QStringLiteral("Severity")].toString(), QStringLiteral("error"));
        QCOMPARE(p[QStringLiteral("File")].toString(), QStringLiteral("dialplan/office/Outside.xml"));
        QCOMPARE(p[QStringLiteral("Record")].toString(), QStringLiteral("dialplan/office/Outside.obr"));
    }

    // The check runs at every Save: 10 000 users with their dialplan entries.
    void tenThousandUsersAreCheckedQuickly()
    {
        QTemporaryDir dir;
        const QString wd = dir.path();
        copyTree(sample(), wd);
        // User 101 and its dialplan entry serve as templates for the generated copies.
        const QByteArray user = KxTest::ReadBytes(wd + QStringLiteral("/directory/office/101.xml"));
        const QByteArray entry = KxTest::ReadBytes(wd + QStringLiteral("/dialplan/office/00_101.xml"));
        // Numbers 10000 to 19999 give 10000 users and 10000 entries.
        for (int ext = 10000; ext < 20000; ++ext) {
            const QByteArray n = QByteArray::number(ext);
            // QByteArray::replace changes each "101" in the template text into the new number.
            KxTest::WriteBytes(wd + QStringLiteral("/directory/office/%1.xml").arg(ext),
                               QByteArray(user).replace("101", n));
            KxTest::WriteBytes(wd + QStringLiteral("/dialplan/office/00_%1.xml").arg(ext),
                               QByteArray(entry).replace("101", n));
        }
        QElapsedTimer t;
        t.start();
        // getrusage records processor time next to wall time, for the log line only.
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const TConfigCheckResult r = ConfigCheck::Run(wd);
        const qint64 ms = t.elapsed();
        getrusage(RUSAGE_SELF, &after);
        // Difference of two timevals in ms: from 1 s 900000 µs to 3 s 100000 µs gives 2*1000 +
        // (-800000)/1000 = 1200.
        const auto msOf = [](const timeval& a, const timeval& b) {
            return long((b.tv_sec - a.tv_sec) * 1000 + (b.tv_usec - a.tv_usec) / 1000);
        };
        qInfo("checked %d files (10000 users, 10000 entries) in %lld ms (processor: %ld ms user, %ld ms system)",
              r.FilesRead, ms, msOf(before.ru_utime, after.ru_utime), msOf(before.ru_stime, after.ru_stime));
        // The failure text is cut to 2000 characters, since 20000 files could fill it.
        QVERIFY2(r.Problems.empty(), qPrintable(problemsText(r).left(2000)));
        // The 20000 generated files plus the sample's own must all be read.
        QVERIFY(r.FilesRead > 20000);
        // Wall time of the check must stay under 20 s.
        QVERIFY2(ms < 20000, qPrintable(QString::number(ms)));
    }
};

KX_TEST_MAIN(TestConfigCheck)
#include "tst_ConfigCheck.moc"
