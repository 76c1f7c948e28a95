/*
 * Keeps one QLockFile in the application configuration folder. The first TryLock creates it, and
 * it stays for the object's life so IsLocked, HeldByAnother and BusyMessage can read its state and
 * last error. The destructor calls Unlock, so the lock is released when the object goes away.
 * BusyMessage tells a lock held by another process apart from a lock file that could not be made.
 */
#include "store/SessionLock.h"
#include "store/Store.h"

#include <QStorageInfo>

TSessionLock::TSessionLock() = default;

TSessionLock::~TSessionLock() { Unlock(); }

QString TSessionLock::LockFilePath()
{
    return Store::AppConfigDir() + QString::fromLatin1(Store::ApplicationName) + QStringLiteral(".lock");
}

bool TSessionLock::TryLock(int timeoutMs)
{
    Store::EnsureDir(Store::AppConfigDir());
    if (!m_file) {
        m_file = std::make_unique<QLockFile>(LockFilePath());
        // A live holder may keep the lock for hours (an open window); only a
        // holder that no longer runs gives it up.
        m_file->setStaleLockTime(0);
    }
    // A repeated TryLock while the lock is already held returns true without locking again.
    if (m_file->isLocked()) return true;
    return m_file->tryLock(timeoutMs);
}

void TSessionLock::Unlock()
{
    if (m_file && m_file->isLocked()) m_file->unlock();
}

bool TSessionLock::IsLocked() const { return m_file && m_file->isLocked(); }

QString TSessionLock::BusyMessage() const
{
    // Not held by anyone: the lock file itself could not be made.
    if (m_file && m_file->error() != QLockFile::NoError && m_file->error() != QLockFile::LockFailedError) {
        QString why = m_file->error() == QLockFile::PermissionError
                          ? QStringLiteral("the folder cannot be written (permission denied or read-only)")
                          : QStringLiteral("the file could not be written");
        const QStorageInfo disk(Store::AppConfigDir());
        // Less than 64 KiB free is reported as a full disk, replacing the reason taken from
        // QLockFile's error.
        if (disk.isValid() && disk.bytesAvailable() < 64 * 1024) why = QStringLiteral("the disk is full");
        return QStringLiteral("Unable to create the lock file %1: %2. Kestrix needs it to keep two programs from "
                              "changing the configuration at once; make room or fix the folder, then try again.")
            .arg(LockFilePath(), why);
    }
    qint64 pid = 0;
    QString host, app;
    QString holder = QStringLiteral("another Kestrix program");
    // getLockInfo reads the holder's process id and application name from the lock file; when it
    // fails, the holder stays unnamed.
    if (m_file && m_file->getLockInfo(&pid, &host, &app))
        holder = QStringLiteral("another Kestrix program (%1, process %2)").arg(app.isEmpty() ? QStringLiteral("?") : app).arg(pid);
    return QStringLiteral("The configuration folder %1 is in use by %2. Close it or wait until it has finished, "
                          "then try again.")
        .arg(Store::AppConfigDir(), holder);
}
