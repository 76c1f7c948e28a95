/*
 * Builds and holds the model the user interface works through, and carries out its engine-wide
 * file handling and its list of pending uploads and deletes. The constructor reads the control
 * block first and then creates every owned object; the working directory and the last server
 * address used below come from that control block. A table of five engine-wide files, built from
 * the current domain, drives both LoadGlobals and SaveGlobals. Each save writes a record file and
 * its generated file, then enters both as pending changes. Those pending changes are skipped while
 * the last server address is local.
 */
#include "core/DBInterface.h"
#include "store/KesFSGlobalsCB.h"
#include "store/Store.h"

#include "engine/DialplanDomain.h"
#include "engine/DialplanDomainXML.h"
#include "engine/DirectoryDomain.h"
#include "engine/DirectoryDomainXML.h"
#include "engine/SIPExternalXML.h"
#include "engine/SIPInternalXML.h"
#include "engine/kxVarsXML.h"
#include "engine/voicemailconf.h"
#include "records/CallGroupList.h"
#include "records/InboundRouteDestList.h"
#include "records/InboundRouteList.h"
#include "records/OutboundRouteList.h"
#include "records/UserList.h"
#include "records/basicdialplanentrylist.h"
#include "records/gatewaylist.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

TDBInterface::TDBInterface(const QString& domain, TProgressSink* progressForm)
    : Domain(domain), ProgressForm(progressForm)
{
    ControlBlock = std::make_unique<TKXControlBlock>();
    // Must run before anything asks for WorkingDir, LocalFolder or the pending list, since those
    // read ControlBlock's WorkingDir and LastIPAddress.
    ControlBlock->LoadFromFile();
    CallGroups = std::make_unique<TKXCallGroupList>();
    DialplanDomain = std::make_unique<TDialplanDomain>();
    DirectoryDomain = std::make_unique<TDirectoryDomain>();
    FilesNeedingCommiting = std::make_unique<TFilesNeedingCommitingList>();
    Users = std::make_unique<TUserList>();
    Gateways = std::make_unique<TGatewayList>();
    InboundRoutes = std::make_unique<TInboundRouteList>();
    InboundRouteDests = std::make_unique<TKXInboundRouteDestList>();
    OutboundRoutes = std::make_unique<TOutboundRouteList>();
    VoicemailConf = std::make_unique<TVoicemailConf>();
    VarsXML = std::make_unique<TKesFSVarsXML>();
    // Both objects are given VarsXML's raw pointer, so VarsXML has to exist before them.
    DialplanDomainXML = std::make_unique<TDialplanDomainXML>(VarsXML.get());
    DirectoryDomainXML = std::make_unique<TDirectoryDomainXML>(VarsXML.get(), Domain);
    SIPExternal = std::make_unique<TSIPExternalXML>();
    SIPInternal = std::make_unique<TSIPInternalXML>();
    BasicDialplanEntries = std::make_unique<TBasicDialplanEntryList>();
}

TDBInterface::~TDBInterface() = default;

// The trailing delimiter lets callers append a file name directly, as EngineGlobalsFile does with
// "globals.glo".
QString TDBInterface::WorkingDir() const { return Store::WithTrailingDelimiter(ControlBlock->WorkingDir); }

QString TDBInterface::EngineGlobalsFile() const { return WorkingDir() + QStringLiteral("globals.glo"); }

QString TDBInterface::RingbackCountry() const
{
    // globals.glo is read again on every call, so a change written by the globals page shows at
    // once.
    TKesFSGlobalsCB globals;
    globals.LoadFromFile(EngineGlobalsFile());
    return globals.RingbackCountry;
}

QString TDBInterface::LocalFolder(const QString& relFolder) const
{
    return Store::LocalFolder(ControlBlock->WorkingDir, relFolder);
}

QStringList TDBInterface::LoadProblemTexts() const
{
    QStringList texts;
    for (const TLoadProblem& p : LoadProblems) texts << p.Text();
    return texts;
}

void TDBInterface::forgetProblemsUnder(const QString& folder, const QString& ext)
{
    // Drops a problem only when its file sits directly in folder and ends with ext in any letter
    // case. For example, folder ".../directory/dom/" with ext ".usr" drops
    // ".../directory/dom/101.usr" but not a file in a subfolder. cleanPath removes the trailing
    // "/", so both sides compare alike.
    std::erase_if(LoadProblems, [&](const TLoadProblem& p) {
        return QDir::cleanPath(QFileInfo(p.Path).absolutePath())
                   == QDir::cleanPath(QFileInfo(folder).absoluteFilePath())
               && p.Path.endsWith(ext, Qt::CaseInsensitive);
    });
}

