/*
 * Runs kestrix-cli's command line. TCliApp keeps the registered commands and the global options,
 * builds the three help texts, and maps exceptions to exit statuses in Run: 2 for usage errors, 1
 * for failures. dispatch parses twice. The first pass reads only the global options up to the
 * first word; the group and verb are then resolved; the second pass reads the remaining words with
 * the command's own options plus the global ones. TCliContext gives the running command lazy
 * access to the session, the database interface and the root password. Its Finish is called
 * whether the command returns or throws.
 */
#include "cli/CliApp.h"
#include "cli/CliOutput.h"
#include "cli/CliPassword.h"
#include "cli/CliSession.h"
#include "core/DBInterface.h"
#include "store/KxError.h"
#include "store/Store.h"

#include <algorithm>

namespace {
const QString ProgramName = QStringLiteral("kestrix-cli");

// Builds a synopsis such as "-w, --workdir DIR": one-letter names get one dash, longer names two,
// and the value name follows if there is one.
QString optionSynopsis(const QCommandLineOption& o)
{
    QStringList names;
    for (const QString& n : o.names()) names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    QString s = names.join(QStringLiteral(", "));
    if (!o.valueName().isEmpty()) s += u' ' + o.valueName();
    return s;
}

// Makes two passes: first the widest synopsis, then each line padded to that width, so all
// descriptions start in one column.
QString formatOptions(const std::vector<QCommandLineOption>& options)
{
    qsizetype width = 0;
    for (const auto& o : options) width = std::max(width, optionSynopsis(o).size());
    QString text;
    for (const auto& o : options)
        text += QStringLiteral("  ") + optionSynopsis(o).leftJustified(width) + QStringLiteral("  ") + o.description()
                + u'\n';
    return text;
}
} // namespace

// ---- Context --------------------------------------------------------------

TCliContext::TCliContext(const TCliCommand& command, const QCommandLineParser& parser, TCliGlobalOptions options)
    : Command(command), Args(parser), Options(std::move(options))
{
}

TCliContext::~TCliContext() = default;

QStringList TCliContext::Positional() const { return Args.positionalArguments(); }

TCliSession& TCliContext::Session()
{
    // The session is created on the first call and reused afterwards; it gets the options as they
    // were when the context was built.
    if (!m_session) m_session = std::make_unique<TCliSession>(Options);
    return *m_session;
}

TDBInterface& TCliContext::Db()
{
    TCliSession& s = Session();
    // Opens with true and loads the records, whereas DbWithoutRecords opens with false and loads
    // nothing.
    s.Open(true);
    s.LoadRecords();
    return s.Db();
}

TDBInterface& TCliContext::DbWithoutRecords()
{
    TCliSession& s = Session();
    s.Open(false);
    return s.Db();
}

QString TCliContext::RootPassword()
{
    // The password is asked for at most once per context; the cached value is returned even if it
    // is empty.
    if (m_passwordKnown) return m_password;
    // Order of sources: the file, then standard input, then a terminal prompt; with none of them
    // the result is a usage error (status 2).
    if (!Options.PasswordFile.isEmpty()) m_password = CliPassword::FromFile(Options.PasswordFile);
    else if (Options.PasswordStdin) m_password = CliPassword::FromStdin();
    else if (CliPassword::CanPrompt()) {
        // The server appears in the prompt only if a session already exists; asking for the
        // password does not create one.
        const QString server = m_session ? m_session->Server() : QString();
        m_password = CliPassword::Prompt(server.isEmpty() ? QStringLiteral("Root password: ")
                                                          : QStringLiteral("Root password for %1: ").arg(server));
    } else
        throw ECliUsage(QStringLiteral("The root password is needed: give --password-file FILE or --password-stdin, "
                                       "or run the command on a terminal to be asked for it."));
    m_passwordKnown = true;
    return m_password;
}

void TCliContext::Finish()
{
    // Without a session nothing was opened, so there is nothing to store.
    if (m_session) m_session->StorePending();
}

