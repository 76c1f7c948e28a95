// The engine's live state: the parsers on answers captured from a real
// FreeSWITCH (tests/fixtures/status), and the whole query in local mode
// against a real engine started by the test in a network namespace of its own.
#include "KxTest.h"
#include "sync/EngineStatus.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <sched.h>
#include <unistd.h>

namespace {

QStringList fixtureLines(const QString& name)
{
    const QByteArray bytes = KxTest::ReadBytes(QStringLiteral(KX_SOURCE_DIR "/tests/fixtures/status/") + name);
    return QString::fromUtf8(bytes).split(u'\n');
}

QString run(const QString& program, const QStringList& args, int msecs = 20000)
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

void copyTree(const QString& from, const QString& to)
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

// Two test phones: a second profile whose gateways register to the internal
// profile as users 1000 and 1001 of the stock directory.
const char* PhonesProfile = R"(<profile name="phones">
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
const char* DeadTrunk = R"(<include>
  <gateway name="deadprovider">
    <param name="username" value="acct"/><param name="password" value="secret"/>
    <param name="realm" value="127.0.0.1:5999"/><param name="proxy" value="127.0.0.1:5999"/>
    <param name="retry-seconds" value="30"/>
  </gateway>
</include>
)";

} // namespace

class TestEngineStatus : public QObject {
    Q_OBJECT
private slots:
    void parsesRegisteredTranscript();
    void parsesUnregisteredTranscript();
    void engineNotRunning();
    void gatewayStates_data();
    void gatewayStates();
    void damagedAnswers_data();
    void damagedAnswers();
    void uptimeText_data();
    void uptimeText();
    void queryCommandQuotesEachQuestion();
    void localEngine();
    void cleanupTestCase();

private:
    std::unique_ptr<QProcess> m_engine;
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_fsCli;
    QString api(const QString& command) { return run(m_fsCli, {QStringLiteral("-x"), command}).trimmed(); }
};

void TestEngineStatus::parsesRegisteredTranscript()
{
    // Two phones registered, a trunk that cannot reach its provider, one
    // without registration, a call (two unbridged legs) in progress.
    const TEngineStatus st = EngineStatus::ParseTranscript(fixtureLines(QStringLiteral("registered.txt")));
    QVERIFY2(st.Problems.isEmpty(), qPrintable(st.Problems.join(u'\n')));
    QVERIFY(st.Answered);
    QCOMPARE(st.Version, QStringLiteral("1.11.3-dev git cc93a68 2026-08-21 14:10:14Z 64bit"));
    QVERIFY(st.UptimeSeconds >= 0);
    QCOMPARE(st.Calls, 2);

    QCOMPARE(int(st.Gateways.size()), 5);
    const TGatewayStatus* provider = st.Gateway(QStringLiteral("provider"));
    QVERIFY(provider);
    QCOMPARE(provider->State, EGatewayState::Failed);
    QCOMPARE(provider->EngineState, QStringLiteral("FAILED"));
    QCOMPARE(provider->Profile, QStringLiteral("external"));
    QCOMPARE(provider->RetryIn, QStringLiteral("30s"));
    QVERIFY2(provider->LastError.contains(QLatin1String("sip:127.0.0.1:5999")), qPrintable(provider->LastError));
    QCOMPARE(st.Gateway(QStringLiteral("noreg"))->State, EGatewayState::NotRegistering);
    QVERIFY(st.Gateway(QStringLiteral("noreg"))->LastError.isEmpty());

    QCOMPARE(int(st.Phones.size()), 2);
    const TPhoneRegistration* p = st.Phone(QStringLiteral("1000"));
    QVERIFY(p);
    QCOMPARE(p->User, QStringLiteral("1000@127.0.0.1"));
    QCOMPARE(p->Address, QStringLiteral("127.0.0.1:5090"));
    QCOMPARE(p->UserAgent, QStringLiteral("TestPhone/1.0"));
    QCOMPARE(p->ExpiresIn, 148);
    QCOMPARE(p->Expires, QStringLiteral("2026-12-13 04:01:26"));
    QVERIFY(st.Phone(QStringLiteral("1001")));

    TEngineStatus marked = st;
    marked.MarkUnregistered({QStringLiteral("1000"), QStringLiteral("1001"), QStringLiteral("1002")});
    QCOMPARE(marked.NotRegistered, QStringList{QStringLiteral("1002")});

    const QJsonObject json = marked.ToJson();
    QCOMPARE(json.value(QStringLiteral("Calls")).toInt(), 2);
    QCOMPARE(json.value(QStringLiteral("Phones")).toArray().size(), 2);
    QCOMPARE(json.value(QStringLiteral("NotRegistered")).toArray().size(), 1);
}

