#pragma once
// Writing many files at once (an import of thousands of records) without
// waiting for the disk after each one. While a TWriteBatch is alive on this
// thread, Store::WriteFileAtomically keeps each file's new content in memory
// (a file written again keeps only its last content; one whose content would
// not change is left alone). The end of the batch writes every file beside
// its target, makes all of them durable with one flush per file system and
// only then puts each one in place, so every file still ends up holding
// either its old or its complete new content, never a part. A file that
// cannot be written keeps all of them out; once all are written, a journal
// makes the batch all-or-nothing: a program killed while putting the files
// in place has the rest put in place at the next start.
//
// Inside a batch, Store::ReadFileBytes (and so TIniFile) reads a file written
// earlier in the batch as written, and Store::DeleteFileIfExists drops it; a
// folder listing does not show new files until the batch has ended.
#include <QByteArray>
#include <QString>

class TWriteBatch {
public:
    TWriteBatch();  // batches opened inside a batch join it
    ~TWriteBatch(); // puts in place what Commit has not (errors then go unreported)
    TWriteBatch(const TWriteBatch&) = delete;
    TWriteBatch& operator=(const TWriteBatch&) = delete;

    // Makes the files durable and puts them in place; throws EKXError naming
    // each file that could not be put in place. The outermost batch only.
    void Commit();

    static bool Active();
    // Finishes a batch that a killed program left half put in place (from
    // its journal in the configuration folder); returns what could not be
    // finished. Run by every program before it reads the store.
    static QStringList FinishInterrupted();
    // Used by the store while a batch is active.
    static void Write(const QString& path, const QByteArray& data);
    static bool Read(const QString& path, QByteArray& data);
    static void Forget(const QString& path);
    // Deletes the file once every file of the batch is in place (at once
    // when no batch is active); a batch that fails to put its files in place
    // deletes none. Throws EKXError when the file cannot be deleted at once.
    static void DeleteWhenDone(const QString& path);
    // Once the file written last at `path` is in place, enters it in its
    // folder's summary cache of `kind` (Store::SeedFolderSummaries) with the
    // summary the caller knows it has. Does nothing outside a batch.
    static void NoteSummary(const QString& path, const QString& kind, const QByteArray& rules,
                            const QByteArray& summary);

private:
    bool m_outer = false;
};