// ---- Application ------------------------------------------------------------

TCliApp::TCliApp()
{
    // Every command shares these options. Help and version are declared here so that both parser
    // passes in dispatch recognise them.
    m_global = {
        QCommandLineOption({QStringLiteral("w"), QStringLiteral("workdir")},
                           QStringLiteral("Working directory (default: the one the window uses)."), QStringLiteral("DIR")),
        QCommandLineOption({QStringLiteral("d"), QStringLiteral("domain")},
                           QStringLiteral("Domain (default: the domain of the last connection)."),
                           QStringLiteral("DOMAIN")),
        QCommandLineOption({QStringLiteral("s"), QStringLiteral("server")},
                           QStringLiteral("Server address, host or host:port, or \"local\" (default: the address of "
                                          "the last connection)."),
                           QStringLiteral("ADDRESS")),
        QCommandLineOption(QStringLiteral("password-file"),
                           QStringLiteral("Read the server's root password from the first line of FILE."),
                           QStringLiteral("FILE")),
        QCommandLineOption(QStringLiteral("password-stdin"),
                           QStringLiteral("Read the server's root password from the first line of standard input.")),
        QCommandLineOption(QStringLiteral("json"), QStringLiteral("Print JSON for scripts instead of text.")),
        QCommandLineOption({QStringLiteral("v"), QStringLiteral("verbose")},
                           QStringLiteral("Show progress and the transfer tools' output on standard error.")),
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show help and exit.")),
        QCommandLineOption(QStringLiteral("version"), QStringLiteral("Show the version and exit.")),
    };
}

void TCliApp::Add(TCliCommand command) { m_commands.push_back(std::move(command)); }

// A linear search where the first match wins, so a later duplicate registration is never found. An
// empty verb finds a one-word command.
const TCliCommand* TCliApp::find(const QString& group, const QString& verb) const
{
    for (const TCliCommand& c : m_commands)
        if (c.Group == group && c.Verb == verb) return &c;
    return nullptr;
}

bool TCliApp::isGroup(const QString& word) const
{
    return std::any_of(m_commands.begin(), m_commands.end(), [&](const TCliCommand& c) { return c.Group == word; });
}

QString TCliApp::GeneralHelp() const
{
    QString text = QStringLiteral("Usage: %1 [options] COMMAND [arguments]\n\n"
                                  "Administers the Kestrix telephone system from a shell: the same records, "
                                  "settings and\npending changes as the Kestrix window.\n\nCommands:\n")
                       .arg(ProgramName);
    qsizetype width = 0;
    // The width is taken from Words(), so two-word and one-word commands line up in one column.
    for (const TCliCommand& c : m_commands) width = std::max(width, c.Words().size());
    for (const TCliCommand& c : m_commands)
        text += QStringLiteral("  ") + c.Words().leftJustified(width) + QStringLiteral("  ") + c.Summary + u'\n';
    text += QStringLiteral("\nOptions (accepted by every command):\n") + formatOptions(m_global);
    text += QStringLiteral("\nRun \"%1 COMMAND --help\" for the arguments of a command.\n"
                           "Exit status: 0 done, 1 failed (the reason on standard error), 2 wrong command line.\n")
                .arg(ProgramName);
    return text;
}

QString TCliApp::GroupHelp(const QString& group) const
{
    QString text = QStringLiteral("Usage: %1 %2 VERB [arguments]\n\nVerbs:\n").arg(ProgramName, group);
    qsizetype width = 0;
    for (const TCliCommand& c : m_commands)
        if (c.Group == group) width = std::max(width, c.Verb.size());
    for (const TCliCommand& c : m_commands)
        if (c.Group == group) text += QStringLiteral("  ") + c.Verb.leftJustified(width) + QStringLiteral("  ") + c.Summary + u'\n';
    text += QStringLiteral("\nRun \"%1 %2 VERB --help\" for the arguments of a verb.\n").arg(ProgramName, group);
    return text;
}

