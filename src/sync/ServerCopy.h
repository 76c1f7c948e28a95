#pragma once
// The untouched copy of what the server sent: a hidden folder of the working
// directory (.kestrix-server/) that mirrors the server's configuration tree
// as it was at the last download, brought up to date by every commit. It is
// what a pending change is compared with, and what the next download
// compares the server's tree with, so that only new or changed files travel.
//
// .kestrix-server/pack-N      the server's files, back to back; a pack is
//                             written once and never changed, only removed
//                             when no entry points into it any more
// .kestrix-server/manifest    "kestrix-server-copy 2" LF, the server folder LF,
//                             then per file "<size> <time> <pack> <offset>
//                             <path>" NUL; time as the server listed it, "-"
//                             when unknown; pack "-": a file of its own below
//                             .kestrix-server/files/ (how copies were kept
//                             before packs, manifest "kestrix-server-copy 1"
//                             without the pack and offset; still read, and
//                             moved into a pack by the next update)
//
// One download writes one pack as the files arrive, instead of a second file
// per server file; an editor that writes a working file in place cannot
// touch it. An update (Save) writes the new pack to the disk first, then the
// manifest atomically, then removes what nothing points to.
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
    int Pack = -1; // -1: a file of its own below files/
    qint64 Offset = 0;
};
// Relative path (below the server folder, "/" separated) -> entry.
using TManifest = QHash<QString, TEntry>;

// The manifest of the copy of serverFolder; empty when there is none, when
// it is of another folder or cannot be read (then everything is fetched).
// The last one read is kept while the file is unchanged.
TManifest ReadManifest(const QString& workingDir, const QString& serverFolder);
// Written atomically. Throws EKXError.
void WriteManifest(const QString& workingDir, const QString& serverFolder, const TManifest& manifest);

// The bytes of an entry of the copy; false when they cannot be read whole.
bool ReadEntry(const QString& workingDir, const QString& rel, const TEntry& entry, QByteArray& bytes);
// The copy's bytes of a server file; false when the copy has none.
bool ReadServerFile(const QString& workingDir, const QString& serverFolder, const QString& fileServerFolder,
                    const QString& file, QByteArray& bytes);
// The time a file with this entry was given when it was put in place (the
// listed time in whole seconds); -1 when not known.
qint64 EntrySeconds(const TEntry& entry);

// Whether the bytes of entries are there: their pack is long enough, or
// their own file has their size.
class TPresence {
public:
    explicit TPresence(const QString& workingDir) : m_workingDir(workingDir) {}
    bool Has(const QString& rel, const TEntry& entry);

private:
    QString m_workingDir;
    QHash<int, qint64> m_packSizes;
};

// A new pack, filled while files arrive. It is written in `folder` (the
// copy's folder, or a staging folder on the same file system) and becomes
// part of the copy only through Save; until then, and when it is dropped,
// the copy is as it was.
class TPackWriter {
public:
    TPackWriter(const QString& workingDir, const QString& folder); // throws EKXError
    ~TPackWriter();
    TPackWriter(const TPackWriter&) = delete;
    TPackWriter& operator=(const TPackWriter&) = delete;
    int Number() const { return m_number; }
    // Offset of the bytes appended; throws EKXError (the disk is full...).
    qint64 Append(const char* bytes, qint64 size);
    qint64 Append(const QByteArray& bytes) { return Append(bytes.constData(), bytes.size()); }
    // An entry for the bytes appended last by a series of Append calls.
    qint64 Size() const { return m_size; }
    // Writes what is buffered to the file (not yet to the disk).
    void Flush() { flush(); }
    // Makes it part of the copy (on the disk first); done by Save.
    void Place(bool synced);

private:
    QString m_workingDir, m_temp;
    int m_fd = -1;
    int m_number = 0;
    qint64 m_size = 0;
    char m_buffer[1 << 16];
    qint64 m_buffered = 0;
    bool m_placed = false;
    void flush();
};

// Brings the copy to `manifest`, whose entries point into existing packs, into
// `pack` (may be null) or to files of their own. Files of their own (an older
// copy) are moved into the pack, and so are the entries of packs that are
// mostly unused, so that the copy stays about the size of the server's files.
// The pack is on the disk before the manifest names it (`synced`: the caller
// synced the file system already). Throws EKXError; the copy is then as it was.
void Save(const QString& workingDir, const QString& serverFolder, TManifest& manifest, TPackWriter* pack,
          bool synced = false);

// Parses "<size> <time> <path>" NUL records; false when the text is not of
// that form.
bool ParseListing(const QByteArray& records, TManifest& into);
QByteArray ListingRecords(const TManifest& manifest);

// The relative path of a file of the server (its folder ending in "/"),
// empty when it is not below serverFolder.
QString RelativeToServer(const QString& serverFolder, const QString& fileServerFolder, const QString& file);

// A local path inside the hidden folder.
bool IsInside(const QString& workingDir, const QString& path);

// After a commit or a rollback: the uploads and deletes the server
// confirmed. An upload's local file becomes the copy's file (its server time
// is unknown, so the next download fetches it once); a delete removes it.
// Throws EKXError.
void RecordCommitted(const QString& workingDir, const QString& serverFolder,
                     const std::vector<TFileNeedingCommiting>& confirmed);

} // namespace ServerCopy
