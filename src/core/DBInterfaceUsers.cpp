// User operations of the database interface.
#include "core/DBInterface.h"

#include <QFileInfo>
#include "store/KXGlobalsCB.h"
#include "store/KxError.h"
#include "store/FolderSummary.h"
#include "store/Store.h"
#include "store/WriteBatch.h"
#include <QFile>
#include "records/UserList.h"

#include <QMultiHash>
#include <QSet>
#include <algorithm>
#include <memory>

namespace {
// Users are kept per domain under directory/<Domain>, both locally and on the server.
QString usersRelFolder(const QString& domain) { return QStringLiteral("directory/") + domain; }

QString noSuchUser(int id) { return QStringLiteral("There is no user with Id %1.").arg(id); }

// How the users folder's summaries are made (a cache made otherwise is not
// used): "1 <extension> <Id>" for a file that loads, "0 " and why for one
// that does not, by the rules LoadUsers reads files under.
QByteArray userIndexRules()
{
    // The rules string joins a fixed tag, the program version and the required keys. A cache built
    // under any other string is ignored, so a new version or a changed key set makes every file be
    // read again. It is built once per run.
    static const QByteArray rules =
        QByteArrayLiteral("usr 2 ") + Store::ProgramVersion + ' ' + TUser::RequiredKeys().join(u',').toUtf8();
    return rules;
}

// A user with extension 101 and Id 7 gives "1 101 7", which is the form LoadUserIndex parses back.
QByteArray userSummary(const TUser& u)
{
    return QByteArrayLiteral("1 ") + QByteArray::number(u.Extension) + ' ' + QByteArray::number(u.Id);
}

const QString UserIndexKind = QStringLiteral("users");
} // namespace

QString TDBInterface::UsersFolder() const { return LocalFolder(usersRelFolder(Domain)); }

QString TDBInterface::UsersServerFolder() const { return Store::ServerFolder(usersRelFolder(Domain)); }

// The index fields are reset here so that extension checks and Id allocation rely on the loaded
// records alone, not on an earlier LoadUserIndex. Earlier problems under this folder are dropped
// first, so a reload does not report the same file twice.
void TDBInterface::LoadUsers()
{
    const QString folder = UsersFolder();
    const QString ext = QStringLiteral(".usr");
    forgetProblemsUnder(folder, ext);
    m_indexedExtensions.clear();
    m_indexedMaxId = 0;
    m_indexedMaxExtension = -1;
    Store::LoadRecordFolder<TUser>(*Users, folder, ext, Store::nsUsers, LoadProblems);
}

Store::TFolderSummaries TDBInterface::SummariseUserFolder(const QString& folder)
{
    // A file that loads is summarised as "1 <extension> <Id>". A file that fails gives "0 "
    // followed by the problem text from LoadRecordFile.
    return Store::SummariseFolder(folder, QStringLiteral(".usr"), UserIndexKind, userIndexRules(), [](const QString& path) {
        TUser u;
        const QString problem = Store::LoadRecordFile(path, u);
        if (!problem.isEmpty()) return QByteArrayLiteral("0 ") + problem.toUtf8();
        return userSummary(u);
    });
}

// Unlike LoadUsers, only summaries are read. Users stays empty, and the extensions and highest Id
// are kept in the index fields.
void TDBInterface::LoadUserIndex() { LoadUserIndex(SummariseUserFolder(UsersFolder())); }

void TDBInterface::LoadUserIndex(const Store::TFolderSummaries& summaries)
{
    const QString folder = UsersFolder();
    const QString ext = QStringLiteral(".usr");
    forgetProblemsUnder(folder, ext);
    // Once this clears Users, the Id and node-key lookups see only users added later. Extension
    // checks and Id allocation still consult the index.
    Users->Clear();
    m_indexedExtensions.clear();
    m_indexedMaxId = 0;
    m_indexedMaxExtension = -1;
    std::vector<TLoadProblem> problems;
    m_indexedExtensions.reserve(qsizetype(summaries.Files.size()));
    for (const Store::TFileSummaryView& s : summaries.Files) {
        if (s.Summary.startsWith("1 ")) {
            // For "1 101 7", rest is "101 7", blank is 3, e is 101 and id is 7. A summary with no
            // blank, or with a part that is not a number, falls through and is reported as a
            // problem.
            const QByteArrayView rest = s.Summary.sliced(2);
            const qsizetype blank = rest.indexOf(' ');
            bool okExt = false, okId = false;
            const int e = blank < 0 ? 0 : rest.first(blank).toInt(&okExt);
            const int id = blank < 0 ? 0 : rest.sliced(blank + 1).toInt(&okId);
            if (okExt && okId) {
                m_indexedExtensions.insert(e);
                m_indexedMaxId = std::max(m_indexedMaxId, id);
                m_indexedMaxExtension = std::max(m_indexedMaxExtension, e);
                continue;
            }
        }
        // A "0 " summary carries its own reason. Anything else, including a malformed "1 " line,
        // is reported as "unreadable".
        problems.push_back({folder + QFile::decodeName(s.Name.toByteArray()),
                            s.Summary.startsWith("0 ") ? QString::fromUtf8(s.Summary.sliced(2))
                                                       : QStringLiteral("unreadable")});
    }
    // In the order LoadUsers reports them.
    std::sort(problems.begin(), problems.end(),
              [](const TLoadProblem& a, const TLoadProblem& b) { return a.Path.compare(b.Path, Qt::CaseInsensitive) < 0; });
    LoadProblems.insert(LoadProblems.end(), problems.begin(), problems.end());
}

