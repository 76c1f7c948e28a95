/*
 * Gets a password from the first line of a file, from a line of standard input, or from a prompt
 * that hides what is typed. CanPrompt says whether standard input is a terminal. On POSIX the
 * saved terminal settings and the echo flag are shared with a signal handler, so that an interrupt
 * during the prompt restores echo.
 */
#include "cli/CliPassword.h"
#include "cli/CliOutput.h"

#include <QFile>
#include <cstdio>
#include <string>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <termios.h>
#include <unistd.h>
#endif

namespace CliPassword {

namespace {
QString firstLine(const QByteArray& bytes)
{
    // Only the text up to the first LF is kept, with one trailing CR removed, so a file saved with
    // CRLF line ends gives the same password.
    qsizetype end = bytes.indexOf('\n');
    QByteArray line = end < 0 ? bytes : bytes.left(end);
    if (line.endsWith('\r')) line.chop(1);
    return QString::fromUtf8(line);
}

std::string readStdinLine()
{
    std::string line;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') line.push_back(char(c));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

#ifndef Q_OS_WIN
termios g_saved;
bool g_echoOff = false;

void restoreEcho()
{
    if (g_echoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    g_echoOff = false;
}

extern "C" void onSignalWhileEchoOff(int sig)
{
    restoreEcho();
    // The default action is restored and the signal raised again, so the process ends as it would
    // have without the handler.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}
#endif
} // namespace

QString FromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ECliFailure(QStringLiteral("Unable to read the password file %1: %2").arg(path, file.errorString()));
    return firstLine(file.readAll());
}

QString FromStdin()
{
    if (std::feof(stdin)) return QString();
    return QString::fromStdString(readStdinLine());
}

bool CanPrompt()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stdin));
#else
    return isatty(STDIN_FILENO);
#endif
}

QString Prompt(const QString& prompt)
{
    std::fflush(stdout);
    const QByteArray p = prompt.toUtf8();
    const auto showPrompt = [&p] {
        // The prompt goes to standard error, leaving standard output for the command's own output.
        std::fwrite(p.constData(), 1, size_t(p.size()), stderr);
        std::fflush(stderr);
    };
#ifdef Q_OS_WIN
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    GetConsoleMode(in, &mode);
    SetConsoleMode(in, mode & ~DWORD(ENABLE_ECHO_INPUT));
    showPrompt();
    const std::string line = readStdinLine();
    SetConsoleMode(in, mode);
#else
    std::string line;
    if (tcgetattr(STDIN_FILENO, &g_saved) == 0) {
        termios quiet = g_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still echoes the Enter key, so the cursor moves on after the hidden input.
        quiet.c_lflag |= ECHONL;
        // Ctrl-C at the prompt must not leave the terminal without echo.
        auto oldInt = std::signal(SIGINT, onSignalWhileEchoOff);
        auto oldTerm = std::signal(SIGTERM, onSignalWhileEchoOff);
        // Echo goes off before the prompt shows: whatever is typed once the
        // prompt is visible must reach us, not be flushed with the typeahead.
        g_echoOff = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        showPrompt();
        line = readStdinLine();
        restoreEcho();
        std::signal(SIGINT, oldInt);
        std::signal(SIGTERM, oldTerm);
    } else {
        showPrompt();
        line = readStdinLine();
    }
#endif
    return QString::fromStdString(line);
}

} // namespace CliPassword
