#pragma once
// Runs the real FreeSWITCH for one test program: on a private copy of the
// engine's stock configuration overlaid with a folder Kestrix wrote, inside a
// network namespace of its own (its SIP ports and event socket stay private),
// with every folder it writes in a temporary folder. fs_cli reaches it through
// nsenter. Stop() (and the destructor) shut it down and leave nothing running.
//
// Where the engine is found:   KX_FREESWITCH (the program or its install
//                               folder), else freeswitch on PATH, else
//                               /usr/local/freeswitch/bin/freeswitch.
// Its stock configuration:      KX_FREESWITCH_CONF (the source tree's
//                               conf/vanilla), else conf beside the install.
// Needs root (for the namespace), unshare, nsenter and ip.
#include "KxTest.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

namespace KxEngine {

inline const char* const HowToEnable =
    "needs the FreeSWITCH engine: install it in /usr/local/freeswitch or on PATH (or set KX_FREESWITCH), "
    "and run the tests as root";

inline QString run(const QString& program, const QStringList& args, int* exitCode = nullptr, int msecs = 30000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(msecs)) {
        p.kill();
        p.waitForFinished(2000);
    }
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

inline void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + u'/' + QDir(from).relativeFilePath(src);
        QDir().mkpath(QFileInfo(dst).absolutePath());
        QFile::remove(dst);
        QFile::copy(src, dst);
        QFile(dst).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                  | QFileDevice::ReadOther);
    }
}

class TEngine {
public:
    QString Binary, FsCli, Prefix, StockConf;
    QString SkipReason; // why the engine cannot run here; empty when it can

    TEngine() { find(); }
    ~TEngine() { Stop(); }

    // The folders of this run, below one temporary folder.
    QString Root() const { return m_root ? m_root->path() : QString(); }
    QString Conf() const { return ConfOverride.isEmpty() ? Root() + QStringLiteral("/conf") : ConfOverride; }
    // A configuration folder of its own (the test server's /etc/freeswitch)
    // instead of the copy below Root(); set before PrepareStock.
    QString ConfOverride;
    // false: the caller already runs in a namespace of its own (the test
    // server's); the engine and fs_cli run without unshare and nsenter.
    bool OwnNamespace = true;
    QString LogFile() const { return Root() + QStringLiteral("/log/freeswitch.log"); }

    // A private copy of the stock configuration, with the two changes a
    // sandbox without network needs, ready for a working folder on top.
    bool PrepareStock(QString* error)
    {
        m_root = std::make_unique<QTemporaryDir>();
        if (!m_root->isValid()) return fail(error, QStringLiteral("no temporary folder"));
        if (!ConfOverride.isEmpty()) QDir(ConfOverride).removeRecursively();
        // KX_ENGINE_KEEP=1 keeps the folders (configuration, log) for a look afterwards.
        if (qEnvironmentVariableIsSet("KX_ENGINE_KEEP")) {
            m_root->setAutoRemove(false);
            qInfo("engine folders kept in %s", qPrintable(m_root->path()));
        }
        copyTree(StockConf, Conf());
        AdjustForSandbox();
        return true;
    }

    // Copies a folder over the configuration, as a commit leaves the server.
    void Overlay(const QString& folder)
    {
        copyTree(folder, Conf());
        AdjustForSandbox();
    }

    // modules.conf.xml: modules this build lacks are not loaded (a load line
    // inside a comment stays as it is). vars.xml: no STUN lookups.
    void AdjustForSandbox()
    {
        const QString modules = Conf() + QStringLiteral("/autoload_configs/modules.conf.xml");
        QStringList lines = QString::fromUtf8(KxTest::ReadBytes(modules)).split(u'\n');
        static const QRegularExpression load(QStringLiteral("<load\\s+module=\"([^\"]+)\"\\s*/>"));
        bool inComment = false;
        for (QString& line : lines) {
            const bool commented = inComment || line.trimmed().startsWith(QLatin1String("<!--"));
            if (line.contains(QLatin1String("<!--"))) inComment = true;
            if (line.contains(QLatin1String("-->"))) inComment = false;
            const auto m = load.match(line);
            if (!m.hasMatch() || commented) continue;
            if (!moduleExists(m.captured(1))) line = QStringLiteral("<!-- ") + line.trimmed() + QStringLiteral(" -->");
        }
        KxTest::WriteBytes(modules, lines.join(u'\n').toUtf8());

        const QString vars = Conf() + QStringLiteral("/vars.xml");
        QString text = QString::fromUtf8(KxTest::ReadBytes(vars));
        static const QRegularExpression stun(
            QStringLiteral("<X-PRE-PROCESS\\s+cmd=\"(?:stun-)?set\"\\s+data=\"([a-z_]+)=stun:[^\"]*\"\\s*/>"));
        text.replace(stun, QStringLiteral("<X-PRE-PROCESS cmd=\"set\" data=\"\\1=$${local_ip_v4}\"/>"));
        KxTest::WriteBytes(vars, text.toUtf8());
    }

