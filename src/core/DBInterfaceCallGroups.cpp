// Call-group operations of the database interface.
#include "core/DBInterface.h"

#include <QFileInfo>
#include <memory>
#include "store/KXGlobalsCB.h"
#include "store/RecordFiles.h"
#include "store/Store.h"
#include "records/CallGroupList.h"

namespace {
// Record files of call groups carry this suffix, and each one has a generated dialplan file with
// the same base name and the suffix below.
const QString CgpExt = QStringLiteral(".cgp");
const QString XmlExt = QStringLiteral(".xml");
} // namespace

// Callers append a file name straight onto this result, so a group named "Sales" lies at this
// folder + "Sales.cgp".
QString TDBInterface::CallGroupsFolder() const { return LocalFolder(QStringLiteral("directory/") + Domain); }

// This is the same relative folder on the server side, used as the target of every commit queued
// for call-group files.
QString TDBInterface::CallGroupsServerFolder() const
{
    return Store::ServerFolder(QStringLiteral("directory/") + Domain);
}

// Problems noted for this folder's record files are dropped before the folder is read again, so
// that problems found by a reload replace the earlier ones.
void TDBInterface::LoadCallGroups()
{
    const QString folder = CallGroupsFolder();
    forgetProblemsUnder(folder, CgpExt);
    Store::LoadRecordFolder<TKXCallGroup>(*CallGroups, folder, CgpExt, Store::nsCallGroups, LoadProblems);
}

// This takes the next Id from the shared call-group counter and hands it the largest Id now
// listed.
int TDBInterface::NextCallGroupId()
{
    return TKXGlobalsCB::TakeNextId(TIdCounter::CallGroup, CallGroups->MaxId());
}

void TDBInterface::AddCallGroup(TKXCallGroup* group)
{
    // Ownership is held here so that the group is freed if the name check throws; the caller's
    // pointer must not be used after a throw.
    std::unique_ptr<TKXCallGroup> owned(group);
    // A file that exists but did not load is not a free name.
    const QString file = CallGroupsFolder() + group->Name + CgpExt;
    // An empty name skips the check, and any existing file under the name refuses it.
    if (!group->Name.isEmpty() && QFileInfo::exists(file))
        throw EKXError(QStringLiteral("The name \"%1\" cannot be used: its file %2 exists but could not be read as a "
                                      "call group. Repair or remove that file first.")
                           .arg(group->Name.left(200), file));
    // Ownership is let go only after the check passes; from here the pointer is passed to
    // CallGroups->Add.
    owned.release();
    // Marking the group Modified makes the next SaveCallGroups write its files.
    group->Modified = true;
    // The Id is drawn only after the check, so a refused name uses up no Id from the counter.
    group->Id = NextCallGroupId();
    CallGroups->Add(group);
}

void TDBInterface::SaveCallGroups()
{
    // Check everything before the first file is written.
    Store::CheckSafeFileBase(Domain, QStringLiteral("domain"));
    // Only modified groups are checked, but each one is compared with every listed group. The
    // comparison is case-sensitive, so "Sales" and "sales" pass here.
    for (const auto& gp : *CallGroups) {
        const TKXCallGroup* g = gp.get();
        if (!g->Modified) continue;
        Store::CheckSafeFileBase(g->Name, QStringLiteral("call group name"));
        for (const auto& other : *CallGroups)
            if (other.get() != g && other->Name == g->Name)
                throw EKXError(QStringLiteral("Two call groups are named \"%1\". Each call group needs a "
                                              "name of its own, because its files are named after it.")
                                   .arg(g->Name));
    }

    // This pass writes the files; by now every modified name has passed the checks above.
    const QString folder = CallGroupsFolder();
    const QString server = CallGroupsServerFolder();
    QSet<QString> written;
    QStringList retired;
    for (const auto& g : *CallGroups) {
        if (!g->Modified) continue;
        const QString record = g->Name + CgpExt;
        const QString xml = g->Name + XmlExt;
        // The record file is written first, then the XML from the same group, and the pair is
        // queued for the server.
        g->SaveToFile(folder + record);
        g->GenerateXML(folder + xml);
        AddSavedRecordPair(folder, record, xml, server);
        // The flag is cleared group by group, so if a later write throws, the groups already
        // written are not written again by the next save.
        g->Modified = false;
        written << record << xml;
        // On a rename both old files are retired: SavedName "Sales" and Name "Support" add
        // Sales.cgp and Sales.xml.
        if (!g->SavedName.isEmpty() && g->SavedName != g->Name)
            retired << g->SavedName + CgpExt << g->SavedName + XmlExt;
        // SavedName now tracks the files on disk, so a second rename retires the right pair.
        g->SavedName = g->Name;
    }
    // The names just written are passed along with the retired ones, because one group's old name
    // can be another group's new name.
    for (const TFileNeedingCommiting& d : RecordFiles::RetireOldFiles(folder, retired, written, server))
        FilesNeedingCommiting->Add(d);
}

