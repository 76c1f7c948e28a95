// Dialplan-entry operations of the database interface: the record files
// 00_<number>.dpe and the dialplan files 00_<number>.xml in dialplan/<domain>/.
#include "core/DBInterface.h"
#include "store/RecordList.h"
#include "store/Store.h"
#include "store/WriteBatch.h"
#include "records/DPECallGroup.h"
#include "records/DPEExtensionNoVM.h"
#include "records/DPEExtensionWithVM.h"
#include "records/DPEVoicemailMain.h"
#include "records/UserList.h"
#include "records/basicdialplanentrylist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "store/IniFile.h"
#include <QSet>

namespace {
// Record files are named 00_<number>.dpe; the generated dialplan file shares the base with this
// XML suffix.
const QString RecordExt = QStringLiteral(".dpe");
const QString XmlExt = QStringLiteral(".xml");
const QString FileWhat = QStringLiteral("dialplan entry file name");

// The local folder and the server folder share this relative path.
QString relFolder(const QString& domain) { return QStringLiteral("dialplan/") + domain; }

// A file that is already gone is not an error; a failed removal throws with the reason Qt gives.
void deleteEntryFile(const QString& path)
{
    QFile file(path);
    if (file.exists() && !file.remove())
        throw EKXError(QStringLiteral("Unable to delete the file \"") + path + QStringLiteral("\"\n\n")
                       + file.errorString());
}

// The base name is checked before it is used to build a path. A number with no file still reaches
// LoadFromIni; only a file that exists is checked for load problems first.
template <class T>
void loadEntry(const TDBInterface& db, const QString& number, T& entry)
{
    const QString base = TBasicDialplanEntry::FileBase(number);
    Store::CheckSafeFileBase(base, FileWhat);
    const QString path = db.DialplanEntryFolder() + base + RecordExt;
    const TIniFile ini(path);
    // A file that is there but cannot be read (cut short, say) is not shown
    // or edited as if its missing keys were the defaults.
    if (QFile::exists(path))
        if (const QString problem = Store::LoadProblemOf<TBasicDialplanEntry>(ini); !problem.isEmpty())
            throw EKXError(QStringLiteral("Unable to read the dialplan entry file %1: %2").arg(path, problem));
    entry.LoadFromIni(ini);
}

// Both extension kinds are written alike; see SaveDPEExtensionWithVM.
template <class T>
void saveExtensionEntry(TDBInterface& db, T& entry)
{
    const QString folder = db.DialplanEntryFolder();
    const QString server = Store::ServerFolder(relFolder(db.Domain));
    TBasicDialplanEntryList& list = *db.BasicDialplanEntries;
    // The number is rendered in decimal, e.g. 102 becomes "102", and this string names the files
    // and matches list entries.
    const QString newNumber = QString::number(entry.NumberDialled);
    const QString newBase = TBasicDialplanEntry::FileBase(newNumber);
    Store::CheckSafeFileBase(newBase, FileWhat);

    // The number the entry's files lie under now: as read, or as listed.
    QString oldNumber = entry.StoredNumber;
    // Entries from the Load methods carry StoredNumber; otherwise the listed head with the same Id
    // tells where the files lie.
    if (oldNumber.isEmpty() && entry.Id >= 0)
        if (const TBasicDialplanEntry* head = list.FindById(entry.Id)) oldNumber = head->NumberDialled;
    // Stored "101" with NumberDialled 102 counts as a renumbering. A new entry (oldNumber empty)
    // or an unchanged number does not.
    const bool renumbered = !oldNumber.isEmpty() && oldNumber != newNumber;

    // Never write over another entry's files.
    const QString newRecordPath = folder + newBase + RecordExt;
    // Saving in place over the entry's own file is allowed; only a new or renumbered entry is
    // refused when the target record file exists.
    if ((oldNumber.isEmpty() || renumbered) && QFile::exists(newRecordPath))
        throw EKXError(QStringLiteral("A dialplan entry for the number %1 already exists (%2). Choose another "
                                      "number, or edit or delete that entry.")
                           .arg(newNumber, newRecordPath));

    // A usable Id: non-negative and not another entry's.
    bool idTaken = false;
    // An Id counts as taken when a head with that Id has a number that is neither the old nor the
    // new one. For example, entry Id 5 with number 102, while head Id 5 has number 200, gets a
    // fresh Id.
    for (const auto& head : list)
        if (head->Id == entry.Id && head->NumberDialled != oldNumber && head->NumberDialled != newNumber)
            idTaken = true;
    if (entry.Id < 0 || idTaken) entry.Id = db.NextDialplanEntryId();

    entry.SaveToFile(newRecordPath);
    entry.GenerateXML(folder + newBase + XmlExt, db.RingbackCountry(), db.Domain);
    // The record and XML are queued as a pair under the server folder.
    db.AddSavedRecordPair(folder, newBase + RecordExt, newBase + XmlExt, server);

    if (renumbered) {
        const QString oldBase = TBasicDialplanEntry::FileBase(oldNumber);
        // An old base that is not a safe file name is left on disk rather than used in a delete.
        if (Store::IsSafeFileBase(oldBase)) {
            for (const QString& ext : {RecordExt, XmlExt}) {
                deleteEntryFile(folder + oldBase + ext);
                // A server-side delete is queued even when the local file was already gone.
                db.AddFileNeedingCommiting(QString(), oldBase + ext, server, fnaaDelete);
            }
        }
    }

    // Keep the list in step with the folder.
    for (int i = list.Count() - 1; i >= 0; --i) {
        const TBasicDialplanEntry* head = list.Items(i);
        if (head->Id == entry.Id || head->NumberDialled == newNumber
            || (renumbered && head->NumberDialled == oldNumber))
            list.Delete(i);
    }
    auto* head = new TBasicDialplanEntry;
    head->Id = entry.Id;
    head->NodeKey = Store::MakeNodeKey(Store::nsDialplanEntries, entry.Id);
    head->NumberDialled = newNumber;
    head->DialplanEntryType = entry.DialplanEntryType;
    head->Name = entry.Name;
    list.Add(head);
    // Recording the new number means that saving again is not treated as a renumbering.
    entry.StoredNumber = newNumber;
}
} // namespace

