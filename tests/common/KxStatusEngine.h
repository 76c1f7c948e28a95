#pragma once
// The real FreeSWITCH for the status tests, started by the test process in
// the network namespace the process is in (a namespace of the test's own, or
// the test SSH server's): the stock configuration with the two changes a
// sandbox without network needs, one trunk whose provider is nowhere, and two
// test phones (a second SIP profile whose gateways register to the internal
// profile as the stock users 1000 and 1001).
//
// Where the engine is found: KX_FREESWITCH (program or install folder), else
// freeswitch on PATH, else /usr/local/freeswitch/bin/freeswitch; its stock
// configuration: KX_FREESWITCH_CONF, else conf beside the install.
#include "KxTest.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace KxStatusEngine {

inline QString Run(const QString& program, const QStringList& args, int msecs = 20000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(msecs)) {
        p.kill();
        p.waitForFinished(2000);
    }
    return QString::fromUtf8(p.readAll());
}

inline void CopyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + u'/' + QDir(from).relativeFilePath(src);
        QDir().mkpath(QFileInfo(dst).absolutePath());
        QFile::copy(src, dst);
        QFile(dst).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
}

// Two test phones: extensions 1000 and 1001 of the stock directory.
inline const char* const PhonesProfile = R"(<profile name="phones">
  <gateways>
    <gateway name="ph1000">
      <param name="username" value="1000"/><param name="password" value="1234"/>
      <param name="realm" value="$${domain}"/><param name="proxy" value="$${local_ip_v4}:5060"/>
      <param name="expire-seconds" value="120"/><param name="retry-seconds" value="2"/>
    </gateway>
    <gateway name="ph1001">
      <param name="username" value="1001"/><param name="password" value="1234"/>
      <param name="realm" value="$${domain}"/><param name="proxy" value="$${local_ip_v4}:5060"/>
      <param name="expire-seconds" value="120"/><param name="retry-seconds" value="2"/>
    </gateway>
  </gateways>
  <settings>
    <param name="context" value="public"/><param name="dialplan" value="XML"/>
    <param name="sip-port" value="5090"/>
    <param name="sip-ip" value="$${local_ip_v4}"/><param name="rtp-ip" value="$${local_ip_v4}"/>
    <param name="user-agent-string" value="KxTestPhone/1.0"/>
  </settings>
</profile>
)";

// A trunk whose provider is nowhere: nothing listens on that port.
inline const char* const DeadTrunk = R"(<include>
  <gateway name="deadprovider">
    <param name="username" value="acct"/><param name="password" value="secret"/>
    <param name="realm" value="127.0.0.1:5999"/><param name="proxy" value="127.0.0.1:5999"/>
    <param name="retry-seconds" value="30"/>
  </gateway>
</include>
)";

inline const char* const HowToEnable =
    "needs FreeSWITCH: install it in /usr/local/freeswitch or on PATH (or set KX_FREESWITCH) and run as root";

class TEngine {
public:
    QString Binary, FsCli, Prefix, StockConf;
    QString SkipReason; // empty when the engine can run here

    TEngine()
    {
        QString b = qEnvironmentVariable("KX_FREESWITCH");
        if (!b.isEmpty() && QFileInfo(b).isDir()) b += QStringLiteral("/bin/freeswitch");
        if (b.isEmpty()) b = QStandardPaths::findExecutable(QStringLiteral("freeswitch"));
        if (b.isEmpty()) b = QStringLiteral("/usr/local/freeswitch/bin/freeswitch");
        if (!QFileInfo(b).isExecutable()) {
            SkipReason = QString::fromLatin1(HowToEnable);
            return;
        }
        if (geteuid() != 0) {
            SkipReason = QStringLiteral("the engine runs in a network namespace, which needs root; ")
                         + QString::fromLatin1(HowToEnable);
            return;
        }
        Binary = QFileInfo(b).canonicalFilePath();
        Prefix = QFileInfo(QFileInfo(Binary).absolutePath()).absolutePath();
        FsCli = QFileInfo(Binary).absolutePath() + QStringLiteral("/fs_cli");
        StockConf = qEnvironmentVariable("KX_FREESWITCH_CONF");
        if (StockConf.isEmpty()) StockConf = Prefix + QStringLiteral("/conf");
        if (!QFileInfo::exists(StockConf + QStringLiteral("/vars.xml")))
            SkipReason = QStringLiteral("no stock FreeSWITCH configuration at %1: set KX_FREESWITCH_CONF to the source "
                                        "tree's conf/vanilla")
                             .arg(StockConf);
        else if (!QFileInfo(FsCli).isExecutable())
            SkipReason = QStringLiteral("no fs_cli beside ") + Binary;
    }
    ~TEngine() { Stop(); }

