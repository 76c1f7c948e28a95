/*
 * Runs one child process through QProcess and loops until it ends. Each pass first forwards raw
 * standard output when StandardOutput is set, then decodes the text channel into the caller's line
 * list and the sink. Only when nothing is waiting does it check for exit, cancellation, silence or
 * a refused prompt, and then it blocks for at most WaitMs. TRun holds the per-run state (decoder,
 * line collector, prompt buffer, result) and refers to the caller's lists, callbacks and options,
 * so it lives only inside RunAutoResponseProcess. The running child's id is shared through an
 * atomic that is set after start and reset when Execute returns or throws.
 */
#include "sync/AutoResponseProcess.h"
#include "store/ProgressSink.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringDecoder>

#include <atomic>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

ENilOutput::ENilOutput() : EKXError(QStringLiteral("Output may not be nil")) {}

EUnequalPromptResponseLength::EUnequalPromptResponseLength()
    : EKXError(QStringLiteral("Prompts and Responses must have the same length"))
{
}

namespace {

// Read by RunningChildProcessId from any thread or handler; 0 means no child, and a second
// concurrent run overwrites the value of the first.
std::atomic<qint64> g_runningChild{0};

// Appends output to a line list without rebuilding it: complete lines are
// appended, the unfinished last line is extended in place.
class TLineCollector {
public:
    explicit TLineCollector(QStringList& lines) : m_lines(lines) {}

    // Example: Append("ab\ncd") adds "ab" and "cd" and leaves "cd" open; a later Append("e\n")
    // turns it into "cde" and closes it; Append("f") then starts a new line "f".
    void Append(const QString& text)
    {
        qsizetype start = 0;
        while (start < text.size()) {
            const qsizetype nl = text.indexOf(u'\n', start);
            const qsizetype end = nl < 0 ? text.size() : nl;
            QString piece = text.mid(start, end - start);
            piece.remove(u'\r');
            // m_open is only true after a piece was appended, so last() always has a line to
            // extend.
            if (m_open) m_lines.last() += piece;
            else m_lines.append(piece);
            // Text ending in a newline closes the line without adding an empty one; text without
            // one leaves the last line open for the next chunk.
            m_open = nl < 0;
            start = nl < 0 ? text.size() : nl + 1;
        }
    }

private:
    QStringList& m_lines;
    bool m_open = false; // the last line has not ended yet
};

class TRun {
public:
    TRun(QStringList& output, const QStringList& prompts, const QStringList& responses,
         const std::function<void()>& idle, const TAutoResponseOptions& options)
        : m_collector(output), m_prompts(prompts), m_responses(responses), m_idle(idle), m_opt(options)
    {
        // The longest prompt bounds how much output m_match keeps between chunks.
        for (const QString& p : prompts) m_longestPrompt = std::max(m_longestPrompt, p.size());
    }

