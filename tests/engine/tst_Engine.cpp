// The configuration Kestrix writes, run on the real FreeSWITCH: the engine's
// stock configuration as a new server has it, overlaid with a working folder
// holding every kind of record for one domain (this program is built once per
// domain: a name, the server's own address and "default"). The engine is
// started once for the whole program and asked whether it finds what the
// records describe; test calls run through its loopback endpoint and are
// followed in its own dialplan trace; phones register from a second SIP profile.
#include "EngineHarness.h"
#include "KxTest.h"

#include "core/DBInterface.h"
#include "core/RecordChecks.h"
#include "engine/kxVarsXML.h"
#include "records/CallGroup.h"
#include "records/DPEExtensionNoVM.h"
#include "records/DPEExtensionWithVM.h"
#include "records/Gateway.h"
#include "records/gatewaylist.h"
#include "records/InboundRoute.h"
#include "records/InboundRouteDest.h"
#include "records/OutboundRoute.h"
#include "records/User.h"
#include "store/Store.h"

#include <QRegularExpression>
#include <QtTest>

#ifndef KX_ENGINE_DOMAIN
#define KX_ENGINE_DOMAIN "office"
#endif

namespace {

const QString D = QStringLiteral(KX_ENGINE_DOMAIN);

// The phones: a second SIP profile on port 5090 whose gateways register to
// the internal profile as EXT@REALM. Calls that reach a phone are logged with
// the phone's name and refused as busy, so the caller's dialplan goes on.
struct TPhone {
    QString Name, User, Realm, Password;
};

QString phonesProfile(const QList<TPhone>& phones)
{
    QString x = QStringLiteral("<profile name=\"kxphones\">\n  <gateways>\n");
    for (const TPhone& p : phones)
        x += QStringLiteral("    <gateway name=\"%1\">\n"
                            "      <param name=\"username\" value=\"%2\"/>\n"
                            "      <param name=\"password\" value=\"%3\"/>\n"
                            "      <param name=\"realm\" value=\"%4\"/>\n"
                            "      <param name=\"from-domain\" value=\"%4\"/>\n"
                            "      <param name=\"proxy\" value=\"127.0.0.1:5060\"/>\n"
                            "      <param name=\"register\" value=\"true\"/>\n"
                            "      <param name=\"extension\" value=\"%1\"/>\n"
                            "      <param name=\"extension-in-contact\" value=\"true\"/>\n"
                            "      <param name=\"expire-seconds\" value=\"300\"/>\n"
                            "      <param name=\"retry-seconds\" value=\"2\"/>\n"
                            "      <param name=\"context\" value=\"kxphones\"/>\n"
                            "    </gateway>\n")
                 .arg(p.Name, Store::XmlEscape(p.User), Store::XmlEscape(p.Password), p.Realm);
    x += QStringLiteral("  </gateways>\n  <settings>\n"
                        "    <param name=\"sip-port\" value=\"5090\"/>\n"
                        "    <param name=\"sip-ip\" value=\"127.0.0.1\"/>\n"
                        "    <param name=\"rtp-ip\" value=\"127.0.0.1\"/>\n"
                        "    <param name=\"ext-sip-ip\" value=\"127.0.0.1\"/>\n"
                        "    <param name=\"ext-rtp-ip\" value=\"127.0.0.1\"/>\n"
                        "    <param name=\"context\" value=\"kxphones\"/>\n"
                        "    <param name=\"dialplan\" value=\"XML\"/>\n"
                        "    <param name=\"auth-calls\" value=\"false\"/>\n"
                        "    <param name=\"inbound-codec-prefs\" value=\"PCMU\"/>\n"
                        "    <param name=\"outbound-codec-prefs\" value=\"PCMU\"/>\n"
                        "  </settings>\n</profile>\n");
    return x;
}

const char* const PhonesContext =
    "<include>\n"
    "  <context name=\"kxphones\">\n"
    "    <extension name=\"ring\">\n"
    "      <condition field=\"destination_number\" expression=\"^(.*)$\">\n"
    "        <action application=\"log\" data=\"NOTICE KXPHONE-RANG $1\"/>\n"
    "        <action application=\"respond\" data=\"486\"/>\n"
    "      </condition>\n"
    "    </extension>\n"
    "  </context>\n"
    "</include>\n";

// What the engine logs when it rings the phone of an extension: a call leg to
// that phone's registered contact.
QString rang(const QString& ext) { return QStringLiteral("New Channel sofia/internal/ph%1@").arg(ext); }

QRegularExpression literal(const QString& text) { return QRegularExpression(QRegularExpression::escape(text)); }
// The engine running an application (not just choosing it while it hunts).
QRegularExpression running(const QString& application)
{
    return QRegularExpression(QStringLiteral("EXECUTE [^\\n]*") + QRegularExpression::escape(application));
}

} // namespace

