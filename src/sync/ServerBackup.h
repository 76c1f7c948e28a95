#pragma once
// Kestrix's helper on the server: a perl program (modules of perl-base only,
// which every Debian system has) that puts uploaded files in place in single
// renames, keeps what they replace or delete in a backup folder
// (/etc/freeswitch/.kestrix-backup/<time>/, files and a manifest; the last 20
// kept), rolls such a backup back and lists the backups. It is sent with each
// command ("perl -e"), so nothing is installed on the server. Also the tar
// archive and the plan a bulk commit sends it.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

// One file a commit or rollback changed on the server.
struct TServerChange {
    QString Kind; // "replaced", "created", "deleted"
    QString Path; // server path, "/etc/freeswitch/..."
};

// A backup on the server: what one commit or rollback changed.
struct TServerBackup {
    QString Id;       // folder name, the time in UTC: "20261213T061545Z" (a "-2" for a second one that second)
    QString Time;     // ISO time
    QString Operator; // account name of who made it
    QString Action;   // "commit" or "rollback"
    QString Of;       // for a rollback: the backup it rolled back
    std::vector<TServerChange> Changes;
};

namespace ServerBackup {

inline constexpr int Kept = 20;
// "/etc/freeswitch/.kestrix-backup/"
QString Folder();
// Where a bulk commit unpacks its archive and psftp puts its plan.
QString StagingFolder();
// The command line that runs the helper with these arguments (the mode and
// its arguments; the configuration folder is added).
QString Command(const QString& mode, const QStringList& args = {});
// The helper's text, for a test to run it.
QString ProgramText();

// One change of a plan.
struct TPlanItem {
    int Index = 0;
    bool Delete = false;
    QString Path;   // server path
    QString Staged; // where the upload lies on the server (in the archive: its member name)
    qint64 Size = 0;
    QByteArray Sha256Hex;
};
QByteArray Plan(const QString& operatorName, const std::vector<TPlanItem>& items);

// A ustar archive built in memory.
class TTarWriter {
public:
    void Add(const QString& name, const QByteArray& data);
    QByteArray Finish(); // adds the end of the archive
private:
    QByteArray m_bytes;
};

// The bytes as one gzip member (what "gzip -d" and "tar -z" read). Text such
// as an archive of configuration files shrinks to a tenth or less, and the
// SSH tools pay for every byte they pass on.
QByteArray Gzip(const QByteArray& data, int level = 6);

// What the helper printed.
struct TReport {
    bool All = false;          // it got to its end ("kestrix-placed-all")
    bool Arrived = false;      // the archive arrived whole and was unpacked
    QString StreamProblem;     // the archive did not arrive whole (why)
    bool ToolsMissing = false; // the server lacks tar or perl
    bool HasPerl = false;
    bool NoGzip = false;       // a compressed archive was sent to a server without gzip
    bool PlanIncomplete = false;
    bool NoSuchBackup = false;
    QString FailedAll;         // no backup folder could be made: nothing was changed
    QString Backup;            // the backup made
    std::map<int, TServerChange> Placed;
    std::map<int, std::pair<QString, QString>> Failed; // index -> server path, reason
    std::vector<TServerBackup> Backups;                // "list"
};
TReport ReadReport(const QStringList& output);

} // namespace ServerBackup
