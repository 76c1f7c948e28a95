/*
 * Gets a FreeSWITCH status snapshot by running one shell line, locally through
 * RunAutoResponseProcess or on a server through RemoteTransfer::RunServerCommand, and parsing what
 * it printed. QueryCommand builds that line as four fs_cli calls, each preceded by an echoed
 * marker, with an end marker after them. ParseTranscript splits the output lines at those markers
 * and hands each part to the JSON or XML parser for status, gateways, registrations or calls. Each
 * parser fills one TEngineStatus and adds a readable Problems entry instead of throwing, and Query
 * turns a status that never answered into a failed TTransferResult.
 */
#include "sync/EngineStatus.h"
#include "store/ProgressSink.h"
#include "sync/AutoResponseProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// QueryCommand echoes MarkerStart, a name and MarkerEnd, such as --kx-status--, and the regex in
// ParseTranscript must match that same form.
const QString MarkerStart = QStringLiteral("--kx-");
const QString MarkerEnd = QStringLiteral("--");

// fs_cli's answer to one API command, as the shell ran it.
QString fsCli(const QString& apiCommand)
{
    QString q = apiCommand;
    // Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
    // it'\''s inside the single-quoted argument.
    q.replace(u'\'', QStringLiteral("'\\''"));
    // Its complaints (stderr) follow the marker of their question: over plink
    // the two streams arrive apart and would lose their order.
    return QStringLiteral("fs_cli -x '") + q + QStringLiteral("' 2>&1");
}

// The text from the first character of the XML or JSON document on: fs_cli
// prints the answer after an empty line, and a host key question of plink
// may share the first line.
QString fromFirst(const QString& text, QChar c)
{
    // Empty when the character never appears, which the parsers report as no answer.
    const qsizetype i = text.indexOf(c);
    return i < 0 ? QString() : text.mid(i);
}

QString oneLine(const QString& text)
{
    QString t = text.simplified();
    // Collapses whitespace and cuts to 200 characters plus "...", so raw output fits in one
    // Problems entry.
    if (t.size() > 200) t = t.left(200) + QStringLiteral("...");
    return t;
}

// Reads the child elements of the current element into name -> text.
QHash<QString, QString> readFields(QXmlStreamReader& x)
{
    QHash<QString, QString> f;
    // Stops at the parent's end element; nested text is joined, and a repeated child name keeps
    // only its last value.
    while (x.readNextStartElement()) {
        const QString name = x.name().toString();
        f.insert(name, x.readElementText(QXmlStreamReader::IncludeChildElements).trimmed());
    }
    return f;
}

} // namespace

const TGatewayStatus* TEngineStatus::Gateway(const QString& name) const
{
    // Case-insensitive, first match wins; the pointer points into Gateways and holds only while
    // that list is unchanged.
    for (const TGatewayStatus& g : Gateways)
        if (g.Name.compare(name, Qt::CaseInsensitive) == 0) return &g;
    return nullptr;
}

const TPhoneRegistration* TEngineStatus::Phone(const QString& extension) const
{
    // Exact, case-sensitive match on the extension.
    for (const TPhoneRegistration& p : Phones)
        if (p.Extension == extension) return &p;
    return nullptr;
}

void TEngineStatus::MarkUnregistered(const QStringList& extensions)
{
    // Rebuilt on each call and only meaningful once Phones is filled: every given extension
    // without a registration is listed.
    NotRegistered.clear();
    for (const QString& e : extensions)
        if (!Phone(e)) NotRegistered << e;
}

