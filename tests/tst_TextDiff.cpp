// The unified diff of the pending-changes preview, checked against what the
// system's own `diff -u` writes for the same two files.
#include "KxTest.h"
#include "store/TextDiff.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// diff -u's hunks (everything after its two header lines); empty for equal files.
QByteArray systemDiff(const QByteArray& a, const QByteArray& b)
{
    // Writes both texts to files in a fresh temporary folder and runs diff -u on them, waiting at
    // most 30 seconds. The two header lines carry file paths and times that differ from TextDiff's
    // labels, so only the hunks are kept.
    QTemporaryDir dir;
    KxTest::WriteBytes(dir.filePath(QStringLiteral("a")), a);
    KxTest::WriteBytes(dir.filePath(QStringLiteral("b")), b);
    QProcess p;
    p.start(QStringLiteral("diff"), {QStringLiteral("-u"), dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("b"))});
    p.waitForFinished(30000);
    const QByteArray out = p.readAllStandardOutput();
    // No output means equal files, which must match the empty result that hunks() gives for an
    // empty diff.
    if (out.isEmpty()) return {};
    // The second line end closes the +++ line, so after "--- a" and "+++ b" the cut starts at the
    // first @@ line.
    const qsizetype second = out.indexOf('\n', out.indexOf('\n') + 1);
    return out.mid(second + 1);
}

// Cuts TextDiff's own two header lines the same way, so both sides are compared on the hunks
// alone. An empty diff stays empty.
QByteArray hunks(const QByteArray& unified)
{
    if (unified.isEmpty()) return {};
    const qsizetype second = unified.indexOf('\n', unified.indexOf('\n') + 1);
    return unified.mid(second + 1);
}

