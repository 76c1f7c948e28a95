#pragma once
// A short summary of every file with one suffix in a folder (a record's
// extension and Id, a stored pending change), kept between runs in a cache
// file so that a command on tens of thousands of files reads only the files
// that changed since.
//
// A summary is taken from the cache only while the file's size, inode,
// modification time and change time are all what they were when it was
// read, and only when its change time was more than a few seconds older
// than that read (a file changed twice within one tick of the file system's
// clock keeps its times; the change time cannot be set back by a program).
// Any other file is read again. The cache is only ever an index: losing it,
// or finding it damaged, costs one full read.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace Store {

struct TFileSummary {
    QString Name;       // bare file name
    QByteArray Summary; // what summarise gave for it
};

// Every regular, not hidden file of the folder whose name ends in suffix
// (letter case ignored, as ListRecordFiles matches), in no particular order,
// with summarise(path) of each. `kind` names the cache and `rules` says how
// summaries are made: a cache made under other rules is not used. A missing
// folder gives an empty list. The cache lives in the per-user cache folder.
std::vector<TFileSummary> SummariseFolder(const QString& folder, const QString& suffix, const QString& kind,
                                          const QByteArray& rules,
                                          const std::function<QByteArray(const QString& path)>& summarise);

// The names of the folder's entries that end in suffix (letter case ignored),
// not hidden and not folders, in no particular order: a listing without a
// look at each file.
QStringList ListFileNames(const QString& folder, const QString& suffix);

// The cache file SummariseFolder uses for a folder (tests damage it).
QString FolderSummaryCachePath(const QString& folder, const QString& kind);

} // namespace Store