// Fields are copied one by one into the caller's object. The loop does not stop at a match, so if
// Ids repeat the last match wins; dest is left as it was when false is returned.
bool TDBInterface::GetCallGroupById(int id, TKXCallGroup& dest) const
{
    bool found = false;
    for (const auto& g : *CallGroups) {
        if (g->Id != id) continue;
        dest.Id = g->Id;
        dest.NodeKey = g->NodeKey;
        dest.Modified = g->Modified;
        dest.Name = g->Name;
        dest.Members = g->Members;
        dest.SavedName = g->SavedName;
        found = true;
    }
    return found;
}

// The rename is carried before any field changes, because the group's old name is still in g->Name
// at that point. If the carry throws, the listed group is unchanged. Names that differ only in
// case or in outer spaces ("Sales" and " sales ") are not treated as a rename.
void TDBInterface::UpdateCallGroup(int id, const TKXCallGroup& source)
{
    // Group steps of inbound routes follow a new name (and are written again at
    // once); a call-group dialplan entry, which has no dialog, refuses it.
    for (const auto& g : *CallGroups)
        if (g->Id == id && g->Name.trimmed().compare(source.Name.trimmed(), Qt::CaseInsensitive) != 0)
            CarryCallGroupRename(g->Name, source.Name);
    for (const auto& g : *CallGroups) {
        if (g->Id != id) continue;
        g->Modified = true;
        // The Id is overwritten from source as well, so a caller that changes source.Id moves the
        // group to that Id.
        g->Id = source.Id;
        g->Name = source.Name;
        g->Members = source.Members;
    }
}

// The match is exact and case-sensitive, unlike FindCallGroupIdByName.
bool TDBInterface::CallGroupNameExists(const QString& name) const
{
    for (const auto& g : *CallGroups)
        if (g->Name == name) return true;
    return false;
}

// The match ignores case, the first match wins, and -1 means that no group has the name.
int TDBInterface::FindCallGroupIdByName(const QString& name) const
{
    const QString wanted = name.toUpper();
    for (const auto& g : *CallGroups)
        if (g->Name.toUpper() == wanted) return g->Id;
    return -1;
}

void TDBInterface::DeleteCallGroup(int id)
{
    // The reference check runs before anything is removed, so a refused delete leaves both the
    // list and the files untouched.
    for (const auto& g : *CallGroups)
        if (g->Id == id) CheckCallGroupUnreferenced(g->Name, QStringLiteral("deleted"));
    QString base;
    bool removed = false;
    // Walking backwards keeps the indices still to be visited valid after Delete(i).
    for (int i = CallGroups->Count() - 1; i >= 0; --i) {
        const TKXCallGroup* g = CallGroups->Items(i);
        if (g->Id != id) continue;
        // The files lie under SavedName once the group has been saved; an unsaved group falls back
        // to Name.
        base = g->SavedName.isEmpty() ? g->Name : g->SavedName;
        removed = true;
        CallGroups->Delete(i);
    }
    // Nothing on disk is touched when no group matched, when no base name is known, or when the
    // base is not a safe file name.
    if (!removed || base.isEmpty() || !Store::IsSafeFileBase(base)) return;
    for (const TFileNeedingCommiting& d :
         RecordFiles::DeleteFiles(CallGroupsFolder(), {base + CgpExt, base + XmlExt}, CallGroupsServerFolder(),
                                   *FilesNeedingCommiting))
        FilesNeedingCommiting->Add(d);
}
