// A working directory and settings folder on a small file system that fills
// up: every write either puts the complete new content in place or leaves the
// old file, and the message says that the disk is full. Runs inside the test
// server's namespace, which may mount a file system of its own.
#include "KxCli.h"
#include "ServerTestSupport.h"
#include "store/Store.h"
#include "store/WriteBatch.h"

#include <QDirIterator>

using namespace ServerTest;

class TestFullDisk : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;

    QString disk() const { return m_dir->path() + QStringLiteral("/disk"); }
    QString work() const { return disk() + QStringLiteral("/work"); }
    QString filler() const { return disk() + QStringLiteral("/filler"); }

    // The program's settings folder lies on the small disk too.
    KxCli::TResult cli(const QStringList& args) const
    {
        QProcessEnvironment env = KxCli::Environment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), disk() + QStringLiteral("/data"));
        return KxCli::Run(QStringList{QStringLiteral("--workdir"), work(), QStringLiteral("--domain"),
                                      QStringLiteral("office"), QStringLiteral("--server"), QStringLiteral("192.0.2.10")}
                              + args,
                          {}, 120000, env);
    }
    // Fills the disk until the system refuses one more byte; with a spare
    // page left, a program can still take its lock (a small file), but no
    // record file fits any more.
    void fill(bool sparePage = false) const
    {
        const QString spare = disk() + QStringLiteral("/spare");
        if (sparePage) KxTest::WriteBytes(spare, QByteArray(4096, 's'));
        QFile f(filler());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
        const QByteArray chunk(4096, 'f');
        while (f.write(chunk) == chunk.size()) {}
        while (f.write("f", 1) == 1) {}
        if (sparePage) QVERIFY(QFile::remove(spare));
    }
    // Path -> content of every file on the disk but the filler.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(disk(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (f != filler()) files.insert(f, KxTest::ReadBytes(f));
        }
        return files;
    }

private slots:
    void initTestCase()
    {
        if (!Available()) QSKIP("runs only inside tests/sshd/with-test-sshd.sh");
    }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(disk()));
        QCOMPARE(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                            QStringLiteral("size=1m"), QStringLiteral("kx-full-disk"), disk()}),
                 0);
        QVERIFY(QDir().mkpath(work()));
    }
    void cleanup()
    {
        QProcess::execute(QStringLiteral("umount"), {disk()});
        m_dir.reset();
    }

    void recordCommandsOnAFullDiskChangeNothing()
    {
        KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("101"),
                          QStringLiteral("Name=Ann Lee"), QStringLiteral("Password=Secr3tX7")}),
                     0);
        const QMap<QString, QByteArray> before = snapshot();
        QVERIFY(before.contains(work() + QStringLiteral("/directory/office/101.usr")));
        fill(true);

        const KxCli::TResult edit = cli({QStringLiteral("users"), QStringLiteral("edit"), QStringLiteral("101"),
                                         QStringLiteral("Name=Bob Stone")});
        QCOMPARE(edit.ExitCode, 1);
        QVERIFY2(edit.ErrText().contains(QStringLiteral("the disk is full")), qPrintable(edit.ErrText()));
        // An import: no file of it and no pending entry for one.
        QString csv = QStringLiteral("Extension,Name,Password\n");
        for (int i = 0; i < 50; ++i) csv += QStringLiteral("%1,User %1,Secr3tX%1\n").arg(2000 + i);
        const QString file = m_dir->path() + QStringLiteral("/users.csv");
        KxTest::WriteBytes(file, csv.toUtf8());
        const KxCli::TResult import = cli({QStringLiteral("users"), QStringLiteral("import"), file});
        QCOMPARE(import.ExitCode, 1);
        QVERIFY2(import.ErrText().contains(QStringLiteral("the disk is full")), qPrintable(import.ErrText()));
        const KxCli::TResult add = cli({QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("102"),
                                        QStringLiteral("Name=Cy Young"), QStringLiteral("Password=Secr3tX8")});
        QCOMPARE(add.ExitCode, 1);
        QVERIFY2(add.ErrText().contains(QStringLiteral("the disk is full")), qPrintable(add.ErrText()));
        QVERIFY2(!add.OutText().contains(QStringLiteral("Added")), qPrintable(add.OutText()));

        // Every file as it was (record, generated file, Id counters, pending
        // changes), and nothing half-written left beside them.
        QFile::remove(filler());
        const QMap<QString, QByteArray> after = snapshot();
        QCOMPARE(after.keys(), before.keys());
        for (auto it = before.cbegin(); it != before.cend(); ++it) QCOMPARE(after.value(it.key()), it.value());
    }

    // Without room even for the lock file, the message says so and does not
    // blame another program.
    void noRoomForTheLockIsReportedAsSuch()
    {
        KXCLI_EXPECT(cli({QStringLiteral("pending")}), 0);
        fill();
        const KxCli::TResult r = cli({QStringLiteral("pending")});
        QCOMPARE(r.ExitCode, 1);
        QVERIFY2(r.ErrText().contains(QStringLiteral("the disk is full")), qPrintable(r.ErrText()));
        QVERIFY2(r.ErrText().contains(QStringLiteral("Kestrix.lock")), qPrintable(r.ErrText()));
        QVERIFY2(!r.ErrText().contains(QStringLiteral("in use by another")), qPrintable(r.ErrText()));
    }

    void writeBatchOnAFullDiskPutsNothingInPlace()
    {
        const QString a = work() + QStringLiteral("/a.usr");
        const QString b = work() + QStringLiteral("/b.xml");
        Store::WriteFileAtomically(a, "old a\r\n");
        Store::WriteFileAtomically(b, "old b\r\n");
        fill();
        QString message;
        try {
            TWriteBatch batch;
            Store::WriteFileAtomically(a, QByteArray(64 * 1024, 'a'));
            Store::WriteFileAtomically(b, QByteArray(64 * 1024, 'b'));
            batch.Commit();
        } catch (const EKXError& e) {
            message = e.Message;
        }
        QVERIFY2(message.contains(QStringLiteral("the disk is full")), qPrintable(message));
        QCOMPARE(KxTest::ReadBytes(a), QByteArray("old a\r\n"));
        QCOMPARE(KxTest::ReadBytes(b), QByteArray("old b\r\n"));

        try {
            Store::WriteFileAtomically(a, QByteArray(64 * 1024, 'a'));
            message.clear();
        } catch (const EKXError& e) {
            message = e.Message;
        }
        QVERIFY2(message.contains(QStringLiteral("the disk is full")) && message.contains(a), qPrintable(message));
        QCOMPARE(KxTest::ReadBytes(a), QByteArray("old a\r\n"));
        QCOMPARE(QDir(work()).entryList(QDir::Files | QDir::Hidden), (QStringList{QStringLiteral("a.usr"), QStringLiteral("b.xml")}));
    }
};

KX_TEST_MAIN(TestFullDisk)
#include "tst_FullDisk.moc"