QString TDBInterface::DialplanEntryFolder() const { return LocalFolder(relFolder(Domain)); }

// The Id repair below changes only the listed heads; the files keep what they hold.
void TDBInterface::LoadDialplanEntries()
{
    const QString folder = DialplanEntryFolder();
    forgetProblemsUnder(folder, RecordExt);
    Store::LoadRecordFolder<TBasicDialplanEntry>(*BasicDialplanEntries, folder, RecordExt,
                                                 Store::nsDialplanEntries, LoadProblems);
    // Entries written without an Id, with -1, or with a copy of another's
    // get the next free Id for as long as they are listed.
    int next = BasicDialplanEntries->MaxId() + 1;
    QSet<int> seen;
    for (const auto& head : *BasicDialplanEntries) {
        if (head->Id < 0 || seen.contains(head->Id)) head->Id = next++;
        seen.insert(head->Id);
        head->NodeKey = Store::MakeNodeKey(Store::nsDialplanEntries, head->Id);
    }
}

// Nothing is reserved, so two calls with no add in between return the same Id.
int TDBInterface::NextDialplanEntryId() const { return BasicDialplanEntries->MaxId() + 1; }

// Only the folder is consulted, not the list, so an entry whose file failed to load still counts
// as existing.
bool TDBInterface::DialplanEntryFileExists(const QString& number) const
{
    return QFile::exists(DialplanEntryFolder() + TBasicDialplanEntry::FileBase(number) + RecordExt);
}

// 0 is returned when no head has the node key.
int TDBInterface::GetDialplanEntryTypeByNodeKey(int nodeKey) const
{
    for (const auto& head : *BasicDialplanEntries)
        if (head->NodeKey == nodeKey) return head->DialplanEntryType;
    return 0;
}

QString TDBInterface::GetDialplanEntryNumberById(int id) const
{
    const TBasicDialplanEntry* head = BasicDialplanEntries->FindById(id);
    // An empty string is returned when no listed entry has the Id.
    return head ? head->NumberDialled : QString();
}

void TDBInterface::LoadDPEExtensionWithVM(int number, TDPEExtensionWithVM& entry) const
{
    entry.NumberDialled = number;
    // NumberDialled is set before loading, and StoredNumber after, so that the save of an
    // extension entry knows which files it was read from.
    loadEntry(*this, QString::number(number), entry);
    entry.StoredNumber = QString::number(number);
}

void TDBInterface::LoadDPEExtensionNoVM(int number, TDPEExtensionNoVM& entry) const
{
    entry.NumberDialled = number;
    loadEntry(*this, QString::number(number), entry);
    entry.StoredNumber = QString::number(number);
}

void TDBInterface::LoadDPECallGroup(int number, TDPECallGroup& entry) const
{
    entry.NumberDialled = number;
    // StoredNumber is not set for this entry kind; only saveExtensionEntry reads it.
    loadEntry(*this, QString::number(number), entry);
}

void TDBInterface::LoadDPEVoicemailMain(const QString& number, TDPEVoicemailMain& entry) const
{
    entry.NumberDialled = number;
    loadEntry(*this, number, entry);
}

void TDBInterface::SaveDPEExtensionWithVM(TDPEExtensionWithVM& entry) { saveExtensionEntry(*this, entry); }

void TDBInterface::SaveDPEExtensionNoVM(TDPEExtensionNoVM& entry) { saveExtensionEntry(*this, entry); }

// Only the first listed head with the number is removed. Both files are deleted locally, and a
// server-side delete is queued for each, whether or not the local file existed.
void TDBInterface::DeleteDialplanEntry(const QString& number)
{
    const QString base = TBasicDialplanEntry::FileBase(number);
    Store::CheckSafeFileBase(base, FileWhat);
    const int index = BasicDialplanEntries->IndexOfNumber(number);
    if (index >= 0) BasicDialplanEntries->Delete(index);
    const QString folder = DialplanEntryFolder();
    const QString server = Store::ServerFolder(relFolder(Domain));
    for (const QString& ext : {RecordExt, XmlExt}) {
        deleteEntryFile(folder + base + ext);
        AddFileNeedingCommiting(QString(), base + ext, server, fnaaDelete);
    }
}

