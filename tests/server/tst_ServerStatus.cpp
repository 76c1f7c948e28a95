// kestrix-cli status against the test server with the real engine behind it:
// the server's stand-in fs_cli gives way to the real one, and the real
// FreeSWITCH runs in the server's namespace with two test phones registered
// and a trunk whose provider cannot be reached.
#include "KxCli.h"
#include "KxStatusEngine.h"
#include "ServerTestSupport.h"

using namespace ServerTest;

class TestServerStatus : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KxStatusEngine::TEngine> m_engine;
    QByteArray m_standIn;

    QString work() const { return m_dir->path() + QStringLiteral("/work"); }
    KxCli::TResult cli(const QStringList& args, const QByteArray& input = {}) const
    {
        return KxCli::Run(QStringList{QStringLiteral("--workdir"), work(), QStringLiteral("--domain"),
                                      QStringLiteral("default"), QStringLiteral("--server"), Host()}
                              + args,
                          input);
    }
    QJsonObject status() const
    {
        const KxCli::TResult r = cli({QStringLiteral("--password-stdin"), QStringLiteral("status"), QStringLiteral("--json")},
                                     Password().toUtf8() + '\n');
        if (r.ExitCode != 0) qWarning("status: exit %d: %s", r.ExitCode, qPrintable(r.ErrText()));
        return r.Json().object();
    }
    static QStringList phones(const QJsonObject& o)
    {
        QStringList list;
        for (const QJsonValue& v : o.value(QStringLiteral("Phones")).toArray())
            list << v[QStringLiteral("Extension")].toString() + u'@' + v[QStringLiteral("Address")].toString();
        list.sort();
        return list;
    }
    static QString gatewayState(const QJsonObject& o, const QString& name)
    {
        for (const QJsonValue& v : o.value(QStringLiteral("Gateways")).toArray())
            if (v[QStringLiteral("Name")].toString() == name) return v[QStringLiteral("State")].toString();
        return {};
    }

private slots:
    void initTestCase()
    {
        if (!Available()) QSKIP("runs only inside tests/sshd/with-test-sshd.sh");
        m_engine = std::make_unique<KxStatusEngine::TEngine>();
        if (!m_engine->SkipReason.isEmpty()) QSKIP(qPrintable(m_engine->SkipReason));
        ResetServer();
        // The server's fs_cli is the real one from here on.
        const QString standIn = ServerDir() + QStringLiteral("/bin/fs_cli");
        m_standIn = KxTest::ReadBytes(standIn);
        QVERIFY(QFile::remove(standIn));
        QVERIFY(QFile::link(m_engine->FsCli, standIn));
        const QString problem = m_engine->Start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(m_engine->StartPhones());
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(work()));
        for (const QString& ext : {QStringLiteral("1000"), QStringLiteral("1001")})
            KXCLI_EXPECT(cli({QStringLiteral("users"), QStringLiteral("add"), ext, QStringLiteral("Name=Phone ") + ext,
                              QStringLiteral("Password=Secr3tX7")}),
                         0);
    }
    void cleanupTestCase()
    {
        m_engine.reset();
        if (!m_standIn.isEmpty()) {
            const QString standIn = ServerDir() + QStringLiteral("/bin/fs_cli");
            QFile::remove(standIn);
            KxTest::WriteBytes(standIn, m_standIn);
            QFile(standIn).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther);
        }
        m_dir.reset();
    }

    void phonesAndFailedTrunkThenPhonesGone()
    {
        QJsonObject o;
        QTRY_VERIFY_WITH_TIMEOUT((o = status(), phones(o).size() == 2 && gatewayState(o, QStringLiteral("deadprovider")) == QLatin1String("failed")),
                                 60000);
        QCOMPARE(o.value(QStringLiteral("Ok")).toBool(), true);
        const QStringList p = phones(o);
        QVERIFY2(p[0].startsWith(QLatin1String("1000@")) && p[0].endsWith(QLatin1String(":5090")), qPrintable(p[0]));
        QVERIFY2(p[1].startsWith(QLatin1String("1001@")) && p[1].endsWith(QLatin1String(":5090")), qPrintable(p[1]));
        QVERIFY(o.value(QStringLiteral("NotRegistered")).toArray().isEmpty());
        QVERIFY(!o.value(QStringLiteral("Version")).toString().isEmpty());
        QCOMPARE(o.value(QStringLiteral("Server")).toString(), Host());

        m_engine->StopPhones();
        QTRY_VERIFY_WITH_TIMEOUT((o = status(), phones(o).isEmpty() && o.value(QStringLiteral("Ok")).toBool()), 30000);
        QCOMPARE(o.value(QStringLiteral("NotRegistered")).toVariant().toStringList(),
                 (QStringList{QStringLiteral("1000"), QStringLiteral("1001")}));
        QCOMPARE(gatewayState(o, QStringLiteral("deadprovider")), QStringLiteral("failed"));
    }

    void stoppedEngineIsAFailureThatSaysSo()
    {
        m_engine->Stop();
        const KxCli::TResult r = cli({QStringLiteral("--password-stdin"), QStringLiteral("status")}, Password().toUtf8() + '\n');
        KXCLI_EXPECT(r, 1);
        QVERIFY2(r.ErrText().contains(QLatin1String("FreeSWITCH is not running")), qPrintable(r.ErrText()));
        QVERIFY2(r.ErrText().contains(Host()), qPrintable(r.ErrText()));
    }
};

KX_TEST_MAIN(TestServerStatus)
#include "tst_ServerStatus.moc"