// A user's generated file, as Kestrix writes it (CR LF line ends).
QByteArray userXml(const QString& name, const QString& password, const QString& group = QStringLiteral("default"))
{
    // Eighteen lines in which only the password, user_context and effective_caller_id_name values
    // vary. A change therefore touches one to three lines and has enough neighbours for context.
    QStringList l{QStringLiteral("<include>"), QStringLiteral("  <user id=\"1000\">"), QStringLiteral("    <params>"),
                  QStringLiteral("      <param name=\"password\" value=\"%1\"/>").arg(password),
                  QStringLiteral("      <param name=\"vm-password\" value=\"1000\"/>"), QStringLiteral("    </params>"),
                  QStringLiteral("    <variables>"),
                  QStringLiteral("      <variable name=\"toll_allow\" value=\"domestic,international,local\"/>"),
                  QStringLiteral("      <variable name=\"accountcode\" value=\"1000\"/>"),
                  QStringLiteral("      <variable name=\"user_context\" value=\"%1\"/>").arg(group),
                  QStringLiteral("      <variable name=\"effective_caller_id_name\" value=\"%1\"/>").arg(name),
                  QStringLiteral("      <variable name=\"effective_caller_id_number\" value=\"1000\"/>"),
                  QStringLiteral("      <variable name=\"outbound_caller_id_name\" value=\"$${outbound_caller_name}\"/>"),
                  QStringLiteral("      <variable name=\"outbound_caller_id_number\" value=\"$${outbound_caller_id}\"/>"),
                  QStringLiteral("      <variable name=\"callgroup\" value=\"techsupport\"/>"),
                  QStringLiteral("    </variables>"), QStringLiteral("  </user>"), QStringLiteral("</include>")};
    // The final CR LF ends the last line too. Each CR stays part of its line's text, and both diff
    // programs treat it as an ordinary character.
    return (l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

QByteArray numberedLines(int n, int step = 1)
{
    QByteArray out;
    for (int i = 1; i <= n; i += step) out += "line " + QByteArray::number(i) + '\n';
    return out;
}
} // namespace

class TestTextDiff : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Every test compares with or runs an external program, so without diff the whole class is
        // skipped.
        if (QStandardPaths::findExecutable(QStringLiteral("diff")).isEmpty()) QSKIP("needs the diff program (diffutils)");
    }

    void sameHunksAsDiffU_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::newRow("changed user: name and password") << userXml(QStringLiteral("Ann Lee"), QStringLiteral("x1"))
                                                         << userXml(QStringLiteral("Ann Smith"), QStringLiteral("y2"));
        QTest::newRow("changed user: one line") << userXml(QStringLiteral("Ann"), QStringLiteral("x1"))
                                                << userXml(QStringLiteral("Ann"), QStringLiteral("x1"), QStringLiteral("office"));
        QTest::newRow("new file") << QByteArray() << userXml(QStringLiteral("Ann"), QStringLiteral("x1"));
        QTest::newRow("whole file deleted") << numberedLines(12) << QByteArray();
        QTest::newRow("equal") << numberedLines(5) << numberedLines(5);
        QTest::newRow("two hunks far apart") << numberedLines(40)
                                             << QByteArray(numberedLines(40)).replace("line 3\n", "line three\n").replace("line 33\n", "");
        QTest::newRow("changes six lines apart join") << numberedLines(20)
                                                      << QByteArray(numberedLines(20)).replace("line 5\n", "five\n").replace("line 12\n", "twelve\n");
        QTest::newRow("changes seven lines apart split") << numberedLines(30)
                                                         << QByteArray(numberedLines(30)).replace("line 5\n", "five\n").replace("line 13\n", "thirteen\n");
        // Inputs without a final line end need diff's marker line for a missing newline at end of
        // file in the expected hunks.
        QTest::newRow("no line end at the end, added") << QByteArray("a\nb") << QByteArray("a\nb\n");
        QTest::newRow("no line end at the end, both") << QByteArray("a\nb\nc") << QByteArray("a\nB\nc");
        QTest::newRow("lines inserted at the top") << numberedLines(10) << QByteArray("new 1\nnew 2\n") + numberedLines(10);
        // Fifteen deletions each one line apart all fall into a single hunk.
        QTest::newRow("every other line gone") << numberedLines(30) << numberedLines(30, 2);
    }
    void sameHunksAsDiffU()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        // The labels replace the file names in the header lines, which carry no times.
        const QByteArray mine = TextDiff::Unified(a, b, QStringLiteral("server"), QStringLiteral("local"));
        QCOMPARE(hunks(mine), systemDiff(a, b));
        if (!mine.isEmpty()) QVERIFY(mine.startsWith("--- server\n+++ local\n"));
    }

    // Random edits: the hunks may differ from diff's where two scripts are
    // equally short, so here the diff is applied back with patch instead.
    void randomEditsApplyBack()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("patch")).isEmpty()) QSKIP("needs the patch program");
        // A fixed seed gives the same 30 rounds on every run.
        QRandomGenerator rnd(1817);
        for (int round = 0; round < 30; ++round) {
            QList<QByteArray> lines;
            // With only 12 different lines, repeats are common and many alignments are equally
            // short, which is where the hunks may differ from diff's.
            for (int i = 0; i < 60; ++i) lines << "l" + QByteArray::number(rnd.bounded(12));
            QList<QByteArray> changed = lines;
            for (int e = 0; e < 10; ++e) {
                // at runs from 0 to size inclusive. An insert may go at the end, while a removal
                // or change at size is skipped, so a round can make fewer than ten edits.
                const int at = rnd.bounded(int(changed.size()) + 1);
                switch (rnd.bounded(3)) {
                case 0: changed.insert(at, "n" + QByteArray::number(rnd.bounded(12))); break;
                case 1: if (at < changed.size()) changed.removeAt(at); break;
                default: if (at < changed.size()) changed[at] = "c" + QByteArray::number(round); break;
                }
            }
            // Both texts end in LF, so no missing-newline marker appears.
            const QByteArray a = lines.join('\n') + '\n';
            const QByteArray b = changed.join('\n') + '\n';
            QTemporaryDir dir;
            KxTest::WriteBytes(dir.filePath(QStringLiteral("f")), a);
            KxTest::WriteBytes(dir.filePath(QStringLiteral("p")), TextDiff::Unified(a, b, QStringLiteral("f"), QStringLiteral("f")));
            QProcess p;
            // patch is given the file to change, so the header labels play no part in finding it;
            // -s silences its messages.
            p.start(QStringLiteral("patch"), {QStringLiteral("-s"), dir.filePath(QStringLiteral("f")), dir.filePath(QStringLiteral("p"))});
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitCode(), 0);
            QCOMPARE(KxTest::ReadBytes(dir.filePath(QStringLiteral("f"))), b);
            // And no longer than diff's (which may trade the shortest script for speed).
            const QByteArray theirs = systemDiff(a, b);
            const QByteArray mine = hunks(TextDiff::Unified(a, b, QStringLiteral("f"), QStringLiteral("f")));
            // Counts added and removed lines. hunks() and systemDiff() have already cut the ---
            // and +++ headers, which would otherwise be counted.
            auto changes = [](const QByteArray& d) {
                int n = 0;
                for (const QByteArray& l : d.split('\n'))
                    if (l.startsWith('+') || l.startsWith('-')) ++n;
                return n;
            };
            QVERIFY(changes(mine) <= changes(theirs));
        }
    }
};

QTEST_APPLESS_MAIN(TestTextDiff)
#include "tst_TextDiff.moc"
