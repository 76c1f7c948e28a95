#pragma once
// Transfers and commands between the working directory and the server, run
// with psftp and plink, and how their outcome is read: from the tools' exit
// status and from what they print, line by line of the script.
#include "sync/SecureShellTools.h"
#include "sync/ServerBackup.h"
#include "store/fileneedingcommiting.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TProgressSink;
class TFilesNeedingCommitingList;

// One file a transfer could not move, and why.
struct TTransferFailure {
    QString File;         // bare file name
    QString ServerFolder; // "/etc/freeswitch/..."
    QString Reason;       // in the administrator's words, with the tool's own text
};

// What a transfer or server command came to, for the window or the command
// line to show.
struct TTransferResult {
    bool Ok = true;
    bool Cancelled = false;
    // The server showed a host key other than the one stored for it. Nothing
    // was sent. To go ahead, the caller shows HostKeyLines, and when the
    // administrator accepts, runs again with TServerLogin::AcceptedHostKey set
    // to HostKeyFingerprint.
    bool HostKeyChanged = false;
    QString HostKeyFingerprint;
    QStringList HostKeyLines;
    QStringList Messages;                 // for the administrator, one sentence or paragraph each
    std::vector<TTransferFailure> Failures;
    int Transferred = 0;                  // files moved (or deleted on the server)
    QStringList Output;                   // everything the tools printed
    QString ReloadReply;                  // the engine's answer to reloadxml, when it was asked
    // A commit or rollback: the files it changed on the server, and the
    // backup the server keeps of what they were before ("" when none).
    std::vector<TServerChange> Changes;
    QString Backup;
    // A commit that the caller's last look (beforeSending) stopped: nothing
    // was sent and nothing was tried on the server.
    bool Held = false;

    void Fail(const QString& message)
    {
        Ok = false;
        Messages << message;
    }
    QString Text() const { return Messages.join(QStringLiteral("\n\n")); }
};

struct TTransferContext {
    QString WorkingDir;            // batchfile.scr is written here
    TProgressSink* Sink = nullptr; // status, progress, tool output, Cancel
    QString Operator;              // account name, entered in the server's backups
};