QString TCliApp::CommandHelp(const TCliCommand& c) const
{
    QString text = QStringLiteral("Usage: %1 %2 [options]").arg(ProgramName, c.Words());
    if (!c.Arguments.isEmpty()) text += u' ' + c.Arguments;
    text += QStringLiteral("\n\n") + c.Summary + u'\n';
    // A newline is added only when Details does not already end with one.
    if (!c.Details.isEmpty()) text += u'\n' + c.Details + (c.Details.endsWith(u'\n') ? QString() : QStringLiteral("\n"));
    if (!c.Options.empty()) text += QStringLiteral("\nOptions:\n") + formatOptions(c.Options);
    text += QStringLiteral("\nGlobal options:\n") + formatOptions(m_global);
    return text;
}

int TCliApp::Run(const QStringList& arguments)
{
    try {
        return dispatch(arguments);
    } catch (const ECliUsage& e) {
        // OneLine flattens the message to one line. Exception types not listed here are not caught
        // and leave Run.
        CliOut::Warn(ProgramName + QStringLiteral(": ") + CliOut::OneLine(e.Message));
        return 2;
    } catch (const ECliFailure& e) {
        // For a failure, its detail lines are printed first and the message last, just above the
        // prompt.
        for (const QString& d : e.Details) CliOut::Warn(d);
        CliOut::Warn(ProgramName + QStringLiteral(": ") + CliOut::OneLine(e.Message));
        return 1;
    } catch (const EKXError& e) {
        CliOut::Warn(ProgramName + QStringLiteral(": ") + CliOut::OneLine(e.Message));
        return 1;
    } catch (const std::exception& e) {
        CliOut::Warn(ProgramName + QStringLiteral(": ") + CliOut::OneLine(QString::fromUtf8(e.what())));
        return 1;
    }
}

