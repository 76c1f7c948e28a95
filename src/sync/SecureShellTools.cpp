/*
 * Finds PuTTY's psftp and plink, checks and splits the server address, builds and writes the batch
 * script, and keeps the root password in a file the tools read, then assembles their argument
 * lists. SplitAddress feeds PsftpArguments and PlinkArguments; ScriptLine quotes each argument and
 * WriteBatchScript writes the lines to BatchScriptPath; TPasswordFile::Path is what goes after
 * -pwfile, so the object must outlive the tool run. g_namedPasswordFile is the state shared with
 * onInterrupt, which also ends the child reported by RunningChildProcessId.
 * InstallInterruptCleanup and RemoveStale are the clean-up for runs that end early.
 */
#include "sync/SecureShellTools.h"
#include "store/KxError.h"
#include "store/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QDateTime>
#include <QTemporaryFile>

#include "sync/AutoResponseProcess.h"

#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace SecureShell {

QString FindTool(const QString& name)
{
    // applicationDirPath needs an application object; without one only the search path is tried.
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!appDir.isEmpty()) {
        const QString beside = QStandardPaths::findExecutable(name, {appDir});
        if (!beside.isEmpty()) return beside;
    }
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty()) return onPath;
    throw EKXError(QStringLiteral("Unable to find the program %1 (one of PuTTY's tools). It is neither in the "
                                  "folder of Kestrix (%2) nor on the search path (PATH). Install PuTTY's tools "
                                  "(on Debian the package putty-tools) or put %1 beside Kestrix.")
                       .arg(name, appDir.isEmpty() ? QStringLiteral("unknown") : QDir::toNativeSeparators(appDir)));
}

namespace {
[[noreturn]] void badAddress(const QString& address, const QString& why)
{
    throw EKXError(QStringLiteral("The server address \"%1\" cannot be used: %2.").arg(address, why));
}
} // namespace

THostPort SplitAddress(const QString& address)
{
    const QString a = address.trimmed();
    THostPort hp;
    QString port;
    // "[fe80::1]:2222" gives Host "fe80::1" and port "2222"; a missing "]" throws.
    if (a.startsWith(u'[')) {
        const qsizetype close = a.indexOf(u']');
        if (close < 0) badAddress(address, QStringLiteral("the closing \"]\" is missing"));
        hp.Host = a.mid(1, close - 1);
        const QString rest = a.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':')) badAddress(address, QStringLiteral("only \":port\" may follow \"]\""));
            port = rest.mid(1);
        }
    } else if (a.count(u':') == 1) {
        hp.Host = a.section(u':', 0, 0);
        port = a.section(u':', 1);
    } else {
        hp.Host = a; // a host name, an IPv4 address or a bare IPv6 address
    }
    // Reached, for example, by ":22", whose host part is empty.
    if (hp.Host.isEmpty()) badAddress(address, QStringLiteral("the host is missing"));
    for (QChar c : hp.Host) {
        if (c.isSpace() || c.unicode() < 0x20 || c == u'@' || c == u'"')
            badAddress(address, QStringLiteral("it contains a blank or a character not allowed in a host name"));
    }
    if (hp.Host.startsWith(u'-')) badAddress(address, QStringLiteral("a host name cannot begin with \"-\""));
    // When no port part was found, port stays null and Port keeps 0, the tools' default.
    if (!port.isNull()) {
        bool ok = false;
        const int p = port.toInt(&ok);
        if (!ok || p < 1 || p > 65535) badAddress(address, QStringLiteral("the port must be a number from 1 to 65535"));
        hp.Port = p;
    }
    return hp;
}