    QString Root() const { return m_root ? m_root->path() : QString(); }
    QString Conf() const { return Root() + QStringLiteral("/conf"); }

    QString Api(const QString& command) const { return Run(FsCli, {QStringLiteral("-x"), command}).trimmed(); }

    // Starts the engine with the dead trunk; empty on success, else why not.
    QString Start()
    {
        m_root = std::make_unique<QTemporaryDir>();
        const QString root = m_root->path();
        CopyTree(StockConf, Conf());
        adjustForSandbox();
        KxTest::WriteBytes(Conf() + QStringLiteral("/sip_profiles/external/deadprovider.xml"), DeadTrunk);
        QStringList args{QStringLiteral("-nonat"), QStringLiteral("-nf"), QStringLiteral("-nc")};
        for (const char* d : {"conf", "log", "db", "run", "temp", "storage", "cache", "certs", "recordings", "sounds"}) {
            QDir().mkpath(root + u'/' + QLatin1String(d));
            args << QStringLiteral("-") + QLatin1String(d) << root + u'/' + QLatin1String(d);
        }
        m_engine = std::make_unique<QProcess>();
        m_engine->setProcessChannelMode(QProcess::MergedChannels);
        m_engine->setStandardOutputFile(root + QStringLiteral("/console.txt"));
        m_engine->start(Binary, args);
        if (!m_engine->waitForStarted(10000)) return QStringLiteral("unable to start ") + Binary;
        QElapsedTimer t;
        t.start();
        while (!Api(QStringLiteral("status")).contains(QLatin1String("UP "))) {
            if (m_engine->state() != QProcess::Running || t.elapsed() > 60000)
                return QStringLiteral("the engine did not come up:\n")
                       + QString::fromUtf8(KxTest::ReadBytes(root + QStringLiteral("/console.txt"))).right(2000);
            QThread::msleep(200);
        }
        return {};
    }

    // The phones come once the internal profile listens.
    bool StartPhones()
    {
        QElapsedTimer t;
        t.start();
        while (!Api(QStringLiteral("sofia status")).contains(QLatin1String("internal\tprofile"))) {
            if (t.elapsed() > 30000) return false;
            QThread::msleep(200);
        }
        KxTest::WriteBytes(Conf() + QStringLiteral("/sip_profiles/phones.xml"), PhonesProfile);
        Api(QStringLiteral("reloadxml"));
        Api(QStringLiteral("sofia profile phones start"));
        return true;
    }
    void StopPhones()
    {
        Api(QStringLiteral("sofia profile phones killgw ph1000"));
        Api(QStringLiteral("sofia profile phones killgw ph1001"));
    }

    void Stop()
    {
        if (!m_engine) return;
        if (m_engine->state() == QProcess::Running) {
            Api(QStringLiteral("shutdown"));
            if (!m_engine->waitForFinished(20000)) {
                m_engine->kill();
                m_engine->waitForFinished(5000);
            }
        }
        m_engine.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<QProcess> m_engine;

    // No STUN lookups; no modules this build lacks (a load line inside a
    // comment stays as it is).
    void adjustForSandbox()
    {
        const QString vars = Conf() + QStringLiteral("/vars.xml");
        QString text = QString::fromUtf8(KxTest::ReadBytes(vars));
        text.replace(QRegularExpression(
                         QStringLiteral("<X-PRE-PROCESS\\s+cmd=\"(?:stun-)?set\"\\s+data=\"([a-z_]+)=stun:[^\"]*\"\\s*/>")),
                     QStringLiteral("<X-PRE-PROCESS cmd=\"set\" data=\"\\1=$${local_ip_v4}\"/>"));
        KxTest::WriteBytes(vars, text.toUtf8());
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
            if (!QFileInfo::exists(Prefix + QStringLiteral("/mod/") + m.captured(1) + QStringLiteral(".so")))
                line = QStringLiteral("<!-- ") + line.trimmed() + QStringLiteral(" -->");
        }
        KxTest::WriteBytes(modules, lines.join(u'\n').toUtf8());
    }
};

} // namespace KxStatusEngine