QJsonObject TEngineStatus::ToJson() const
{
    QJsonArray gateways;
    for (const TGatewayStatus& g : Gateways)
        gateways.append(QJsonObject{{QStringLiteral("Name"), g.Name},
                                    {QStringLiteral("Profile"), g.Profile},
                                    {QStringLiteral("State"), EngineStatus::StateText(g.State)},
                                    {QStringLiteral("EngineState"), g.EngineState},
                                    {QStringLiteral("Proxy"), g.Proxy},
                                    {QStringLiteral("Username"), g.Username},
                                    {QStringLiteral("RetryIn"), g.RetryIn},
                                    {QStringLiteral("UptimeSeconds"), g.UptimeSeconds},
                                    {QStringLiteral("LastError"), g.LastError}});
    QJsonArray phones;
    for (const TPhoneRegistration& p : Phones)
        phones.append(QJsonObject{{QStringLiteral("Extension"), p.Extension},
                                  {QStringLiteral("User"), p.User},
                                  {QStringLiteral("Address"), p.Address},
                                  {QStringLiteral("UserAgent"), p.UserAgent},
                                  {QStringLiteral("ExpiresIn"), p.ExpiresIn},
                                  {QStringLiteral("Expires"), p.Expires}});
    // "Running" reports Answered, and Taken is written in UTC as ISO text.
    return QJsonObject{{QStringLiteral("Running"), Answered},
                       {QStringLiteral("Version"), Version},
                       {QStringLiteral("UptimeSeconds"), UptimeSeconds},
                       {QStringLiteral("Calls"), Calls},
                       {QStringLiteral("Gateways"), gateways},
                       {QStringLiteral("Phones"), phones},
                       {QStringLiteral("NotRegistered"), QJsonArray::fromStringList(NotRegistered)},
                       {QStringLiteral("Problems"), QJsonArray::fromStringList(Problems)},
                       {QStringLiteral("Taken"), Taken.toUTC().toString(Qt::ISODate)}};
}

