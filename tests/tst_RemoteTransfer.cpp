// The transfer machinery without a server: scripts, command lines, the
// password file, the network file edit, and what happens before any tool runs.
#include "KxTest.h"
#include "core/DBInterface.h"
#include "store/Store.h"
#include "sync/RemoteTransfer.h"
#include "sync/SecureShellTools.h"
#include "sync/ServerBackup.h"
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace SecureShell;

// Exercises the transfer code with no server: each test feeds a builder or parser directly, or
// runs local tools (sh, gzip, tar) in place of the remote side, and any test that changes PATH
// puts it back before its first check.
class TestRemoteTransfer : public QObject {
    Q_OBJECT

private slots:
    // A put entry with a local folder gets lcd, mkdir and cd before its put; a delete entry with
    // an empty local folder gets only a cd before its del.
    void commitScriptQuotesEveryArgumentAndNamesFullPaths()
    {
        TFilesNeedingCommitingList list;
        list.Add(TFileNeedingCommiting(QStringLiteral("/w/directory/office/"), QStringLiteral("100.usr"),
                                       QStringLiteral("/etc/freeswitch/directory/office/"), fnaaPut));
        list.Add(TFileNeedingCommiting(QString(), QStringLiteral("00 my \"route\".xml"),
                                       QStringLiteral("/etc/freeswitch/dialplan/public/"), fnaaDelete));
        const RemoteTransfer::TCommitScript s = RemoteTransfer::BuildCommitScript(list);
        // The put writes to a hidden temporary name beside the target rather than to the target
        // itself, and a double quote inside a name is written twice, as in the del line.
        QCOMPARE(s.Lines, (QStringList{
                              QStringLiteral("lcd \"/w/directory/office/\""),
                              QStringLiteral("mkdir \"/etc/freeswitch/directory/office/\""),
                              QStringLiteral("cd \"/etc/freeswitch/directory/office/\""),
                              QStringLiteral("put \"/w/directory/office/100.usr\" \"/etc/freeswitch/directory/office/.100.usr.kxnew\""),
                              QStringLiteral("cd \"/etc/freeswitch/dialplan/public/\""),
                              QStringLiteral("del \"/etc/freeswitch/dialplan/public/00 my \"\"route\"\".xml\""),
                          }));
        QCOMPARE(s.EntryLine, (std::vector<int>{3, 5}));

        QTemporaryDir dir;
        // The script always lives under the fixed name batchfile.scr directly inside the given
        // folder.
        const QString path = BatchScriptPath(dir.path());
        QCOMPARE(path, dir.path() + QStringLiteral("/batchfile.scr"));
        WriteBatchScript(path, s.Lines);
        // The file on disk holds the script lines followed by one closing quit line that
        // BuildCommitScript itself does not produce.
        KxTest::CompareLines(KxTest::ReadBytes(path), s.Lines + QStringList{QStringLiteral("quit")});
    }