    TAutoResponseResult Execute(const QString& executable, const QStringList& parameters)
    {
        const bool raw = bool(m_opt.StandardOutput);
        // With a raw sink, output and error stay apart and the text reads (bytesAvailable,
        // readAll) go to standard error; otherwise both streams are merged into one text stream.
        m_proc.setProcessChannelMode(raw ? QProcess::SeparateChannels : QProcess::MergedChannels);
        if (raw) m_proc.setReadChannel(QProcess::StandardError);
        if (!m_opt.WorkingDirectory.isEmpty()) m_proc.setWorkingDirectory(m_opt.WorkingDirectory);
#ifdef Q_OS_UNIX
        // A session of its own: the program has no terminal to ask on, so every
        // question it has comes through the pipes that this runner watches.
        // It ends with this process too (also after a kill -9), instead of
        // going on with a transfer that nobody watches.
        m_proc.setChildProcessModifier([] {
            ::setsid();
#ifdef Q_OS_LINUX
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
        });
#endif
        m_proc.start(executable, parameters, QIODevice::ReadWrite);
        // -1 blocks with no time limit until the start succeeds or fails.
        if (!m_proc.waitForStarted(-1))
            throw EKXError(QStringLiteral("Unable to start ") + executable + QStringLiteral(": ")
                           + m_proc.errorString());

        g_runningChild.store(m_proc.processId());
        // The destructor resets the shared id on every way out of Execute, including exceptions
        // thrown by the callbacks.
        struct TForget {
            ~TForget() { g_runningChild.store(0); }
        } forget;
        const bool later = bool(m_opt.InputLater);
        const QByteArray input = later ? m_opt.InputLater() : m_opt.Input;
        // With neither Input nor InputLater the input stays open, so prompts can still be
        // answered.
        if (later && input.isEmpty()) m_proc.closeWriteChannel();
        QElapsedTimer sinceIdle;
        sinceIdle.start();
        QElapsedTimer sinceOutput;
        sinceOutput.start();
        // Raw standard output is passed on as it comes; the text is read from
        // standard error then.
        auto passRaw = [&] {
            if (!raw) return false;
            const QByteArray bytes = m_proc.readAllStandardOutput();
            if (bytes.isEmpty()) return false;
            m_opt.StandardOutput(bytes);
            return true;
        };
        if (!input.isEmpty()) {
            m_proc.write(input);
            m_proc.closeWriteChannel(); // once everything was written
        }
        // A drop in the bytes still queued means the program read its input, which counts as
        // activity for the silence timeout.
        qint64 toWrite = m_proc.bytesToWrite();
        for (;;) {
            if (m_proc.bytesToWrite() != toWrite) {
                toWrite = m_proc.bytesToWrite();
                sinceOutput.restart();
            }
            // Reads come before the NotRunning check, so everything buffered before the program
            // exited is taken before the loop can end.
            if (passRaw()) {
                sinceOutput.restart();
                // idleProc still runs every WaitMs while output keeps coming, so a steady stream
                // of output does not starve it.
                if (sinceIdle.elapsed() >= m_opt.WaitMs) {
                    idle();
                    sinceIdle.restart();
                }
                continue;
            }
            if (m_proc.bytesAvailable() > 0) {
                sinceOutput.restart();
                handleChunk(m_proc.readAll());
                if (sinceIdle.elapsed() >= m_opt.WaitMs) {
                    idle();
                    sinceIdle.restart();
                }
                continue;
            }
            if (m_proc.state() == QProcess::NotRunning) break;
            if (m_opt.CancelRequested && m_opt.CancelRequested()) {
                cancel();
                break;
            }
            if (m_opt.SilenceTimeoutMs > 0 && sinceOutput.elapsed() > m_opt.SilenceTimeoutMs) {
                m_result.TimedOut = true;
                stopChild();
                break;
            }
            // m_refusedAt is only valid after ConfirmAnswer returned Refuse; the program then gets
            // 5 seconds to end by itself.
            if (m_refusedAt.isValid() && m_refusedAt.elapsed() > 5000) {
                // Refused a prompt but the program did not give up: end it.
                stopChild();
                break;
            }
            QElapsedTimer waited;
            waited.start();
            if (raw) {
                // Waits on either channel (the other one is buffered meanwhile).
                m_proc.setReadChannel(QProcess::StandardOutput);
                const bool ready = m_proc.waitForReadyRead(m_opt.WaitMs);
                m_proc.setReadChannel(QProcess::StandardError);
                // An early return without data means a closed channel; waiting for the end avoids
                // spinning through the loop.
                if (!ready && m_proc.state() != QProcess::NotRunning && waited.elapsed() < m_opt.WaitMs / 2)
                    m_proc.waitForFinished(m_opt.WaitMs);
                if (!ready) {
                    idle();
                    sinceIdle.restart();
                }
                continue;
            }
            if (!m_proc.waitForReadyRead(m_opt.WaitMs)) {
                // Returns at once when the output channel is closed while the
                // program still runs; then wait for its end instead of spinning.
                if (m_proc.state() != QProcess::NotRunning && waited.elapsed() < m_opt.WaitMs / 2)
                    m_proc.waitForFinished(m_opt.WaitMs);
                idle();
                sinceIdle.restart();
            }
        }
        // Collects what arrived between the last read and the exit: raw bytes until none remain,
        // then the text channel, then any partial character the decoder still holds.
        if (m_proc.state() != QProcess::NotRunning) m_proc.waitForFinished(-1);
        while (passRaw()) {
        }
        handleChunk(m_proc.readAll());
        const QString rest = m_decoder.decode(QByteArray()); // flushes an incomplete character
        if (!rest.isEmpty()) m_collector.Append(rest);

        // Also true after stopChild had to kill the program.
        m_result.Crashed = m_proc.exitStatus() == QProcess::CrashExit;
        m_result.ExitCode = m_proc.exitCode();
        return m_result;
    }

private:
    void idle()
    {
        if (m_idle) m_idle();
    }