void TestEngineStatus::parsesUnregisteredTranscript()
{
    TEngineStatus st = EngineStatus::ParseTranscript(fixtureLines(QStringLiteral("unregistered.txt")));
    QVERIFY2(st.Problems.isEmpty(), qPrintable(st.Problems.join(u'\n')));
    QVERIFY(st.Phones.empty());
    QCOMPARE(st.Calls, 0);
    st.MarkUnregistered({QStringLiteral("1000"), QStringLiteral("1001")});
    QCOMPARE(st.NotRegistered, (QStringList{QStringLiteral("1000"), QStringLiteral("1001")}));
}

void TestEngineStatus::engineNotRunning()
{
    const TEngineStatus st = EngineStatus::ParseTranscript(fixtureLines(QStringLiteral("no-engine.txt")));
    QVERIFY(!st.Answered);
    QCOMPARE(st.Problems, QStringList{QStringLiteral("FreeSWITCH is not running (fs_cli could not connect to it).")});
    QVERIFY(st.Gateways.empty());
    QCOMPARE(st.Calls, -1);
}

void TestEngineStatus::gatewayStates_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<EGatewayState>("state");
    QTest::newRow("REGED") << "REGED" << EGatewayState::Registered;
    QTest::newRow("NOREG") << "NOREG" << EGatewayState::NotRegistering;
    QTest::newRow("FAILED") << "FAILED" << EGatewayState::Failed;
    QTest::newRow("FAIL_WAIT") << "FAIL_WAIT" << EGatewayState::Failed;
    QTest::newRow("TIMEOUT") << "TIMEOUT" << EGatewayState::Failed;
    QTest::newRow("TRYING") << "TRYING" << EGatewayState::Trying;
    QTest::newRow("REGISTER") << "REGISTER" << EGatewayState::Trying;
    QTest::newRow("UNREGED") << "UNREGED" << EGatewayState::Trying;
    QTest::newRow("EXPIRED") << "EXPIRED" << EGatewayState::Trying;
    QTest::newRow("new word") << "SOMETHING_NEW" << EGatewayState::Unknown;
}

void TestEngineStatus::gatewayStates()
{
    QFETCH(QString, engine);
    QFETCH(EGatewayState, state);
    QCOMPARE(EngineStatus::StateFromEngine(engine), state);
}

void TestEngineStatus::damagedAnswers_data()
{
    // What the engine printed instead of a part of the answer; every other
    // part still counts, and the damaged one is named.
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("problem");
    QTest::newRow("profile not running") << "registrations" << "Invalid Profile!\n" << "registered phones";
    QTest::newRow("cut XML") << "gateways" << "<gateways><gateway><name>x</name>\n" << "gateways";
    QTest::newRow("calls not JSON") << "calls" << "-ERR no reply\n" << "calls";
}

void TestEngineStatus::damagedAnswers()
{
    QFETCH(QString, part);
    QFETCH(QString, replacement);
    QFETCH(QString, problem);
    QStringList lines = fixtureLines(QStringLiteral("registered.txt"));
    QStringList out;
    bool skipping = false;
    for (const QString& l : lines) {
        if (l.startsWith(QLatin1String("--kx-"))) {
            skipping = l == QStringLiteral("--kx-%1--").arg(part);
            out << l;
            if (skipping) out += replacement.split(u'\n');
            continue;
        }
        if (!skipping) out << l;
    }
    const TEngineStatus st = EngineStatus::ParseTranscript(out);
    QVERIFY(st.Answered);
    QCOMPARE(st.Problems.size(), 1);
    QVERIFY2(st.Problems[0].contains(problem), qPrintable(st.Problems[0]));
    if (part != QLatin1String("registrations")) QCOMPARE(int(st.Phones.size()), 2);
    if (part != QLatin1String("calls")) QCOMPARE(st.Calls, 2);
}

void TestEngineStatus::uptimeText_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("seconds") << qint64(42) << "42 s";
    QTest::newRow("minutes") << qint64(312) << "5 min 12 s";
    QTest::newRow("hours") << qint64(3 * 3600 + 4 * 60) << "3 h 04 min";
    QTest::newRow("one day") << qint64(86400 + 60) << "1 day 0 h 01 min";
    QTest::newRow("days") << qint64(2 * 86400 + 5 * 3600) << "2 days 5 h 00 min";
    QTest::newRow("unknown") << qint64(-1) << "unknown";
}

void TestEngineStatus::uptimeText()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(EngineStatus::UptimeText(seconds), text);
}