namespace RemoteTransfer {

// Texts the setup wizard shows for its download.
inline constexpr const char* WizardSuccessLine = "Config files successfully downloaded from remote FreeSWITCH server";
inline constexpr const char* WizardFailureText =
    "Unable to download config files from remote FreeSWITCH server\r\rPlease check IP Address and Password";

// ---- single operations ----------------------------------------------------
TTransferResult DownloadFile(const TTransferContext& ctx, const TServerLogin& login, const QString& remoteFolder,
                             const QString& fileName, const QString& localFolder);
TTransferResult UploadFile(const TTransferContext& ctx, const TServerLogin& login, const QString& localFolder,
                           const QString& fileName, const QString& remoteFolder);
// Ok when plink reached the server and the command ended with status 0.
TTransferResult RunServerCommand(const TTransferContext& ctx, const TServerLogin& login, const QString& command);
// "fs_cli -x reloadxml"; Ok only when the engine answers "+OK [Success]".
TTransferResult ReloadEngine(const TTransferContext& ctx, const TServerLogin& login);

// ---- the commit -----------------------------------------------------------
struct TCommitScript {
    QStringList Lines;          // without the final "quit"
    // per list entry: index of the line that decides its result; -1 for an
    // entry that cannot be sent (UnsendableReason), which is left out of the
    // script and stays in the list.
    std::vector<int> EntryLine;
};
// Why an entry cannot be sent as it is (also: an upload whose local file
// does not exist); empty when it can.
QString UnsendableReason(const TFileNeedingCommiting& e);
// Uploads and deletes name the full local and server paths, so a failing lcd
// or cd can never send a file to, or delete it from, another folder.
// Uploads go to a temporary name in the target folder (hidden, and not a
// name the engine's includes match) ...
QString UploadTemporaryName(const QString& fileName);
TCommitScript BuildCommitScript(const TFilesNeedingCommitingList& list);
// ... and once psftp confirmed them, server commands (one, or a few for
// many files) rename them into place; psftp's own rename refuses to replace
// an existing file. Each command prints PlacedMark + index for each file put
// in place, and PlacedAllMark at its end.
struct TPlacedUpload {
    QString File;
    QString ServerFolder;
};
inline constexpr const char* PlacedMark = "kestrix-placed-";
inline constexpr const char* PlacedAllMark = "kestrix-placed-all";
QStringList PlaceUploadsCommands(const std::vector<TPlacedUpload>& uploads);
// Sends every pending change; entries that went through leave the list, the
// others stay in their place. The engine reloads only when something was
// transferred; changed or deleted trunks are restarted.
// beforeSending (may be empty) runs once, before any file is sent, while the
// login to the server is under way; when it returns false nothing is sent and
// the result is Held.
TTransferResult Commit(const TTransferContext& ctx, const TServerLogin& login, TFilesNeedingCommitingList& list,
                       const std::function<bool()>& beforeSending = {});

// ---- backups on the server and rolling back ---------------------------------
// Each commit keeps what it replaced or deleted on the server
// (ServerBackup::Folder(), the last ServerBackup::Kept commits); these are
// the backups, oldest first. Failures go into result.
std::vector<TServerBackup> ListBackups(const TTransferContext& ctx, const TServerLogin& login, TTransferResult& result);
// Puts back what the backup `id` replaced or deleted and deletes the files it
// created, keeping a backup of its own (so a rollback can be rolled back),
// then reloads the engine. Changes lists what changed on the server.
TTransferResult Rollback(const TTransferContext& ctx, const TServerLogin& login, const QString& id);
// Brings the local copies of these server files (under /etc/freeswitch/,
// mapped into localRoot) up to date: each replaces its local copy only once
// it arrived whole; the files of `gone` are deleted locally.
TTransferResult FetchFiles(const TTransferContext& ctx, const TServerLogin& login, const QStringList& serverPaths,
                           const QStringList& gone, const QString& localRoot);

// ---- the configuration download --------------------------------------------
// Brings localFolder up to date with remoteFolder. One server command lists
// the server's tree (size and time of every file); compared with the
// untouched copy of the last download (ServerCopy), only new and changed
// files are fetched, as one tar stream over the same login, and files the
// server no longer has are removed. Everything arrives in a temporary folder
// first and is put in place only when every file arrived whole: a failed or
// cut download changes nothing. Files that have a pending change (keepLocal)
// keep it: a pending upload keeps its local content, a pending delete stays
// deleted. A working file that differs from the server's copy without a
// pending change gets the server's content back. Timestamps are the
// server's. A server without find and tar gets DownloadTreeWithPsftp.
TTransferResult DownloadTree(const TTransferContext& ctx, const TServerLogin& login, const QString& remoteFolder,
                             const QString& localFolder, const std::vector<TFileNeedingCommiting>& keepLocal);
// The same with psftp's "get -r", file by file: the whole tree every time.
// Only files psftp confirmed whole replace local ones.
TTransferResult DownloadTreeWithPsftp(const TTransferContext& ctx, const TServerLogin& login,
                                      const QString& remoteFolder, const QString& localFolder,
                                      const std::vector<TFileNeedingCommiting>& keepLocal);
// Stored pending changes (<n>.fnc) read without consuming them.
std::vector<TFileNeedingCommiting> PeekStoredPendingChanges(const QString& folder);

// ---- the network file -------------------------------------------------------
// The network interface that carries address: the interface whose static
// stanza in the lines of /etc/network/interfaces gives that address, else the
// one that the output of "ip -o -4 addr" on the server shows with it; empty
// when neither tells.
QString InterfaceCarryingAddress(const QStringList& lines, const QStringList& ipOutput, const QString& address);
// Turns the DHCP configuration of the interface iface into a static one, or
// gives its static stanza the new values. Throws "Unable to find the line
// "iface <iface> inet dhcp"" when there is neither.
void EditInterfacesLines(QStringList& lines, const QString& iface, const QString& newAddress,
                         const QString& netmask, const QString& gateway);

} // namespace RemoteTransfer