    void handleChunk(const QByteArray& bytes)
    {
        if (bytes.isEmpty()) return;
        // The system-locale decoder keeps an incomplete multibyte character for the next chunk, so
        // the result may be empty.
        const QString chunk = m_decoder.decode(bytes);
        if (chunk.isEmpty()) return;
        m_collector.Append(chunk);
        if (m_opt.Sink) {
            QString shown = chunk;
            shown.remove(u'\r');
            m_opt.Sink->AppendOutput(shown);
        }
        // After a refusal or a cancel the output is still collected, but no further prompt is
        // answered.
        if (m_prompts.isEmpty() || m_refusedAt.isValid() || m_result.Cancelled) return;

        m_match += chunk;
        for (int i = 0; i < m_prompts.size(); ++i) {
            if (m_prompts[i].isEmpty() || !m_match.contains(m_prompts[i])) continue;
            const QString seen = m_match;
            // The buffer is cleared on any match, whatever the decision, so the same prompt text
            // is not acted on twice.
            m_match.clear();
            const auto decision = m_opt.ConfirmAnswer ? m_opt.ConfirmAnswer(i, seen) : TAutoResponseOptions::Answer;
            if (decision == TAutoResponseOptions::Refuse) {
                m_result.RefusedPrompt = i;
                m_proc.write("\r\n");
                m_proc.closeWriteChannel();
                m_refusedAt.start();
            } else if (decision == TAutoResponseOptions::Answer) {
                // Typed in the local 8-bit encoding followed by CR LF; Skip types nothing but has
                // still used up the buffer.
                m_proc.write((m_responses[i] + QStringLiteral("\r\n")).toLocal8Bit());
                ++m_result.AnswerCount;
            }
            return;
        }
        // Only the last characters can still begin a prompt: keep no more, so
        // a long run does not search an ever-growing text.
        if (m_match.size() > m_longestPrompt) m_match = m_match.right(m_longestPrompt - 1);
    }

    // Closes the input, sends terminate, gives the program 3 seconds, then kills it and waits
    // without a limit.
    void stopChild()
    {
        m_proc.closeWriteChannel();
        m_proc.terminate();
        if (!m_proc.waitForFinished(3000)) {
            m_proc.kill();
            m_proc.waitForFinished(-1);
        }
    }

    void cancel()
    {
        m_result.Cancelled = true;
        stopChild();
    }

    QProcess m_proc;
    QStringDecoder m_decoder{QStringDecoder::System};
    TLineCollector m_collector;
    const QStringList& m_prompts;
    const QStringList& m_responses;
    const std::function<void()>& m_idle;
    const TAutoResponseOptions& m_opt;
    QString m_match;
    qsizetype m_longestPrompt = 0;
    QElapsedTimer m_refusedAt;
    TAutoResponseResult m_result;
};

} // namespace

TAutoResponseResult RunAutoResponseProcess(const QString& executable, const QStringList& parameters,
                                           QStringList* output, const QStringList& prompts,
                                           const QStringList& responses,
                                           const std::function<void()>& idleProc,
                                           const TAutoResponseOptions& options)
{
    if (!output) throw ENilOutput();
    // Both checks throw before any process starts or the output list is touched.
    if (prompts.size() != responses.size()) throw EUnequalPromptResponseLength();
    output->clear();
    TRun run(*output, prompts, responses, idleProc, options);
    return run.Execute(executable, parameters);
}

qint64 RunningChildProcessId() { return g_runningChild.load(); }
