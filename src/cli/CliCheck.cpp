// check: the configuration check that also runs before every commit.
#include "cli/CliCheck.h"

#include "cli/CliRecords.h"
#include "cli/CliSession.h"
#include "core/DBInterface.h"

#include <QDir>

// Packs the counts and timing of a check with each problem's own JSON, in the order of r.Problems;
// runCheck adds Ok and WorkingDir on top of this object.
QJsonObject CliCheck::Json(const TConfigCheckResult& r)
{
    QJsonArray problems;
    for (const TConfigProblem& p : r.Problems) problems.append(p.ToJson());
    return QJsonObject{{QStringLiteral("Errors"), r.Errors},
                       {QStringLiteral("Warnings"), r.Warnings},
                       {QStringLiteral("FilesRead"), r.FilesRead},
                       {QStringLiteral("Milliseconds"), r.Milliseconds},
                       {QStringLiteral("Problems"), problems}};
}

// One text line per problem, in the order of r.Problems; an empty list when the check found
// nothing.
QStringList CliCheck::Lines(const TConfigCheckResult& r)
{
    QStringList lines;
    for (const TConfigProblem& p : r.Problems) lines << p.Text();
    return lines;
}

namespace {

// The problems are printed first and judged only afterwards, so with errors the failure message
// follows the list it points back to ("see above").
void runCheck(TCliContext& ctx)
{
    TDBInterface& db = ctx.DbWithoutRecords();
    const TConfigCheckResult r = db.CheckConfiguration();
    if (ctx.Json()) {
        QJsonObject o = CliCheck::Json(r);
        // Ok is the inverse of HasErrors, so a result with warnings but no errors still reports Ok
        // as true.
        o.insert(QStringLiteral("Ok"), !r.HasErrors());
        o.insert(QStringLiteral("WorkingDir"), db.WorkingDir());
        CliOut::PrintJson(o);
    } else {
        for (const QString& l : CliCheck::Lines(r)) CliOut::Print(l);
    }
    // Errors end the command through ECliFailure, which the help text ties to a non-zero status;
    // in JSON mode the whole object is already out by then.
    if (r.HasErrors())
        throw ECliFailure(QStringLiteral("The configuration in %1 has %2 (see above): a commit would need --force.")
                              .arg(QDir::toNativeSeparators(db.WorkingDir()), r.Summary()));
    // The closing summary line appears only in text mode and only without errors, because the
    // error path never returns to this point.
    if (!ctx.Json())
        CliOut::Print(QStringLiteral("The configuration in %1 was checked: %2.")
                          .arg(QDir::toNativeSeparators(db.WorkingDir()), r.Summary()));
}

} // namespace

// check takes no positional arguments (zero at least, zero at most).
void Cli::RegisterCheckCommands(TCliApp& app)
{
    TCliCommand check = CliRecords::Command(
        QStringLiteral("check"), QString(), QString(), 0, 0,
        QStringLiteral("Check the working directory as FreeSWITCH would read it on the server."),
        QStringLiteral("The files are put together as the engine's preprocessor does (includes, $${...} from\n"
                       "vars.xml) and looked through for what would break calls or registrations: files that do\n"
                       "not parse, undefined variables, calls to users, call groups or trunks that do not exist,\n"
                       "gateway names the engine refuses, two entries or routes for one number, a register domain\n"
                       "without a directory domain, steps after a transfer. Each problem names its file, line and\n"
                       "record. The status is non-zero when there are errors; commit refuses them without --force."),
        runCheck);
    app.Add(check);
}