namespace EngineStatus {

QString StateText(EGatewayState s)
{
    switch (s) {
    case EGatewayState::Registered: return QStringLiteral("registered");
    case EGatewayState::Failed: return QStringLiteral("failed");
    case EGatewayState::Trying: return QStringLiteral("trying");
    case EGatewayState::NotRegistering: return QStringLiteral("not registering");
    // Unknown falls through to the same text as any value outside the switch.
    case EGatewayState::Unknown: break;
    }
    return QStringLiteral("unknown");
}

EGatewayState StateFromEngine(const QString& engineState)
{
    // Trimmed and upper-cased first, so " reged " gives Registered and "fail_wait" gives Failed;
    // anything unlisted gives Unknown.
    const QString s = engineState.trimmed().toUpper();
    if (s == QLatin1String("REGED")) return EGatewayState::Registered;
    if (s == QLatin1String("NOREG")) return EGatewayState::NotRegistering;
    if (s == QLatin1String("FAILED") || s == QLatin1String("FAIL_WAIT") || s == QLatin1String("TIMEOUT"))
        return EGatewayState::Failed;
    if (s == QLatin1String("TRYING") || s == QLatin1String("REGISTER") || s == QLatin1String("UNREGED")
        || s == QLatin1String("UNREGISTER") || s == QLatin1String("EXPIRED") || s == QLatin1String("DOWN"))
        return EGatewayState::Trying;
    return EGatewayState::Unknown;
}

QString UptimeText(qint64 seconds)
{
    // A negative count means the uptime was not known.
    if (seconds < 0) return QStringLiteral("unknown");
    // Example: 90061 seconds gives d=1, h=1, m=1, s=1 and the text "1 day 1 h 01 min"; 61 seconds
    // gives "1 min 01 s".
    const qint64 d = seconds / 86400, h = seconds / 3600 % 24, m = seconds / 60 % 60, s = seconds % 60;
    if (d > 0) return QStringLiteral("%1 day%2 %3 h %4 min").arg(d).arg(d == 1 ? "" : "s").arg(h).arg(m, 2, 10, QChar(u'0'));
    if (h > 0) return QStringLiteral("%1 h %2 min").arg(h).arg(m, 2, 10, QChar(u'0'));
    if (m > 0) return QStringLiteral("%1 min %2 s").arg(m).arg(s, 2, 10, QChar(u'0'));
    return QStringLiteral("%1 s").arg(s);
}

QString QueryCommand(const QString& internalProfile)
{
    // The engine's programs are often outside root's PATH.
    QStringList parts{QStringLiteral("PATH=\"$PATH:/usr/local/freeswitch/bin:/usr/local/bin\"")};
    // Each name becomes the marker that ParseTranscript uses to find the answer to its command.
    const QList<QPair<QString, QString>> asks = {
        {QStringLiteral("status"), QStringLiteral("json {\"command\":\"status\",\"data\":\"\"}")},
        {QStringLiteral("gateways"), QStringLiteral("sofia xmlstatus gateway")},
        {QStringLiteral("registrations"), QStringLiteral("sofia xmlstatus profile %1 reg").arg(internalProfile)},
        {QStringLiteral("calls"), QStringLiteral("show calls as json")}};
    for (const auto& a : asks)
        parts << QStringLiteral("echo '%1%2%3'").arg(MarkerStart, a.first, MarkerEnd) << fsCli(a.second);
    // The end marker lets ParseTranscript tell complete output from output that stopped early.
    parts << QStringLiteral("echo '%1end%2'").arg(MarkerStart, MarkerEnd);
    // Joined with "; " so every step runs even when an earlier fs_cli call fails.
    return parts.join(QStringLiteral("; "));
}

void ParseStatusJson(const QString& text, TEngineStatus& into)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(fromFirst(text, u'{').toUtf8(), &err);
    const QJsonObject r = doc.object().value(QStringLiteral("response")).toObject();
    // A parse error or a missing "response" object adds a problem and leaves Answered false.
    if (err.error != QJsonParseError::NoError || r.isEmpty()) {
        into.Problems << QStringLiteral("The engine's status could not be read: %1").arg(oneLine(text));
        return;
    }
    // The only place Answered is set; Query fails the result when it stays false.
    into.Answered = true;
    into.Version = r.value(QStringLiteral("version")).toString();
    const QJsonObject u = r.value(QStringLiteral("uptime")).toObject();
    // Example: {"days":2,"hours":3} gives 2*86400 + 3*3600 = 183600 seconds; a missing field
    // counts as 0.
    into.UptimeSeconds = qint64(u.value(QStringLiteral("years")).toDouble()) * 365 * 86400
                         + qint64(u.value(QStringLiteral("days")).toDouble()) * 86400
                         + qint64(u.value(QStringLiteral("hours")).toDouble()) * 3600
                         + qint64(u.value(QStringLiteral("minutes")).toDouble()) * 60
                         + qint64(u.value(QStringLiteral("seconds")).toDouble());
}

void ParseGatewaysXml(const QString& text, TEngineStatus& into)
{
    const QString xml = fromFirst(text, u'<');
    if (xml.isEmpty()) {
        into.Problems << QStringLiteral("The engine did not list its gateways: %1").arg(oneLine(text));
        return;
    }
    QXmlStreamReader x(xml);
    // <gateways><gateway>...</gateway>...</gateways>, or one <gateway> alone.
    while (!x.atEnd()) {
        x.readNext();
        // Every gateway start element is taken, at any depth, so both the wrapped list and a
        // single gateway work.
        if (!x.isStartElement() || x.name() != QLatin1String("gateway")) continue;
        const QHash<QString, QString> f = readFields(x);
        TGatewayStatus g;
        g.Name = f.value(QStringLiteral("name"));
        g.Profile = f.value(QStringLiteral("profile"));
        g.EngineState = f.value(QStringLiteral("state"));
        g.State = StateFromEngine(g.EngineState);
        g.Proxy = f.value(QStringLiteral("proxy"));
        g.Username = f.value(QStringLiteral("username"));
        g.RetryIn = f.value(QStringLiteral("retry"));
        // The engine gives microseconds; 2500000 becomes 2 seconds.
        g.UptimeSeconds = f.value(QStringLiteral("uptime-usec")).toLongLong() / 1000000;
        // LastError is only filled for a failed registration, and mentions the retry time only
        // when one was given.
        if (g.State == EGatewayState::Failed) {
            g.LastError = QStringLiteral("Registration at %1 failed (%2)").arg(g.Proxy, g.EngineState);
            if (!g.RetryIn.isEmpty()) g.LastError += QStringLiteral("; next try in %1").arg(g.RetryIn);
        }
        // A gateway without a name is dropped.
        if (!g.Name.isEmpty()) into.Gateways.push_back(g);
    }
    // On a parse error the gateways read so far are kept and a problem is added.
    if (x.hasError())
        into.Problems << QStringLiteral("The engine's list of gateways could not be read (%1 at line %2).")
                             .arg(x.errorString())
                             .arg(x.lineNumber());
}

