#pragma once
// The untouched copy of what the server sent: a hidden folder of the working
// directory (.kestrix-server/) that mirrors the server's configuration tree
// as it was at the last download, brought up to date by every commit. It is
// what a pending change is compared with, and what the next download
// compares the server's tree with, so that only new or changed files travel.
//
// .kestrix-server/files/...   the server's files, with their times
// .kestrix-server/manifest    "kestrix-server-copy 1" LF, the server folder LF,
//                             then per file "<size> <time> <path>" NUL; time
//                             as the server listed it, "-" when unknown
//
// Nothing of it is ever uploaded: it is not a record folder, and pending
// changes that point into it are refused (IsInside).
#include "store/fileneedingcommiting.h"

#include <QHash>
#include <QString>
#include <vector>

namespace ServerCopy {

inline constexpr const char* FolderName = ".kestrix-server";

QString Folder(const QString& workingDir);      // <wd>/.kestrix-server/
QString FilesFolder(const QString& workingDir); // <wd>/.kestrix-server/files/

struct TEntry {
    qint64 Size = -1;
    QString Time; // the server's modification time as listed; "-": unknown
};
// Relative path (below the server folder, "/" separated) -> entry.
using TManifest = QHash<QString, TEntry>;

// The manifest of the copy of serverFolder; empty when there is none, when
// it is of another folder or cannot be read (then everything is fetched).
TManifest ReadManifest(const QString& workingDir, const QString& serverFolder);
// Written atomically. Throws EKXError.
void WriteManifest(const QString& workingDir, const QString& serverFolder, const TManifest& manifest);

// Parses "<size> <time> <path>" NUL records; false when the text is not of
// that form.
bool ParseListing(const QByteArray& records, TManifest& into);
QByteArray ListingRecords(const TManifest& manifest);

// The relative path of a file of the server (its folder ending in "/"),
// empty when it is not below serverFolder.
QString RelativeToServer(const QString& serverFolder, const QString& fileServerFolder, const QString& file);
// The copy's file for a server file; empty when not below serverFolder.
QString PathOf(const QString& workingDir, const QString& serverFolder, const QString& fileServerFolder,
               const QString& file);

// A local path inside the hidden folder.
bool IsInside(const QString& workingDir, const QString& path);

// After a commit: the uploads and deletes the server confirmed. An upload's
// local file becomes the copy's file (its server time is unknown, so the
// next download fetches it once); a delete removes it. Throws EKXError.
void RecordCommitted(const QString& workingDir, const QString& serverFolder,
                     const std::vector<TFileNeedingCommiting>& confirmed);

} // namespace ServerCopy
