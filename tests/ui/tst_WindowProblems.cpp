// The window's Problems list: a Save fills it with what the configuration
// check finds, and a commit with errors asks first and sends nothing on No.
#include "KxMainWindow.h"
#include "KxTest.h"

#include "core/DBInterface.h"
#include "store/KXCB.h"
#include "store/Store.h"
#include "store/filesneedingcommitinglist.h"
#include "ui/kxMessages.h"
#include "ui/main.h"

#include <QDirIterator>
#include <QDockWidget>
#include <QTreeWidget>

class TestWindowProblems : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_work;
    // One message the window showed, kept with its kind, title, text and buttons so a test can
    // check exactly what was asked.
    struct TAsked {
        KxUi::TMsgKind Kind;
        QString Title, Text;
        QMessageBox::StandardButtons Buttons;
    };
    // Filled by the message hook set in init and cleared there, so each test sees only its own
    // messages.
    std::vector<TAsked> m_asked;

    QString wd() const { return m_work->path() + QStringLiteral("/wd"); }

private slots:
    void init()
    {
        m_work = std::make_unique<QTemporaryDir>();
        m_asked.clear();
        // Nothing stored by an earlier test may be found by this one's window.
        QDir(Store::AppConfigDir()).removeRecursively();
        // Every message is recorded and answered No, so a commit that asks for confirmation is
        // declined.
        KxUi::SetMessageHook([this](QWidget*, KxUi::TMsgKind kind, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons) {
            m_asked.push_back({kind, title, text, buttons});
            return QMessageBox::No;
        });
        // Any modal dialog is rejected at once, so none blocks the test.
        KxUi::SetModalHook([](QDialog&) { return int(QDialog::Rejected); });
        // The sample the model writes, with a call to a user that does not exist.
        const QString sample = QStringLiteral(KX_SOURCE_DIR "/sample");
        // Copies every file under the sample folder, subfolders included, to the same relative
        // path under wd; the folder is made first because QFile::copy does not create it.
        QDirIterator it(sample, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString src = it.next();
            const QString dst = wd() + u'/' + QDir(sample).relativeFilePath(src);
            QDir().mkpath(QFileInfo(dst).absolutePath());
            QFile::copy(src, dst);
        }
        const QString route = wd() + QStringLiteral("/dialplan/public/MainNumber.xml");
        // Sending the route to user 109 instead of 100 gives the check exactly one problem to
        // find.
        KxTest::WriteBytes(route, KxTest::ReadBytes(route).replace("user/100@office", "user/109@office"));
        // The window starts on wd and the domain office, without its first-run steps.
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

    void saveFillsTheProblemsList()
    {
        std::unique_ptr<TfrmMain> w = KxTest::StartLocalWindow(QStringLiteral("office"));
        // The Problems dock stays hidden until a Save finds something.
        QVERIFY(w->dockProblems->isHidden());
        w->actSaveExecute();
        QVERIFY(!w->dockProblems->isHidden());
        // Column 0 holds the message, column 1 the checked file and column 3 the .ibr file beside
        // it; column 2 is not checked here.
        QCOMPARE(w->tvProblems->topLevelItemCount(), 1);
        const QTreeWidgetItem* item = w->tvProblems->topLevelItem(0);
        QVERIFY2(item->text(0).startsWith(QLatin1String("Calls here go to the user 109 of the domain office")),
                 qPrintable(item->text(0)));
        QCOMPARE(item->text(1), QStringLiteral("dialplan/public/MainNumber.xml"));
        QCOMPARE(item->text(3), QStringLiteral("dialplan/public/MainNumber.ibr"));
        // A Save only fills the list; it asks nothing.
        QVERIFY(m_asked.empty());
    }

    void commitWithErrorsAsksAndSendsNothingOnNo()
    {
        std::unique_ptr<TfrmMain> w = KxTest::StartLocalWindow(QStringLiteral("office"));
        // One pending upload, so the commit has something it could send.
        w->DBInterface->FilesNeedingCommiting->Add(TFileNeedingCommiting(
            wd() + QStringLiteral("/dialplan/public/"), QStringLiteral("MainNumber.xml"),
            QStringLiteral("/etc/freeswitch/dialplan/public/"), fnaaPut));
        w->actCommitExecute();
        // The commit runs the check first and asks once; the hook answers No.
        QCOMPARE(m_asked.size(), size_t(1));
        QCOMPARE(m_asked[0].Kind, KxUi::TMsgKind::Confirmation);
        QCOMPARE(m_asked[0].Title, QStringLiteral("Configuration problems"));
        QCOMPARE(m_asked[0].Buttons, QMessageBox::Yes | QMessageBox::No);
        // Each problem appears in the question as file:line: message.
        QVERIFY2(m_asked[0].Text.contains(QLatin1String("dialplan/public/MainNumber.xml:16: Calls here go to the user 109")),
                 qPrintable(m_asked[0].Text));
        QVERIFY(m_asked[0].Text.endsWith(QLatin1String("Commit anyway?")));
        // On No the pending entry stays, the status says nothing was sent, and the Problems list
        // keeps its one item.
        QCOMPARE(w->DBInterface->FilesNeedingCommiting->Count(), 1);
        QVERIFY2(w->StatusText(0).startsWith(QLatin1String("Nothing was committed")), qPrintable(w->StatusText(0)));
        QCOMPARE(w->tvProblems->topLevelItemCount(), 1);
    }
};

KX_TEST_GUI_MAIN(TestWindowProblems)
#include "tst_WindowProblems.moc"