void TestEngineStatus::queryCommandQuotesEachQuestion()
{
    // The JSON question holds double quotes; a profile name with a quote
    // must not end the shell word.
    const QString c = EngineStatus::QueryCommand(QStringLiteral("in'ternal"));
    QVERIFY(c.contains(QLatin1String("fs_cli -x 'json {\"command\":\"status\",\"data\":\"\"}'")));
    QVERIFY2(c.contains(QLatin1String("fs_cli -x 'sofia xmlstatus profile in'\\''ternal reg'")), qPrintable(c));
    const QString out = run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("set -- ") + c.section(QStringLiteral("; "), 4, 4) + QStringLiteral("; printf '%s|' \"$@\"")});
    QCOMPARE(out, QStringLiteral("fs_cli|-x|sofia xmlstatus gateway|"));
}

void TestEngineStatus::localEngine()
{
    QString binary = qEnvironmentVariable("KX_FREESWITCH");
    if (!binary.isEmpty() && QFileInfo(binary).isDir()) binary += QStringLiteral("/bin/freeswitch");
    if (binary.isEmpty()) binary = QStandardPaths::findExecutable(QStringLiteral("freeswitch"));
    if (binary.isEmpty()) binary = QStringLiteral("/usr/local/freeswitch/bin/freeswitch");
    if (!QFileInfo(binary).isExecutable())
        QSKIP("needs FreeSWITCH: install it in /usr/local/freeswitch or on PATH (or set KX_FREESWITCH) and run as root");
    if (geteuid() != 0) QSKIP("the engine runs in a network namespace of this test, which needs root");
    binary = QFileInfo(binary).canonicalFilePath();
    const QString prefix = QFileInfo(QFileInfo(binary).absolutePath()).absolutePath();
    m_fsCli = QFileInfo(binary).absolutePath() + QStringLiteral("/fs_cli");
    QString stock = qEnvironmentVariable("KX_FREESWITCH_CONF");
    if (stock.isEmpty()) stock = prefix + QStringLiteral("/conf");
    if (!QFileInfo::exists(stock + QStringLiteral("/vars.xml")))
        QSKIP("no stock FreeSWITCH configuration found: set KX_FREESWITCH_CONF to the source tree's conf/vanilla");

    // This test process moves into a network namespace of its own: the engine
    // it starts and the fs_cli that local mode runs meet there, and nothing
    // else on the machine sees either.
    QVERIFY2(unshare(CLONE_NEWNET) == 0, "unshare(CLONE_NEWNET) failed");
    run(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});

    m_root = std::make_unique<QTemporaryDir>();
    const QString root = m_root->path();
    const QString conf = root + QStringLiteral("/conf");
    copyTree(stock, conf);
    // The sandbox has no network: no STUN lookups, no modules this build lacks.
    {
        const QString vars = conf + QStringLiteral("/vars.xml");
        QString text = QString::fromUtf8(KxTest::ReadBytes(vars));
        text.replace(QRegularExpression(QStringLiteral("<X-PRE-PROCESS\\s+cmd=\"(?:stun-)?set\"\\s+data=\"([a-z_]+)=stun:[^\"]*\"\\s*/>")),
                     QStringLiteral("<X-PRE-PROCESS cmd=\"set\" data=\"\\1=$${local_ip_v4}\"/>"));
        KxTest::WriteBytes(vars, text.toUtf8());
        const QString modules = conf + QStringLiteral("/autoload_configs/modules.conf.xml");
        QStringList lines = QString::fromUtf8(KxTest::ReadBytes(modules)).split(u'\n');
        static const QRegularExpression load(QStringLiteral("<load\\s+module=\"([^\"]+)\"\\s*/>"));
        bool inComment = false;
        for (QString& line : lines) {
            const bool commented = inComment || line.trimmed().startsWith(QLatin1String("<!--"));
            if (line.contains(QLatin1String("<!--"))) inComment = true;
            if (line.contains(QLatin1String("-->"))) inComment = false;
            const auto m = load.match(line);
            if (!m.hasMatch() || commented) continue;
            if (!QFileInfo::exists(prefix + QStringLiteral("/mod/") + m.captured(1) + QStringLiteral(".so")))
                line = QStringLiteral("<!-- ") + line.trimmed() + QStringLiteral(" -->");
        }
        KxTest::WriteBytes(modules, lines.join(u'\n').toUtf8());
    }
    KxTest::WriteBytes(conf + QStringLiteral("/sip_profiles/external/deadprovider.xml"), DeadTrunk);

    QStringList args{QStringLiteral("-nonat"), QStringLiteral("-nf"), QStringLiteral("-nc")};
    for (const char* d : {"conf", "log", "db", "run", "temp", "storage", "cache", "certs", "recordings", "sounds"}) {
        QDir().mkpath(root + u'/' + QLatin1String(d));
        args << QStringLiteral("-") + QLatin1String(d) << root + u'/' + QLatin1String(d);
    }
    m_engine = std::make_unique<QProcess>();
    m_engine->setProcessChannelMode(QProcess::MergedChannels);
    m_engine->setStandardOutputFile(root + QStringLiteral("/console.txt"));
    m_engine->start(binary, args);
    QVERIFY(m_engine->waitForStarted(10000));
    QElapsedTimer t;
    t.start();
    while (!api(QStringLiteral("status")).contains(QLatin1String("UP ")) && t.elapsed() < 60000) {
        QVERIFY2(m_engine->state() == QProcess::Running,
                 qPrintable(QString::fromUtf8(KxTest::ReadBytes(root + QStringLiteral("/console.txt"))).right(2000)));
        QThread::msleep(200);
    }
    // The phones come once the internal profile listens.
    QTRY_VERIFY_WITH_TIMEOUT(api(QStringLiteral("sofia status")).contains(QLatin1String("internal\tprofile")), 30000);
    KxTest::WriteBytes(conf + QStringLiteral("/sip_profiles/phones.xml"), PhonesProfile);
    api(QStringLiteral("reloadxml"));
    api(QStringLiteral("sofia profile phones start"));

    const TServerLogin local{QStringLiteral("local")};
    const QStringList users{QStringLiteral("1000"), QStringLiteral("1001"), QStringLiteral("1002")};
    TEngineStatus st;
    TTransferResult result;
    auto ask = [&] {
        result = TTransferResult{};
        st = EngineStatus::Query({root, nullptr}, local, result);
        st.MarkUnregistered(users);
        return result.Ok;
    };
    QTRY_VERIFY_WITH_TIMEOUT(ask() && st.Phones.size() == 2 && st.Gateway(QStringLiteral("deadprovider"))
                                 && st.Gateway(QStringLiteral("deadprovider"))->State == EGatewayState::Failed
                                 && st.Gateway(QStringLiteral("ph1000"))
                                 && st.Gateway(QStringLiteral("ph1000"))->State == EGatewayState::Registered,
                             60000);
    QVERIFY2(st.Problems.isEmpty(), qPrintable(st.Problems.join(u'\n')));
    QVERIFY(st.Version.startsWith(QLatin1String("1.")));
    QVERIFY(st.UptimeSeconds >= 0);
    QCOMPARE(st.Calls, 0);
    for (const QString& ext : {QStringLiteral("1000"), QStringLiteral("1001")}) {
        const TPhoneRegistration* p = st.Phone(ext);
        QVERIFY2(p, qPrintable(ext));
        QVERIFY2(p->Address.endsWith(QLatin1String(":5090")), qPrintable(p->Address));
        QCOMPARE(p->UserAgent, QStringLiteral("KxTestPhone/1.0"));
        QVERIFY(p->ExpiresIn > 0);
    }
    QCOMPARE(st.NotRegistered, QStringList{QStringLiteral("1002")});

    // A call in progress is counted.
    api(QStringLiteral("bgapi originate {origination_caller_id_number=1000}loopback/9198/default &park"));
    QTRY_VERIFY_WITH_TIMEOUT(ask() && st.Calls > 0, 15000);
    api(QStringLiteral("hupall"));

    // The phones go away: both are named as not registered.
    api(QStringLiteral("sofia profile phones killgw ph1000"));
    api(QStringLiteral("sofia profile phones killgw ph1001"));
    QTRY_VERIFY_WITH_TIMEOUT(ask() && st.Phones.empty(), 20000);
    QCOMPARE(st.NotRegistered, users);

    // A stopped engine is a failed query that says so.
    api(QStringLiteral("shutdown"));
    QVERIFY(m_engine->waitForFinished(30000));
    m_engine.reset();
    result = TTransferResult{};
    st = EngineStatus::Query({root, nullptr}, local, result);
    QVERIFY(!result.Ok);
    QVERIFY2(result.Text().contains(QLatin1String("FreeSWITCH is not running")), qPrintable(result.Text()));
}

void TestEngineStatus::cleanupTestCase()
{
    if (!m_engine) return;
    api(QStringLiteral("shutdown"));
    if (!m_engine->waitForFinished(20000)) {
        m_engine->kill();
        m_engine->waitForFinished(5000);
    }
}

KX_TEST_MAIN(TestEngineStatus)
#include "tst_EngineStatus.moc"