class TestEngine : public QObject {
    Q_OBJECT
    KxEngine::TEngine m_engine;
    QTemporaryDir m_work;
    QString m_startLog;                // the log up to the first reload
    QString m_reload;                  // the answer to that reload
    QString m_defaultPassword;         // the engine's default password (vars.xml)
    QMap<int, QString> m_gateways;     // template -> gateway name of its trunk
    QString m_dollarTrunkRefusal;      // why a trunk named $${hold_music} was refused ("" when it was not)
    QString m_newRouteContext;         // the context a new inbound route gets

    QString w(const QString& rel = QString()) const { return m_work.path() + u'/' + rel; }

    // Every kind of record for the domain, written by Kestrix.
    void writeInstallation()
    {
        TDBInterface db(D, nullptr);
        db.ControlBlock->WorkingDir = m_work.path();
        db.LoadGlobals();
        m_defaultPassword = db.VarsXML->DefaultPassword;

        for (int ext : {101, 102, 103, 104}) {
            auto* u = new TUser;
            u->SetDefaults(ext);
            u->Name = QStringLiteral("Phone %1").arg(ext);
            // 103 keeps the engine's default password.
            if (ext != 103) u->Password = QStringLiteral("Pw%1x").arg(ext);
            db.AddUser(u);
        }
        db.SaveUsers();
        // 104 has no dialplan entry of its own.
        for (int ext : {101, 102, 103}) QVERIFY(db.AddDefaultDialplanEntry(ext));
        TDPEExtensionWithVM e201;
        e201.Name = QStringLiteral("Reception");
        e201.NumberDialled = 201;
        e201.ExtToRing = 101;
        e201.Call_Timeout = 10;
        db.SaveDPEExtensionWithVM(e201);
        TDPEExtensionNoVM e202;
        e202.Name = QStringLiteral("$${hold_music}");
        e202.NumberDialled = 202;
        e202.ExtToRing = 102;
        e202.Call_Timeout = 10;
        db.SaveDPEExtensionNoVM(e202);

        auto* sales = new TKXCallGroup;
        sales->Name = QStringLiteral("Sales");
        sales->Members = {QStringLiteral("101"), QStringLiteral("102")};
        db.AddCallGroup(sales);
        db.SaveCallGroups();

        // The two kinds that have no dialog, as record files left on the server.
        KxTest::WriteBytes(w("dialplan/" + D + "/00_300.dpe"),
                           "[General]\r\nCallGroupToRing=Sales\r\nDialplanEntryType=4\r\nLegTimeout=10\r\n"
                           "Name=Sales line\r\nNumberDialled=300\r\nRingType=0\r\n");
        KxTest::WriteBytes(w("dialplan/" + D + "/00_Star95.dpe"),
                           "[General]\r\nDialplanEntryType=5\r\nName=Voicemail\r\nNumberDialled=*95\r\n");

        // A trunk of every template with its default values.
        for (int type : TGateway::OfferedTemplates()) {
            auto* t = new TGateway;
            t->ApplyTemplate(type);
            QVERIFY2(RecordChecks::CheckTrunk(db, TEditMode::Add, t->Name).Ok(), qPrintable(t->Name));
            m_gateways.insert(type, Store::GatewayName(t->Name));
            db.AddTrunk(t);
        }
        m_dollarTrunkRefusal = RecordChecks::CheckTrunk(db, TEditMode::Add, QStringLiteral("$${hold_music}")).Message;
        if (m_dollarTrunkRefusal.isEmpty()) {
            auto* t = new TGateway;
            t->ApplyTemplate(TGateway::gtGradwell);
            t->Name = QStringLiteral("$${hold_music}");
            db.AddTrunk(t);
        }
        db.SaveTrunks();
        QString trunkName;
        {
            TGateway gradwell;
            gradwell.ApplyTemplate(TGateway::gtGradwell);
            trunkName = gradwell.Name;
        }
        QVERIFY(db.FindTrunkIdByName(trunkName) >= 0);

        // The route a new installation starts with: any number, no prefix.
        auto* out = new TOutboundRoute;
        out->Name = QStringLiteral("Outside");
        out->Trunk = trunkName;
        out->GatewayType = TGateway::gtGradwell;
        out->EffectiveCallerIDNumber = QStringLiteral("01632960000");
        db.AddOutboundRoute(out);
        db.SaveOutboundRoutes();

        auto step = [](const QString& name, int type, const QString& dest, int timeout, const QString& trunk = {}) {
            auto* s = new TKXInboundRouteDest;
            s->Name = name;
            s->DestinationType = type;
            s->Destination = dest;
            s->CallTimeout = timeout;
            s->Trunk = trunk;
            return s;
        };
        auto* main = new TInboundRoute;
        db.ResetInboundRoute(*main);
        m_newRouteContext = main->Context;
        main->Name = QStringLiteral("Main");
        main->DestinationNumber = QStringLiteral("5550100");
        db.AddInboundRouteDest(*main, step(QStringLiteral("Main-1"), irdExtension, QStringLiteral("101"), 5));
        db.AddInboundRouteDest(*main, step(QStringLiteral("Main-2"), irdGroup, QStringLiteral("Sales"), 5));
        db.AddInboundRouteDest(*main, step(QStringLiteral("Main-3"), irdMobile, QStringLiteral("07700900123"), 5, trunkName));
        db.AddInboundRouteDest(*main, step(QStringLiteral("Main-4"), irdMailbox, QStringLiteral("102"), 5));
        db.AddInboundRoute(main);
        db.SaveInboundRoutes();

        db.SaveGlobals();
    }