void ParseRegistrationsXml(const QString& text, TEngineStatus& into)
{
    const QString xml = fromFirst(text, u'<');
    if (xml.isEmpty()) {
        into.Problems << QStringLiteral("The engine did not list the registered phones: %1").arg(oneLine(text));
        return;
    }
    QXmlStreamReader x(xml);
    static const QRegularExpression expsecs(QStringLiteral("expsecs\\((-?\\d+)\\)"));
    static const QRegularExpression exp(QStringLiteral("exp\\(([^)]*)\\)"));
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != QLatin1String("registration")) continue;
        const QHash<QString, QString> f = readFields(x);
        TPhoneRegistration p;
        p.User = f.value(QStringLiteral("user"));
        // The extension is the user text before the first @, or the whole text when there is none.
        p.Extension = p.User.section(u'@', 0, 0);
        const QString ip = f.value(QStringLiteral("network-ip"));
        const QString port = f.value(QStringLiteral("network-port"));
        // An IPv6 address (it contains a colon) is bracketed before the port; with no port only
        // the address is kept.
        p.Address = ip.contains(u':') ? QStringLiteral("[%1]:%2").arg(ip, port) : ip + u':' + port;
        if (port.isEmpty()) p.Address = ip;
        p.UserAgent = f.value(QStringLiteral("agent"));
        p.Contact = f.value(QStringLiteral("contact"));
        const QString status = f.value(QStringLiteral("status"));
        // If the status text contains expsecs(3600), ExpiresIn becomes 3600; the sign is kept, and
        // without a match the field keeps its default.
        if (const auto m = expsecs.match(status); m.hasMatch()) p.ExpiresIn = m.captured(1).toLongLong();
        if (const auto m = exp.match(status); m.hasMatch()) p.Expires = m.captured(1);
        if (!p.Extension.isEmpty()) into.Phones.push_back(p);
    }
    if (x.hasError())
        into.Problems << QStringLiteral("The engine's list of registered phones could not be read (%1 at line %2).")
                             .arg(x.errorString())
                             .arg(x.lineNumber());
}

void ParseCallsJson(const QString& text, TEngineStatus& into)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(fromFirst(text, u'{').toUtf8(), &err);
    // row_count must be a JSON number; otherwise the calls answer is reported as unreadable.
    const QJsonValue count = doc.object().value(QStringLiteral("row_count"));
    if (err.error != QJsonParseError::NoError || !count.isDouble()) {
        into.Problems << QStringLiteral("The engine's list of calls could not be read: %1").arg(oneLine(text));
        return;
    }
    into.Calls = count.toInt();
}

