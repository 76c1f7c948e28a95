#pragma once
#include "store/fileneedingcommiting.h"

#include <QHash>
#include <memory>
#include <vector>

// The pending changes. Holds at most one entry per (SrcFile, DestFolder): a new
// entry for a file already listed takes the old one's place.
class TFilesNeedingCommitingList {
public:
    void Add(TFileNeedingCommiting* entry); // takes ownership
    void Add(const TFileNeedingCommiting& entry) { Add(new TFileNeedingCommiting(entry)); }
    void Clear()
    {
        m_items.clear();
        m_index.clear();
    }
    int Count() const { return int(m_items.size()); }
    // An entry's SrcFile and DestFolder are its identity in the list: change
    // them only by adding a new entry.
    TFileNeedingCommiting* Items(int index) const { return m_items.at(size_t(index)).get(); }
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
    // files' entries one for one.
    bool ReadFromFolder(const QString& folder, QStringList* problems = nullptr);
    // ReadFromFolder, then deletes the files read.
    void LoadFromFolder(const QString& folder);

    // Why an entry cannot be sent as it is; empty when it can.
    static QString EntryProblem(const TFileNeedingCommiting& e);

private:
    // An entry's identity; holds shared copies of its texts (nothing is built).
    struct TKey {
        QString SrcFile;
        QString DestFolder;
        bool operator==(const TKey&) const = default;
        friend size_t qHash(const TKey& k, size_t seed = 0) { return qHashMulti(seed, k.SrcFile, k.DestFolder); }
    };
    static TKey keyOf(const TFileNeedingCommiting& e) { return {e.SrcFile, e.DestFolder}; }
    void rebuildIndex();

    std::vector<std::unique_ptr<TFileNeedingCommiting>> m_items;
    // Position of each entry by its identity, so adding stays fast with
    // tens of thousands of entries (an import).
    QHash<TKey, int> m_index;
    bool m_indexValid = true;
};
