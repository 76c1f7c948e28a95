// status: the live state of the engine (trunks, phones, calls), asked with
// one login on the server, or of the engine on this computer with the
// address "local".
#include "cli/CliApp.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "core/DBInterface.h"

namespace {

// The fingerprint given with --accept-host-key is copied unchanged into the login as its accepted
// host key, and the login is used for this one query only.
const QCommandLineOption AcceptHostKey(QStringLiteral("accept-host-key"),
                                       QStringLiteral("Accept this changed host key of the server (the SHA256:... "
                                                      "fingerprint shown when it changed)."),
                                       QStringLiteral("FINGERPRINT"));

// Formats the seconds left on a phone registration: a negative count is shown as "?", and zero or
// more is formatted the same way as the engine's uptime.
QString expiresText(qint64 seconds)
{
    return seconds < 0 ? QStringLiteral("?") : EngineStatus::UptimeText(seconds);
}

// Builds one login from the session's stored server address, asks the engine for its status once,
// and then either throws a failure or prints the result. The result is printed as one JSON object
// or as three text sections: trunks, registered phones and users without a phone.
void runStatus(TCliContext& ctx)
{
    TDBInterface& db = ctx.Db(); // the users, to name those without a phone
    TServerLogin l;
    l.Address = ctx.Session().Server();
    // The address comes only from the session's stored server, so a missing one is a usage error
    // raised before any password is asked for.
    if (l.Address.isEmpty())
        throw ECliUsage(QStringLiteral("No server address is stored from an earlier connection: give one with --server."));
    // Only a remote address needs the root password; for a local address Password stays unset and
    // nothing is prompted.
    if (!l.IsLocal()) l.Password = ctx.RootPassword();
    l.AcceptedHostKey = ctx.Args.value(AcceptHostKey);

    TTransferResult r;
    // The query fills r; st is still used after a failure, because the JSON failure output starts
    // from it.
    const TEngineStatus st = db.QueryEngineStatus(l, r);
    // The host key change is tested before Cancelled and Ok so that the message names the
    // fingerprint to pass back with --accept-host-key; HostKeyLines become the failure's details.
    if (r.HostKeyChanged)
        throw ECliFailure(QStringLiteral("The host key of the server %1 is not the one stored for it: nothing was sent. "
                                         "If the server was replaced, run the command again with --accept-host-key %2.")
                              .arg(l.Address, r.HostKeyFingerprint),
                          r.HostKeyLines);
    if (r.Cancelled) throw ECliFailure(QStringLiteral("The operation was cancelled."));
    // With --json, a failed query still prints the status object with Ok set to false and the
    // messages, and then throws like the text mode does.
    if (!r.Ok) {
        if (ctx.Json()) {
            QJsonObject o = st.ToJson();
            o.insert(QStringLiteral("Ok"), false);
            o.insert(QStringLiteral("Messages"), QJsonArray::fromStringList(r.Messages));
            CliOut::PrintJson(o);
        }
        QStringList details;
        // Messages can hold several lines each; every line becomes its own detail entry, so "a\nb"
        // gives two details.
        for (const QString& m : r.Messages) details += m.split(u'\n');
        throw ECliFailure(QStringLiteral("Unable to get the status of FreeSWITCH on %1 (see above).").arg(l.Address),
                          details);
    }
    // Problems are warned in both modes, before any status is printed.
    for (const QString& p : st.Problems) CliOut::Warn(p);
    // JSON mode adds Ok set to true and the server address to the status object and prints no
    // tables.
    if (ctx.Json()) {
        QJsonObject o = st.ToJson();
        o.insert(QStringLiteral("Ok"), true);
        o.insert(QStringLiteral("Server"), l.Address);
        CliOut::PrintJson(o);
        return;
    }
    // A negative call count is printed as "unknown" instead of a number.
    CliOut::Print(QStringLiteral("FreeSWITCH %1 on %2, up %3; calls in progress: %4.")
                      .arg(st.Version, l.Address, EngineStatus::UptimeText(st.UptimeSeconds),
                           st.Calls < 0 ? QStringLiteral("unknown") : QString::number(st.Calls)));
    CliOut::Print(QString());
    CliOut::Print(QStringLiteral("Trunks:"));
    QList<QStringList> rows;
    for (const TGatewayStatus& g : st.Gateways)
        rows << QStringList{g.Name, g.Profile, EngineStatus::StateText(g.State), g.EngineState, g.LastError};
    // An empty section prints "(none)" instead of a table with headers only.
    if (rows.isEmpty()) CliOut::Print(QStringLiteral("  (none)"));
    else CliOut::PrintTable({QStringLiteral("Name"), QStringLiteral("Profile"), QStringLiteral("State"),
                             QStringLiteral("Engine"), QStringLiteral("Last error")},
                            rows);
    CliOut::Print(QString());
    CliOut::Print(QStringLiteral("Registered phones:"));
    // The same row list is reused for the phones table, so it is cleared first.
    rows.clear();
    for (const TPhoneRegistration& p : st.Phones)
        rows << QStringList{p.Extension, p.Address, p.UserAgent, expiresText(p.ExpiresIn)};
    if (rows.isEmpty()) CliOut::Print(QStringLiteral("  (none)"));
    else CliOut::PrintTable({QStringLiteral("Extension"), QStringLiteral("Address"), QStringLiteral("User agent"),
                             QStringLiteral("Expires in")},
                            rows);
    CliOut::Print(QString());
    // Users without a registered phone are joined with commas on one line, or shown as "(none)".
    CliOut::Print(QStringLiteral("Not registered: %1")
                      .arg(st.NotRegistered.isEmpty() ? QStringLiteral("(none)") : st.NotRegistered.join(QStringLiteral(", "))));
}

} // namespace

// Registers one command in the "status" group without a Verb, whose only own option is
// --accept-host-key; runStatus does the work.
void Cli::RegisterStatusCommands(TCliApp& app)
{
    TCliCommand status;
    status.Group = QStringLiteral("status");
    status.Summary = QStringLiteral("Show the live state of FreeSWITCH: trunks, registered phones, calls.");
    status.Details = QStringLiteral(
        "Asks the engine with one login on the server (with the address \"local\": fs_cli on this\n"
        "computer) for its gateways and their registration, the phones registered on the internal\n"
        "profile, the calls in progress, its version and uptime; users of the working directory\n"
        "without a registered phone are named. With --json the same as one JSON object.\n"
        "The root password is asked for on the terminal, or read with --password-file FILE or\n"
        "--password-stdin; it never goes on the command line.");
    status.Options = {AcceptHostKey};
    status.Run = runStatus;
    app.Add(status);
}