int TCliApp::dispatch(const QStringList& arguments)
{
    // First pass: global options before the command words.
    QCommandLineParser first;
    // ParseAsLongOptions reads "-workdir" as "--workdir". ParseAsPositionalArguments stops option
    // parsing at the first plain word, so the command's own options after it are left for the
    // second pass.
    first.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    first.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    for (const auto& o : m_global) first.addOption(o);
    // A command option written before the command words is unknown here and gives a usage error.
    if (!first.parse(arguments)) throw ECliUsage(first.errorText() + QStringLiteral(" (see --help)"));
    // --version is answered before any command is looked up.
    if (first.isSet(QStringLiteral("version"))) {
        CliOut::Print(QString::fromLatin1(Store::ProgramVersion));
        return 0;
    }
    QStringList rest = first.positionalArguments();
    if (rest.isEmpty() || rest.first() == u"help") {
        // "help users" is dispatched again as "users --help", keeping only the program name;
        // global options given before "help" are not passed on.
        if (rest.size() > 1 && !rest[1].startsWith(u'-')) return dispatch({arguments.first(), rest[1], QStringLiteral("--help")});
        // A bare invocation prints the general help on standard error and exits with 2; "help" or
        // --help prints it on standard output and exits with 0.
        if (rest.isEmpty() && !first.isSet(QStringLiteral("help"))) {
            CliOut::Warn(GeneralHelp());
            throw ECliUsage(QStringLiteral("No command given."));
        }
        CliOut::PrintRaw(GeneralHelp());
        return 0;
    }

    // The command words.
    const QString group = rest.takeFirst();
    const TCliCommand* command = find(group, QString());
    // A one-word command may have verbs too ("pending", "pending drop").
    if (command && !rest.isEmpty() && !rest.first().startsWith(u'-')) {
        if (const TCliCommand* withVerb = find(group, rest.first())) {
            command = withVerb;
            rest.removeFirst();
        }
    }
    if (!command) {
        if (!isGroup(group))
            throw ECliUsage(QStringLiteral("Unknown command \"%1\" (see %2 --help).").arg(group, ProgramName));
        // When a group is given without a verb, help that was asked for goes to standard output
        // with status 0; otherwise the group help goes to standard error along with a usage error.
        if (rest.isEmpty() || rest.first().startsWith(u'-')) {
            const bool help = first.isSet(QStringLiteral("help")) || rest.contains(QStringLiteral("--help"))
                              || rest.contains(QStringLiteral("-h"));
            if (help) {
                CliOut::PrintRaw(GroupHelp(group));
                return 0;
            }
            CliOut::Warn(GroupHelp(group));
            throw ECliUsage(QStringLiteral("\"%1\" needs a verb.").arg(group));
        }
        const QString verb = rest.takeFirst();
        command = find(group, verb);
        if (!command)
            throw ECliUsage(QStringLiteral("Unknown command \"%1 %2\" (see %3 %1 --help).").arg(group, verb, ProgramName));
    }

    // Second pass: the command's own options, global options again, arguments.
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const auto& o : m_global) parser.addOption(o);
    for (const auto& o : command->Options) parser.addOption(o);
    // The second pass sees the program name plus the words left over, so global options may appear
    // again after the command words.
    if (!parser.parse(QStringList{arguments.first()} + rest))
        throw ECliUsage(parser.errorText() + QStringLiteral(" (see %1 %2 --help)").arg(ProgramName, command->Words()));
    // Help from either pass is shown before the argument count is checked, so "users add --help"
    // works without arguments.
    if (first.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help"))) {
        CliOut::PrintRaw(CommandHelp(*command));
        return 0;
    }
    const int n = int(parser.positionalArguments().size());
    // A MaxArgs of -1 means no upper limit. For example, with MinArgs 1 and MaxArgs 1, two
    // positional arguments are refused.
    if (n < command->MinArgs || (command->MaxArgs >= 0 && n > command->MaxArgs)) {
        // trimmed() drops the trailing space left when the command has no argument synopsis.
        const QString usage = (ProgramName + u' ' + command->Words() + u' ' + command->Arguments).trimmed();
        throw ECliUsage(QStringLiteral("Wrong number of arguments; usage: %1 (see --help).").arg(usage));
    }

    auto value = [&](const QString& name) {
        // A value given after the command words overrides one given before them: "-d a users list
        // -d b" uses b.
        return parser.isSet(name) ? parser.value(name) : first.value(name);
    };
    auto flag = [&](const QString& name) { return parser.isSet(name) || first.isSet(name); };
    TCliGlobalOptions options;
    options.WorkingDir = value(QStringLiteral("workdir"));
    options.Domain = value(QStringLiteral("domain"));
    options.Server = value(QStringLiteral("server"));
    options.PasswordFile = value(QStringLiteral("password-file"));
    options.PasswordStdin = flag(QStringLiteral("password-stdin"));
    options.Json = flag(QStringLiteral("json"));
    options.Verbose = flag(QStringLiteral("verbose"));
    // The check runs after both passes are merged, so the conflict is caught wherever the two
    // options were written.
    if (!options.PasswordFile.isEmpty() && options.PasswordStdin)
        throw ECliUsage(QStringLiteral("Give either --password-file or --password-stdin, not both."));

    TCliContext context(*command, parser, options);
    try {
        // If the command throws, Finish still runs and the original exception is then rethrown. An
        // EKXError from Finish is only printed, so it does not replace the first error.
        command->Run(context);
    } catch (...) {
        // Keep what was done before the failure (files written, their
        // pending uploads); a failure to store is reported after the first.
        try {
            context.Finish();
        } catch (const EKXError& e) {
            CliOut::Warn(ProgramName + QStringLiteral(": ") + CliOut::OneLine(e.Message));
        }
        throw;
    }
    // On success Finish runs here; if it throws, the error reaches Run and the exit status is 1.
    context.Finish();
    return 0;
}
