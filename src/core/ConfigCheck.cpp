#include "core/ConfigCheck.h"

#include "engine/EnginePreprocessor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <algorithm>
#include <memory>

QString TConfigProblem::SeverityText() const
{
    return Severity == Error ? QStringLiteral("error") : QStringLiteral("warning");
}

QString TConfigProblem::Location() const
{
    return Line > 0 ? File + u':' + QString::number(Line) : File;
}

QString TConfigProblem::Text() const
{
    QString t = SeverityText() + QStringLiteral(": ") + Location() + QStringLiteral(": ") + Message;
    if (!Record.isEmpty()) t += QStringLiteral(" (record ") + Record + u')';
    return t;
}

QJsonObject TConfigProblem::ToJson() const
{
    return QJsonObject{{QStringLiteral("Severity"), SeverityText()}, {QStringLiteral("File"), File},
                       {QStringLiteral("Line"), Line},           {QStringLiteral("Record"), Record},
                       {QStringLiteral("Message"), Message}};
}

QString TConfigCheckResult::Summary() const
{
    return QStringLiteral("%1 error%2, %3 warning%4 in %5 files")
        .arg(Errors)
        .arg(Errors == 1 ? "" : "s")
        .arg(Warnings)
        .arg(Warnings == 1 ? "" : "s")
        .arg(FilesRead);
}

namespace {

const char* const RecordExtensions[] = {"usr", "cgp", "dpe", "obr", "ibr", "trk", "ddm", "dpd", "sex", "six", "vrs"};

struct TWhere {
    int File = -1;
    int Line = 0;
};

struct TAction {
    QString Application, Data;
    TWhere Where;
};
struct TCondition {
    QString Field, Expression;
    TWhere Where;
};
struct TExtension {
    QString Name;
    bool Continue = false;
    TWhere Where;
    std::vector<TCondition> Conditions;
    std::vector<TAction> Actions;
};
struct TContext {
    QString Name;
    TWhere Where;
    std::vector<TExtension> Extensions;
};
struct TGroup {
    QString Name;
    TWhere Where;
    std::vector<std::pair<QString, TWhere>> Members; // pointer users
};
struct TDomain {
    QString Name;
    TWhere Where;
    QSet<QString> Users;
    QHash<QString, TGroup> Groups; // by lower-case name
};
struct TGatewayDef {
    QString Name, Profile;
    TWhere Where;
};
struct TRegisterDomain {
    QString Value, Profile;
    TWhere Where;
};

// What the parsed document holds that the checks need.
struct TModel {
    std::vector<TDomain> Domains;
    QHash<QString, int> DomainIndex; // lower-case name -> first domain of that name
    std::vector<TGatewayDef> Gateways;
    QSet<QString> GatewayNames;
    std::vector<TRegisterDomain> RegisterDomains;
    std::vector<TContext> Contexts;
};

class TChecker {
public:
    explicit TChecker(const QString& workingDir) : m_wd(QDir(workingDir).absolutePath()) {}

