#pragma once
#include "store/fileneedingcommiting.h"

#include <QHash>
#include <QStringList>
#include <memory>
#include <vector>

// The pending changes. Holds at most one entry per (SrcFile, DestFolder): a new
// entry for a file already listed takes the old one's place.
namespace Store {
class TFolderSummaries;
}

// The pending changes. Holds at most one entry per (SrcFile, DestFolder): a new
// entry for a file already listed takes the old one's place.
//
// Entries read from the stored files are kept as the summaries the folder's
// cache holds and made into objects only when asked for (Items), so a command
// that adds two entries to 100,000 stored ones builds two.
class TFilesNeedingCommitingList {
public:
    TFilesNeedingCommitingList();
    ~TFilesNeedingCommitingList();
    TFilesNeedingCommitingList(const TFilesNeedingCommitingList& other);
    TFilesNeedingCommitingList& operator=(const TFilesNeedingCommitingList& other);

    void Add(TFileNeedingCommiting* entry); // takes ownership
    void Add(const TFileNeedingCommiting& entry) { Add(new TFileNeedingCommiting(entry)); }
    void Clear();
    int Count() const { return int(m_items.size()); }
    // An entry's SrcFile and DestFolder are its identity in the list: change
    // them only by adding a new entry.
    TFileNeedingCommiting* Items(int index) const;
    void Delete(int index)
    {
        m_items.erase(m_items.begin() + index);
        m_indexValid = false;
    }

    // Stores the entries as folder/<n>.fnc, n counting from 1 in list order,
    // and removes the stored files that no longer belong to the list. The
    // first `unchanged` entries are known to be stored already in 1.fnc to
    // <unchanged>.fnc (the caller read them so) and are not written again.
    // `storedCount`, when not negative, says the folder holds exactly
    // 1.fnc to <storedCount>.fnc (no listing is needed to find the files
    // that no longer belong to the list).
    void SaveToFolder(const QString& folder, int unchanged = 0, int storedCount = -1) const;
    // Reads every *.fnc of the folder in the numeric order of the names (the
    // order they were written) and adds each entry; the files stay. A file
    // that is not a sound entry (unreadable, an unknown action, no file name,
    // a server folder outside the configuration folder) is not added: it is
    // moved into the folder's "unreadable" subfolder, where the administrator
    // finds it, and named in `problems`. Files unchanged since an earlier
    // read are taken from the folder's summary cache instead of being parsed.
    // Returns true when the files were exactly 1.fnc to <n>.fnc, each sound
    // and each appended as a new entry: the list then ends with the stored
    // files' entries one for one. When the list was empty before and the
    // read is exact, the list remembers it as what the folder holds.
    bool ReadFromFolder(const QString& folder, QStringList* problems = nullptr);
    // ReadFromFolder, then deletes the files read.
    void LoadFromFolder(const QString& folder);
    // Stores the list in the folder it was read from or last stored in,
    // writing only from the first entry that differs from what the folder
    // holds (everything when that is not known), and nothing when nothing
    // differs.
    void SaveChangesToFolder(const QString& folder);
    // What the folder holds is no longer known: the next save writes all.
    void ForgetStored() { m_storedKnown = false; }

    // Why an entry cannot be sent as it is; empty when it can.
    static QString EntryProblem(const TFileNeedingCommiting& e);

private:
    struct TSlot {
        mutable std::unique_ptr<TFileNeedingCommiting> Item; // made when asked for
        int Stored = -1;                                     // its stored summary, while not made
    };
    struct TSource; // the stored summaries the slots point into
    static quint64 keyHash(const TFileNeedingCommiting& e);
    bool sameKey(int index, const TFileNeedingCommiting& e) const;
    void append(TSlot slot, quint64 key);
    void addStored(int stored, quint64 key);
    void rebuildIndex();
    QByteArray entryBytes(int index) const; // the entry as its summary

    std::shared_ptr<const TSource> m_source;
    std::vector<TSlot> m_items;
    // Position of the first entry with each identity's hash, so adding stays
    // fast with tens of thousands of entries (an import).
    QHash<quint64, int> m_index;
    bool m_indexValid = true;
    // What the folder holds: exactly 1.fnc to <n>.fnc, one per entry, as
    // these summaries.
    bool m_storedKnown = false;
    bool m_storedExact = false; // and only those files: a save may write just the changed ones
    std::vector<QByteArray> m_stored;
    std::shared_ptr<const TSource> m_storedSource; // what m_stored's views point into
};
