// The window and the stored list of pending changes: what is stored stays
// stored while the window runs, and every change of the list reaches the
// stored files at once, so a window ended by a signal, a crash or a power cut
// loses nothing.
#include "KxMainWindow.h"
#include "KxTest.h"

#include "core/DBInterface.h"
#include "store/KXCB.h"
#include "store/Store.h"
#include "store/filesneedingcommitinglist.h"
#include "ui/kxMessages.h"
#include "ui/main.h"

class TestWindowPending : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_work;

    QString wd() const { return m_work->path() + QStringLiteral("/wd"); }
    static TFileNeedingCommiting entry(int i)
    {
        return TFileNeedingCommiting(QStringLiteral("/w/directory/office/"), QStringLiteral("%1.xml").arg(100 + i),
                                     QStringLiteral("/etc/freeswitch/directory/office/"), fnaaPut);
    }
    // What a program starting now would find stored (read from a copy).
    static QStringList stored()
    {
        QTemporaryDir copy;
        const QString from = TDBInterface::PendingChangesFolder();
        for (const QString& n : QDir(from).entryList({QStringLiteral("*.fnc")}, QDir::Files))
            QFile::copy(from + n, copy.filePath(n));
        TFilesNeedingCommitingList list;
        list.LoadFromFolder(copy.path());
        QStringList files;
        for (int i = 0; i < list.Count(); ++i) files << list.Items(i)->SrcFile;
        return files;
    }

private slots:
    void init()
    {
        m_work = std::make_unique<QTemporaryDir>();
        QDir(Store::AppConfigDir()).removeRecursively();
        KxUi::SetMessageHook([](QWidget*, KxUi::TMsgKind, const QString&, const QString&, QMessageBox::StandardButtons) {
            return QMessageBox::Yes;
        });
        KxUi::SetModalHook([](QDialog&) { return int(QDialog::Rejected); });
        QDir().mkpath(wd());
        TKXControlBlock cb;
        cb.WorkingDir = wd();
        cb.LastIPAddress = QStringLiteral("local");
        cb.LastDomain = QStringLiteral("office");
        cb.FirstTimeRun = false;
        cb.SaveToFile();
    }
    void cleanup()
    {
        KxUi::SetMessageHook({});
        KxUi::SetModalHook({});
        m_work.reset();
    }

    // Twelve changes stored by kestrix-cli, then the window starts and is
    // ended without its close query (a signal, a crash, a power cut).
    void storedChangesSurviveAWindowThatNeverCloses()
    {
        TFilesNeedingCommitingList list;
        QStringList expected;
        for (int i = 0; i < 12; ++i) {
            list.Add(entry(i));
            expected << entry(i).SrcFile;
        }
        list.SaveToFolder(TDBInterface::PendingChangesFolder());

        std::unique_ptr<TfrmMain> w = KxTest::StartLocalWindow(QStringLiteral("office"));
        QCOMPARE(w->DBInterface->FilesNeedingCommiting->Count(), 12);
        QCOMPARE(stored(), expected);

        // A change of the list is stored as soon as the window has taken it in.
        w->DBInterface->FilesNeedingCommiting->Add(entry(12));
        w->DBInterface->FilesNeedingCommiting->Delete(0);
        w->alMainUpdate();
        expected.removeFirst();
        expected << entry(12).SrcFile;
        QCOMPARE(stored(), expected);

        // A second window (or the next start) finds them all.
        TDBInterface next(QStringLiteral("office"), nullptr);
        next.LoadFilesNeedingCommiting();
        QCOMPARE(next.FilesNeedingCommiting->Count(), 12);
    }

    // A pending upload whose local file is gone would fail every commit: the
    // window's commit offers to take it out of the list, and does so on Yes.
    void commitOffersToDropAnUploadWithoutItsFile()
    {
        std::unique_ptr<TfrmMain> w = KxTest::StartLocalWindow(QStringLiteral("office"));
        const QString folder = wd() + QStringLiteral("/directory/office/");
        KxTest::WriteBytes(folder + QStringLiteral("100.xml"), "<include/>\r\n");
        TFilesNeedingCommitingList& list = *w->DBInterface->FilesNeedingCommiting;
        list.Add(TFileNeedingCommiting(folder, QStringLiteral("100.xml"), QStringLiteral("/etc/freeswitch/directory/office/"), fnaaPut));
        list.Add(TFileNeedingCommiting(folder, QStringLiteral("101.xml"), QStringLiteral("/etc/freeswitch/directory/office/"), fnaaPut));
        w->alMainUpdate();
        QCOMPARE(stored(), (QStringList{QStringLiteral("100.xml"), QStringLiteral("101.xml")}));

        QStringList asked;
        KxUi::SetMessageHook([&](QWidget*, KxUi::TMsgKind, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons) {
            asked << title + u'|' + text;
            return QMessageBox::Yes;
        });
        w->actCommit->trigger();
        QVERIFY(!asked.isEmpty());
        QVERIFY2(asked[0].contains(QStringLiteral("101.xml")) && !asked[0].contains(QStringLiteral("100.xml")), qPrintable(asked[0]));
        QCOMPARE(list.Count(), 1);
        QCOMPARE(list.Items(0)->SrcFile, QStringLiteral("100.xml"));
        QCOMPARE(stored(), QStringList{QStringLiteral("100.xml")});
    }
};

KX_TEST_GUI_MAIN(TestWindowPending)
#include "tst_WindowPending.moc"