    TConfigCheckResult Run()
    {
        QElapsedTimer timer;
        timer.start();
        const QString root = m_wd + QStringLiteral("/freeswitch.xml");
        const bool haveRoot = QFileInfo(root).isFile();
        QByteArray text;
        bool parsed = false;
        for (int attempt = 0; attempt < 64 && !parsed; ++attempt) {
            text = haveRoot ? m_pp.AssembleUtf8(root) : m_pp.AssembleTextUtf8(stockRoot().toUtf8(), m_wd);
            QString error;
            int line = 0;
            m_model = TModel();
            const bool ok = parse(text, &error, &line);
            if (ok) {
                parsed = true;
                break;
            }
            // Find every file that cannot be read on its own, leave them out
            // and try again; otherwise blame the file the failing line came from.
            bool excluded = false;
            if (attempt == 0)
                for (const QString& f : m_pp.Files) excluded |= checkAlone(f);
            if (!excluded) {
                const QString file = m_pp.FileOf(line);
                if (file.isEmpty() || m_pp.Excluded.contains(file) || (haveRoot && file == root)) {
                    add(TConfigProblem::Error, m_pp.FileOf(line).isEmpty() ? root : file, m_pp.LineOf(line),
                        QStringLiteral("The engine cannot read the configuration: %1. A reload would keep the old "
                                       "configuration until this is corrected.")
                            .arg(error));
                    break;
                }
                add(TConfigProblem::Error, file, m_pp.LineOf(line), unreadable(error));
                m_pp.Excluded.insert(file);
            }
        }
        reportPreprocessor();
        // A file left out may hold the users, groups or gateways others name.
        m_incomplete = !m_pp.Excluded.isEmpty();
        if (parsed && m_incomplete)
            add(TConfigProblem::Warning, root, 0,
                QStringLiteral("Calls to users, call groups and trunks were not checked, because a file that cannot "
                               "be read may hold them."));
        if (parsed) {
            checkDirectory();
            checkGateways();
            checkDialplan();
        } else {
            add(TConfigProblem::Warning, root, 0,
                QStringLiteral("Users, call groups, trunks and routes were not checked because the configuration "
                               "cannot be read as a whole."));
        }
        TConfigCheckResult r;
        std::stable_sort(m_problems.begin(), m_problems.end(), [](const TConfigProblem& a, const TConfigProblem& b) {
            return a.Severity != b.Severity ? a.Severity < b.Severity : false;
        });
        for (const TConfigProblem& p : m_problems) (p.IsError() ? r.Errors : r.Warnings)++;
        r.Problems = std::move(m_problems);
        r.FilesRead = int(m_pp.Files.size());
        r.Milliseconds = timer.elapsed();
        return r;
    }

private:
    QString m_wd;
    TEnginePreprocessor m_pp;
    TModel m_model;
    bool m_incomplete = false;
    std::vector<TConfigProblem> m_problems;
    QSet<QString> m_seen; // problems already reported (location + message)
    QHash<int, QString> m_records;

    // What a stock freeswitch.xml includes of the parts Kestrix writes.
    QString stockRoot() const
    {
        const bool autoload = QFileInfo(m_wd + QStringLiteral("/autoload_configs")).isDir();
        QStringList l{QStringLiteral("<document type=\"freeswitch/xml\">"),
                      QStringLiteral("<X-PRE-PROCESS cmd=\"include\" data=\"vars.xml\"/>"),
                      QStringLiteral("<section name=\"configuration\">")};
        if (autoload) l << QStringLiteral("<X-PRE-PROCESS cmd=\"include\" data=\"autoload_configs/*.xml\"/>");
        else
            l << QStringLiteral("<configuration name=\"sofia.conf\"><profiles>")
              << QStringLiteral("<X-PRE-PROCESS cmd=\"include\" data=\"sip_profiles/*.xml\"/>")
              << QStringLiteral("</profiles></configuration>");
        l << QStringLiteral("</section>") << QStringLiteral("<section name=\"dialplan\">")
          << QStringLiteral("<X-PRE-PROCESS cmd=\"include\" data=\"dialplan/*.xml\"/>") << QStringLiteral("</section>")
          << QStringLiteral("<section name=\"directory\">")
          << QStringLiteral("<X-PRE-PROCESS cmd=\"include\" data=\"directory/*.xml\"/>") << QStringLiteral("</section>")
          << QStringLiteral("</document>");
        if (!QFileInfo(m_wd + QStringLiteral("/vars.xml")).isFile()) l.removeAt(1);
        return l.join(u'\n');
    }

    static QString unreadable(const QString& error)
    {
        return QStringLiteral("The engine cannot read this file: %1. A reload would keep the old configuration "
                              "until this is corrected.")
            .arg(error);
    }

    QString rel(const QString& abs) const
    {
        if (abs.isEmpty()) return QStringLiteral("freeswitch.xml");
        return QDir(m_wd).relativeFilePath(abs);
    }

