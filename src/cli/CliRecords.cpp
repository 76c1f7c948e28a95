/*
 * Builds command descriptions, turns failed checks into command failures, enters returned pending
 * deletes into the database's list and prints delete confirmations. TCliBulkWrite copies the
 * pending list when it is made, so it must be made before the import changes that list; Commit
 * saves the list and then the batch, and puts the copy back if either step throws.
 */
#include "cli/CliRecords.h"
#include "core/DBInterface.h"

namespace CliRecords {

TCliCommand Command(const QString& group, const QString& verb, const QString& arguments, int minArgs, int maxArgs,
                    const QString& summary, const QString& details, std::function<void(TCliContext&)> run)
{
    TCliCommand c;
    c.Group = group;
    c.Verb = verb;
    c.Arguments = arguments;
    c.MinArgs = minArgs;
    c.MaxArgs = maxArgs;
    c.Summary = summary;
    c.Details = details;
    c.Run = std::move(run);
    return c;
}

void Require(const TCheckResult& check)
{
    if (!check.Ok()) throw ECliFailure(check.Message);
}

void EnterPendingDeletes(TDBInterface& db, const std::vector<TFileNeedingCommiting>& deletes)
{
    for (const TFileNeedingCommiting& d : deletes) db.FilesNeedingCommiting->Add(d);
}

void PrintDeleted(TCliContext& ctx, const QString& kind, const QString& key)
{
    if (ctx.Json()) CliOut::PrintJson(QJsonObject{{QStringLiteral("Deleted"), key}, {QStringLiteral("Kind"), kind}});
    else CliOut::Print(QStringLiteral("Deleted %1 %2.").arg(kind, key));
}

} // namespace CliRecords

TCliBulkWrite::TCliBulkWrite(TDBInterface& db) : m_db(db), m_pendingBefore(*db.FilesNeedingCommiting) {}

void TCliBulkWrite::Commit()
{
    try {
        // The pending list is saved before the batch is committed, and an exception from either
        // step reaches the catch below.
        m_db.SaveFilesNeedingCommiting();
        m_batch.Commit();
    } catch (...) {
        // Nothing of the batch is in place: neither are its pending entries.
        *m_db.FilesNeedingCommiting = m_pendingBefore;
        m_db.FilesNeedingCommiting->ForgetStored();
        // The failure is thrown again after the list is restored, so the command still fails.
        throw;
    }
}
