#pragma once
// The working directory, its folders and files, and the conventions every
// stored or generated file follows.
#include <QString>
#include <QStringList>

namespace Store {

inline constexpr const char* ApplicationName = "Kestrix";
inline constexpr const char* ProgramVersion = "Kestrix v0.99.3 ALPHA";

// Server folders: always absolute, always ending in "/".
inline constexpr const char* ServerConfDir = "/etc/freeswitch/";
QString ServerFolder(const QString& relFolder); // "directory/office/" -> "/etc/freeswitch/directory/office/"

// The server address "local": the working directory is the live configuration
// of this machine, so nothing is sent to or fetched from a server.
bool IsLocalAddress(const QString& address);

// The per-user application configuration folder, with a trailing delimiter.
QString AppConfigDir();

// Adds exactly one trailing delimiter (Qt's "/" form).
QString WithTrailingDelimiter(const QString& folder);
// Working directory + exactly one delimiter + relative folder, ending in a delimiter.
// relFolder uses "/" between its parts ("directory/office"); may be empty for the root.
QString LocalFolder(const QString& workingDir, const QString& relFolder);

// Node keys: tree section number followed by the Id, read as one decimal number.
enum NodeSection { nsUsers = 10, nsDialplanEntries = 11, nsTrunks = 13,
                   nsInboundRoutes = 14, nsOutboundRoutes = 15, nsCallGroups = 27 };
int MakeNodeKey(int section, int id);

// The eight-line comment block that heads most generated files.
QStringList HeaderBlock();

// Writes lines with CR LF after each (the last one too), replacing the file
// atomically and creating its folder when missing.
void WriteGeneratedFile(const QString& path, const QStringList& lines);
// Writes bytes atomically (a failure leaves the old file untouched).
void WriteFileAtomically(const QString& path, const QByteArray& data);
// Creates (or empties) newPath and writes data into it, checking every write
// and the resulting size; with syncNow the bytes are also flushed to the disk.
// Nothing is left at newPath on failure. Errors name `target`, the file the new
// one is to replace (whose permissions it takes), and say so when the disk is full.
void WriteNewFile(const QString& newPath, const QByteArray& data, const QString& target, bool syncNow);
QString WriteFailureText(const QString& target, int err);
// Makes a rename in the folder durable.
void SyncFolder(const QString& folder);

// Escapes a value for an XML attribute; engine variable references such as
// $${domain} or ${uuid} contain none of the escaped characters and pass unchanged.
QString XmlEscape(const QString& value);
// XmlEscape for a name or text the administrator typed that the engine must
// keep as it is: every "$" is written as a character reference, so the
// engine's preprocessor never reads a $${...} in it as a variable.
QString XmlLiteral(const QString& value);

// The name the engine knows a trunk's gateway by. Gateway names may hold only
// letters, digits, "_", "." and "-" (others are refused by the engine), so
// every other character becomes "_": "My Flowroute trunk" gives
// "My_Flowroute_trunk". The gateway file, outbound routes, mobile steps and
// the gateway restart after a commit all use this name.
QString GatewayName(const QString& trunkName);

} // namespace Store

// The form of every Boolean in generated files: "true" or "false".
QString BoolToText(bool value);

namespace Store {

// Names and numbers that become file names must stay inside their folder and
// survive the transfer script. Throws EKXError naming `what` otherwise.
void CheckSafeFileBase(const QString& base, const QString& what);
bool IsSafeFileBase(const QString& base);

// Creates the folder (and its parents) when missing:
// "Unable to create directory <folder> <system error>".
void EnsureDir(const QString& folder);
// Reads a whole file (as a write batch will leave it, when one is active);
// false when it cannot be read.
bool ReadFileBytes(const QString& path, QByteArray& data);
// Reads up to `size` bytes of an open file descriptor (at `offset`, or where
// it stands when `offset` is negative), going on after interrupted and short
// reads; returns how many came: fewer only at the file's end or on an error.
qint64 ReadFd(int fd, char* data, qint64 size, qint64 offset = -1);
// Writes all `size` bytes to an open file descriptor: 0, or the errno that
// stopped it (ENOSPC when the system took nothing more).
int WriteFd(int fd, const char* data, qint64 size);
// Deletes a file when it exists: "Unable to delete file <path>: <system error>".
void DeleteFileIfExists(const QString& path);

// Files of the folder matching "*<ext>", sorted by name (letter case ignored).
QStringList ListRecordFiles(const QString& folder, const QString& ext);

} // namespace Store