    // The command that puts uploads in place, run by a local shell: each
    // temporary file replaces its target (which lends it its mode), each is
    // confirmed by its own line, and names with blanks and quotes stay whole.
    void placeCommandRenamesEachUploadIntoPlace()
    {
        QTemporaryDir dir;
        const QString d = dir.path() + u'/';
        // The second name mixes a blank, a single quote and a double quote to test the shell
        // quoting; the third has no existing target, so it is placed as a new file.
        const QStringList names{QStringLiteral("100.xml"), QStringLiteral("00 my 'route\".xml"), QStringLiteral("new.xml")};
        KxTest::WriteBytes(d + names[0], "old");
        QFile::setPermissions(d + names[0], QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        KxTest::WriteBytes(d + names[1], "old");
        std::vector<RemoteTransfer::TPlacedUpload> uploads;
        for (const QString& n : names) {
            KxTest::WriteBytes(d + RemoteTransfer::UploadTemporaryName(n), "new " + n.toUtf8());
            QFile::setPermissions(d + RemoteTransfer::UploadTemporaryName(n), QFile::ReadOwner | QFile::WriteOwner
                                      | QFile::ReadGroup | QFile::ReadOther);
            uploads.push_back({n, dir.path()});
        }
        // This entry has no temporary file, so its number 3 must not be echoed and no missing.xml
        // may appear, yet the final all mark still follows.
        uploads.push_back({QStringLiteral("missing.xml"), dir.path()}); // never arrived: not confirmed
        // Four uploads this small fit into a single shell command.
        const QStringList commands = RemoteTransfer::PlaceUploadsCommands(uploads);
        QCOMPARE(commands.size(), 1);
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commands[0]});
        QVERIFY(sh.waitForFinished(10000));
        const QStringList out = QString::fromUtf8(sh.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // The numbers are the positions in the uploads vector, so 0, 1 and 2 confirm the three
        // real files, and kestrix-placed-all marks the end of the command.
        QCOMPARE(out, (QStringList{QStringLiteral("kestrix-placed-0"), QStringLiteral("kestrix-placed-1"),
                                   QStringLiteral("kestrix-placed-2"), QStringLiteral("kestrix-placed-all")}));
        for (const QString& n : names) {
            QCOMPARE(KxTest::ReadBytes(d + n), "new " + n.toUtf8());
            QVERIFY(!QFile::exists(d + RemoteTransfer::UploadTemporaryName(n)));
        }
        // Masking with ReadOther and comparing against empty flags shows the placed file still has
        // the target's old mode.
        QCOMPARE(QFile::permissions(d + names[0]) & QFile::ReadOther, QFile::Permissions());
        QVERIFY(!QFile::exists(d + QStringLiteral("missing.xml")));

        // Many files are shared out over commands a shell can take, each
        // ending with its own end mark; the numbers run on.
        std::vector<RemoteTransfer::TPlacedUpload> many(3000, {QStringLiteral("a-user-file-name.xml"),
                                                               QStringLiteral("/etc/freeswitch/directory/office/")});
        const QStringList parts = RemoteTransfer::PlaceUploadsCommands(many);
        QVERIFY(parts.size() > 1);
        for (const QString& c : parts) {
            // Each piece stays below 100000 bytes of UTF-8, so a shell can take it.
            QVERIFY(c.toUtf8().size() < 100000);
            QVERIFY(c.endsWith(QLatin1String("echo kestrix-placed-all")));
        }
        // The last entry is number 2999, not a count restarted in its piece, so the confirmation
        // numbers run on across pieces.
        QVERIFY(parts.last().contains(QLatin1String(" 2999;")));
    }