namespace {
// One engine-wide configuration file: its record file and generated file in
// a folder of the working directory, and how its object reads, writes and
// generates. LoadGlobals and SaveGlobals walk this table in order.
struct TGlobalFile {
    QString RelFolder;
    QString RecordFile;
    QString XMLFile;
    std::function<void(const QString&)> Load;
    std::function<void(const QString&)> Save;
    std::function<void(const QString&)> Generate;
};

// The closures keep the raw object pointer, so a table built from db is only usable while db still
// owns those objects. afterLoad runs after LoadFromFile, so the current domain replaces whatever
// domain the loaded file held.
template <class T>
TGlobalFile globalFile(T* object, QString rel, QString record, QString xml,
                       std::function<void()> afterLoad = {})
{
    return {std::move(rel), std::move(record), std::move(xml),
            [object, afterLoad](const QString& p) {
                object->LoadFromFile(p);
                if (afterLoad) afterLoad();
            },
            [object](const QString& p) { object->SaveToFile(p); },
            [object](const QString& p) { object->GenerateXML(p); }};
}
} // namespace

static std::vector<TGlobalFile> globalFiles(TDBInterface& db)
{
    // The order of entries matters: 0 vars, 1 dialplan, 2 directory, 3 internal SIP, 4 external
    // SIP. LoadGlobals swaps positions 3 and 4 by index.
    const QString d = db.Domain;
    auto* dpd = db.DialplanDomainXML.get();
    auto* ddm = db.DirectoryDomainXML.get();
    return {
        globalFile(db.VarsXML.get(), QString(), QStringLiteral("vars.vrs"), QStringLiteral("vars.xml")),
        globalFile(dpd, QStringLiteral("dialplan"), d + QStringLiteral(".dpd"), d + QStringLiteral(".xml"),
                   [dpd, d] { dpd->Domain = d; dpd->ContextName = d; }),
        globalFile(ddm, QStringLiteral("directory"), d + QStringLiteral(".ddm"), d + QStringLiteral(".xml"),
                   [ddm, d] { ddm->Domain = d; }),
        globalFile(db.SIPInternal.get(), QStringLiteral("sip_profiles"), QStringLiteral("internal.six"),
                   QStringLiteral("internal.xml"), [&db, d] { db.SIPInternal->Domain = d; }),
        globalFile(db.SIPExternal.get(), QStringLiteral("sip_profiles"), QStringLiteral("external.sex"),
                   QStringLiteral("external.xml")),
    };
}

void TDBInterface::LoadGlobals()
{
    // Read order differs from the write order only in the two SIP profiles.
    auto files = globalFiles(*this);
    // Makes the external profile load before the internal one.
    std::swap(files[3], files[4]);
    for (const TGlobalFile& f : files) f.Load(LocalFolder(f.RelFolder) + f.RecordFile);
}

void TDBInterface::SaveGlobals()
{
    // The domain names two of the files: refuse an empty or unsafe one before
    // anything is written. Those two files also name the domain inside, so they
    // follow it when it changed after the globals were loaded.
    Store::CheckSafeFileBase(Domain, QStringLiteral("domain"));
    DialplanDomainXML->Domain = Domain;
    DialplanDomainXML->ContextName = Domain;
    DirectoryDomainXML->Domain = Domain;
    SIPInternal->Domain = Domain;
    for (const TGlobalFile& f : globalFiles(*this)) {
        // The dialplan and directory record names are built from the domain, which was already
        // refused at the start of SaveGlobals when unsafe. The other names are fixed.
        Store::CheckSafeFileBase(f.RecordFile, QStringLiteral("file name"));
        const QString folder = LocalFolder(f.RelFolder);
        f.Save(folder + f.RecordFile);
        f.Generate(folder + f.XMLFile);
    }
    // Pending uploads are entered in a second pass, only after all five files were written. If a
    // write throws, no half-saved pair gets queued.
    for (const TGlobalFile& f : globalFiles(*this))
        AddSavedRecordPair(LocalFolder(f.RelFolder), f.RecordFile, f.XMLFile, Store::ServerFolder(f.RelFolder));
    // Runs after the domain files so the call-group and voicemail-main entries are generated with
    // the domain just saved.
    GenerateReadOnlyDialplanEntries();
}

