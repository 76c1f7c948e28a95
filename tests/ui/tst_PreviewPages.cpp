// The Pending changes and History pages of the main window.
#include "KxTest.h"

#include "core/CommitHistory.h"
#include "core/DBInterface.h"
#include "store/KXCB.h"
#include "store/Store.h"
#include "sync/ServerCopy.h"
#include "ui/fmeHistory.h"
#include "ui/fmePending.h"
#include "ui/kxMessages.h"
#include "ui/main.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

class TestPreviewPages : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_tmp;
    // The main window under test. It is rebuilt by init for each test and destroyed in cleanup
    // before the temporary folder it works in is removed.
    std::unique_ptr<TfrmMain> m_w;
    // Each message the hook intercepts, as "title: text", so a test can count the questions a
    // click raised and read them.
    QStringList m_messages;
    // The working folder inside the temporary dir, with a trailing slash so file names and
    // subfolders can be appended directly.
    QString wd() const { return m_tmp->path() + QStringLiteral("/wd/"); }

private slots:
    void init()
    {
        // A fresh temporary dir for each test keeps files queued or written by an earlier test out
        // of the pending list and the server copy.
        m_tmp = std::make_unique<QTemporaryDir>();
        // Clears the application's config folder before the control block is saved, so settings
        // from an earlier run don't carry into this one.
        QDir(Store::AppConfigDir()).removeRecursively();
        QVERIFY(QDir().mkpath(wd()));
        TKXControlBlock cb;
        cb.WorkingDir = wd();
        cb.FirstTimeRun = false;
        cb.SaveToFile();
        m_messages.clear();
        // The hook stands in for every message box: it records the text and answers Yes, so a
        // confirmation such as the drop question goes ahead without a user.
        KxUi::SetMessageHook([this](QWidget*, KxUi::TMsgKind, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons) {
            m_messages << title + QStringLiteral(": ") + text;
            return QMessageBox::Yes;
        });
        // Built only after the control block is saved and the hook set, so start-up reads the
        // working folder above and any start-up message is caught.
        m_w = std::make_unique<TfrmMain>();
        TfrmMain::TStartOptions o;
        o.Preset = true;
        o.Address = QStringLiteral("local");
        o.Domain = QStringLiteral("office");
        // Preset options with address "local" and domain "office", so activation starts without
        // asking for a server; FormActivate then runs the start-up that activation would.
        m_w->SetStartOptions(o);
        m_w->show();
        m_w->FormActivate();
        // Drops what start-up said, so each test counts only the messages its own clicks raise.
        m_messages.clear();
    }
    void cleanup()
    {
        // Closed and destroyed before the hook is cleared, so messages raised while closing still
        // go to the hook; the temporary folder goes last because the window's working folder lies
        // inside it.
        if (m_w) m_w->close();
        m_w.reset();
        KxUi::SetMessageHook({});
        m_tmp.reset();
    }

    // Each pending change with what it does to the server's copy; the
    // selected one as a diff; the drop asks and takes it out of the list.
    void pendingPageShowsDiffsAndDrops()
    {
        // The server folder that local files map to; the remote paths shown on the page are this
        // plus the relative path.
        const QString conf = QStringLiteral("/etc/freeswitch/");
        const QString folder = wd() + QStringLiteral("directory/office/");
        // The local 100.xml has one more line than its server copy below, giving a "changed" row
        // whose hunk header reads -1,3 +1,4: three lines on the server, four locally.
        KxTest::WriteBytes(folder + QStringLiteral("100.xml"), "<include>\n  <user id=\"100\"/>\n  new line\n</include>\n");
        // 101.xml has no server copy, so its row reads "new file".
        KxTest::WriteBytes(folder + QStringLiteral("101.xml"), "<include/>\n");
        KxTest::WriteBytes(ServerCopy::FilesFolder(wd()) + QStringLiteral("directory/office/100.xml"), "<include>\n  <user id=\"100\"/>\n</include>\n");
        // 103.xml exists only in the server copy and is queued for deletion below, so its diff
        // shows its one line removed.
        KxTest::WriteBytes(ServerCopy::FilesFolder(wd()) + QStringLiteral("directory/office/103.xml"), "<include/>\n");
        ServerCopy::WriteManifest(wd(), conf, {{QStringLiteral("directory/office/100.xml"), {30, QStringLiteral("1.0")}},
                                               {QStringLiteral("directory/office/103.xml"), {11, QStringLiteral("1.0")}}});
        // The window's own list, so entries added here are exactly what the pending page reads.
        TFilesNeedingCommitingList& list = *m_w->DBInterface->FilesNeedingCommiting;
        list.Add(TFileNeedingCommiting(folder, QStringLiteral("100.xml"), conf + QStringLiteral("directory/office/"), fnaaPut));
        list.Add(TFileNeedingCommiting(folder, QStringLiteral("101.xml"), conf + QStringLiteral("directory/office/"), fnaaPut));
        // A delete has no local folder, since there is no local file to send.
        list.Add(TFileNeedingCommiting(QString(), QStringLiteral("103.xml"), conf + QStringLiteral("directory/office/"), fnaaDelete));

        // Choosing the tree node switches the notebook to the pending page, which fills itself
        // from the list.
        m_w->SelectNodeByKey(tsPending);
        QCOMPARE(m_w->nbMain->currentIndex(), pgiPending);
        TframePending* p = m_w->framePending1;
        // Rows keep the order the changes were added; column 3 holds the action word.
        QCOMPARE(p->tvPending->topLevelItemCount(), 3);
        QCOMPARE(p->tvPending->topLevelItem(0)->text(3), QStringLiteral("changed"));
        QCOMPARE(p->tvPending->topLevelItem(1)->text(3), QStringLiteral("new file"));
        QCOMPARE(p->tvPending->topLevelItem(2)->text(3), QStringLiteral("deleted"));
        // The first is selected and shown.
        QVERIFY2(p->memDiff->toPlainText().contains(QStringLiteral("@@ -1,3 +1,4 @@\n <include>\n   <user id=\"100\"/>\n+  new line\n")),
                 qPrintable(p->memDiff->toPlainText()));
        // Any of three ways the font can report a fixed width is accepted, since the hint, the
        // font and the resolved font may disagree.
        QVERIFY(p->memDiff->font().fixedPitch() || p->memDiff->font().styleHint() == QFont::Monospace
                || QFontInfo(p->memDiff->font()).fixedPitch());
        // Clearing first leaves only one row selected; selecting it updates the note and the diff
        // with no further call.
        p->tvPending->clearSelection();
        p->tvPending->topLevelItem(2)->setSelected(true);
        // The note names the full remote path, the server folder plus directory/office/103.xml.
        QVERIFY(p->lblDiffNote->text().contains(QStringLiteral("Deletes /etc/freeswitch/directory/office/103.xml")));
        QVERIFY(p->memDiff->toPlainText().contains(QStringLiteral("-<include/>")));

        // A change made while the page is shown appears at the next update.
        list.Add(TFileNeedingCommiting(QString(), QStringLiteral("102.xml"), conf + QStringLiteral("directory/office/"), fnaaDelete));
        // The page picks up the fourth entry only at the window's update step.
        m_w->alMainUpdate();
        QCOMPARE(p->tvPending->topLevelItemCount(), 4);

        // Row 1 is 101.xml: the list is now 100, 101, 103, 102.
        p->tvPending->clearSelection();
        p->tvPending->topLevelItem(1)->setSelected(true);
        QVERIFY(p->btnDropPending->isEnabled());
        p->btnDropPending->click();
        // The drop asks exactly one question, which the hook answers Yes, and it names the upload
        // it would cancel.
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages.first().contains(QStringLiteral("upload /etc/freeswitch/directory/office/101.xml")));
        // Four entries less 101.xml leaves three, and 103.xml moves up from index 2 to index 1.
        QCOMPARE(list.Count(), 3);
        QCOMPARE(p->tvPending->topLevelItemCount(), 3);
        QCOMPARE(list.Items(1)->SrcFile, QStringLiteral("103.xml"));
    }

    // Newest first; the selected entry's files and the engine's reply.
    void historyPageListsEntries()
    {
        // A successful transfer carries the engine's reply; the failed one carries the text passed
        // to Fail.
        TTransferResult ok;
        ok.ReloadReply = QStringLiteral("+OK [Success]");
        TTransferResult failed;
        failed.Fail(QStringLiteral("The server 192.0.2.1 did not accept the root password."));
        // One upload and one delete, so the files list shows both actions.
        const std::vector<TFileNeedingCommiting> sent{
            TFileNeedingCommiting(wd(), QStringLiteral("vars.xml"), QStringLiteral("/etc/freeswitch/"), fnaaPut),
            TFileNeedingCommiting(QString(), QStringLiteral("old.xml"), QStringLiteral("/etc/freeswitch/"), fnaaDelete)};
        // The failed entry is appended first, so with newest first the successful one becomes row
        // 0.
        CommitHistory::Append(CommitHistory::CommitEntry(QStringLiteral("192.0.2.1"), QStringLiteral("office"), sent, failed));
        CommitHistory::Append(CommitHistory::CommitEntry(QStringLiteral("192.0.2.1"), QStringLiteral("office"), sent, ok));
        m_w->SelectNodeByKey(tsHistory);
        QCOMPARE(m_w->nbMain->currentIndex(), pgiHistory);
        TframeHistory* h = m_w->frameHistory1;
        QCOMPARE(h->tvHistory->topLevelItemCount(), 2);
        // Columns: 1 kind, 2 operator, 3 server, 4 outcome.
        QCOMPARE(h->tvHistory->topLevelItem(0)->text(1), QStringLiteral("commit"));
        QCOMPARE(h->tvHistory->topLevelItem(0)->text(3), QStringLiteral("192.0.2.1"));
        QCOMPARE(h->tvHistory->topLevelItem(0)->text(2), CommitHistory::OperatorName());
        QVERIFY(h->tvHistory->topLevelItem(0)->text(4).startsWith(QStringLiteral("done")));
        QVERIFY(h->tvHistory->topLevelItem(1)->text(4).startsWith(QStringLiteral("failed")));
        // The files of the entry selected when the page opens, row 0; the delete shows its remote
        // folder joined to the file name.
        QCOMPARE(h->tvHistoryFiles->topLevelItemCount(), 2);
        QCOMPARE(h->tvHistoryFiles->topLevelItem(1)->text(0), QStringLiteral("/etc/freeswitch/old.xml"));
        QCOMPARE(h->tvHistoryFiles->topLevelItem(1)->text(1), QStringLiteral("delete"));
        QVERIFY(h->memHistoryReply->toPlainText().contains(QStringLiteral("+OK [Success]")));
        // Making row 1 current switches the reply box to the failed entry's message.
        h->tvHistory->setCurrentItem(h->tvHistory->topLevelItem(1));
        QVERIFY(h->memHistoryReply->toPlainText().contains(QStringLiteral("did not accept the root password")));

        // Reload reads entries added meanwhile.
        CommitHistory::Append(CommitHistory::DownloadEntry(QStringLiteral("192.0.2.1"), QStringLiteral("office"), ok));
        // Entries appended after the page was filled show only after Reload; the new download
        // entry is then the newest, at the top.
        h->btnReloadHistory->click();
        QCOMPARE(h->tvHistory->topLevelItemCount(), 3);
        QCOMPARE(h->tvHistory->topLevelItem(0)->text(1), QStringLiteral("download"));
    }
};

KX_TEST_GUI_MAIN(TestPreviewPages)
#include "tst_PreviewPages.moc"
