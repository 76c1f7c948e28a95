// pending: the files waiting to be committed to the server.
#include "cli/CliApp.h"
#include "cli/CliOutput.h"
#include "core/DBInterface.h"
#include "cli/CliSession.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace {
// Names the two action codes; any other value is shown with its number, e.g. 7 gives "invalid
// (7)".
QString actionName(qint32 action)
{
    switch (action) {
    case fnaaPut: return QStringLiteral("upload");
    case fnaaDelete: return QStringLiteral("delete");
    default: return QStringLiteral("invalid (%1)").arg(action);
    }
}

const QCommandLineOption DiffOption(QStringLiteral("diff"),
                                   QStringLiteral("Show each change as a unified diff against the server's copy."));

// Each pending change against the untouched copy of the server's files.
void printDiffs(TCliContext& ctx, const TDBInterface& db)
{
    // Each entry gets a preview from PreviewPendingChange; in JSON each carries its diff as text,
    // while in text mode the diffs are joined as bytes.
    const TFilesNeedingCommitingList& list = *db.FilesNeedingCommiting;
    if (ctx.Json()) {
        QJsonArray a;
        for (int i = 0; i < list.Count(); ++i) {
            const TDBInterface::TPendingPreview p = db.PreviewPendingChange(*list.Items(i));
            a.append(QJsonObject{{QStringLiteral("Action"), actionName(list.Items(i)->ActionType)},
                                 {QStringLiteral("ServerFile"), p.ServerFile},
                                 {QStringLiteral("LocalFile"), p.LocalFile},
                                 {QStringLiteral("Status"), TDBInterface::PreviewKindName(p.Kind)},
                                 {QStringLiteral("Note"), p.Note},
                                 {QStringLiteral("Diff"), QString::fromUtf8(p.Diff)}});
        }
        CliOut::PrintJson(a);
        return;
    }
    // With an empty list text mode prints a sentence, while JSON mode above prints an empty array.
    if (list.Count() == 0) {
        CliOut::Print(QStringLiteral("Nothing is waiting to be committed."));
        return;
    }
    QByteArray out;
    for (int i = 0; i < list.Count(); ++i) {
        const TDBInterface::TPendingPreview p = db.PreviewPendingChange(*list.Items(i));
        // Each diff is headed by a "#" line with the 1-based entry number, the action, the server
        // path and the note.
        out += "# " + QByteArray::number(i + 1) + ' ' + actionName(list.Items(i)->ActionType).toUtf8() + ' '
               + p.ServerFile.toUtf8() + ": " + p.Note.toUtf8() + '\n';
        out += p.Diff;
    }
    // The diff goes out as the bytes of the files, whatever their encoding.
    CliOut::PrintBytes(out);
}

void runPending(TCliContext& ctx)
{
    TDBInterface& db = ctx.DbWithoutRecords();
    const TFilesNeedingCommitingList& list = *db.FilesNeedingCommiting;
    // --diff takes over both output modes; without it the list is printed as JSON entries or as a
    // table.
    if (ctx.Args.isSet(DiffOption)) {
        printDiffs(ctx, db);
        return;
    }
    if (ctx.Json()) {
        QJsonArray a;
        for (int i = 0; i < list.Count(); ++i) {
            const TFileNeedingCommiting* e = list.Items(i);
            a.append(QJsonObject{{QStringLiteral("Action"), actionName(e->ActionType)},
                                 {QStringLiteral("ActionType"), e->ActionType},
                                 {QStringLiteral("SrcFile"), e->SrcFile},
                                 {QStringLiteral("SrcFolder"), e->SrcFolder},
                                 {QStringLiteral("DestFolder"), e->DestFolder}});
        }
        CliOut::PrintJson(a);
        return;
    }
    if (list.Count() == 0) {
        CliOut::Print(QStringLiteral("Nothing is waiting to be committed."));
        return;
    }
    QList<QStringList> rows;
    for (int i = 0; i < list.Count(); ++i) {
        const TFileNeedingCommiting* e = list.Items(i);
        // The server path is DestFolder followed by SrcFile; the local column stays empty when
        // SrcFolder is empty.
        rows << QStringList{QString::number(i + 1), actionName(e->ActionType), e->DestFolder + e->SrcFile,
                            e->SrcFolder.isEmpty() ? QString() : e->SrcFolder + e->SrcFile};
    }
    CliOut::PrintTable({QStringLiteral("#"), QStringLiteral("Action"), QStringLiteral("Server file"),
                        QStringLiteral("Local file")},
                       rows);
}
// Message text for one entry: a deletion names the server path, an upload names the local path and
// the server folder.
QString describe(const TFileNeedingCommiting& e)
{
    return e.ActionType == fnaaDelete
               ? QStringLiteral("the deletion of %1%2 on the server").arg(e.DestFolder, e.SrcFile)
               : QStringLiteral("the upload of %1%2 to %3").arg(e.SrcFolder, e.SrcFile, e.DestFolder);
}

