// The preview of pending changes: each against the untouched copy of what
// the server sent at the last download (or placed at the last commit).
#include "core/DBInterface.h"
#include "store/Store.h"
#include "store/TextDiff.h"
#include "sync/ServerCopy.h"

#include <QDir>
#include <QFileInfo>

// Gives the lowercase label of each kind. Invalid, and any value not listed, gives "invalid".
QString TDBInterface::PreviewKindName(TPendingPreview::TKind kind)
{
    switch (kind) {
    case TPendingPreview::Changed: return QStringLiteral("changed");
    case TPendingPreview::Unchanged: return QStringLiteral("unchanged");
    case TPendingPreview::NewFile: return QStringLiteral("new");
    case TPendingPreview::Unknown: return QStringLiteral("unknown");
    case TPendingPreview::Deleted: return QStringLiteral("deleted");
    case TPendingPreview::DeletedUnknown: return QStringLiteral("deleted-unknown");
    case TPendingPreview::LocalMissing: return QStringLiteral("local-missing");
    case TPendingPreview::Invalid: break;
    }
    return QStringLiteral("invalid");
}

TDBInterface::TPendingPreview TDBInterface::PreviewPendingChange(const TFileNeedingCommiting& e) const
{
    TPendingPreview p;
    p.ServerFile = e.DestFolder + e.SrcFile;
    const QString conf = QLatin1String(Store::ServerConfDir);
    const QString wd = WorkingDir();
    // Whether a download kept a copy at all: without one nothing is known.
    const bool haveCopy = !ServerCopy::ReadManifest(wd, conf).isEmpty();
    QByteArray server;
    // The server's bytes come from the local copy kept at the last download or commit, not from
    // the server itself.
    const bool onServer = ServerCopy::ReadServerFile(wd, conf, e.DestFolder, e.SrcFile, server);
    const QString serverLabel = p.ServerFile + QStringLiteral("\t(server)");

    if (e.ActionType == fnaaDelete) {
        if (!onServer) {
            // With a copy, the server did not have the file. Without one, whether it did is
            // unknown.
            p.Kind = TPendingPreview::DeletedUnknown;
            p.Note = haveCopy ? QStringLiteral("Deletes %1 on the server, which did not have it at the last download.").arg(p.ServerFile)
                              : QStringLiteral("Deletes %1 on the server; no copy of it was kept by a download.").arg(p.ServerFile);
            return p;
        }
        p.Kind = TPendingPreview::Deleted;
        p.Note = QStringLiteral("Deletes %1 on the server.").arg(p.ServerFile);
        // The whole server file shows as removed, with /dev/null as the new side.
        p.Diff = TextDiff::Unified(server, QByteArray(), serverLabel, QStringLiteral("/dev/null"));
        return p;
    }
    // Any other action keeps Kind at the value TPendingPreview starts with, and leaves Diff empty.
    if (e.ActionType != fnaaPut) {
        p.Note = QStringLiteral("This change is neither an upload nor a deletion and cannot be sent.");
        return p;
    }
    p.LocalFile = Store::WithTrailingDelimiter(e.SrcFolder) + e.SrcFile;
    QByteArray mine;
    // An upload whose local file is gone cannot be previewed or sent.
    if (!Store::ReadFileBytes(p.LocalFile, mine)) {
        p.Kind = TPendingPreview::LocalMissing;
        p.Note = QStringLiteral("The local file %1 does not exist; this upload cannot be sent.").arg(p.LocalFile);
        return p;
    }
    const QString localLabel = p.LocalFile + QStringLiteral("\t(pending)");
    if (onServer) {
        p.Diff = TextDiff::Unified(server, mine, serverLabel, localLabel);
        // An empty diff means the upload would send bytes identical to the server's copy.
        p.Kind = p.Diff.isEmpty() ? TPendingPreview::Unchanged : TPendingPreview::Changed;
        p.Note = p.Diff.isEmpty() ? QStringLiteral("Uploads %1, which is the same as the server's copy.").arg(p.ServerFile)
                                  : QStringLiteral("Changes %1 on the server.").arg(p.ServerFile);
        return p;
    }
    // With a copy, a file absent from it is new on the server. Without a copy, the kind is
    // Unknown, yet the diff is still shown against an empty file.
    p.Kind = haveCopy ? TPendingPreview::NewFile : TPendingPreview::Unknown;
    p.Note = haveCopy ? QStringLiteral("New file %1 on the server; shown against an empty file.").arg(p.ServerFile)
                      : QStringLiteral("No download kept a copy of the server's files, so %1 is shown against an "
                                       "empty file.").arg(p.ServerFile);
    p.Diff = TextDiff::Unified(QByteArray(), mine, QStringLiteral("/dev/null"), localLabel);
    return p;
}