QString QuoteScriptArgument(const QString& text)
{
    QString quoted = text;
    // a"b becomes "a""b", quotes included.
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString ScriptLine(const QString& command, const QStringList& args)
{
    QString line = command;
    // ScriptLine("put", {"a b", "/x"}) gives: put "a b" "/x".
    for (const QString& a : args) line += u' ' + QuoteScriptArgument(a);
    return line;
}

QString BatchScriptPath(const QString& workingDir)
{
    return Store::WithTrailingDelimiter(workingDir) + QStringLiteral("batchfile.scr");
}

void WriteBatchScript(const QString& path, const QStringList& linesWithoutQuit)
{
    // Checked before anything is written, because a break would split one line into two script
    // lines and the output is matched to the script line by line.
    for (const QString& l : linesWithoutQuit) {
        if (l.contains(u'\n') || l.contains(u'\r'))
            throw EKXError(QStringLiteral("A line of the transfer script would hold a line break: ") + l);
    }
    Store::WriteGeneratedFile(path, QStringList(linesWithoutQuit) << QStringLiteral("quit"));
}

namespace {
// The path of a named password file in use, for the signal handler (which
// may only call async-signal-safe functions).
char g_namedPasswordFile[4096] = {0};

// Six characters, matching the six X of the template used for named password files.
QString stalePattern() { return QStringLiteral("kestrix-??????"); }
} // namespace

TPasswordFile::TPasswordFile(const QString& password)
{
    // The tools read the password as one line ending in '\n', so a break inside it would cut it
    // short.
    if (password.contains(u'\n') || password.contains(u'\r'))
        throw EKXError(QStringLiteral("The root password cannot contain a line break."));
    QByteArray bytes = password.toUtf8() + '\n';
    m_size = bytes.size();
#ifdef Q_OS_LINUX
    // Inherited by the tool started next (no close-on-exec), never named.
    m_fd = int(::syscall(SYS_memfd_create, "kestrix-password", 0U));
    // Any failure on the nameless file closes it and falls back to a named temporary file.
    if (m_fd >= 0) {
        const bool written = ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        bytes.fill('\0');
        if (written && ::fchmod(m_fd, 0600) == 0) return;
        ::close(m_fd);
        m_fd = -1;
        // Rebuilt because fill at the line before the check already zeroed it.
        bytes = password.toUtf8() + '\n';
    }
#endif
    m_file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/kestrix-XXXXXX"));
    if (!m_file->open())
        throw EKXError(QStringLiteral("Unable to create a temporary file in %1: %2")
                           .arg(QDir::tempPath(), m_file->errorString()));
    // Set before the password is written, so the file never holds it while readable by others.
    m_file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray name = QFile::encodeName(m_file->fileName());
    // Only a name that fits with its terminating NUL is recorded; a longer one is not removed by
    // the interrupt handler and is left for RemoveStale.
    if (size_t(name.size()) < sizeof g_namedPasswordFile) std::memcpy(g_namedPasswordFile, name.constData(), size_t(name.size()) + 1);
    // Closed after writing because the tool opens the file by its name.
    const bool written = m_file->write(bytes) == bytes.size() && m_file->flush();
    bytes.fill('\0');
    m_file->close();
    if (!written)
        throw EKXError(QStringLiteral("Unable to write the temporary file %1: %2")
                           .arg(m_file->fileName(), m_file->errorString()));
}

TPasswordFile::~TPasswordFile()
{
    // The nameless file has no name to remove: zeroing its contents and closing the last
    // descriptor is all that is needed.
    if (m_fd >= 0) {
        // Overwritten first, so the text does not linger in freed memory.
        const QByteArray zeros(m_size, '\0');
        if (::pwrite(m_fd, zeros.constData(), size_t(zeros.size()), 0) < 0) {}
        ::close(m_fd);
        return;
    }
    if (!m_file) return;
    // Overwrite before removing, so the text does not linger in the freed blocks.
    if (m_file->open()) {
        m_file->write(QByteArray(m_size, '\0'));
        m_file->flush();
        m_file->close();
    }
    // The handler's record is cleared only after the file is gone, so an interrupt in between
    // still unlinks it.
    m_file->remove();
    g_namedPasswordFile[0] = 0;
}

QString TPasswordFile::Path() const
{
    // The child inherits the descriptor under the same number, so this path opens the same memory
    // file in the tool.
    if (m_fd >= 0) return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    return m_file->fileName();
}

void TPasswordFile::RemoveStale()
{
    // Ours: the pattern, a plain small file of this user that only the user
    // can read, not touched for a while (a file in use is read within seconds).
    const QDir tmp(QDir::tempPath());
    // Files untouched for the last 120 seconds count as left over.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-120);
    for (const QFileInfo& fi : tmp.entryInfoList({stalePattern()}, QDir::Files | QDir::Hidden | QDir::System)) {
        // Symbolic links, files over 4096 bytes and files of other users are skipped, so nothing
        // that is not a password file of ours is removed.
        if (fi.isSymLink() || fi.size() > 4096 || fi.ownerId() != ::getuid()) continue;
        if (fi.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther))
            continue;
        if (fi.lastModified().toUTC() > before) continue;
        QFile::remove(fi.absoluteFilePath());
    }
}

namespace {
void onInterrupt(int sig)
{
    // Only kill, unlink, signal and raise are called here, all async-signal-safe; re-raising with
    // the default action ends the process with the same signal.
    const qint64 child = RunningChildProcessId();
    if (child > 0) ::kill(pid_t(child), SIGTERM);
    if (g_namedPasswordFile[0]) ::unlink(g_namedPasswordFile);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}
} // namespace

void InstallInterruptCleanup()
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction sa {};
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        // The action goes back to the default on entry to the handler, so the handler runs once
        // per signal.
        sa.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &sa, nullptr);
    }
}

int SilenceTimeoutMs()
{
    bool ok = false;
    // "30" gives 30000; "0", a negative number, text or an unset variable give 60000.
    const int seconds = qEnvironmentVariable("KESTRIX_TRANSFER_TIMEOUT").trimmed().toInt(&ok);
    return ok && seconds > 0 ? seconds * 1000 : 60000;
}

QStringList PsftpArguments(const TServerLogin& login, const QString& passwordFile, const QString& script,
                           bool continueOnErrors)
{
    const THostPort hp = SplitAddress(login.Address);
    QStringList args{login.UserName + u'@' + hp.Host};
    // The port is passed only when the address named one; otherwise the tools use 22.
    if (hp.Port) args << QStringLiteral("-P") << QString::number(hp.Port);
    args << QStringLiteral("-pwfile") << passwordFile << QStringLiteral("-b") << script << QStringLiteral("-bc");
    if (continueOnErrors) args << QStringLiteral("-be");
    return args;
}

QStringList PlinkArguments(const TServerLogin& login, const QString& passwordFile, const QString& command)
{
    const THostPort hp = SplitAddress(login.Address);
    QStringList args{QStringLiteral("-ssh"), QStringLiteral("-no-antispoof"), QStringLiteral("-pwfile"), passwordFile};
    if (hp.Port) args << QStringLiteral("-P") << QString::number(hp.Port);
    // Everything after user@host is taken by plink as the remote command, so the command is passed
    // last as a single argument.
    args << login.UserName + u'@' + hp.Host << command;
    return args;
}

} // namespace SecureShell