    // Starts the engine on Conf() and waits until it answers.
    bool Start(QString* error)
    {
        for (const char* d : {"log", "db", "run", "temp", "storage", "cache", "certs", "recordings", "sounds"})
            QDir().mkpath(Root() + u'/' + QLatin1String(d));
        QStringList args = {QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("ip link set lo up && exec \"$0\" \"$@\""), Binary,
                            QStringLiteral("-nonat"), QStringLiteral("-nf"), QStringLiteral("-nc")};
        const QList<QPair<const char*, const char*>> folders = {
            {"-conf", "conf"},       {"-log", "log"},         {"-db", "db"},          {"-run", "run"},
            {"-temp", "temp"},       {"-storage", "storage"}, {"-cache", "cache"},    {"-certs", "certs"},
            {"-recordings", "recordings"}, {"-sounds", "sounds"}};
        for (const auto& f : folders)
            args << QLatin1String(f.first)
                 << (QLatin1String(f.second) == QLatin1String("conf") ? Conf() : Root() + u'/' + QLatin1String(f.second));
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->setStandardOutputFile(Root() + QStringLiteral("/console.txt"));
        if (OwnNamespace) {
            m_process->start(QStringLiteral("unshare"), args);
        } else {
            args = args.mid(5);
            m_process->start(Binary, args);
        }
        if (!m_process->waitForStarted(10000))
            return fail(error, QStringLiteral("unable to start ") + m_process->program());
        m_pid = m_process->processId();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            if (m_process->state() != QProcess::Running)
                return fail(error, QStringLiteral("the engine stopped at start:\n")
                                       + QString::fromUtf8(KxTest::ReadBytes(Root() + QStringLiteral("/console.txt")))
                                             .right(3000));
            if (Api(QStringLiteral("status")).contains(QLatin1String("UP "))) return true;
            QThread::msleep(200);
        }
        return fail(error, QStringLiteral("the engine did not answer within 60 s"));
    }

    // One API command through fs_cli, in the engine's namespace.
    QString Api(const QString& command, int msecs = 20000) const
    {
        if (!m_pid) return QString();
        if (!OwnNamespace) return run(FsCli, {QStringLiteral("-x"), command}, nullptr, msecs).trimmed();
        return run(QStringLiteral("nsenter"),
                   {QStringLiteral("-t"), QString::number(m_pid), QStringLiteral("-n"), FsCli,
                    QStringLiteral("-x"), command},
                   nullptr, msecs)
            .trimmed();
    }

    qint64 LogSize() const { return QFileInfo(LogFile()).size(); }
    QString LogSince(qint64 offset) const
    {
        QFile f(LogFile());
        if (!f.open(QIODevice::ReadOnly)) return QString();
        f.seek(offset);
        return QString::fromUtf8(f.readAll());
    }
    // Waits until the log written since offset matches pattern; returns that log.
    QString WaitForLog(qint64 offset, const QRegularExpression& pattern, int msecs = 15000) const
    {
        QElapsedTimer t;
        t.start();
        QString text;
        do {
            text = LogSince(offset);
            if (pattern.match(text).hasMatch()) return text;
            QThread::msleep(200);
        } while (t.elapsed() < msecs);
        return text;
    }

    void Stop()
    {
        if (!m_process) return;
        if (m_process->state() == QProcess::Running) {
            Api(QStringLiteral("hupall"), 5000);
            Api(QStringLiteral("shutdown"), 10000);
            if (!m_process->waitForFinished(20000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        m_process.reset();
        m_pid = 0;
    }

private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<QProcess> m_process;
    qint64 m_pid = 0;

    static bool fail(QString* error, const QString& text)
    {
        if (error) *error = text;
        return false;
    }

    bool moduleExists(const QString& name) const
    {
        for (const char* dir : {"mod", "lib/freeswitch/mod", "lib/mod"})
            if (QFile::exists(Prefix + u'/' + QLatin1String(dir) + u'/' + name + QStringLiteral(".so"))) return true;
        return false;
    }

    void find()
    {
        QString candidate = qEnvironmentVariable("KX_FREESWITCH");
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir()) candidate += QStringLiteral("/bin/freeswitch");
        if (candidate.isEmpty()) candidate = QStandardPaths::findExecutable(QStringLiteral("freeswitch"));
        if (candidate.isEmpty() && QFileInfo::exists(QStringLiteral("/usr/local/freeswitch/bin/freeswitch")))
            candidate = QStringLiteral("/usr/local/freeswitch/bin/freeswitch");
        if (candidate.isEmpty() || !QFileInfo(candidate).isExecutable()) {
            SkipReason = QStringLiteral("no FreeSWITCH found; ") + QLatin1String(HowToEnable);
            return;
        }
        Binary = QFileInfo(candidate).canonicalFilePath();
        const QDir bin = QFileInfo(Binary).absoluteDir();
        FsCli = bin.filePath(QStringLiteral("fs_cli"));
        Prefix = QFileInfo(bin.absolutePath()).absolutePath();
        StockConf = qEnvironmentVariable("KX_FREESWITCH_CONF");
        if (StockConf.isEmpty()) StockConf = Prefix + QStringLiteral("/conf");
        if (!QFileInfo::exists(StockConf + QStringLiteral("/vars.xml"))
            || !QFileInfo::exists(StockConf + QStringLiteral("/freeswitch.xml"))) {
            SkipReason = QStringLiteral("no stock configuration at %1 (set KX_FREESWITCH_CONF to the source tree's "
                                        "conf/vanilla)")
                             .arg(StockConf);
            return;
        }
        if (!QFileInfo(FsCli).isExecutable()) {
            SkipReason = QStringLiteral("no fs_cli beside ") + Binary;
            return;
        }
        if (geteuid() != 0) {
            SkipReason = QStringLiteral("the engine runs in a network namespace of its own, which needs root; ")
                         + QLatin1String(HowToEnable);
            return;
        }
        for (const char* tool : {"unshare", "nsenter", "ip"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()
                && QStandardPaths::findExecutable(QLatin1String(tool), {"/usr/sbin", "/sbin"}).isEmpty()) {
                SkipReason = QStringLiteral("%1 is missing (util-linux, iproute2)").arg(QLatin1String(tool));
                return;
            }
    }
};

} // namespace KxEngine