    void add(TConfigProblem::TSeverity s, const QString& absFile, int line, const QString& message)
    {
        TConfigProblem p;
        p.Severity = s;
        p.File = rel(absFile);
        p.Line = line;
        p.Message = message;
        const QString rec = absFile.isEmpty() ? QString() : ConfigCheck::RecordFileOf(absFile);
        p.Record = rec.isEmpty() ? QString() : rel(rec);
        const QString key = p.Location() + u'\n' + message;
        if (m_seen.contains(key)) return;
        m_seen.insert(key);
        m_problems.push_back(std::move(p));
    }
    void add(TConfigProblem::TSeverity s, const TWhere& w, const QString& message)
    {
        add(s, w.File >= 0 ? m_pp.Files[w.File] : QString(), w.Line, message);
    }

    // A file parsed on its own, with the directive lines left out; reports
    // and excludes it when it cannot be read. Returns whether it was excluded.
    bool checkAlone(const QString& path)
    {
        if (m_pp.Excluded.contains(path)) return false;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return false;
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        for (QString& l : lines) {
            if (l.contains(QLatin1String("x-pre-process"), Qt::CaseInsensitive)) l.clear();
            l.replace(QLatin1String("$${"), QLatin1String("${"));
        }
        QXmlStreamReader xml(lines.join(u'\n'));
        bool element = false;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement) element = true;
        }
        if (!xml.hasError()) return false;
        if (!element && xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) return false;
        add(TConfigProblem::Error, path, int(xml.lineNumber()), unreadable(xml.errorString()));
        m_pp.Excluded.insert(path);
        return true;
    }

    TWhere where(const QXmlStreamReader& xml) const
    {
        const int line = int(xml.lineNumber());
        if (line < 1 || line > int(m_pp.Origins.size())) return {};
        const auto& o = m_pp.Origins[size_t(line - 1)];
        return {o.File, o.Line};
    }

    bool parse(const QByteArray& text, QString* error, int* line)
    {
        QXmlStreamReader xml(text);
        std::vector<QString> stack;
        QString section, profile;
        bool sofia = false;
        int domain = -1;
        TGroup* group = nullptr;
        size_t groupDepth = 0;
        TContext* context = nullptr;
        TExtension* extension = nullptr;
        auto parent = [&stack](int up) -> QString {
            return int(stack.size()) > up ? stack[stack.size() - 1 - size_t(up)] : QString();
        };
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType t = xml.readNext();
            if (t == QXmlStreamReader::EndElement) {
                const QString name = stack.back();
                stack.pop_back();
                if (name == QLatin1String("section")) section.clear();
                else if (name == QLatin1String("domain") && parent(0) == QLatin1String("section")) domain = -1;
                else if (name == QLatin1String("group") && stack.size() + 1 == groupDepth) group = nullptr;
                else if (name == QLatin1String("configuration")) sofia = false;
                else if (name == QLatin1String("profile")) profile.clear();
                else if (name == QLatin1String("context")) context = nullptr;
                else if (name == QLatin1String("extension")) extension = nullptr;
                continue;
            }
            if (t != QXmlStreamReader::StartElement) continue;
            const QString name = xml.name().toString();
            const QString p0 = parent(0);
            stack.push_back(name);
            if (name == QLatin1String("section") && stack.size() == 2) {
                section = xml.attributes().value(QLatin1String("name")).toString();
            } else if (section == QLatin1String("directory")) {
                if (name == QLatin1String("domain") && p0 == QLatin1String("section")) {
                    const QString n = xml.attributes().value(QLatin1String("name")).toString();
                    const QString key = n.toLower();
                    if (m_model.DomainIndex.contains(key)) {
                        const TDomain& first = m_model.Domains[size_t(m_model.DomainIndex.value(key))];
                        add(TConfigProblem::Warning, where(xml),
                            QStringLiteral("A second directory domain \"%1\": the engine uses only the first one "
                                           "(%2), and the users and groups here are not found.")
                                .arg(n, rel(fileOf(first.Where))));
                        domain = -2;
                    } else {
                        m_model.DomainIndex.insert(key, int(m_model.Domains.size()));
                        m_model.Domains.push_back({n, where(xml), {}, {}});
                        domain = int(m_model.Domains.size()) - 1;
                    }
                } else if (domain >= 0) {
                    TDomain& d = m_model.Domains[size_t(domain)];
                    if (name == QLatin1String("group") && p0 == QLatin1String("groups") && parent(2) == QLatin1String("domain")) {
                        const QString n = xml.attributes().value(QLatin1String("name")).toString();
                        auto it = d.Groups.find(n.toLower());
                        if (it == d.Groups.end()) it = d.Groups.insert(n.toLower(), TGroup{n, where(xml), {}});
                        group = &*it;
                        groupDepth = stack.size();
                    } else if (name == QLatin1String("user") && p0 == QLatin1String("users")) {
                        const QString id = xml.attributes().value(QLatin1String("id")).toString();
                        if (xml.attributes().value(QLatin1String("type")) == QLatin1String("pointer")) {
                            if (group && stack.size() == groupDepth + 2) group->Members.push_back({id, where(xml)});
                        } else if (!id.isEmpty()) {
                            d.Users.insert(id);
                        }
                    }
                }
            } else if (section == QLatin1String("configuration")) {
                if (name == QLatin1String("configuration"))
                    sofia = xml.attributes().value(QLatin1String("name")) == QLatin1String("sofia.conf");
                else if (sofia && name == QLatin1String("profile") && p0 == QLatin1String("profiles"))
                    profile = xml.attributes().value(QLatin1String("name")).toString();
                else if (sofia && name == QLatin1String("gateway") && p0 == QLatin1String("gateways")) {
                    const QString n = xml.attributes().value(QLatin1String("name")).toString();
                    m_model.Gateways.push_back({n, profile, where(xml)});
                    m_model.GatewayNames.insert(n);
                } else if (sofia && name == QLatin1String("param") && p0 == QLatin1String("settings")
                           && parent(2) == QLatin1String("profile")
                           && xml.attributes().value(QLatin1String("name")) == QLatin1String("force-register-domain")) {
                    m_model.RegisterDomains.push_back({xml.attributes().value(QLatin1String("value")).toString(), profile, where(xml)});
                }
            } else if (section == QLatin1String("dialplan")) {
                if (name == QLatin1String("context") && p0 == QLatin1String("section")) {
                    m_model.Contexts.push_back({xml.attributes().value(QLatin1String("name")).toString(), where(xml), {}});
                    context = &m_model.Contexts.back();
                } else if (context && name == QLatin1String("extension") && p0 == QLatin1String("context")) {
                    TExtension e;
                    e.Name = xml.attributes().value(QLatin1String("name")).toString();
                    e.Continue = xml.attributes().value(QLatin1String("continue")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
                    e.Where = where(xml);
                    context->Extensions.push_back(std::move(e));
                    extension = &context->Extensions.back();
                } else if (extension && name == QLatin1String("condition") && p0 == QLatin1String("extension")) {
                    extension->Conditions.push_back({xml.attributes().value(QLatin1String("field")).toString(),
                                                     xml.attributes().value(QLatin1String("expression")).toString(), where(xml)});
                } else if (extension && name == QLatin1String("action") && p0 == QLatin1String("condition")) {
                    extension->Actions.push_back({xml.attributes().value(QLatin1String("application")).toString(),
                                                  xml.attributes().value(QLatin1String("data")).toString(), where(xml)});
                }
            }
        }
        if (xml.hasError()) {
            *error = xml.errorString();
            *line = int(xml.lineNumber());
            return false;
        }
        return true;
    }

    QString fileOf(const TWhere& w) const { return w.File >= 0 ? m_pp.Files[w.File] : QString(); }

    void reportPreprocessor()
    {
        const bool haveVars = QFileInfo(m_wd + QStringLiteral("/vars.xml")).isFile();
        for (const auto& u : m_pp.Undefined) {
            if (u.InComment) continue;
            const QString file = u.File >= 0 ? m_pp.Files[u.File] : QString();
            // Kestrix's own files name only what its vars.xml defines; the
            // server's other files may rely on an empty value (the stock
            // internal-ipv6 profile does), so there it is a warning.
            const bool own = !ConfigCheck::RecordFileOf(file).isEmpty();
            add(haveVars && own ? TConfigProblem::Error : TConfigProblem::Warning, file, u.Line,
                haveVars ? QStringLiteral("\"$${%1}\" is not defined in vars.xml, so the engine puts an empty value "
                                          "in its place.")
                               .arg(u.Name)
                         : QStringLiteral("\"$${%1}\" cannot be checked: the working directory has no vars.xml "
                                          "(download the server's configuration first).")
                               .arg(u.Name));
        }
        for (const auto& p : m_pp.Problems) {
            const QString file = p.File >= 0 ? m_pp.Files[p.File] : QString();
            if (p.Missing)
                add(TConfigProblem::Error, file, p.Line,
                    QStringLiteral("The included file %1 does not exist, so what it should hold is missing on the "
                                   "server.")
                        .arg(rel(p.Target)));
            else
                add(TConfigProblem::Error, file, p.Line,
                    p.Target.isEmpty() ? QStringLiteral("The file %1: %2.").arg(rel(file), p.Text)
                                       : QStringLiteral("The included file %1 %2.").arg(rel(p.Target), p.Text));
        }
    }

    const TDomain* findDomain(const QString& name) const
    {
        const auto it = m_model.DomainIndex.constFind(name.toLower());
        return it == m_model.DomainIndex.constEnd() ? nullptr : &m_model.Domains[size_t(*it)];
    }

    void checkDirectory()
    {
        for (const TDomain& d : m_model.Domains)
            for (const TGroup& g : d.Groups)
                for (const auto& [id, w] : g.Members)
                    if (!m_incomplete && !d.Users.contains(id))
                        add(TConfigProblem::Warning, w,
                            QStringLiteral("The call group \"%1\" lists %2, which is no user of the domain %3; the "
                                           "group rings only its other members.")
                                .arg(g.Name, id, d.Name));
        for (const TRegisterDomain& r : m_model.RegisterDomains) {
            if (r.Value.contains(QLatin1String("${")) || r.Value.isEmpty()) continue;
            if (!findDomain(r.Value))
                add(TConfigProblem::Error, r.Where,
                    QStringLiteral("Phones of the SIP profile \"%1\" register in the domain \"%2\", but no directory "
                                   "domain has that name, so no phone can register or call.")
                        .arg(r.Profile, r.Value));
        }
    }

    void checkGateways()
    {
        static const QRegularExpression valid(QStringLiteral("^[\\w.\\-_]+$"));
        for (const TGatewayDef& g : m_model.Gateways)
            if (!valid.match(g.Name).hasMatch())
                add(TConfigProblem::Error, g.Where,
                    QStringLiteral("The gateway name \"%1\" has characters the engine does not accept (only letters, "
                                   "digits, \"_\", \".\" and \"-\"), so the engine ignores this trunk.")
                        .arg(g.Name));
    }

    // The dial strings of a bridge: a leading {...} and each [...] left off.
    static QStringList dialStrings(const QString& data)
    {
        QStringList out;
        QString cur;
        int depth = 0;
        for (int i = 0; i < data.size(); ++i) {
            const QChar c = data[i];
            if (c == u'{' || c == u'[' || c == u'(') ++depth;
            else if ((c == u'}' || c == u']' || c == u')') && depth > 0) --depth;
            if (depth == 0 && (c == u',' || c == u'|')) {
                out << cur;
                cur.clear();
                continue;
            }
            if (depth == 0 && data.mid(i, 3) == QLatin1String(":_:")) {
                out << cur;
                cur.clear();
                i += 2;
                continue;
            }
            cur += c;
        }
        out << cur;
        for (QString& s : out) {
            s = s.trimmed();
            while (s.startsWith(u'{') || s.startsWith(u'[')) {
                const QChar close = s.startsWith(u'{') ? u'}' : u']';
                int d = 0, end = -1;
                for (int i = 0; i < s.size(); ++i) {
                    if (s[i] == s[0]) ++d;
                    else if (s[i] == close && --d == 0) {
                        end = i;
                        break;
                    }
                }
                if (end < 0) break;
                s = s.mid(end + 1).trimmed();
            }
        }
        return out;
    }

    void checkTarget(const QString& kind, QString target, const TWhere& w)
    {
        if (target.contains(u'$') || m_incomplete) return; // decided while the call runs
        const int at = target.indexOf(u'@');
        if (at < 0) return;
        const QString name = target.left(at);
        const QString domainName = target.mid(at + 1);
        const TDomain* d = findDomain(domainName);
        if (!d) {
            add(TConfigProblem::Error, w,
                QStringLiteral("Calls here go to the %1 %2@%3, but there is no directory domain \"%3\", so these calls "
                               "fail.")
                    .arg(kind, name, domainName));
            return;
        }
        if (kind == QLatin1String("user") ? !d->Users.contains(name) : !d->Groups.contains(name.toLower()))
            add(TConfigProblem::Error, w,
                kind == QLatin1String("user")
                    ? QStringLiteral("Calls here go to the user %1 of the domain %2, but there is no such user, so "
                                     "these calls fail.")
                          .arg(name, d->Name)
                    : QStringLiteral("Calls here ring the call group \"%1\" of the domain %2, but there is no such "
                                     "group, so these calls fail.")
                          .arg(name, d->Name));
    }

    void checkBridge(const TAction& a)
    {
        static const QRegularExpression groupCall(QStringLiteral("\\$\\{group_call\\(([^)]*)\\)\\}"));
        for (auto it = groupCall.globalMatch(a.Data); it.hasNext();) {
            QString target = it.next().captured(1);
            const int plus = target.lastIndexOf(u'+');
            if (plus > target.indexOf(u'@')) target.truncate(plus);
            checkTarget(QStringLiteral("call group"), target, a.Where);
        }
        for (const QString& s : dialStrings(a.Data)) {
            if (s.startsWith(QLatin1String("user/"))) checkTarget(QStringLiteral("user"), s.mid(5), a.Where);
            else if (s.startsWith(QLatin1String("group/"))) checkTarget(QStringLiteral("call group"), s.mid(6), a.Where);
            else if (s.startsWith(QLatin1String("sofia/gateway/"))) {
                const QString rest = s.mid(14);
                const QString gw = rest.left(rest.indexOf(u'/'));
                if (gw.contains(u'$') || gw.isEmpty() || m_incomplete) continue;
                if (!m_model.GatewayNames.contains(gw))
                    add(TConfigProblem::Error, a.Where,
                        QStringLiteral("Calls here go out through the trunk gateway \"%1\", but no gateway has that "
                                       "name, so these calls fail.")
                            .arg(gw));
            }
        }
    }

    // The numbers an expression matches when it is a plain list of numbers
    // ("^(201)$", "^201$|^\*95$"); empty when it is a real pattern.
    static QStringList literalNumbers(const QString& expression)
    {
        QStringList out;
        for (QString alt : expression.split(u'|')) {
            if (!alt.startsWith(u'^') || !alt.endsWith(u'$')) return {};
            alt = alt.mid(1, alt.size() - 2);
            if (alt.startsWith(u'(') && alt.endsWith(u')')) alt = alt.mid(1, alt.size() - 2);
            QString lit;
            for (int i = 0; i < alt.size(); ++i) {
                const QChar c = alt[i];
                if (c == u'\\' && i + 1 < alt.size() && !alt[i + 1].isLetterOrNumber()) {
                    lit += alt[++i];
                    continue;
                }
                if (QStringLiteral(".[]{}()?*+\\^$").contains(c)) return {};
                lit += c;
            }
            if (lit.isEmpty()) return {};
            out << lit;
        }
        return out;
    }

    static QString describe(const TExtension& e) { return QStringLiteral("\"%1\"").arg(e.Name); }

    void checkDialplan()
    {
        for (const TContext& c : m_model.Contexts) {
            QHash<QString, const TExtension*> byNumber;   // earlier extensions that take every call to a number
            std::vector<std::pair<QRegularExpression, const TExtension*>> byPattern;
            QHash<QString, const TExtension*> bySignature; // earlier extensions by their whole set of conditions
            for (const TExtension& e : c.Extensions) {
                bool transferred = false;
                for (const TAction& a : e.Actions) {
                    if (transferred) {
                        add(TConfigProblem::Warning, a.Where,
                            QStringLiteral("This step of %1 never runs: the transfer before it ends the extension.")
                                .arg(describe(e)));
                        break;
                    }
                    if (a.Application == QLatin1String("bridge")) checkBridge(a);
                    else if (a.Application == QLatin1String("transfer")) transferred = true;
                }
                if (e.Conditions.empty()) continue;
                // Shadowed: an earlier extension that stops the search takes this one's calls.
                QString signature;
                for (const TCondition& k : e.Conditions) signature += k.Field + u'\x1f' + k.Expression + u'\x1e';
                const TCondition* number = nullptr;
                for (const TCondition& k : e.Conditions)
                    if (k.Field == QLatin1String("destination_number")) number = &k;
                bool reported = false;
                const QStringList numbers = number ? literalNumbers(number->Expression) : QStringList();
                for (const QString& n : numbers) {
                    if (reported) break;
                    const TExtension* first = byNumber.value(n);
                    for (size_t i = 0; !first && i < byPattern.size(); ++i)
                        if (byPattern[i].first.match(n).hasMatch()) first = byPattern[i].second;
                    if (first) {
                        add(TConfigProblem::Error, e.Where,
                            QStringLiteral("%1 never runs for the number %2: %3 (%4) comes before it in the context "
                                           "%5 and takes the same number.")
                                .arg(describe(e), n, describe(*first), rel(fileOf(first->Where)), c.Name));
                        reported = true;
                    }
                }
                if (const TExtension* first = reported ? nullptr : bySignature.value(signature)) {
                    add(TConfigProblem::Error, e.Where,
                        QStringLiteral("%1 never runs: %2 (%3) comes before it in the context %4 and matches the same "
                                       "numbers.")
                            .arg(describe(e), describe(*first), rel(fileOf(first->Where)), c.Name));
                    reported = true;
                }
                if (e.Continue) continue;
                if (!bySignature.contains(signature)) bySignature.insert(signature, &e);
                // Only an extension whose one condition is the number takes every call to it.
                if (e.Conditions.size() != 1 || !number) continue;
                if (!numbers.isEmpty()) {
                    for (const QString& n : numbers)
                        if (!byNumber.contains(n)) byNumber.insert(n, &e);
                } else {
                    QRegularExpression re(number->Expression);
                    if (re.isValid()) byPattern.emplace_back(std::move(re), &e);
                }
            }
        }
    }
};

} // namespace

QString ConfigCheck::RecordFileOf(const QString& absoluteXmlFile)
{
    if (!absoluteXmlFile.endsWith(QLatin1String(".xml"))) return {};
    const QString base = absoluteXmlFile.chopped(3);
    for (const char* ext : RecordExtensions) {
        const QString candidate = base + QLatin1String(ext);
        if (QFileInfo::exists(candidate)) return candidate;
    }
    return {};
}

TConfigCheckResult ConfigCheck::Run(const QString& workingDir)
{
    return TChecker(workingDir).Run();
}
