/*
 * Sends status texts and child-program output to standard error, and only with --verbose. A
 * session opens the database once under a session lock: it finishes interrupted saves, takes the
 * domain and server from the options or the stored settings, and refuses a server other than the
 * one the stored working directory belongs to. It can start reading the users folder's index on a
 * thread, then reads the pending list. Records or the user index are loaded later on request, and
 * StorePending writes the list back only after it was read.
 */
#include "cli/CliSession.h"
#include "cli/CliOutput.h"
#include "core/DBInterface.h"
#include "store/KXCB.h"
#include "store/KxError.h"
#include "store/Store.h"
#include "store/WriteBatch.h"

#include <QCoreApplication>
#include <filesystem>

#include <QDir>
#include <QFileInfo>

void TCliProgress::ShowStatus(const QString& text)
{
    if (m_verbose && !text.isEmpty()) CliOut::Warn(text);
}

void TCliProgress::AppendOutput(const QString& chunk)
{
    if (!m_verbose || chunk.isEmpty()) return;
    const QByteArray bytes = chunk.toUtf8();
    // The chunk is written without an added newline, so pieces join as the child produced them,
    // and it is flushed at once.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

TCliSession::TCliSession(const TCliGlobalOptions& options)
    : m_options(options), m_progress(std::make_unique<TCliProgress>(options.Verbose))
{
}

TCliSession::~TCliSession() = default;

void TCliSession::Open(bool needDomain, bool needWorkingDir)
{
    // A second call returns at once, whatever it asks for.
    if (m_db) return;
    // If the lock is still held after waiting, the command fails with the lock's busy message.
    if (!m_lock.TryLock(5000)) throw ECliFailure(m_lock.BusyMessage());
    // A save cut off by a crash or a kill is finished before anything is read.
    for (const QString& problem : TWriteBatch::FinishInterrupted()) CliOut::Warn(QStringLiteral("warning: ") + problem);

    TKXControlBlock settings;
    settings.LoadFromFile();
    m_domain = m_options.Domain.isEmpty() ? settings.LastDomain : m_options.Domain;
    m_server = m_options.Server.isEmpty() ? settings.LastIPAddress : m_options.Server;
    if (needDomain) {
        if (m_domain.isEmpty())
            throw ECliUsage(QStringLiteral("No domain is stored from an earlier connection: give one with --domain."));
        Store::CheckSafeFileBase(m_domain, QStringLiteral("domain"));
    }

    // One working directory mirrors one server: its pending changes and
    // files belong to the server the window connected to last.
    const auto canonical = [](const QString& dir) {
        const QFileInfo fi(dir);
        const QString c = fi.canonicalFilePath();
        // A directory that does not exist has no canonical path, so its cleaned absolute path is
        // used; the trailing delimiter makes "dir" and "dir/" compare equal.
        return Store::WithTrailingDelimiter(c.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : c);
    };
    const bool storedWorkingDir =
        m_options.WorkingDir.isEmpty() || canonical(m_options.WorkingDir) == canonical(settings.WorkingDir);
    // Only when the stored directory is in use and --server names another address; with no stored
    // address the given one is saved instead of refused.
    if (storedWorkingDir && !m_options.Server.isEmpty() && m_options.Server != settings.LastIPAddress) {
        if (!settings.LastIPAddress.isEmpty())
            throw ECliUsage(QStringLiteral("The working directory %1 holds the configuration of the server %2 (the last "
                                           "connection), not of %3. Give --workdir DIR for a working directory of its "
                                           "own, or connect the window to %3 first.")
                                .arg(QDir::toNativeSeparators(Store::WithTrailingDelimiter(settings.WorkingDir)),
                                     settings.LastIPAddress, m_options.Server));
        // The first connection: remembered as the window's connection dialog does.
        settings.LastIPAddress = m_options.Server;
        if (settings.LastDomain.isEmpty()) settings.LastDomain = m_domain;
        settings.SaveToFile();
    }

    m_db = std::make_unique<TDBInterface>(m_domain, m_progress.get());
    if (!m_options.WorkingDir.isEmpty())
        m_db->ControlBlock->WorkingDir = QDir::cleanPath(QFileInfo(m_options.WorkingDir).absoluteFilePath());
    // Pending uploads follow the server this command talks to ("local": none).
    m_db->ControlBlock->LastIPAddress = m_server;
    if (needWorkingDir && !QFileInfo(m_db->WorkingDir()).isDir())
        throw ECliFailure(QStringLiteral("The working directory %1 does not exist.").arg(m_db->WorkingDir()));

    if (m_wantUserIndex) {
        try {
            // If no thread can be started, the future stays invalid and LoadUserIndex reads the
            // folder itself.
            m_userIndex = std::async(std::launch::async, &TDBInterface::SummariseUserFolder, m_db->UsersFolder());
        } catch (const std::system_error&) {
            // No thread to spare: read when asked for.
        }
    }
    readStoredPending();
    if (needDomain) m_db->LoadGlobals();
}

void TCliSession::LoadRecords()
{
    // Records are loaded at most once per session.
    if (m_recordsLoaded) return;
    TDBInterface& db = *m_db;
    db.LoadProblems.clear();
    // The window's startup order.
    db.LoadUsers();
    db.LoadCallGroups();
    db.LoadTrunks();
    db.LoadInboundRoutes();
    db.LoadInboundRouteDests();
    db.LoadOutboundRoutes();
    db.LoadDialplanEntries();
    m_recordsLoaded = true;
    for (const QString& problem : db.LoadProblemTexts())
        CliOut::Warn(QStringLiteral("warning: skipped unreadable record file ") + problem);
}

void TCliSession::LoadUserIndex()
{
    // Once the full records are loaded the index is not needed, so nothing happens.
    if (m_recordsLoaded) return;
    m_db->LoadProblems.clear();
    // get consumes the future, so a later call falls back to a direct read.
    if (m_userIndex.valid()) m_db->LoadUserIndex(m_userIndex.get());
    else m_db->LoadUserIndex();
    for (const QString& problem : m_db->LoadProblemTexts())
        CliOut::Warn(QStringLiteral("warning: skipped unreadable record file ") + problem);
}

void TCliSession::readStoredPending()
{
    // The stored files stay as they are until the command changes the list.
    m_db->LoadFilesNeedingCommiting();
    for (const QString& problem : m_db->PendingProblems) CliOut::Warn(QStringLiteral("warning: ") + problem);
    m_pendingLoaded = true;
}

void TCliSession::StorePending()
{
    // Nothing is written before Open or before the stored list was read, so a list that was never
    // read cannot overwrite the stored one.
    if (!m_db || !m_pendingLoaded) return;
    m_db->SaveFilesNeedingCommiting();
}