    // Places a call to number in context and returns the log it wrote, once
    // the pattern shows in it.
    QString call(const QString& number, const QString& context, const QRegularExpression& until)
    {
        const qint64 at = m_engine.LogSize();
        const QString reply = m_engine.Api(
            QStringLiteral("bgapi originate {origination_caller_id_number=100}loopback/%1/%2 &park").arg(number, context));
        if (!reply.contains(QLatin1String("+OK"))) qWarning("originate: %s", qPrintable(reply));
        const QString log = m_engine.WaitForLog(at, until);
        m_engine.Api(QStringLiteral("hupall"));
        QThread::msleep(300);
        return log;
    }

    // The applications the call ran, in order ("bridge(user/101@office)").
    static QStringList executed(const QString& log)
    {
        static const QRegularExpression exec(QStringLiteral("EXECUTE \\[depth=\\d+\\] \\S+ (\\w+\\(.*\\))\\s*$"),
                                             QRegularExpression::MultilineOption);
        QStringList apps;
        for (auto it = exec.globalMatch(log); it.hasNext();) apps << it.next().captured(1);
        return apps;
    }

private slots:
    void initTestCase()
    {
        if (!m_engine.SkipReason.isEmpty()) QSKIP(qPrintable(m_engine.SkipReason));
        QVERIFY(m_work.isValid());
        writeInstallation();
        QString error;
        QVERIFY2(m_engine.PrepareStock(&error), qPrintable(error));
        m_engine.Overlay(m_work.path());
        // The test's phones: not Kestrix's files, and not part of what is checked.
        const QList<TPhone> phones = {
            {QStringLiteral("ph101"), QStringLiteral("101"), D, QStringLiteral("Pw101x")},
            {QStringLiteral("ph102"), QStringLiteral("102"), D, QStringLiteral("Pw102x")},
            {QStringLiteral("ph103"), QStringLiteral("103"), D, m_defaultPassword},
            // The server's address as the domain, as many phones are set up.
            {QStringLiteral("ph104"), QStringLiteral("104"), QStringLiteral("127.0.0.1"), QStringLiteral("Pw104x")},
            // A wrong password never registers.
            {QStringLiteral("phbad"), QStringLiteral("101"), D, QStringLiteral("wrong")},
        };
        KxTest::WriteBytes(m_engine.Conf() + QStringLiteral("/sip_profiles/zz_kxphones.xml"),
                           phonesProfile(phones).toUtf8());
        KxTest::WriteBytes(m_engine.Conf() + QStringLiteral("/dialplan/zz_kxphones.xml"), PhonesContext);
        QVERIFY2(m_engine.Start(&error), qPrintable(error));
        // Errors of the preprocessor at start show in the log only after a reload.
        m_reload = m_engine.Api(QStringLiteral("reloadxml"));
        QThread::msleep(500);
        m_startLog = m_engine.LogSince(0);
        m_engine.Api(QStringLiteral("fsctl loglevel debug"));
    }

