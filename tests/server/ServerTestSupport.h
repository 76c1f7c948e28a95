#pragma once
// Shared by the tests that run against the test server of
// tests/sshd/with-test-sshd.sh (they run inside its namespace, as root).
#include "KxTest.h"
#include "core/DBInterface.h"
#include "store/ProgressSink.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <functional>

namespace ServerTest {

inline QString Env(const char* name) { return qEnvironmentVariable(name); }
inline bool Available() { return !Env("KX_TEST_SERVER_HOST").isEmpty(); }
inline QString Host() { return Env("KX_TEST_SERVER_HOST"); }
inline QString Password() { return Env("KX_TEST_ROOT_PASSWORD"); }
inline QString ServerDir() { return Env("KX_TEST_SERVER_DIR"); }
inline QString Fixture() { return Env("KX_TEST_SERVER_FIXTURE"); }
inline QString CallsLog() { return ServerDir() + QStringLiteral("/calls.log"); }

inline TServerLogin Login(const QString& password = Password())
{
    return TServerLogin{Host(), password};
}

// The same server reached on the address of its network card (ens3).
inline TServerLogin LanLogin() { return TServerLogin{Env("KX_TEST_SERVER_LAN_HOST"), Password()}; }

// Runs a program to its end; returns its standard output, fails the test on a non-zero status.
inline QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QByteArray err = p.readAllStandardError();
    if (p.exitCode() != 0 || p.exitStatus() != QProcess::NormalExit)
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(args.join(u' ')), err.constData());
    return out;
}

inline QString Ctl(const QStringList& args) { return Run(Env("KX_TEST_SERVER_CTL"), args).trimmed(); }

inline QString PuttyHostKeys() { return QDir::homePath() + QStringLiteral("/.putty/sshhostkeys"); }

// Back to the fixture: the tree and network file, no calls recorded, the first
// host key, no stored host key on the client, every folder writable.
inline void ResetServer()
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (mounts.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : mounts.readAll().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() > 1 && f[1].startsWith("/etc/freeswitch/")) Ctl({QStringLiteral("writable"), QString::fromUtf8(f[1])});
        }
    }
    Run(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("rm -rf /etc/freeswitch && mkdir /etc/freeswitch && cp -r \"$0\"/. /etc/freeswitch/ "
                        "&& cp \"$0\"/../interfaces /etc/network/interfaces"),
         Fixture()});
    KxTest::WriteBytes(CallsLog(), QByteArray());
    Ctl({QStringLiteral("reload-reply")});
    if (KxTest::ReadBytes(ServerDir() + QStringLiteral("/hostkey")) != KxTest::ReadBytes(ServerDir() + QStringLiteral("/hostkey-a")))
        Ctl({QStringLiteral("restore-hostkey")});
    QFile::remove(PuttyHostKeys());
}

inline QByteArray Calls() { return KxTest::ReadBytes(CallsLog()); }

// A relay to the test server on port `port` that breaks the connection once
// more than upBytes went to the server or downBytes came from it (0: no
// limit): "cut" ends it, "stall" keeps it open and silent. Ends with the object.
class TCutProxy {
public:
    TCutProxy(int port, qint64 upBytes, qint64 downBytes, const QString& mode = QStringLiteral("cut"))
        : m_port(port)
    {
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(QStringLiteral(KX_SOURCE_DIR "/tests/sshd/cut-proxy.pl"),
                     {QString::number(port), QStringLiteral("22"), QString::number(upBytes),
                      QString::number(downBytes), mode});
        m_proc.waitForStarted(10000);
        while (!m_proc.canReadLine() && m_proc.waitForReadyRead(10000)) {}
    }
    ~TCutProxy()
    {
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }
    bool Ready() const { return m_proc.state() == QProcess::Running; }
    QString Address() const { return Host() + u':' + QString::number(m_port); }

private:
    int m_port;
    QProcess m_proc;
};

// Relative paths of every file below a folder, sorted.
inline QStringList FilesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) files << base.relativeFilePath(it.next());
    files.sort();
    return files;
}

// Every file of a tree with the sha256 of its bytes, and every folder;
// Kestrix's own hidden folders on the server (.kestrix-*) are left out.
inline QStringList TreeOf(const QString& root)
{
    QStringList tree;
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = base.relativeFilePath(path);
        if (rel.startsWith(QLatin1String(".kestrix-"))) continue;
        tree << (QFileInfo(path).isDir() ? rel + u'/'
                                         : rel + u' '
                                               + QString::fromLatin1(QCryptographicHash::hash(KxTest::ReadBytes(path),
                                                                                              QCryptographicHash::Sha256)
                                                                         .toHex()));
    }
    tree.sort();
    return tree;
}

// Records what the model reports; OnEvents runs whenever the model lets the
// user interface breathe (also while a tool runs).
class TRecorder : public TProgressSink {
public:
    void ShowStatus(const QString& text) override { Statuses << text; }
    void StepProgress() override { ++Steps; }
    void SetProgressMax(int max) override { Max = max; }
    void AppendOutput(const QString& chunk) override { Output += chunk; }
    void ProcessEvents() override
    {
        if (OnEvents) OnEvents();
    }
    bool CancelRequested() const override { return Cancel; }

    QStringList Statuses;
    int Steps = 0;
    int Max = -1;
    QString Output;
    bool Cancel = false;
    std::function<void()> OnEvents;
};

// A database interface on a fresh, empty working directory, with the test
// server as its address.
struct TWorkspace {
    QTemporaryDir Dir;
    TRecorder Sink;
    std::unique_ptr<TDBInterface> Db;

    TWorkspace()
    {
        Db = std::make_unique<TDBInterface>(QStringLiteral("default"), &Sink);
        Db->ControlBlock->WorkingDir = Dir.path();
        Db->ControlBlock->LastIPAddress = Host();
        Db->ControlBlock->SaveToFile();
    }
    QString W() const { return Dir.path() + u'/'; }
    // Writes a local file and enters it as a pending upload.
    void Put(const QString& relFolder, const QString& file, const QByteArray& content)
    {
        const QString folder = Store::LocalFolder(Dir.path(), relFolder);
        KxTest::WriteBytes(folder + file, content);
        Db->AddFileNeedingCommiting(folder, file, Store::ServerFolder(relFolder), fnaaPut);
    }
    void Delete(const QString& relFolder, const QString& file)
    {
        Db->FilesNeedingCommiting->Add(TFileNeedingCommiting(QString(), file, Store::ServerFolder(relFolder), fnaaDelete));
    }
    QStringList Pending() const
    {
        QStringList names;
        for (int i = 0; i < Db->FilesNeedingCommiting->Count(); ++i) {
            const TFileNeedingCommiting* e = Db->FilesNeedingCommiting->Items(i);
            names << QString::number(e->ActionType) + u' ' + e->DestFolder + e->SrcFile;
        }
        return names;
    }
};

} // namespace ServerTest
