// The Debian package and the installed tree, checked with Debian's own
// validators: the package is built from this build folder with CPack, then
// unpacked into a temporary root and run from there.
#include "KxTest.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

const QString AppId = QStringLiteral("org.kestrix.Kestrix");

struct TRun {
    int Status = -1;
    QString Out;
    QString Err;
};

TRun run(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
         int timeoutMs = 300000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    TRun r;
    if (!p.waitForStarted(10000)) {
        r.Err = program + QStringLiteral(": did not start");
        return r;
    }
    p.waitForFinished(timeoutMs);
    r.Status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = QString::fromUtf8(p.readAllStandardOutput());
    r.Err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_deb;
    QString m_root; // the package unpacked

    QString dataFile(const QString& name) const { return QStringLiteral(KX_SOURCE_DIR "/data/") + name; }
    QString installed(const QString& rel) const { return m_root + QStringLiteral("/usr/") + rel; }
    void requireTool(const QString& tool)
    {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QFAIL(qPrintable(tool + QStringLiteral(" is missing (scripts/setup.sh installs it)")));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        for (const QString& tool : {QStringLiteral("cpack"), QStringLiteral("dpkg-deb")}) requireTool(tool);
        const TRun pack = run(QStringLiteral("cpack"), {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                                        QStringLiteral(KX_BINARY_DIR "/CPackConfig.cmake"),
                                                        QStringLiteral("-B"), m_tmp.path()});
        QVERIFY2(pack.Status == 0, qPrintable(pack.Out + pack.Err));
        const QStringList debs = QDir(m_tmp.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        m_deb = m_tmp.filePath(debs.first());
        m_root = m_tmp.filePath(QStringLiteral("root"));
        const TRun unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root});
        QVERIFY2(unpack.Status == 0, qPrintable(unpack.Err));
    }

    void controlFields()
    {
        const TRun info = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb});
        QCOMPARE(info.Status, 0);
        QVERIFY2(info.Out.contains(QStringLiteral("Package: kestrix\n")), qPrintable(info.Out));
        QVERIFY2(info.Out.contains(QStringLiteral("Version: " KX_PROJECT_VERSION "\n")), qPrintable(info.Out));
        QVERIFY2(info.Out.contains(QRegularExpression(QStringLiteral("^Maintainer: .+ <.+@.+>$"),
                                                      QRegularExpression::MultilineOption)),
                 qPrintable(info.Out));
        const QRegularExpressionMatch depends =
            QRegularExpression(QStringLiteral("^Depends: (.*)$"), QRegularExpression::MultilineOption).match(info.Out);
        QVERIFY2(depends.hasMatch(), qPrintable(info.Out));
        // What Kestrix loads (Qt, through the binaries' links) and what it starts.
        for (const char* need : {"libqt6core6", "libqt6widgets6", "putty-tools", "adwaita-icon-theme"})
            QVERIFY2(depends.captured(1).contains(QLatin1String(need)), qPrintable(depends.captured(1)));
        // Nothing of the build or the tests.
        for (const char* notNeeded : {"openssh-server", "qt6-base-dev", "cmake"})
            QVERIFY2(!depends.captured(1).contains(QLatin1String(notNeeded)), qPrintable(depends.captured(1)));
    }

    void installedTree_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* p : {"bin/kestrix", "bin/kestrix-cli", "share/man/man1/kestrix.1.gz", "share/man/man1/kestrix-cli.1.gz",
                              "share/bash-completion/completions/kestrix-cli", "share/doc/kestrix/copyright",
                              "share/doc/kestrix/changelog.gz"})
            QTest::newRow(p) << QString::fromLatin1(p);
        QTest::newRow("desktop") << QStringLiteral("share/applications/%1.desktop").arg(AppId);
        QTest::newRow("metainfo") << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(AppId);
        QTest::newRow("svg") << QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(AppId);
        for (int size : {16, 48, 256})
            QTest::newRow(qPrintable(QStringLiteral("png %1").arg(size)))
                << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId);
    }
    void installedTree()
    {
        QFETCH(QString, path);
        QFileInfo f(installed(path));
        QVERIFY2(f.isFile() && f.size() > 0, qPrintable(f.filePath()));
        if (path.startsWith(u"bin/")) QVERIFY(f.isExecutable());
        if (path.endsWith(u".png")) {
            // The PNG is really of its size: width and height in the IHDR chunk.
            QFile png(f.filePath());
            QVERIFY(png.open(QIODevice::ReadOnly));
            const QByteArray head = png.read(24);
            const int size = path.section(u'/', 3, 3).section(u'x', 0, 0).toInt();
            QCOMPARE(qFromBigEndian<quint32>(head.constData() + 16), quint32(size));
            QCOMPARE(qFromBigEndian<quint32>(head.constData() + 20), quint32(size));
        }
    }

    void installedProgramsRun()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const TRun cli = run(installed(QStringLiteral("bin/kestrix-cli")), {QStringLiteral("--help")}, env);
        QVERIFY2(cli.Status == 0, qPrintable(cli.Err));
        QVERIFY2(cli.Out.startsWith(QStringLiteral("Usage: kestrix-cli")), qPrintable(cli.Out));
        const TRun gui = run(installed(QStringLiteral("bin/kestrix")), {QStringLiteral("--version")}, env);
        QVERIFY2(gui.Status == 0, qPrintable(gui.Err));
        QVERIFY2(gui.Out.contains(QStringLiteral(KX_PROJECT_VERSION)), qPrintable(gui.Out));
    }

    void desktopFileValid()
    {
        requireTool(QStringLiteral("desktop-file-validate"));
        const TRun v = run(QStringLiteral("desktop-file-validate"),
                           {installed(QStringLiteral("share/applications/%1.desktop").arg(AppId))});
        QVERIFY2(v.Status == 0 && v.Out.trimmed().isEmpty() && v.Err.trimmed().isEmpty(), qPrintable(v.Out + v.Err));
    }

    void metainfoValid()
    {
        requireTool(QStringLiteral("appstreamcli"));
        const TRun v = run(QStringLiteral("appstreamcli"),
                           {QStringLiteral("validate"), QStringLiteral("--no-net"),
                            installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(AppId))});
        QVERIFY2(v.Status == 0, qPrintable(v.Out + v.Err));
        // Errors and warnings fail; infos and pedantic notes are shown.
        QVERIFY2(!v.Out.contains(QRegularExpression(QStringLiteral("^[EW]: "), QRegularExpression::MultilineOption)),
                 qPrintable(v.Out));
        if (!v.Out.trimmed().isEmpty()) qInfo("%s", qPrintable(v.Out.trimmed()));
    }

    void lintianClean()
    {
        requireTool(QStringLiteral("lintian"));
        const TRun v = run(QStringLiteral("lintian"), {QStringLiteral("--no-tag-display-limit"), m_deb});
        const QStringList errors = v.Out.split(u'\n').filter(QRegularExpression(QStringLiteral("^E: ")));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QVERIFY2(v.Status == 0 || v.Out.contains(QStringLiteral("W: ")), qPrintable(v.Out + v.Err));
        const QStringList warnings = v.Out.split(u'\n').filter(QRegularExpression(QStringLiteral("^W: ")));
        for (const QString& w : warnings) qInfo("%s", qPrintable(w));
    }

    void manPagesRender_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("name");
        QTest::newRow("kestrix") << QStringLiteral("kestrix.1.gz") << QStringLiteral("NAME kestrix - manage");
        QTest::newRow("kestrix-cli") << QStringLiteral("kestrix-cli.1.gz") << QStringLiteral("NAME kestrix-cli - administer");
    }
    void manPagesRender()
    {
        QFETCH(QString, page);
        QFETCH(QString, name);
        requireTool(QStringLiteral("man"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        env.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
        const TRun m = run(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-l"),
                                                   installed(QStringLiteral("share/man/man1/") + page)},
                           env);
        QVERIFY2(m.Status == 0, qPrintable(m.Err));
        QVERIFY2(m.Err.trimmed().isEmpty(), qPrintable(m.Err)); // groff's warnings
        QVERIFY2(m.Out.simplified().contains(name), qPrintable(m.Out.left(400)));
    }

    // The completion offers what the installed kestrix-cli accepts.
    void bashCompletion_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("command") << QStringLiteral("kestrix-cli us") << QStringList{QStringLiteral("users")};
        QTest::newRow("commands") << QStringLiteral("kestrix-cli c")
                                  << QStringList{QStringLiteral("callgroups"), QStringLiteral("check"),
                                                 QStringLiteral("commit")};
        QTest::newRow("verb") << QStringLiteral("kestrix-cli users im") << QStringList{QStringLiteral("import")};
        QTest::newRow("verb after option") << QStringLiteral("kestrix-cli --json trunks te")
                                           << QStringList{QStringLiteral("templates")};
        QTest::newRow("field") << QStringLiteral("kestrix-cli users add 101 VM")
                               << QStringList{QStringLiteral("VMEnabled="), QStringLiteral("VMPassword=")};
        QTest::newRow("option") << QStringLiteral("kestrix-cli --js") << QStringList{QStringLiteral("--json")};
        QTest::newRow("command option") << QStringLiteral("kestrix-cli users import --ch")
                                        << QStringList{QStringLiteral("--check")};
    }
    void bashCompletion()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, offered);
        const QString script = QStringLiteral(
            "source \"$1\"\n"
            "read -r -a COMP_WORDS <<< \"$2\"\n"
            "case \"$2\" in *' ') COMP_WORDS+=(''); esac\n"
            "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
            "_kestrix_cli\n"
            "printf '%s\\n' \"${COMPREPLY[@]}\" | sort\n");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), installed(QStringLiteral("bin")) + u':' + env.value(QStringLiteral("PATH")));
        const TRun b = run(QStringLiteral("bash"),
                           {QStringLiteral("-c"), script, QStringLiteral("bash"),
                            installed(QStringLiteral("share/bash-completion/completions/kestrix-cli")), line},
                           env);
        QVERIFY2(b.Status == 0, qPrintable(b.Err));
        // Everything expected is offered, and nothing that does not fit what was typed.
        const QStringList got = b.Out.split(u'\n', Qt::SkipEmptyParts);
        const QString typed = line.section(u' ', -1);
        for (const QString& word : offered) QVERIFY2(got.contains(word), qPrintable(got.join(u' ')));
        for (const QString& word : got) QVERIFY2(word.startsWith(typed), qPrintable(got.join(u' ')));
    }
};

KX_TEST_MAIN(TestPackage)
#include "tst_Package.moc"
