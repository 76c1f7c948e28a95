#pragma once
// The real FreeSWITCH for the status tests, started by the test process in
// the network namespace the process is in (a namespace of the test's own, or
// the test SSH server's): the engine harness's stock configuration with the
// sandbox changes, one trunk whose provider is nowhere, and two test phones
// (a second SIP profile whose gateways register to the internal profile as
// the stock users 1000 and 1001).
#include "../engine/EngineHarness.h"

namespace KxStatusEngine {

inline QString Run(const QString& program, const QStringList& args, int msecs = 20000)
{
    return KxEngine::run(program, args, nullptr, msecs);
}

inline void CopyTree(const QString& from, const QString& to) { KxEngine::copyTree(from, to); }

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

class TEngine : public KxEngine::TEngine {
public:
    TEngine() { OwnNamespace = false; }

    // Starts the engine with the dead trunk; empty on success, else why not.
    QString Start()
    {
        QString error;
        if (!PrepareStock(&error)) return error;
        KxTest::WriteBytes(Conf() + QStringLiteral("/sip_profiles/external/deadprovider.xml"), DeadTrunk);
        if (!KxEngine::TEngine::Start(&error)) return error;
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
};

} // namespace KxStatusEngine