// Only call-group and voicemail-main entries get their XML regenerated from the record files;
// every other kind, and every skipped file, keeps its XML as it is. Files are visited in name
// order.
void TDBInterface::GenerateReadOnlyDialplanEntries()
{
    const QString folder = DialplanEntryFolder();
    const QString server = Store::ServerFolder(relFolder(Domain));
    const QStringList files = QDir(folder).entryList({QStringLiteral("*") + RecordExt}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        // "00_101.dpe" gives the base "00_101".
        const QString base = QFileInfo(file).completeBaseName();
        if (!Store::IsSafeFileBase(base)) continue;
        const TIniFile ini(folder + file);
        // Unreadable files are reported by the load; their dialplan files stay as they are.
        if (!Store::LoadProblemOf<TBasicDialplanEntry>(ini).isEmpty()) continue;
        const int kind = ini.ReadInteger(QStringLiteral("General"), QStringLiteral("DialplanEntryType"), 0);
        if (kind == detCallGroup) {
            TDPECallGroup entry;
            entry.LoadFromIni(ini);
            // A call-group entry with no group to ring produces no XML and nothing is queued for
            // it.
            if (entry.CallGroupToRing.trimmed().isEmpty()) continue;
            entry.GenerateXML(folder + base + XmlExt, Domain);
        } else if (kind == detVoicemailMain) {
            TDPEVoicemailMain entry;
            entry.LoadFromIni(ini);
            if (entry.NumberDialled.trimmed().isEmpty()) continue;
            entry.GenerateXML(folder + base + XmlExt, Domain);
        } else {
            continue;
        }
        // Only a regenerated XML file is queued for upload; the record file is not.
        AddFileNeedingCommiting(folder, base + XmlExt, server, fnaaPut);
    }
}

bool TDBInterface::AddDefaultDialplanEntry(int extension)
{
    const QString number = QString::number(extension);
    // false is returned without writing when the record file already exists.
    if (DialplanEntryFileExists(number)) return false;
    // Ids continue after the entries already on disk.
    if (BasicDialplanEntries->Count() == 0) LoadDialplanEntries();
    TDPEExtensionWithVM entry;
    entry.ExtToRing = extension;
    entry.NumberDialled = extension;
    entry.Call_Timeout = 30;
    entry.Name = QStringLiteral("Local Extension");
    entry.Id = NextDialplanEntryId();
    // Saving goes through the same path as an edit, so the collision check, the Id check and the
    // list update all apply.
    SaveDPEExtensionWithVM(entry);
    return true;
}

int TDBInterface::AddDefaultDialplanEntries()
{
    // Each file is written and queued as in AddDefaultDialplanEntry, but under one batch that is
    // committed after the last user.
    TWriteBatch batch;
    const QString folder = DialplanEntryFolder();
    const QString server = Store::ServerFolder(relFolder(Domain));
    // The record files already there, listed once rather than looked for
    // once per user.
    QSet<QString> taken;
    // Names are compared as whole file names, e.g. "00_101.dpe".
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*") + RecordExt}, QDir::Files))
        taken.insert(name);
    int nextId = -1;
    QString ringback;
    int written = 0;
    for (const auto& user : *Users) {
        const QString number = QString::number(user->Extension);
        const QString base = TBasicDialplanEntry::FileBase(number);
        // Existing files are skipped before the safety check, so only names about to be written
        // are checked.
        if (taken.contains(base + RecordExt)) continue;
        Store::CheckSafeFileBase(base, FileWhat);
        // Adding the name here means that two users with the same extension produce a single
        // entry.
        taken.insert(base + RecordExt);
        // The list load and the ringback lookup happen only once, and only if at least one entry
        // is actually written.
        if (nextId < 0) {
            // Ids continue after the entries already on disk.
            if (BasicDialplanEntries->Count() == 0) LoadDialplanEntries();
            nextId = NextDialplanEntryId();
            ringback = RingbackCountry();
        }
        TDPEExtensionWithVM entry;
        entry.ExtToRing = user->Extension;
        entry.NumberDialled = user->Extension;
        entry.Call_Timeout = 30;
        entry.Name = QStringLiteral("Local Extension");
        // Ids are counted locally, because NextDialplanEntryId reserves nothing.
        entry.Id = nextId++;
        entry.SaveToFile(folder + base + RecordExt);
        entry.GenerateXML(folder + base + XmlExt, ringback, Domain);
        AddSavedRecordPair(folder, base + RecordExt, base + XmlExt, server);
        // The head is built as saveExtensionEntry builds it, so the list matches the folder
        // without a reload.
        auto* head = new TBasicDialplanEntry;
        head->Id = entry.Id;
        head->NodeKey = Store::MakeNodeKey(Store::nsDialplanEntries, entry.Id);
        head->NumberDialled = number;
        head->DialplanEntryType = entry.DialplanEntryType;
        head->Name = entry.Name;
        BasicDialplanEntries->Add(head);
        ++written;
    }
    batch.Commit();
    return written;
}