// New Ids must stay above both the loaded users and those known only from the index. Otherwise a
// new user could take the Id held by a file that was never loaded.
int TDBInterface::usersMaxId() const { return std::max(Users->MaxId(), m_indexedMaxId); }

void TDBInterface::SaveUsers()
{
    // The domain and every modified user's file base are checked before anything is written, so a
    // bad name throws with the folder untouched.
    Store::CheckSafeFileBase(Domain, QStringLiteral("domain"));
    for (int i = 0; i < Users->Count(); ++i)
        if (Users->Items(i)->Modified) Users->Items(i)->CheckFileBase();

    const QString folder = UsersFolder();
    const QString server = UsersServerFolder();
    for (int i = 0; i < Users->Count(); ++i) {
        TUser* u = Users->Items(i);
        if (!u->Modified) continue;
        const QString base = u->FileBase();
        u->SaveToFile(folder + base + QStringLiteral(".usr"));
        // Within a write batch, the users folder's summary cache learns the
        // file as it is put in place.
        TWriteBatch::NoteSummary(folder + base + QStringLiteral(".usr"), UserIndexKind, userIndexRules(),
                                 userSummary(*u));
        u->GenerateXML(folder + base + QStringLiteral(".xml"));
        AddSavedRecordPair(folder, base + QStringLiteral(".usr"), base + QStringLiteral(".xml"), server);
        // Modified is cleared only after both files are written and queued. If a write throws,
        // this user and any later ones stay modified and are written again by the next save.
        u->Modified = false;
    }
}

void TDBInterface::AddUser(TUser* user)
{
    std::unique_ptr<TUser> owned(user);
    // UserExtensionExists looks at both the index and the loaded users.
    if (UserExtensionExists(owned->Extension))
        throw EKXError(QStringLiteral("A user with this extension already exists."));
    // A file that exists but did not load (unreadable, cut short) is not a
    // free place: the new user would be written over it, or into it.
    const QString file = UsersFolder() + owned->FileBase() + QStringLiteral(".usr");
    if (QFileInfo::exists(file))
        throw EKXError(QStringLiteral("The extension %1 cannot be used: its file %2 exists but could not be read as "
                                      "a user. Repair or remove that file first.")
                           .arg(owned->Extension)
                           .arg(file));
    // The Id is taken only after both checks pass, so a refused user consumes no Id. If a check
    // throws, the unique_ptr deletes the user.
    owned->Id = NextUserId();
    owned->Modified = true;
    Users->Add(owned.release());
}

void TDBInterface::AddUsers(std::vector<std::unique_ptr<TUser>> users)
{
    // An empty list returns before any Id is taken.
    if (users.empty()) return;
    QSet<int> extensions;
    extensions.reserve(Users->Count() + int(users.size()));
    for (const auto& u : *Users) extensions.insert(u->Extension);
    // Existing extensions, loaded and indexed, go in first. Each new one is added as it passes, so
    // two new users sharing an extension are refused as well. The whole batch is checked before
    // anything is added, so a throw leaves Users unchanged.
    extensions.unite(m_indexedExtensions);
    for (const auto& u : users) {
        if (extensions.contains(u->Extension))
            throw EKXError(QStringLiteral("A user with the extension %1 already exists.").arg(u->Extension));
        extensions.insert(u->Extension);
    }
    // The returned Id goes to the first user and each following one gets one more: three users
    // starting from 40 get 40, 41 and 42.
    int id = TKXGlobalsCB::TakeIds(TIdCounter::User, int(users.size()), usersMaxId());
    for (auto& u : users) {
        u->Id = id++;
        u->Modified = true;
        Users->Add(u.release());
    }
}

int TDBInterface::NextUserId() { return TKXGlobalsCB::TakeNextId(TIdCounter::User, usersMaxId()); }

