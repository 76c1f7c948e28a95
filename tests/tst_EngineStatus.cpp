// The engine's live state: the parsers on answers captured from a real
// FreeSWITCH (tests/fixtures/status), and the whole query in local mode
// against a real engine started by the test in a network namespace of its own.
#include "KxCli.h"
#include "KxStatusEngine.h"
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
    // The path is fixed at build time from the source tree, so the fixtures are found whatever the
    // working directory is.
    const QByteArray bytes = KxTest::ReadBytes(QStringLiteral(KX_SOURCE_DIR "/tests/fixtures/status/") + name);
    // Splits on LF only, so a file ending in a newline gives an empty last line that the parser
    // must accept.
    return QString::fromUtf8(bytes).split(u'\n');
}

} // namespace

class TestEngineStatus : public QObject {
    Q_OBJECT
private slots:
    void parsesRegisteredTranscript();
    void parsesUnregisteredTranscript();
    void engineNotRunning_data();
    void engineNotRunning();
    void firstMarkerAfterHostKeyQuestion();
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
    // A member, not a local, so that cleanupTestCase can stop an engine that a failed check left
    // running.
    std::unique_ptr<KxStatusEngine::TEngine> m_engine;
    // Valid only once localEngine has created the engine.
    QString api(const QString& command) { return m_engine->Api(command); }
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
    // The two unbridged legs of the one call count as two.
    QCOMPARE(st.Calls, 2);

    // All five gateways are listed, those without registration included.
    QCOMPARE(int(st.Gateways.size()), 5);
    const TGatewayStatus* provider = st.Gateway(QStringLiteral("provider"));
    QVERIFY(provider);
    QCOMPARE(provider->State, EGatewayState::Failed);
    QCOMPARE(provider->EngineState, QStringLiteral("FAILED"));
    QCOMPARE(provider->Profile, QStringLiteral("external"));
    // The retry time is kept as the engine's text, not converted to a number.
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
    // Any listed user with no registration is named; 1002 is the only one here.
    marked.MarkUnregistered({QStringLiteral("1000"), QStringLiteral("1001"), QStringLiteral("1002")});
    QCOMPARE(marked.NotRegistered, QStringList{QStringLiteral("1002")});

    // The JSON carries the marked lists and the counts, not just the parsed answer.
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
    // With no phones every user is named, in the order given.
    QCOMPARE(st.NotRegistered, (QStringList{QStringLiteral("1000"), QStringLiteral("1001")}));
}

void TestEngineStatus::engineNotRunning_data()
{
    // fs_cli's complaints go to stderr; the command sends them to stdout, but
    // an older transcript (or a shell that reorders) may put them anywhere.
    QTest::addColumn<bool>("shuffled");
    QTest::newRow("in order") << false;
    QTest::newRow("complaints first") << true;
}

void TestEngineStatus::engineNotRunning()
{
    QFETCH(bool, shuffled);
    QStringList lines = fixtureLines(QStringLiteral("no-engine.txt"));
    if (shuffled) {
        QStringList markers, complaints;
        // Lines starting --kx- are the markers; everything else is moved ahead of all of them.
        for (const QString& l : lines) (l.startsWith(QLatin1String("--kx-")) ? markers : complaints) << l;
        lines = complaints + markers;
    }
    const TEngineStatus st = EngineStatus::ParseTranscript(lines);
    QVERIFY(!st.Answered);
    // Whatever their order, the complaints come down to one problem, and nothing is counted as
    // answered.
    QCOMPARE(st.Problems, QStringList{QStringLiteral("FreeSWITCH is not running (fs_cli could not connect to it).")});
    QVERIFY(st.Gateways.empty());
    // -1 marks a call count that is unknown, as opposed to 0 calls.
    QCOMPARE(st.Calls, -1);
}

void TestEngineStatus::firstMarkerAfterHostKeyQuestion()
{
    // On a first connection plink asks about the host key without ending the
    // line; the first answer follows on the same line.
    QStringList lines = fixtureLines(QStringLiteral("registered.txt"));
    // Checks the fixture itself, so the rewrite below replaces a marker and not some other line.
    QCOMPARE(lines[0], QStringLiteral("--kx-status--"));
    lines[0] = QStringLiteral("Store key in cache? (y/n, Return cancels connection, i for more info) --kx-status--");
    // A line before the first marker, which the parser must pass over.
    lines.prepend(QStringLiteral("The server's ssh-ed25519 key fingerprint is:"));
    const TEngineStatus st = EngineStatus::ParseTranscript(lines);
    QVERIFY2(st.Problems.isEmpty(), qPrintable(st.Problems.join(u'\n')));
    QVERIFY(st.Answered);
    QCOMPARE(int(st.Phones.size()), 2);
}

