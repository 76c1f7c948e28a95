// The tar stream reader of the download, against what the system's own tar
// writes: every regular file's bytes come out whole, however the stream is
// cut into pieces; damaged or cut streams are told apart from whole ones.
#include "KxTest.h"
#include "sync/TarStream.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct TRead {
    QHash<QString, QByteArray> Files;
    QHash<QString, qint64> Times;
    bool Ok = true;
    bool Complete = false;
    QString Error;
};

// Feeds the stream in pieces of random sizes (at most maxPiece bytes).
TRead readStream(const QByteArray& stream, int maxPiece, quint32 seed)
{
    TRead out;
    QString current;
    TTarStreamReader reader(TTarStreamReader::TSink{
        [&](const QString& name, qint64 size, qint64 mtime) {
            current = name;
            out.Files.insert(name, QByteArray());
            out.Files[name].reserve(size);
            out.Times.insert(name, mtime);
        },
        [&](const char* bytes, qint64 size) { out.Files[current].append(bytes, size); },
        [&](const QString& name, const QString& target) {
            out.Files.insert(name, out.Files.value(target));
            out.Times.insert(name, out.Times.value(target));
        }});
    QRandomGenerator rng(seed);
    qsizetype at = 0;
    while (at < stream.size() && out.Ok) {
        const qsizetype n = std::min<qsizetype>(stream.size() - at, 1 + rng.bounded(maxPiece));
        out.Ok = reader.Write(stream.constData() + at, n);
        at += n;
    }
    out.Complete = reader.Complete();
    out.Error = reader.Error();
    return out;
}

QByteArray tarOf(const QString& folder, const QStringList& options)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("tar"), QStringList{QStringLiteral("-c"), QStringLiteral("-f"), QStringLiteral("-")} + options
                                       + QStringList{QStringLiteral(".")});
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// A tree with what a server's configuration can hold: long and odd names,
// empty and large files, a hard link, empty folders.
void makeTree(const QString& root, QHash<QString, QByteArray>& files)
{
    const auto put = [&](const QString& rel, const QByteArray& bytes) {
        KxTest::WriteBytes(root + u'/' + rel, bytes);
        files.insert(rel, bytes);
    };
    put(QStringLiteral("vars.xml"), "<include>vars</include>\n");
    put(QStringLiteral("empty.xml"), QByteArray());
    put(QStringLiteral("exactly-512.xml"), QByteArray(512, 'x'));
    QByteArray big;
    for (int i = 0; i < 200000; ++i) big += char('a' + i % 26);
    put(QStringLiteral("big/one.xml"), big);
    put(QStringLiteral("odd/with space 'quote'.xml"), "q\n");
    put(QStringLiteral("odd/new\nline.xml"), "nl\n");
    put(QStringLiteral("odd/-dash.xml"), "dash\n");
    put(QString(QStringLiteral("deep/") + QString(120, u'd') + QStringLiteral("/") + QString(130, u'n') + QStringLiteral(".xml")),
        "long name\n");
    QDir().mkpath(root + QStringLiteral("/empty/folder"));
    QVERIFY(QFile::link(QStringLiteral("vars.xml"), root + QStringLiteral("/symlink.xml")));
    QVERIFY(::link(QFile::encodeName(root + QStringLiteral("/vars.xml")).constData(),
                   QFile::encodeName(root + QStringLiteral("/hardlink.xml")).constData()) == 0);
    files.insert(QStringLiteral("hardlink.xml"), files.value(QStringLiteral("vars.xml")));
}
} // namespace

class TestTarStream : public QObject {
    Q_OBJECT

private slots:
    // Every regular file comes out with its bytes and time; a symbolic link
    // is no file here; the hard link has its target's bytes.
    void everyFormatReadsWhole_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("maxPiece");
        QTest::newRow("gnu, 1-byte pieces") << QStringLiteral("gnu") << 1;
        QTest::newRow("gnu, up to 700") << QStringLiteral("gnu") << 700;
        QTest::newRow("gnu, up to 64k") << QStringLiteral("gnu") << 65536;
        QTest::newRow("posix (pax), up to 700") << QStringLiteral("posix") << 700;
        QTest::newRow("ustar, up to 3000") << QStringLiteral("ustar") << 3000;
    }
    void everyFormatReadsWhole()
    {
        QFETCH(QString, format);
        QFETCH(int, maxPiece);
        QTemporaryDir dir;
        QHash<QString, QByteArray> files;
        makeTree(dir.path(), files);
        if (format == u"ustar") {
            // ustar cannot hold a name part longer than 100 bytes.
            for (auto it = files.begin(); it != files.end();)
                it = it.key().startsWith(u"deep/") ? files.erase(it) : std::next(it);
            QDir(dir.path() + QStringLiteral("/deep")).removeRecursively();
        }
        const QByteArray stream = tarOf(dir.path(), {QStringLiteral("--format=") + format});
        QVERIFY(stream.size() > 200000);
        const TRead r = readStream(stream, maxPiece, 7);
        QVERIFY2(r.Ok && r.Complete, qPrintable(r.Error));
        QCOMPARE(r.Files.size(), files.size());
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QVERIFY2(r.Files.contains(it.key()), qPrintable(it.key()));
            QVERIFY2(r.Files.value(it.key()) == it.value(), qPrintable(it.key()));
            QCOMPARE(r.Times.value(it.key()), QFileInfo(dir.path() + u'/' + it.key()).lastModified().toSecsSinceEpoch());
        }
    }

    // A stream cut anywhere is not complete; a damaged header is an error; a
    // member that would leave the folder is refused.
    void damagedStreamsAreTold()
    {
        QTemporaryDir dir;
        QHash<QString, QByteArray> files;
        makeTree(dir.path(), files);
        const QByteArray stream = tarOf(dir.path(), {});
        for (const qsizetype cut : {qsizetype(100), qsizetype(512), qsizetype(2000), stream.size() / 2, qsizetype(1024 + 300)}) {
            const TRead r = readStream(stream.left(cut), 4096, 1);
            QVERIFY2(!r.Complete, qPrintable(QString::number(cut)));
        }
        QByteArray header = stream;
        header[5] = char(header[5] ^ 0x01); // the first header's name
        const TRead r = readStream(header, 4096, 1);
        QVERIFY(!r.Ok && !r.Complete);
        QVERIFY2(r.Error.contains(QStringLiteral("checksum")), qPrintable(r.Error));

        QTemporaryDir evil;
        KxTest::WriteBytes(evil.path() + QStringLiteral("/x/a.xml"), "a");
        QProcess p;
        p.setWorkingDirectory(evil.path() + QStringLiteral("/x"));
        p.start(QStringLiteral("tar"), {QStringLiteral("-c"), QStringLiteral("-f"), QStringLiteral("-"), QStringLiteral("-P"),
                                        QStringLiteral("--transform=s,^,../,"), QStringLiteral("a.xml")});
        p.waitForFinished(30000);
        const TRead e = readStream(p.readAllStandardOutput(), 4096, 1);
        QVERIFY(!e.Ok);
        QVERIFY2(e.Error.contains(QStringLiteral("outside")), qPrintable(e.Error));
    }
};

KX_TEST_MAIN(TestTarStream)
#include "tst_TarStream.moc"
