// The folder summary cache: a summary is taken from it only while the file
// is provably what was read, whatever changed behind the program's back.
#include "KxTest.h"
#include "store/FolderSummary.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray Rules = QByteArrayLiteral("test 1");

// The summary is the file's first line: what a reader made of the content.
QMap<QString, QByteArray> summarise(const QString& folder, qsizetype* read = nullptr)
{
    const Store::TFolderSummaries s =
        Store::SummariseFolder(folder, QStringLiteral(".rec"), QStringLiteral("test"), Rules, [](const QString& path) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) return QByteArray("unreadable");
            return f.readLine().trimmed();
        });
    QMap<QString, QByteArray> out;
    for (const Store::TFileSummaryView& v : s.Files) out.insert(QString::fromUtf8(v.Name), v.Summary.toByteArray());
    if (read) *read = s.Read;
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

struct stat statOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Gives the file its old modification time back, to the nanosecond (as an
// editor keeping times, cp -p or a change within one clock tick would).
void setMTime(const QString& path, const timespec& mtime)
{
    const timespec times[2] = {{0, UTIME_OMIT}, mtime};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Waits until the folder's file system clock has moved past the file's last
// change, so the cache may keep it.
void settle(const QString& folder, const QString& file)
{
    const struct stat st = statOf(file);
    for (int i = 0; i < 400; ++i) {
        const QString probe = folder + QStringLiteral("/.probe");
        writeFile(probe, "x");
        const struct stat p = statOf(probe);
        QFile::remove(probe);
        if (p.st_ctim.tv_sec > st.st_ctim.tv_sec
            || (p.st_ctim.tv_sec == st.st_ctim.tv_sec && p.st_ctim.tv_nsec > st.st_ctim.tv_nsec))
            return;
        QTest::qWait(5);
    }
    QFAIL("the file system clock did not move");
}

} // namespace

class TestFolderSummary : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_folder;

    // Three settled files, summarised once so the cache holds them all.
    void warmUp()
    {
        for (const char* n : {"1", "2", "3"})
            writeFile(m_folder + QStringLiteral("/%1.rec").arg(QLatin1String(n)), QByteArray("ext ") + n + "00\nbody\n");
        settle(m_folder, m_folder + QStringLiteral("/3.rec"));
        qsizetype read = -1;
        QCOMPARE(summarise(m_folder, &read).size(), 3);
        QCOMPARE(read, 3);
        QCOMPARE(summarise(m_folder, &read).value(QStringLiteral("2.rec")), QByteArray("ext 200"));
        QCOMPARE(read, 0); // all from the cache
    }

private slots:
    void init()
    {
        m_folder = m_dir.path() + QStringLiteral("/f") + QString::number(QRandomGenerator::global()->generate());
        QVERIFY(QDir().mkpath(m_folder));
    }

    // Whatever happens to a file behind a warm cache, the next summary is
    // what a reader makes of the file as it is now.
    void changeBehindTheCacheIsJudgedAfresh_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("expected"); // the summary of 2.rec; empty: no such file
        QTest::newRow("rewritten in place, same size, same mtime") << "in place" << QByteArray("ext 900");
        QTest::newRow("replaced by rename, same size, same mtime") << "rename" << QByteArray("ext 900");
        QTest::newRow("removed") << "remove" << QByteArray();
        QTest::newRow("added") << "add" << QByteArray("ext 200");
        QTest::newRow("cut short") << "cut" << QByteArray("ext");
        QTest::newRow("cache damaged") << "damage" << QByteArray("ext 200");
    }

    void changeBehindTheCacheIsJudgedAfresh()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, expected);
        warmUp();
        const QString file = m_folder + QStringLiteral("/2.rec");
        const struct stat before = statOf(file);
        if (change == u"in place") {
            writeFile(file, "ext 900\nbody\n");
            setMTime(file, before.st_mtim);
            QCOMPARE(qint64(statOf(file).st_size), qint64(before.st_size));
            QCOMPARE(statOf(file).st_ino, before.st_ino);
        } else if (change == u"rename") {
            writeFile(file + QStringLiteral(".tmp"), "ext 900\nbody\n");
            setMTime(file + QStringLiteral(".tmp"), before.st_mtim);
            QCOMPARE(::rename(QFile::encodeName(file + QStringLiteral(".tmp")).constData(),
                              QFile::encodeName(file).constData()),
                     0);
        } else if (change == u"remove") {
            QVERIFY(QFile::remove(file));
        } else if (change == u"add") {
            writeFile(m_folder + QStringLiteral("/4.rec"), "ext 400\n");
        } else if (change == u"cut") {
            writeFile(file, "ext");
        } else if (change == u"damage") {
            const QString cache = Store::FolderSummaryCachePath(m_folder, QStringLiteral("test"));
            QFile f(cache);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            QVERIFY(bytes.size() > 100);
            // The stored summary of one file changed: the checksum catches it.
            const qsizetype at = bytes.lastIndexOf("ext 200");
            QVERIFY(at > 0);
            bytes[at + 4] = '7';
            f.seek(0);
            f.write(bytes);
        }
        qsizetype read = -1;
        const QMap<QString, QByteArray> now = summarise(m_folder, &read);
        QCOMPARE(now.value(QStringLiteral("2.rec")), expected);
        QCOMPARE(now.contains(QStringLiteral("2.rec")), !expected.isEmpty());
        if (change == u"add") QCOMPARE(now.value(QStringLiteral("4.rec")), QByteArray("ext 400"));
        QCOMPARE(now.value(QStringLiteral("1.rec")), QByteArray("ext 100"));
        QVERIFY(read >= (change == u"remove" ? 0 : 1));
    }

    // A file written just before the cache is stored and rewritten at once
    // after it, at the same size and with the same modification time, within
    // the same tick of the clock: its change time is not older than the
    // clock reading the cache was made by, so it is read again, not trusted.
    void racyRewriteRightAfterTheCacheIsReadAgain()
    {
        warmUp();
        const QString file = m_folder + QStringLiteral("/3.rec");
        for (int round = 0; round < 20; ++round) {
            const QByteArray first = "ext " + QByteArray::number(500 + round);
            writeFile(file, first + "\nbody\n");
            const struct stat written = statOf(file);
            QCOMPARE(summarise(m_folder).value(QStringLiteral("3.rec")), first);
            const QByteArray second = "ext " + QByteArray::number(600 + round);
            writeFile(file, second + "\nbody\n");
            setMTime(file, written.st_mtim);
            QCOMPARE(summarise(m_folder).value(QStringLiteral("3.rec")), second);
        }
    }

    // A file the program has just written enters the cache without being
    // parsed, but only when it still holds what was written.
    void seededFilesAreTrustedOnlyAsWritten()
    {
        std::vector<Store::TSummarySeed> seeds;
        for (int i = 0; i < 5; ++i) {
            const QString name = QStringLiteral("%1.rec").arg(i);
            const QByteArray content = "ext " + QByteArray::number(i) + "\n";
            writeFile(m_folder + u'/' + name, content);
            seeds.push_back({name, content, "seeded " + QByteArray::number(i)});
        }
        // Changed by someone else after the program wrote it: not trusted.
        writeFile(m_folder + QStringLiteral("/4.rec"), "ext 9\n");
        Store::SeedFolderSummaries(m_folder, QStringLiteral("test"), Rules, seeds);
        qsizetype read = -1;
        const QMap<QString, QByteArray> now = summarise(m_folder, &read);
        QCOMPARE(now.value(QStringLiteral("0.rec")), QByteArray("seeded 0"));
        QCOMPARE(now.value(QStringLiteral("3.rec")), QByteArray("seeded 3"));
        QCOMPARE(now.value(QStringLiteral("4.rec")), QByteArray("ext 9"));
        QCOMPARE(read, 1);
        // Rewritten in place with the seeded size and time afterwards: read.
        const struct stat before = statOf(m_folder + QStringLiteral("/1.rec"));
        writeFile(m_folder + QStringLiteral("/1.rec"), "ext 7\n");
        setMTime(m_folder + QStringLiteral("/1.rec"), before.st_mtim);
        QCOMPARE(summarise(m_folder).value(QStringLiteral("1.rec")), QByteArray("ext 7"));
    }
};

KX_TEST_MAIN(TestFolderSummary)
#include "tst_FolderSummary.moc"