// The entry a FILE argument names: its number in the list, its server path,
// its local path, or its bare name when only one entry has it.
int findEntry(const TFilesNeedingCommitingList& list, const QString& what)
{
    // A number from 1 to the list size is taken as an entry number first, so while three or more
    // entries exist the argument 3 picks the third entry even if a file is named 3.
    bool isNumber = false;
    const int n = what.toInt(&isNumber);
    if (isNumber && n >= 1 && n <= list.Count()) return n - 1;
    QList<int> byName;
    for (int i = 0; i < list.Count(); ++i) {
        // Server and local path matches return at once, in list order; bare-name matches are only
        // collected and count only when exactly one entry has that name.
        const TFileNeedingCommiting* e = list.Items(i);
        if (e->DestFolder + e->SrcFile == what) return i;
        // Local paths are compared after QDir::cleanPath, so forms such as dir/./file match too.
        if (!e->SrcFolder.isEmpty() && QDir::cleanPath(e->SrcFolder + e->SrcFile) == QDir::cleanPath(what)) return i;
        if (e->SrcFile == what) byName << i;
    }
    if (byName.size() == 1) return byName.first();
    if (byName.isEmpty())
        throw ECliFailure(QStringLiteral("No pending change is for \"%1\" (see kestrix-cli pending).").arg(what.left(200)));
    QStringList paths;
    for (int i : byName) paths << list.Items(i)->DestFolder + list.Items(i)->SrcFile;
    throw ECliFailure(QStringLiteral("\"%1\" names more than one pending change (%2); give the server path or the "
                                     "number from kestrix-cli pending.")
                          .arg(what.left(200), paths.join(QStringLiteral(", "))));
}

void runDrop(TCliContext& ctx)
{
    TDBInterface& db = ctx.DbWithoutRecords();
    TFilesNeedingCommitingList& list = *db.FilesNeedingCommiting;
    // All names are looked up before anything is dropped, so a wrong one drops nothing.
    QList<int> rows;
    for (const QString& what : ctx.Positional()) {
        const int i = findEntry(list, what);
        // A change named twice, e.g. by number and by path, is dropped once.
        if (!rows.contains(i)) rows << i;
    }
    // Deleting from the highest index down keeps the lower indices valid, e.g. rows 2 and 0 are
    // removed in that order; prepend puts the messages back in list order.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    QStringList dropped;
    for (int i : rows) {
        dropped.prepend(describe(*list.Items(i)));
        list.Delete(i);
    }
    // The shortened list is saved only after all deletions, and the JSON reports how many changes
    // remain.
    db.SaveFilesNeedingCommiting();
    if (ctx.Json()) {
        CliOut::PrintJson(QJsonObject{{QStringLiteral("Dropped"), QJsonArray::fromStringList(dropped)},
                                      {QStringLiteral("Pending"), list.Count()}});
        return;
    }
    for (const QString& d : dropped)
        CliOut::Print(QStringLiteral("Dropped %1; the server keeps the file it has.").arg(d));
}
} // namespace

void Cli::RegisterPendingCommands(TCliApp& app)
{
    TCliCommand list;
    // Verb stays unset here, unlike drop, matching the usage kestrix-cli pending that the drop
    // help refers to.
    list.Group = QStringLiteral("pending");
    list.Summary = QStringLiteral("List the files waiting to be committed to the server.");
    list.Details = QStringLiteral(
        "The list is the one the window shows by enabling Commit: every saved record enters its\n"
        "record file and generated file as uploads, every deleted record its files as deletes.\n"
        "A file entered again takes its earlier entry's place.\n\n"
        "With --diff, each upload is shown as a unified diff (as diff -u writes it) against the\n"
        "untouched copy of the server's file that the last download kept (in .kestrix-server/ of\n"
        "the working directory, brought up to date by every commit); a new file is shown against\n"
        "an empty one, and each delete as the removal of the server's whole file. Each change is\n"
        "headed by a line beginning with \"#\" that says what it does.");
    list.Options = {DiffOption};
    list.Run = runPending;
    app.Add(list);

    TCliCommand drop;
    drop.Group = QStringLiteral("pending");
    drop.Verb = QStringLiteral("drop");
    drop.Arguments = QStringLiteral("FILE ...");
    drop.Summary = QStringLiteral("Take changes out of the list without sending them.");
    drop.Details = QStringLiteral(
        "FILE is the number shown by kestrix-cli pending, the server path, the local path or, when\n"
        "only one change is for it, the bare file name. The server keeps the file it has and the\n"
        "local file stays as it is. Use it for an upload whose local file no longer exists.");
    // At least one FILE; -1 leaves the most open, as "FILE ..." shows.
    drop.MinArgs = 1;
    drop.MaxArgs = -1;
    drop.Run = runDrop;
    app.Add(drop);
}