void TestEngineStatus::gatewayStates_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<EGatewayState>("state");
    // Each engine word maps onto one of the program's five states; several engine words share
    // Failed or Trying.
    QTest::newRow("REGED") << "REGED" << EGatewayState::Registered;
    QTest::newRow("NOREG") << "NOREG" << EGatewayState::NotRegistering;
    QTest::newRow("FAILED") << "FAILED" << EGatewayState::Failed;
    QTest::newRow("FAIL_WAIT") << "FAIL_WAIT" << EGatewayState::Failed;
    QTest::newRow("TIMEOUT") << "TIMEOUT" << EGatewayState::Failed;
    QTest::newRow("TRYING") << "TRYING" << EGatewayState::Trying;
    QTest::newRow("REGISTER") << "REGISTER" << EGatewayState::Trying;
    QTest::newRow("UNREGED") << "UNREGED" << EGatewayState::Trying;
    QTest::newRow("EXPIRED") << "EXPIRED" << EGatewayState::Trying;
    // A word not in the table gives Unknown rather than an error.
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
            // Every marker is kept; the lines after the chosen part's marker are dropped until the
            // next marker, and the replacement takes their place.
            skipping = l == QStringLiteral("--kx-%1--").arg(part);
            out << l;
            if (skipping) out += replacement.split(u'\n');
            continue;
        }
        if (!skipping) out << l;
    }
    const TEngineStatus st = EngineStatus::ParseTranscript(out);
    QVERIFY(st.Answered);
    // Exactly one problem, naming the damaged part.
    QCOMPARE(st.Problems.size(), 1);
    QVERIFY2(st.Problems[0].contains(problem), qPrintable(st.Problems[0]));
    // The other parts are still parsed, e.g. the two phones when only calls are damaged.
    if (part != QLatin1String("registrations")) QCOMPARE(int(st.Phones.size()), 2);
    if (part != QLatin1String("calls")) QCOMPARE(st.Calls, 2);
}

void TestEngineStatus::uptimeText_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("seconds") << qint64(42) << "42 s";
    // 312 s is 5 min and 12 s.
    QTest::newRow("minutes") << qint64(312) << "5 min 12 s";
    // From an hour up, seconds are dropped and minutes are padded to two digits: 3 h 04 min.
    QTest::newRow("hours") << qint64(3 * 3600 + 4 * 60) << "3 h 04 min";
    // 86460 s gives 1 day 0 h 01 min, with day in the singular.
    QTest::newRow("one day") << qint64(86400 + 60) << "1 day 0 h 01 min";
    QTest::newRow("days") << qint64(2 * 86400 + 5 * 3600) << "2 days 5 h 00 min";
    // A negative uptime is shown as unknown.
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
    // Each question goes inside single quotes, so the double quotes of the JSON question need no
    // escaping.
    QVERIFY(c.contains(QLatin1String("fs_cli -x 'json {\"command\":\"status\",\"data\":\"\"}' 2>&1")));
    // A single quote in the profile name becomes '\'' (close the quote, an escaped quote, reopen),
    // so the word still ends where intended.
    QVERIFY2(c.contains(QLatin1String("fs_cli -x 'sofia xmlstatus profile in'\\''ternal reg' 2>&1")), qPrintable(c));
    // Runs the fifth "; "-separated command through sh; printf prints each resulting word followed
    // by a bar, showing how the shell split it.
    const QString out = KxStatusEngine::Run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("set -- ") + c.section(QStringLiteral("; "), 4, 4) + QStringLiteral("; printf '%s|' \"$@\"")});
    // Three words, the quoted question staying one word.
    QCOMPARE(out, QStringLiteral("fs_cli|-x|sofia xmlstatus gateway|"));
}

