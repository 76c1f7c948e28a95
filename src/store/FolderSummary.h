#pragma once
// A short summary of every file with one suffix in a folder (a record's
// extension and Id, a stored pending change), kept between runs in a cache
// file so that a command on tens of thousands of files reads only the files
// that changed since.
//
// A summary is taken from the cache only while the file's device, inode,
// size, modification time and change time are all what they were when it
// was read, and only when its change time was older than the file system's
// clock at the moment it was read. The clock is read from the folder's own
// file system (a probe file is created and removed there), so a file that
// changes again within the same tick of that clock, at the same size, has a
// change time that is not older than the read and is never cached: it is
// read again by the next run, like git's "racily clean" index entries. The
// change time cannot be set back by a program. Any other file is read again.
// The cache is only ever an index: losing it, or finding it damaged (it
// carries a checksum), costs one full read.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace Store {

// One file's summary; the views stay valid while their TFolderSummaries lives.
struct TFileSummaryView {
    QByteArrayView Name;    // bare file name as the file system spells it
    QByteArrayView Summary; // what summarise gave for it
};

class TFolderSummaries {
public:
    std::vector<TFileSummaryView> Files; // in no particular order
    qsizetype Read = 0;                  // files read (not taken from the cache)

private:
    friend TFolderSummaries SummariseFolder(const QString&, const QString&, const QString&, const QByteArray&,
                                            const std::function<QByteArray(const QString&)>&);
    QByteArray m_cache;              // the cache file's bytes
    QByteArray m_names;              // the listed names
    std::vector<QByteArray> m_fresh; // summaries read now
};

// Every regular, not hidden file of the folder whose name ends in suffix
// (letter case ignored, as ListRecordFiles matches), with summarise(path) of
// each. `kind` names the cache and `rules` says how summaries are made: a
// cache made under other rules is not used. A missing folder gives no files.
// The cache lives in the per-user cache folder.
TFolderSummaries SummariseFolder(const QString& folder, const QString& suffix, const QString& kind,
                                 const QByteArray& rules, const std::function<QByteArray(const QString& path)>& summarise);

// A file this program has just put in place, whose content and summary it
// knows (so nothing needs to parse it again).
struct TSummarySeed {
    QString Name;      // bare file name in the folder
    QByteArray Content; // what was written
    QByteArray Summary; // what summarise would give for that content
};

// Enters just-written files in the folder's cache, so the next run finds it
// warm. Each file is read back after the file system's clock has moved past
// the time it was put in place; only a file that still holds exactly
// `Content` then is entered. Anything unexpected leaves the file out (it is
// read the ordinary way later).
void SeedFolderSummaries(const QString& folder, const QString& kind, const QByteArray& rules,
                         const std::vector<TSummarySeed>& seeds);

// The names of the folder's entries that end in suffix (letter case ignored),
// not hidden and not folders, in no particular order: a listing without a
// look at each file.
QStringList ListFileNames(const QString& folder, const QString& suffix);

// The cache file SummariseFolder uses for a folder (tests damage it).
QString FolderSummaryCachePath(const QString& folder, const QString& kind);

} // namespace Store
