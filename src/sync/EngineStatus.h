#pragma once
// The live state of the engine: its trunks (gateways), the phones registered
// on the internal profile, the calls in progress, its version and uptime.
// Asked for with one login (plink) or, with the address "local", by running
// fs_cli on this machine; read from the engine's XML and JSON answers.
#include "sync/RemoteTransfer.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

enum class EGatewayState { Registered, Failed, Trying, NotRegistering, Unknown };

struct TGatewayStatus {
    QString Name;
    QString Profile;
    EGatewayState State = EGatewayState::Unknown;
    QString EngineState;  // the engine's word: REGED, FAIL_WAIT, NOREG, ...
    QString Proxy;        // sip:host[:port]
    QString Username;
    QString RetryIn;      // "28s" while a failed registration waits
    qint64 UptimeSeconds = 0;
    QString LastError;    // empty unless the registration failed
};

struct TPhoneRegistration {
    QString Extension;    // the user part of the registered user
    QString User;         // 1000@example.com
    QString Address;      // network address and port the phone registered from
    QString UserAgent;
    QString Contact;
    qint64 ExpiresIn = -1; // seconds; -1 when the engine did not say
    QString Expires;       // the engine's own expiry time text
};

struct TEngineStatus {
    bool Answered = false;  // the engine gave its status (it is running)
    QString Version;
    qint64 UptimeSeconds = -1;
    int Calls = -1;         // calls in progress; -1 when unknown
    std::vector<TGatewayStatus> Gateways;
    std::vector<TPhoneRegistration> Phones;
    QStringList NotRegistered; // users of this installation with no phone registered
    QStringList Problems;      // parts of the answer that could not be read, in words
    QDateTime Taken;

    const TGatewayStatus* Gateway(const QString& name) const;
    const TPhoneRegistration* Phone(const QString& extension) const;
    // Fills NotRegistered with the extensions that have no registration.
    void MarkUnregistered(const QStringList& extensions);
    QJsonObject ToJson() const;
};

namespace EngineStatus {

// "registered", "failed", "trying", "not registering", "unknown".
QString StateText(EGatewayState s);
EGatewayState StateFromEngine(const QString& engineState);
// "2 days 3 h 04 min", "5 min 12 s".
QString UptimeText(qint64 seconds);

// The shell command that asks all of it at once; each answer follows a
// marker line "--kx-<part>--".
QString QueryCommand(const QString& internalProfile = QStringLiteral("internal"));

// Parsers of the single answers (text as fs_cli prints it).
void ParseStatusJson(const QString& text, TEngineStatus& into);
void ParseGatewaysXml(const QString& text, TEngineStatus& into);
void ParseRegistrationsXml(const QString& text, TEngineStatus& into);
void ParseCallsJson(const QString& text, TEngineStatus& into);
// The whole transcript of QueryCommand.
TEngineStatus ParseTranscript(const QStringList& outputLines);

// Runs QueryCommand on the server (plink), or here when the address is
// "local" (fs_cli from PATH, else /usr/local/freeswitch/bin). result tells
// whether the engine could be asked; a stopped engine is reported there.
TEngineStatus Query(const TTransferContext& ctx, const TServerLogin& login, TTransferResult& result);

} // namespace EngineStatus