    // An entry that cannot be sent (an unknown action, a server folder
    // outside the configuration folder) is left out of the script; the
    // others go, and a commit of nothing but such entries starts no tool.
    // The bulk commit's archive goes compressed: what gzip and tar on a
    // server make of it must be the files, byte for byte.
    void compressedArchiveUnpacksWithGzipAndTar_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("size");
        // With no files at all, Finish still has to give an archive that gzip and tar accept.
        QTest::newRow("nothing") << 0 << 0;
        QTest::newRow("one empty file") << 1 << 0;
        QTest::newRow("many small text files") << 500 << 700;
        // 200000 bytes of noise per file: a single file spans many tar blocks and will not shrink
        // under gzip.
        QTest::newRow("files that do not compress") << 20 << 200000;
    }
    void compressedArchiveUnpacksWithGzipAndTar()
    {
        QFETCH(int, files);
        QFETCH(int, size);
        // These rows depend on the host's own tar and gzip, so the row is skipped rather than
        // failed when either is missing.
        if (QStandardPaths::findExecutable(QStringLiteral("tar")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("gzip")).isEmpty())
            QSKIP("needs tar and gzip on PATH");
        std::vector<QByteArray> contents;
        ServerBackup::TTarWriter tar;
        // A fixed seed makes the same contents on every run, so a failure can be repeated.
        quint32 x = 7;
        for (int i = 0; i < files; ++i) {
            QByteArray data;
            for (int k = 0; k < size; ++k) {
                // A linear congruential step; only its high bits are used below, as the low bits
                // of such a generator repeat quickly.
                x = x * 1103515245u + 12345u;
                // Text-like for small files, noise for the large ones.
                data += size > 1000 ? char(x >> 24) : char("<param name=\"\"/>\n abc"[(x >> 16) % 22]);
            }
            contents.push_back(data);
            tar.Add(QStringLiteral("f/%1").arg(i), data);
        }
        const QByteArray plain = tar.Finish();
        const QByteArray gz = ServerBackup::Gzip(plain);
        // Only the text-like rows must shrink to under half their size; noise is not expected to
        // compress.
        if (size <= 1000) QVERIFY2(gz.size() * 2 < plain.size(), qPrintable(QString::number(gz.size())));

        QProcess gunzip;
        // gzip -dc decompresses standard input to standard output, so the result can be compared
        // with the plain tar stream.
        gunzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc")});
        gunzip.write(gz);
        gunzip.closeWriteChannel();
        QVERIFY(gunzip.waitForFinished(30000));
        // A zero exit code means gzip accepted the trailer, not just the data.
        QCOMPARE(gunzip.exitCode(), 0); // also checks the CRC and the length
        QCOMPARE(gunzip.readAllStandardOutput(), plain);

        QTemporaryDir dir;
        QProcess untar;
        // tar reads the compressed stream from standard input (-f -) and unpacks it into the
        // temporary folder given with -C.
        untar.start(QStringLiteral("tar"), {QStringLiteral("x"), QStringLiteral("-z"), QStringLiteral("-f"),
                                            QStringLiteral("-"), QStringLiteral("-C"), dir.path()});
        untar.write(gz);
        untar.closeWriteChannel();
        QVERIFY(untar.waitForFinished(30000));
        QVERIFY2(untar.exitCode() == 0, untar.readAllStandardError().constData());
        // Each file is looked up under its f/<index> name and must match the bytes that were put
        // into the archive.
        for (int i = 0; i < files; ++i)
            QCOMPARE(KxTest::ReadBytes(dir.path() + QStringLiteral("/f/%1").arg(i)), contents[size_t(i)]);
    }

    // Four of the five entries are unusable: one has action value 2, one has the folder "/", one
    // has no server folder, and one climbs out of the configuration folder through "..".
    void unusableEntryIsLeftOutOfTheScript()
    {
        QTemporaryDir dir;
        TDBInterface db(QStringLiteral("office"), nullptr);
        db.ControlBlock->WorkingDir = dir.path();
        const QString w = dir.path() + u'/';
        TFilesNeedingCommitingList& list = *db.FilesNeedingCommiting;
        list.Add(TFileNeedingCommiting(QString(), QStringLiteral("b.xml"), QStringLiteral("/etc/freeswitch/"), 2));
        list.Add(TFileNeedingCommiting(w, QStringLiteral("c.xml"), QStringLiteral("/"), fnaaPut));
        list.Add(TFileNeedingCommiting(w, QStringLiteral("d.xml"), QString(), fnaaPut));
        list.Add(TFileNeedingCommiting(QString(), QStringLiteral("e.xml"), QStringLiteral("/etc/freeswitch/../../"), fnaaDelete));
        list.Add(TFileNeedingCommiting(w, QStringLiteral("a.xml"), QStringLiteral("/etc/freeswitch/"), fnaaPut));
        const RemoteTransfer::TCommitScript script = RemoteTransfer::BuildCommitScript(list);
        // Only a.xml, the last entry, gets a line: its put at index 3, after its lcd, mkdir and
        // cd.
        QCOMPARE(script.EntryLine, (std::vector<int>{-1, -1, -1, -1, 3}));
        QCOMPARE(script.Lines.size(), 4);
        // No line may name the bare root folder, so the c.xml entry leaves no mkdir or cd behind
        // either.
        for (const QString& line : script.Lines) QVERIFY2(!line.contains(QLatin1String("\"/\"")), qPrintable(line));

        // Removing a.xml leaves only unusable entries, so the commit below must stop before it
        // writes a script or starts a tool.
        list.Delete(4);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", "/nonexistent"); // any tool start would fail loudly
        // The login is never used, since no tool may start.
        const TTransferResult r = db.CommitFiles({QStringLiteral("192.0.2.1"), QStringLiteral("pw")});
        qputenv("PATH", oldPath);
        QVERIFY(!r.Ok);
        // The failure text names the entries that were left out, shown here for b.xml and c.xml.
        QVERIFY2(r.Text().contains(QStringLiteral("b.xml")) && r.Text().contains(QStringLiteral("c.xml")), qPrintable(r.Text()));
        // A failed commit keeps every entry in the list, so nothing pending is lost.
        QCOMPARE(list.Count(), 4);
        // The refusal happens before any script is written.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("batchfile.scr"))));
    }

    // "local" means there is no server: no tool is looked for or started.
    void localAddressStartsNoTool()
    {
        QTemporaryDir dir;
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", "/nonexistent"); // any tool start would fail loudly
        TDBInterface db(QStringLiteral("office"), nullptr);
        db.ControlBlock->WorkingDir = dir.path();
        // The control block is saved first, so the commit and download below run with a stored
        // configuration present.
        db.ControlBlock->SaveToFile();
        db.FilesNeedingCommiting->Add(TFileNeedingCommiting(QString(), QStringLiteral("b.xml"),
                                                            QStringLiteral("/etc/freeswitch/"), fnaaDelete));
        const TServerLogin local{QStringLiteral("local"), QString()};
        const TTransferResult down = db.DownloadConfiguration(local, QStringLiteral("/etc/freeswitch/"), dir.path());
        const TTransferResult commit = db.CommitFiles(local);
        qputenv("PATH", oldPath);
        QVERIFY(down.Ok);
        QVERIFY(commit.Ok);
        // A local commit succeeds but leaves the pending entry in the list.
        QCOMPARE(db.FilesNeedingCommiting->Count(), 1);
        // Hidden entries are listed too, so not even a dot-named script or download may appear in
        // the working folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
    }

    void missingToolNamesBothPlaces()
    {
        const QByteArray oldPath = qgetenv("PATH");
        QTemporaryDir bin;
        // PATH names only an empty temporary folder, so the first search cannot find the tool
        // anywhere.
        qputenv("PATH", bin.path().toUtf8());
        QString message;
        try {
            FindTool(QStringLiteral("psftp"));
        } catch (const EKXError& e) {
            message = e.Message;
        }
        // Found on the search path once it is there.
        KxTest::WriteBytes(bin.filePath(QStringLiteral("psftp")), "#!/bin/sh\n");
        // The owner is given execute permission so the stub counts as a runnable program.
        QFile::setPermissions(bin.filePath(QStringLiteral("psftp")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QString found = FindTool(QStringLiteral("psftp"));
        // PATH is restored before any check, since a failed QVERIFY returns at once and would
        // leave it changed.
        qputenv("PATH", oldPath);
        QVERIFY2(message.contains(QCoreApplication::applicationDirPath()), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("search path (PATH)")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("psftp")), qPrintable(message));
        // FindTool returns the full path of the file it found, not just the tool's name.
        QCOMPARE(found, bin.filePath(QStringLiteral("psftp")));
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("valid");
        // Port 0 in the expected column means the address named no port.
        QTest::newRow("plain") << "192.168.1.20" << "192.168.1.20" << 0 << true;
        QTest::newRow("with port") << "pbx.example.net:2222" << "pbx.example.net" << 2222 << true;
        // With several colons and no brackets, the whole text is taken as the host; a port after
        // an IPv6 host needs the brackets.
        QTest::newRow("bare IPv6") << "fe80::1" << "fe80::1" << 0 << true;
        QTest::newRow("IPv6 with port") << "[fe80::1]:2200" << "fe80::1" << 2200 << true;
        QTest::newRow("port out of range") << "host:70000" << "" << 0 << false;
        QTest::newRow("port not a number") << "host:ssh" << "" << 0 << false;
        // A leading dash is refused, since the address is passed to the tools on their command
        // line.
        QTest::newRow("looks like an option") << "-oProxyCommand=x" << "" << 0 << false;
        QTest::newRow("blank inside") << "my host" << "" << 0 << false;
        QTest::newRow("empty") << "" << "" << 0 << false;
    }
    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, valid);
        try {
            const THostPort hp = SplitAddress(address);
            QVERIFY(valid);
            QCOMPARE(hp.Host, host);
            QCOMPARE(hp.Port, port);
        } catch (const EKXError& e) {
            QVERIFY2(!valid, qPrintable(e.Message));
            // The error message quotes the address that was refused.
            QVERIFY(e.Message.contains(address));
        }
    }

    // The password reaches the tools only through a file of the current user.
    void passwordTravelsInAPrivateFile()
    {
        // Blanks and double quotes in the password stay as they are, because it travels in a file,
        // not on a command line.
        const QString password = QStringLiteral("Secr3t \"pw\" with blanks");
        const TServerLogin login{QStringLiteral("pbx:2222"), password};
        QString path;
        {
            // The file lasts as long as this object, which is why the checks of its removal sit
            // after the closing brace.
            const TPasswordFile file(password);
            path = file.Path();
            // The file holds the password followed by exactly one newline.
            QCOMPARE(KxTest::ReadBytes(path), password.toUtf8() + '\n');
            // Qt reports the user bits alongside the owner bits, so they are masked out; what
            // remains must be owner read and write alone.
            QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            const QStringList psftp = PsftpArguments(login, path, QStringLiteral("/w/batchfile.scr"), true);
            // The host and port are split out of pbx:2222 and root is put before the host; passing
            // true adds the closing -bc and -be.
            QCOMPARE(psftp, (QStringList{"root@pbx", "-P", "2222", "-pwfile", path, "-b", "/w/batchfile.scr", "-bc", "-be"}));
            const QStringList plink = PlinkArguments(login, path, QStringLiteral("fs_cli -x reloadxml"));
            // plink takes the port flag before the host and the remote command as the final,
            // single argument.
            QCOMPARE(plink, (QStringList{"-ssh", "-no-antispoof", "-pwfile", path, "-P", "2222", "root@pbx",
                                         "fs_cli -x reloadxml"}));
        }
        QVERIFY(!QFile::exists(path));
        try {
            // A password containing a line break is refused with EKXError, and no object is
            // constructed.
            TPasswordFile bad(QStringLiteral("two\nlines"));
            QFAIL("no exception");
        } catch (const EKXError&) {
        }
    }

    // Each row: the file as it comes from the server, and as it goes back.
    void networkFileEdit_data()
    {
        QTest::addColumn<QString>("iface");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        // New values are written indented by five blanks.
        const QString a = QStringLiteral("     address 192.168.1.20");
        const QString m = QStringLiteral("     netmask 255.255.255.0");
        const QString g = QStringLiteral("     gateway 192.168.1.1");
        // The DHCP line is kept but commented with '#', and the new static stanza follows it.
        QTest::newRow("DHCP becomes static") << QStringLiteral("eth0")
            << QStringList{"auto eth0", "iface eth0 inet dhcp"}
            << QStringList{"auto eth0", "#iface eth0 inet dhcp", "iface eth0 inet static", a, m, g};
        // The comment mark goes before the line's own indent, and the new stanza is placed ahead
        // of the blank line and the next interface.
        QTest::newRow("indented DHCP line") << QStringLiteral("eth0")
            << QStringList{"allow-hotplug eth0", "  iface eth0 inet dhcp", "", "auto eth1"}
            << QStringList{"allow-hotplug eth0", "#  iface eth0 inet dhcp", "iface eth0 inet static", a, m, g, "", "auto eth1"};
        // When a static stanza is already there, its address, netmask and gateway lines are
        // replaced in place, and the lines it does not set, such as dns-nameservers, are kept.
        QTest::newRow("already static: new values") << QStringLiteral("eth0")
            << QStringList{"auto eth0", "#iface eth0 inet dhcp", "iface eth0 inet static", "     address 10.0.0.5",
                           "     netmask 255.0.0.0", "     gateway 10.0.0.1", "     dns-nameservers 10.0.0.1"}
            << QStringList{"auto eth0", "#iface eth0 inet dhcp", "iface eth0 inet static", a, m, g,
                           "     dns-nameservers 10.0.0.1"};
        // The eth0 stanza ends where the next stanza starts, so eth1's address and netmask stay;
        // eth0's missing netmask and gateway are added right after its address.
        QTest::newRow("already static: other interfaces keep their values") << QStringLiteral("eth0")
            << QStringList{"#iface eth0 inet dhcp", "iface eth0 inet static", "  address 10.0.0.5/8", "",
                           "# The address of the second card", "auto eth1", "iface eth1 inet static",
                           "  address 172.16.0.2", "  netmask 255.255.0.0"}
            << QStringList{"#iface eth0 inet dhcp", "iface eth0 inet static", "     address 192.168.1.20", m, g, "",
                           "# The address of the second card", "auto eth1", "iface eth1 inet static",
                           "  address 172.16.0.2", "  netmask 255.255.0.0"};
        // A DHCP line commented with "# " still counts as commented, so it is left alone and a
        // stanza is simply added.
        QTest::newRow("commented DHCP line without a static block") << QStringLiteral("eth0")
            << QStringList{"auto eth0", "# iface eth0 inet dhcp"}
            << QStringList{"auto eth0", "# iface eth0 inet dhcp", "iface eth0 inet static", a, m, g};
        // The interface name must match exactly; the eth1 DHCP line does not match ens3 and is
        // left untouched.
        QTest::newRow("current Debian name; eth1 left alone") << QStringLiteral("ens3")
            << QStringList{"allow-hotplug eth1", "iface eth1 inet dhcp", "allow-hotplug ens3", "iface ens3 inet dhcp"}
            << QStringList{"allow-hotplug eth1", "iface eth1 inet dhcp", "allow-hotplug ens3", "#iface ens3 inet dhcp",
                           "iface ens3 inet static", a, m, g};
        // A file that was static from the start needs no DHCP line; its tab-indented values are
        // replaced, and the missing netmask comes after the gateway, before the inet6 stanza.
        QTest::newRow("static from the start, indented with tabs") << QStringLiteral("enp0s3")
            << QStringList{"auto enp0s3", "iface enp0s3 inet static", "\taddress 10.0.0.5/24", "\tgateway 10.0.0.1",
                           "iface enp0s3 inet6 auto"}
            << QStringList{"auto enp0s3", "iface enp0s3 inet static", a, g, m, "iface enp0s3 inet6 auto"};
    }
    void networkFileEdit()
    {
        QFETCH(QString, iface);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        RemoteTransfer::EditInterfacesLines(before, iface, QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0"),
                                            QStringLiteral("192.168.1.1"));
        QCOMPARE(before, after);
    }

    // An interface that is neither DHCP nor static cannot be edited: the call throws, names the
    // line it looked for, and leaves the list unchanged.
    void networkFileWithoutDhcpLine()
    {
        QStringList lines{"auto eth0", "iface eth0 inet manual"};
        try {
            RemoteTransfer::EditInterfacesLines(lines, "eth0", "1.2.3.4", "255.0.0.0", "1.0.0.1");
            QFAIL("no exception");
        } catch (const EKXError& e) {
            QCOMPARE(e.Message, QStringLiteral("Unable to find the line \"iface eth0 inet dhcp\""));
        }
        QCOMPARE(lines, (QStringList{"auto eth0", "iface eth0 inet manual"}));
    }

    // Which interface carries the address the server is reached on: a static
    // stanza of the file tells, else the server's "ip -o -4 addr".
    void interfaceCarryingTheAddress_data()
    {
        QTest::addColumn<QStringList>("file");
        QTest::addColumn<QStringList>("ip");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("iface");
        // Each line is in the one-line form of ip -o, with a backslash where the continuation line
        // was joined on.
        const QStringList ip{
            "1: lo    inet 127.0.0.1/8 scope host lo\\       valid_lft forever preferred_lft forever",
            "2: enp0s3    inet 10.0.2.15/24 brd 10.0.2.255 scope global dynamic enp0s3\\       valid_lft 86000sec",
            "3: enp0s8    inet 192.168.56.101/24 brd 192.168.56.255 scope global enp0s8"};
        const QStringList dhcp{"auto lo", "iface lo inet loopback", "allow-hotplug enp0s3", "iface enp0s3 inet dhcp"};
        QTest::newRow("from ip") << dhcp << ip << "10.0.2.15" << "enp0s3";
        // The loopback is never reported, even when its address is the one asked for.
        QTest::newRow("never the loopback") << dhcp << ip << "127.0.0.1" << "";
        QTest::newRow("second card") << dhcp << ip << "192.168.56.101" << "enp0s8";
        QTest::newRow("not a prefix of another address") << dhcp << ip << "10.0.2.1" << "";
        // A static stanza is enough without any ip output; the /24 after its address is ignored
        // when matching, and eth1's stanza, with another address, is passed over.
        QTest::newRow("static stanza names it")
            << QStringList{"iface eth1 inet static", "  address 172.16.0.2", "iface ens3 inet static",
                           "    address 10.0.2.15/24"}
            << QStringList{} << "10.0.2.15" << "ens3";
        // An address line commented with '#' is not read as part of the stanza.
        QTest::newRow("commented address does not count")
            << QStringList{"iface ens3 inet static", "#  address 10.0.2.15"} << QStringList{} << "10.0.2.15" << "";
        // When neither the file nor the ip output gives the address, the result is an empty name.
        QTest::newRow("nothing tells") << dhcp << QStringList{} << "10.0.2.15" << "";
    }
    void interfaceCarryingTheAddress()
    {
        QFETCH(QStringList, file);
        QFETCH(QStringList, ip);
        QFETCH(QString, address);
        QFETCH(QString, iface);
        QCOMPARE(RemoteTransfer::InterfaceCarryingAddress(file, ip, address), iface);
    }
};

KX_TEST_MAIN(TestRemoteTransfer)
#include "tst_RemoteTransfer.moc"