TEngineStatus ParseTranscript(const QStringList& outputLines)
{
    TEngineStatus st;
    st.Taken = QDateTime::currentDateTimeUtc();
    QHash<QString, QString> parts;
    QString current;
    bool sawEnd = false;
    QStringList before;
    // A marker ends its line; on a first connection plink's host key question
    // ends without a line break, so the first marker shares its line.
    static const QRegularExpression marker(QStringLiteral("--kx-([a-z]+)--\\s*$"));
    for (const QString& raw : outputLines) {
        // A marker line starts a new section named by its lowercase word, such as status or end.
        if (const auto m = marker.match(raw); m.hasMatch()) {
            // Only before the first marker: text sharing that marker's line, like a host key
            // question, is kept as preamble.
            if (current.isEmpty()) before << raw.left(m.capturedStart());
            current = m.captured(1);
            if (current == QLatin1String("end")) sawEnd = true;
            // A repeated marker starts its section over from empty.
            parts.insert(current, QString());
            continue;
        }
        // Lines before the first marker go to the preamble; later ones are added with a newline to
        // the current section.
        if (current.isEmpty()) before << raw;
        else parts[current] += raw + u'\n';
    }
    const QString statusPart = parts.value(QStringLiteral("status"));
    // Without a status marker the shell line did not run as built, so only the preamble can
    // explain why.
    if (!parts.contains(QStringLiteral("status"))) {
        st.Problems << QStringLiteral("The status query did not run: %1").arg(oneLine(before.join(u' ')));
        return st;
    }
    QString all = before.join(u'\n');
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) all += it.value();
    // A connection error anywhere, or "not found" in the status part, makes the detailed parsers
    // pointless.
    if (all.contains(QLatin1String("Error Connecting")) || statusPart.contains(QLatin1String("not found"))) {
        st.Problems << (statusPart.contains(QLatin1String("not found"))
                            ? QStringLiteral("fs_cli was not found: is FreeSWITCH installed?")
                            : QStringLiteral("FreeSWITCH is not running (fs_cli could not connect to it)."));
        return st;
    }
    // Each parser runs on its own part, so one bad answer does not hide the others.
    ParseStatusJson(statusPart, st);
    ParseGatewaysXml(parts.value(QStringLiteral("gateways")), st);
    ParseRegistrationsXml(parts.value(QStringLiteral("registrations")), st);
    ParseCallsJson(parts.value(QStringLiteral("calls")), st);
    if (!sawEnd) st.Problems << QStringLiteral("The answer of the engine ended early.");
    return st;
}

TEngineStatus Query(const TTransferContext& ctx, const TServerLogin& login, TTransferResult& result)
{
    const QString command = QueryCommand();
    QStringList output;
    // Locally the shell line runs through /bin/sh -c with no prompts to answer.
    if (login.IsLocal()) {
        if (ctx.Sink) {
            ctx.Sink->ShowStatus(QStringLiteral("Asking FreeSWITCH for its status..."));
            ctx.Sink->ProcessEvents();
        }
        TAutoResponseOptions opt;
        opt.Sink = ctx.Sink;
        TProgressSink* sink = ctx.Sink;
        // The lambdas capture the sink pointer itself, not ctx, and check it for null.
        opt.CancelRequested = [sink] { return sink && sink->CancelRequested(); };
        const TAutoResponseResult r = RunAutoResponseProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command},
                                                             &output, {}, {},
                                                             [sink] {
                                                                 if (sink) sink->ProcessEvents();
                                                             },
                                                             opt);
        // The program's lines are added to the result's existing output.
        result.Output += output;
        if (r.Cancelled) {
            result.Cancelled = true;
            result.Fail(QStringLiteral("The status query was cancelled."));
        }
    } else {
        // The remote run's result replaces the whole result, and its output is what gets parsed.
        result = RemoteTransfer::RunServerCommand(ctx, login, command);
        output = result.Output;
    }
    // A failed or cancelled run returns an empty status without parsing.
    if (!result.Ok) return TEngineStatus{};
    TEngineStatus st = ParseTranscript(output);
    const QString where = login.IsLocal() ? QStringLiteral("this computer") : login.Address;
    // Fails only when the status command gave no answer; problems with gateways, phones or calls
    // stay in Problems.
    if (!st.Answered)
        result.Fail(QStringLiteral("Unable to get the status of FreeSWITCH on %1: %2")
                        .arg(where, st.Problems.isEmpty() ? QStringLiteral("no answer") : st.Problems.join(u' ')));
    return st;
}

} // namespace EngineStatus
