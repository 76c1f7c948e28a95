#pragma once
// The local history of what was done to the server: every commit and
// download appends one JSON object on a line of its own to history.jsonl in
// the configuration folder. Lines are only ever appended; a line cut short
// by a crash is skipped when the history is read.
#include "store/fileneedingcommiting.h"
#include "sync/RemoteTransfer.h"

#include <QJsonObject>
#include <QString>
#include <vector>

namespace CommitHistory {

// history.jsonl in the configuration folder.
QString FilePath();
// The account name of the operator running Kestrix.
QString OperatorName();

// The entry for a commit of the entries `sent` (the list before the commit):
// each file with "done" or the reason it failed, and the engine's reply.
QJsonObject CommitEntry(const QString& server, const QString& domain, const std::vector<TFileNeedingCommiting>& sent,
                        const TTransferResult& result);
// The entry for a rollback of the backup `rolledBack`: each file put back
// ("restore") or deleted, the backup the rollback made, the engine's reply.
QJsonObject RollbackEntry(const QString& server, const QString& domain, const QString& rolledBack,
                          const TTransferResult& result);
// The entry for a download: the files the server sent.
QJsonObject DownloadEntry(const QString& server, const QString& domain, const TTransferResult& result);

// Appends one line and makes sure it is on disk; throws EKXError naming the
// file when it cannot.
void Append(const QJsonObject& entry, const QString& path = FilePath());

struct TReadResult {
    std::vector<QJsonObject> Entries; // oldest first
    int Unreadable = 0;               // lines that are not a JSON object
};
TReadResult Read(const QString& path = FilePath());

} // namespace CommitHistory