bool TDBInterface::GetUserByNodeKey(int nodeKey, TUser& user) const
{
    const TUser* match = nullptr;
    // The loop does not stop at the first hit, so when node keys repeat, the last match is the one
    // copied.
    for (int i = 0; i < Users->Count(); ++i)
        if (Users->Items(i)->NodeKey == nodeKey) match = Users->Items(i);
    if (!match) return false;
    // The caller's XMLText survives the whole-record copy: it is moved out, the match is assigned,
    // and the text is moved back.
    QStringList xml = std::move(user.XMLText);
    user = *match;
    user.XMLText = std::move(xml);
    return true;
}

namespace {
// Extension and NodeKey are not among the copied fields. Setting Modified makes the next SaveUsers
// write the user again.
void copyEditable(TUser* u, const TUser& user)
{
    u->Modified = true;
    u->Id = user.Id;
    u->Name = user.Name;
    u->Password = user.Password;
    u->VMPassword = user.VMPassword;
    u->VMEnabled = user.VMEnabled;
    u->TollAllowed = user.TollAllowed;
    u->AccountCode = user.AccountCode;
    u->UserContext = user.UserContext;
    u->EffectiveCallerIdName = user.EffectiveCallerIdName;
    u->EffectiveCallerIdNumber = user.EffectiveCallerIdNumber;
    u->OutboundCallerIdName = user.OutboundCallerIdName;
    u->OutboundCallerIdNumber = user.OutboundCallerIdNumber;
    u->CallGroup = user.CallGroup;
}
} // namespace

void TDBInterface::UpdateUser(int id, const TUser& user)
{
    // An unknown Id throws rather than doing nothing. Every listed user with that Id is then
    // updated.
    if (Users->IndexOfId(id) < 0) throw EKXError(noSuchUser(id));
    for (int i = 0; i < Users->Count(); ++i)
        if (Users->Items(i)->Id == id) copyEditable(Users->Items(i), user);
}

void TDBInterface::UpdateUsers(const std::vector<TUser>& users)
{
    QMultiHash<int, TUser*> byId;
    byId.reserve(Users->Count());
    for (const auto& u : *Users) byId.insert(u->Id, u.get());
    // Every Id is checked before any copy, so one unknown Id leaves all users untouched.
    for (const TUser& user : users)
        if (!byId.contains(user.Id)) throw EKXError(noSuchUser(user.Id));
    for (const TUser& user : users) {
        // Every listed user with the Id, as UpdateUser does.
        for (auto it = byId.constFind(user.Id); it != byId.cend() && it.key() == user.Id; ++it)
            copyEditable(it.value(), user);
    }
}

void TDBInterface::DeleteUser(int id, bool deleteFiles)
{
    // Existence, the domain name and references are all checked before any user is removed, so a
    // refusal leaves the list as it was.
    if (Users->IndexOfId(id) < 0) throw EKXError(noSuchUser(id));
    if (deleteFiles) Store::CheckSafeFileBase(Domain, QStringLiteral("domain"));
    for (int i = 0; i < Users->Count(); ++i)
        if (Users->Items(i)->Id == id) CheckUserUnreferenced(Users->Items(i)->FileBase(), QStringLiteral("deleted"));
    QString base;
    // The loop walks backwards so that deleting an item does not shift the ones still to be
    // visited.
    for (int i = Users->Count() - 1; i >= 0; --i) {
        if (Users->Items(i)->Id != id) continue;
        base = Users->Items(i)->FileBase();
        Users->Delete(i);
    }
    if (!deleteFiles) return;
    const QString folder = UsersFolder();
    Store::DeleteFileIfExists(folder + base + QStringLiteral(".usr"));
    Store::DeleteFileIfExists(folder + base + QStringLiteral(".xml"));
}

QString TDBInterface::NextExtension() const
{
    // The result is at least 100. With a highest indexed extension of 105 and a loaded one of 110,
    // it starts at 111, then moves past any 111.usr that already exists on disk.
    int next = std::max(100, m_indexedMaxExtension + 1);
    for (int i = 0; i < Users->Count(); ++i) next = std::max(next, Users->Items(i)->Extension + 1);
    // Past the files that exist without a loaded user (unreadable ones).
    while (QFileInfo::exists(UsersFolder() + QString::number(next) + QStringLiteral(".usr"))) ++next;
    return QString::number(next);
}

bool TDBInterface::UserExtensionExists(int ext) const
{
    if (m_indexedExtensions.contains(ext)) return true;
    for (int i = 0; i < Users->Count(); ++i)
        if (Users->Items(i)->Extension == ext) return true;
    return false;
}

int TDBInterface::FindUserIdByName(const QString& name) const
{
    // The comparison ignores case through toUpper and covers loaded users only. The first match
    // wins, and -1 means there is none.
    const QString wanted = name.toUpper();
    for (int i = 0; i < Users->Count(); ++i)
        if (Users->Items(i)->Name.toUpper() == wanted) return Users->Items(i)->Id;
    return -1;
}