bool TDBInterface::IsPasswordSecure(const QString& password)
{
    // Fewer than three characters cannot hold a lowercase letter, an uppercase letter and a digit.
    // Only ASCII counts: "aB1" passes, "abc123" fails, and non-ASCII letters add nothing.
    if (password.size() < 3) return false;
    bool lower = false, upper = false, digit = false;
    for (QChar c : password) {
        const char16_t u = c.unicode();
        if (u >= 'a' && u <= 'z') lower = true;
        else if (u >= 'A' && u <= 'Z') upper = true;
        else if (u >= '0' && u <= '9') digit = true;
        // Returns as soon as all three kinds have been seen; the rest of the password is not
        // examined.
        if (lower && upper && digit) return true;
    }
    return false;
}

void TDBInterface::ShowStatus(const QString& text)
{
    // Without a progress sink, status and steps are silently dropped. Each update is followed by
    // the sink's ProcessEvents.
    if (!ProgressForm) return;
    ProgressForm->ShowStatus(text);
    ProgressForm->ProcessEvents();
}

void TDBInterface::StepProgress()
{
    if (!ProgressForm) return;
    ProgressForm->StepProgress();
    ProgressForm->ProcessEvents();
}

void TDBInterface::AddFileNeedingCommiting(const QString& srcFolder, const QString& srcFile,
                                           const QString& destFolder, qint32 actionType)
{
    // Nothing is queued while the last address is local, so the queue stays empty for a local
    // engine.
    if (Store::IsLocalAddress(ControlBlock->LastIPAddress)) return;
    FilesNeedingCommiting->Add(new TFileNeedingCommiting(srcFolder, srcFile, destFolder, actionType));
}

void TDBInterface::AddSavedRecordPair(const QString& localFolder, const QString& recordFile,
                                      const QString& xmlFile, const QString& serverFolder)
{
    AddFileNeedingCommiting(localFolder, recordFile, serverFolder, fnaaPut);
    AddFileNeedingCommiting(localFolder, xmlFile, serverFolder, fnaaPut);
}

QString TDBInterface::PendingChangesFolder() { return Store::AppConfigDir() + QStringLiteral("fnc/"); }

void TDBInterface::LoadFilesNeedingCommiting()
{
    // Cleared first so problems from an earlier read do not remain alongside the new ones.
    PendingProblems.clear();
    // The list remembers what the files hold, so a save writes only what
    // changed since.
    FilesNeedingCommiting->ReadFromFolder(PendingChangesFolder(), &PendingProblems);
}

void TDBInterface::SaveFilesNeedingCommiting()
{
    FilesNeedingCommiting->SaveChangesToFolder(PendingChangesFolder());
}

std::vector<std::pair<TFileNeedingCommiting, QString>> TDBInterface::UnsendablePendingChanges() const
{
    std::vector<std::pair<TFileNeedingCommiting, QString>> result;
    for (int i = 0; i < FilesNeedingCommiting->Count(); ++i) {
        const TFileNeedingCommiting& e = *FilesNeedingCommiting->Items(i);
        // An empty reason means the entry can be sent; only entries with a reason are returned,
        // each as a copy.
        const QString why = RemoteTransfer::UnsendableReason(e);
        if (!why.isEmpty()) result.emplace_back(e, why);
    }
    return result;
}

void TDBInterface::DropPendingChanges(const std::vector<TFileNeedingCommiting>& entries)
{
    for (const TFileNeedingCommiting& d : entries) {
        for (int i = 0; i < FilesNeedingCommiting->Count(); ++i) {
            const TFileNeedingCommiting& e = *FilesNeedingCommiting->Items(i);
            // An entry matches on all four fields. Only the first match is deleted, and break is
            // needed because Delete shifts the later indices. Listing the same entry twice removes
            // two matching entries, and entries not found are ignored.
            if (e.SrcFile == d.SrcFile && e.DestFolder == d.DestFolder && e.SrcFolder == d.SrcFolder
                && e.ActionType == d.ActionType) {
                FilesNeedingCommiting->Delete(i);
                break;
            }
        }
    }
    // The list is stored once after all removals, whether or not anything was removed.
    SaveFilesNeedingCommiting();
}