void TestEngineStatus::localEngine()
{
    m_engine = std::make_unique<KxStatusEngine::TEngine>();
    // The engine cannot run everywhere; the test is skipped with the reason the engine gives.
    if (!m_engine->SkipReason.isEmpty()) QSKIP(qPrintable(m_engine->SkipReason));
    // This test process moves into a network namespace of its own: the engine
    // it starts and the fs_cli that local mode runs meet there, and nothing
    // else on the machine sees either.
    QVERIFY2(unshare(CLONE_NEWNET) == 0, "unshare(CLONE_NEWNET) failed");
    // A new network namespace has its loopback down, and the engine and fs_cli both meet over it.
    KxStatusEngine::Run(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
    const QString problem = m_engine->Start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The test phones register to the engine as the extensions 1000 and 1001.
    QVERIFY(m_engine->StartPhones());
    const QString root = m_engine->Root();

    const TServerLogin local{QStringLiteral("local")};
    const QStringList users{QStringLiteral("1000"), QStringLiteral("1001"), QStringLiteral("1002")};
    TEngineStatus st;
    TTransferResult result;
    // Each attempt starts from an empty result and marks the three users, so a retry never sees an
    // earlier try's answer.
    auto ask = [&] {
        result = TTransferResult{};
        st = EngineStatus::Query({root, nullptr}, local, result);
        st.MarkUnregistered(users);
        return result.Ok;
    };
    // Retries for up to 60 s until both phones are registered and the gateways have settled into
    // the states checked.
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
        // A time still to run, so greater than 0 for a live registration.
        QVERIFY(p->ExpiresIn > 0);
    }
    // Only 1002 has no phone.
    QCOMPARE(st.NotRegistered, QStringList{QStringLiteral("1002")});

    // kestrix-cli status --json in local mode, on a working directory whose
    // users include the two phones' extensions.
    const QString wd = root + QStringLiteral("/kestrix");
    // A copy of the sample working directory, so that adding users does not change the source
    // tree.
    KxStatusEngine::CopyTree(QStringLiteral(KX_SOURCE_DIR "/sample"), wd);
    const QStringList where{QStringLiteral("--server"), QStringLiteral("local"), QStringLiteral("--domain"),
                            QStringLiteral("office"), QStringLiteral("--workdir"), wd};
    // The two phones' extensions are added as users so that the CLI counts them as registered.
    for (const QString& ext : {QStringLiteral("1000"), QStringLiteral("1001")})
        KXCLI_EXPECT(KxCli::Run(QStringList{QStringLiteral("users"), QStringLiteral("add"), ext,
                                            QStringLiteral("Name=Phone ") + ext} + where),
                     0);
    auto cliStatus = [&] {
        const KxCli::TResult r = KxCli::Run(QStringList{QStringLiteral("status"), QStringLiteral("--json")} + where);
        return r;
    };
    {
        const KxCli::TResult r = cliStatus();
        KXCLI_EXPECT(r, 0);
        const QJsonObject o = r.Json().object();
        QStringList phones;
        for (const QJsonValue& v : o.value(QStringLiteral("Phones")).toArray())
            phones << v[QStringLiteral("Extension")].toString() + u'@' + v[QStringLiteral("Address")].toString();
        phones.sort();
        QCOMPARE(phones.size(), 2);
        QVERIFY2(phones[0].startsWith(QLatin1String("1000@")) && phones[0].endsWith(QLatin1String(":5090")), qPrintable(phones[0]));
        QVERIFY2(phones[1].startsWith(QLatin1String("1001@")) && phones[1].endsWith(QLatin1String(":5090")), qPrintable(phones[1]));
        QString dead;
        for (const QJsonValue& v : o.value(QStringLiteral("Gateways")).toArray())
            if (v[QStringLiteral("Name")].toString() == QLatin1String("deadprovider")) dead = v[QStringLiteral("State")].toString();
        QCOMPARE(dead, QStringLiteral("failed"));
        // The sample's own users 100 to 102 have no phones, while 1000 and 1001 are registered, so
        // only the three sample users are named.
        QCOMPARE(o.value(QStringLiteral("NotRegistered")).toVariant().toStringList(),
                 (QStringList{QStringLiteral("100"), QStringLiteral("101"), QStringLiteral("102")}));
        const KxCli::TResult text = KxCli::Run(QStringList{QStringLiteral("status")} + where);
        KXCLI_EXPECT(text, 0);
        QVERIFY2(text.OutText().contains(QLatin1String("Not registered: 100, 101, 102")), qPrintable(text.OutText()));
    }

    // A call in progress is counted.
    api(QStringLiteral("bgapi originate {origination_caller_id_number=1000}loopback/9198/default &park"));
    QTRY_VERIFY_WITH_TIMEOUT(ask() && st.Calls > 0, 15000);
    // Hangs up every call so that later checks start with none.
    api(QStringLiteral("hupall"));

    // The phones go away: both are named as not registered.
    m_engine->StopPhones();
    // Waits up to 20 s for the registrations to disappear after the phones stop.
    QTRY_VERIFY_WITH_TIMEOUT(ask() && st.Phones.empty(), 20000);
    // All three users, in the order given.
    QCOMPARE(st.NotRegistered, users);
    {
        const KxCli::TResult r = cliStatus();
        KXCLI_EXPECT(r, 0);
        const QJsonObject o = r.Json().object();
        QVERIFY(o.value(QStringLiteral("Phones")).toArray().isEmpty());
        const QStringList none = o.value(QStringLiteral("NotRegistered")).toVariant().toStringList();
        // Only checks that both phones are named, since the sample users are named too.
        QVERIFY2(none.contains(QStringLiteral("1000")) && none.contains(QStringLiteral("1001")), qPrintable(none.join(u',')));
    }

    // A stopped engine is a failed query that says so.
    m_engine->Stop();
    result = TTransferResult{};
    // Queried once, without a retry: the failure is expected at once.
    st = EngineStatus::Query({root, nullptr}, local, result);
    QVERIFY(!result.Ok);
    // The result's text carries the same explanation that the parser gives for a missing engine.
    QVERIFY2(result.Text().contains(QLatin1String("FreeSWITCH is not running")), qPrintable(result.Text()));
}

void TestEngineStatus::cleanupTestCase()
{
    m_engine.reset(); // stops the engine if a check ended the test early
}

KX_TEST_MAIN(TestEngineStatus)
#include "tst_EngineStatus.moc"
