/*
 * Deletes record files from a local folder and returns, for each removed name, a pending delete
 * that carries the removal to the server folder. DeleteFiles stops at the first failure.
 * RetireOldFiles skips names the current save has just written, and compares the files on disk so
 * a file that differs only in letter case is kept.
 */
#include "store/RecordFiles.h"
#include "store/KxError.h"
#include "store/Store.h"

#include <QFileInfo>
#include <filesystem>

namespace RecordFiles {

std::vector<TFileNeedingCommiting> DeleteFiles(const QString& localFolder, const QStringList& fileNames,
                                               const QString& serverFolder,
                                               TFilesNeedingCommitingList& onFailure)
{
    std::vector<TFileNeedingCommiting> pending;
    for (const QString& name : fileNames) {
        try {
            Store::DeleteFileIfExists(localFolder + name);
        } catch (const EKXError&) {
            // The files deleted before the failing one are already gone locally, so their server
            // deletes go to onFailure; otherwise they would be lost with the returned vector when
            // the exception propagates.
            for (const TFileNeedingCommiting& d : pending) onFailure.Add(d);
            throw;
        }
        pending.emplace_back(QString(), name, serverFolder, fnaaDelete);
    }
    return pending;
}

namespace {
bool sameFile(const QString& a, const QString& b)
{
    std::error_code ec;
    const bool same = std::filesystem::equivalent(std::filesystem::path(a.toStdU16String()),
                                                  std::filesystem::path(b.toStdU16String()), ec);
    // An error, such as a file that does not exist, counts as not the same file, so the old file
    // is then deleted.
    return !ec && same;
}
} // namespace

std::vector<TFileNeedingCommiting> RetireOldFiles(const QString& localFolder, const QStringList& oldFileNames,
                                                  const QSet<QString>& written, const QString& serverFolder)
{
    std::vector<TFileNeedingCommiting> pending;
    for (const QString& old : oldFileNames) {
        if (written.contains(old)) continue;
        const QString oldPath = localFolder + old;
        bool isWrittenFile = false;
        for (const QString& w : written)
            if (w.compare(old, Qt::CaseInsensitive) == 0 && sameFile(oldPath, localFolder + w))
                isWrittenFile = true;
        if (!isWrittenFile) Store::DeleteFileIfExists(oldPath);
        // The server delete is queued even when the local file was kept because it is the file
        // just written.
        pending.emplace_back(QString(), old, serverFolder, fnaaDelete);
    }
    return pending;
}

} // namespace RecordFiles