    void cleanupTestCase() { m_engine.Stop(); }

    // Rule: the whole tree parses and no file Kestrix wrote causes an error.
    void reloadsWithoutErrors()
    {
        QCOMPARE(m_reload, QStringLiteral("+OK [Success]"));
        QStringList errors;
        static const QRegularExpression err(QStringLiteral("^.*\\[ERR\\].*$"), QRegularExpression::MultilineOption);
        for (auto it = err.globalMatch(m_startLog); it.hasNext();) {
            const QString line = it.next().captured(0);
            // Kestrix's files, or an include of a folder that does not exist.
            if (line.contains(QLatin1String("Error including")) || line.contains(QLatin1String("switch_xml"))
                || line.contains(QLatin1String("Ignoring invalid name")) || line.contains(m_engine.Conf()))
                errors << line;
        }
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    }

    void usersAreFound_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("password");
        QTest::newRow("101") << "101" << "Pw101x";
        QTest::newRow("103 default password") << "103" << m_defaultPassword;
        QTest::newRow("104 no dialplan entry") << "104" << "Pw104x";
    }
    void usersAreFound()
    {
        QFETCH(QString, ext);
        QFETCH(QString, password);
        QCOMPARE(m_engine.Api(QStringLiteral("user_exists id %1 %2").arg(ext, D)), QStringLiteral("true"));
        QCOMPARE(m_engine.Api(QStringLiteral("user_data %1@%2 param password").arg(ext, D)), password);
        // Calls from the phone run in the domain's own context.
        QCOMPARE(m_engine.Api(QStringLiteral("user_data %1@%2 var user_context").arg(ext, D)), D);
    }

    void phonesRegister_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("registered");
        QTest::newRow("101@domain") << "ph101" << "101" << true;
        QTest::newRow("102@domain") << "ph102" << "102" << true;
        QTest::newRow("103@domain, default password") << "ph103" << "103" << true;
        QTest::newRow("104@server address") << "ph104" << "104" << true;
        QTest::newRow("wrong password") << "phbad" << "101" << false;
    }
    void phonesRegister()
    {
        QFETCH(QString, phone);
        QFETCH(QString, user);
        QFETCH(bool, registered);
        static const QRegularExpression reged(QStringLiteral("State\\s+REGED\\b"));
        QString state;
        QElapsedTimer t;
        t.start();
        do {
            state = m_engine.Api(QStringLiteral("sofia status gateway ") + phone);
            if (reged.match(state).hasMatch() || (!registered && t.elapsed() > 6000)) break;
            // A first attempt made while the engine was still starting is
            // refused (503); ask again rather than wait for the retry.
            if (state.contains(QLatin1String("FAIL_WAIT"))) m_engine.Api(QStringLiteral("sofia profile kxphones register ") + phone);
            QThread::msleep(500);
        } while (t.elapsed() < 20000);
        QVERIFY2(reged.match(state).hasMatch() == registered, qPrintable(state));
        if (registered) {
            const QString reg = m_engine.Api(QStringLiteral("sofia status profile internal reg"));
            const QRegularExpression as(QStringLiteral("User:\\s+%1@%2\\s").arg(user, QRegularExpression::escape(D)));
            QVERIFY2(as.match(reg).hasMatch(), qPrintable(reg));
        }
    }

    // A dialplan entry rings its ExtToRing and then (with voicemail) reaches
    // that user's mailbox.
    void dialplanEntriesRingTheirExtension_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("rings");
        QTest::addColumn<QString>("mailbox"); // empty: no voicemail
        QTest::newRow("101 own entry") << "101" << "101" << "101";
        QTest::newRow("201 rings 101") << "201" << "101" << "101";
        QTest::newRow("202 rings 102, no voicemail") << "202" << "102" << "";
        QTest::newRow("104 without entry") << "104" << "104" << "104";
    }
    void dialplanEntriesRingTheirExtension()
    {
        QFETCH(QString, number);
        QFETCH(QString, rings);
        QFETCH(QString, mailbox);
        const QString until = mailbox.isEmpty() ? rang(rings)
                                                : QStringLiteral("voicemail(default %1 %2)").arg(D, mailbox);
        const QString log = call(number, D, mailbox.isEmpty() ? literal(until) : running(until));
        const QStringList apps = executed(log);
        const QString bridge = QStringLiteral("bridge(user/%1@%2)").arg(rings, D);
        QVERIFY2(apps.contains(bridge) || log.contains(QLatin1String("Action bridge(user/${user_data(")),
                 qPrintable(apps.join(u'\n')));
        QVERIFY2(log.contains(rang(rings)), qPrintable(apps.join(u'\n')));
        for (const QString& a : apps) QVERIFY2(!a.startsWith(QLatin1String("bridge(sofia/gateway/")), qPrintable(a));
        if (!mailbox.isEmpty())
            QVERIFY2(apps.contains(QStringLiteral("voicemail(default %1 %2)").arg(D, mailbox)),
                     qPrintable(apps.join(u'\n')));
    }

    // A name the administrator typed stays as typed: the entry named
    // $${hold_music} is traced under that name.
    void typedNamesStayLiteral()
    {
        const QString log = call(QStringLiteral("202"), D, literal(rang(QStringLiteral("102"))));
        QVERIFY2(log.contains(QLatin1String("[$${hold_music}]")), qPrintable(log.left(3000)));
        if (m_dollarTrunkRefusal.isEmpty()) {
            QVERIFY(!m_engine.Api(QStringLiteral("sofia status gateway ___hold_music_")).contains(QLatin1String("Invalid")));
            QVERIFY(m_engine.Api(QStringLiteral("sofia status gateway local_stream://moh")).contains(QLatin1String("Invalid")));
        }
    }

    void callGroups()
    {
        const QString dial = m_engine.Api(QStringLiteral("group_call Sales@") + D);
        QVERIFY2(!dial.contains(QLatin1String("error/")), qPrintable(dial));
        QVERIFY2(dial.contains(QStringLiteral("101@")) && dial.contains(QStringLiteral("102@")), qPrintable(dial));
        // The call-group entry rings both phones.
        const QString log = call(QStringLiteral("300"), D, QRegularExpression(QStringLiteral(
                                                               "internal/ph101@[\\s\\S]*internal/ph102@|"
                                                               "internal/ph102@[\\s\\S]*internal/ph101@")));
        QVERIFY2(log.contains(rang(QStringLiteral("101"))) && log.contains(rang(QStringLiteral("102"))),
                 qPrintable(executed(log).join(u'\n')));
    }

    void voicemailMainEntry()
    {
        const QString log = call(QStringLiteral("*95"), D, running(QStringLiteral("voicemail(check default ") + D));
        QVERIFY2(executed(log).contains(QStringLiteral("voicemail(check default ") + D + u')'),
                 qPrintable(executed(log).join(u'\n')));
    }

    // An inbound route runs every step in order.
    void inboundRouteRunsItsSteps()
    {
        QCOMPARE(m_newRouteContext, D);
        QVERIFY(!m_engine.Api(QStringLiteral("xml_locate dialplan context name ") + m_newRouteContext)
                     .contains(QLatin1String("can't find")));
        const QString log = call(QStringLiteral("5550100"), QStringLiteral("public"),
                                 running(QStringLiteral("voicemail(default %1 102)").arg(D)));
        const QStringList apps = executed(log);
        const QStringList wanted = {
            QStringLiteral("bridge(user/101@%1)").arg(D),
            QStringLiteral("bridge(group/Sales@%1)").arg(D),
            QStringLiteral("bridge(sofia/gateway/%1/07700900123)").arg(m_gateways.value(TGateway::gtGradwell)),
            QStringLiteral("voicemail(default %1 102)").arg(D),
        };
        int at = -1;
        for (const QString& step : wanted) {
            const int i = apps.indexOf(step, at + 1);
            QVERIFY2(i > at, qPrintable(step + QStringLiteral(" not run after the step before it:\n") + apps.join(u'\n')));
            at = i;
        }
        QVERIFY(log.contains(rang(QStringLiteral("101"))));
        QVERIFY(log.contains(rang(QStringLiteral("102"))));
    }

    void outboundRoutes_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("outside");
        QTest::newRow("outside number") << "01632960123" << true;
        QTest::newRow("user without entry") << "104" << false;
        QTest::newRow("user with entry") << "102" << false;
    }
    void outboundRoutes()
    {
        QFETCH(QString, number);
        QFETCH(bool, outside);
        const QString gateway = QStringLiteral("bridge(sofia/gateway/%1/%2)").arg(m_gateways.value(TGateway::gtGradwell), number);
        const QString log = call(number, D,
                                 outside ? running(gateway) : literal(rang(number)));
        const QStringList apps = executed(log);
        QCOMPARE(apps.contains(gateway), outside);
        for (const QString& a : apps)
            if (!outside) QVERIFY2(!a.startsWith(QLatin1String("bridge(sofia/gateway/")), qPrintable(a));
    }

    void everyTrunkTemplateLoads_data()
    {
        QTest::addColumn<int>("type");
        for (int type : TGateway::OfferedTemplates())
            QTest::newRow(qPrintable(TGateway::TemplateLabel(type))) << type;
    }
    void everyTrunkTemplateLoads()
    {
        QFETCH(int, type);
        const QString name = m_gateways.value(type);
        QVERIFY(QRegularExpression(QStringLiteral("^[\\w.\\-_]+$")).match(name).hasMatch());
        const QString status = m_engine.Api(QStringLiteral("sofia status gateway ") + name);
        QVERIFY2(!status.contains(QLatin1String("Invalid Gateway")), qPrintable(status));
        QVERIFY(!m_startLog.contains(QLatin1String("Ignoring invalid name")));
    }
};

KX_TEST_MAIN(TestEngine)
#include "tst_Engine.moc"
