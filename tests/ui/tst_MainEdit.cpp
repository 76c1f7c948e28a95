// The window's record actions, Save and the editing keys on a copy of the
// sample tree, with the dialogs and message boxes answered by hooks.
#include "KxMainWindow.h"
#include "KxTest.h"

#include "core/DBInterface.h"
#include "store/KXCB.h"
#include "store/SessionLock.h"
#include "store/Store.h"
#include "store/filesneedingcommitinglist.h"
#include "records/User.h"
#include "ui/fmeExtensionBase.h"
#include "ui/fmeOutboundRouteProperties.h"
#include "ui/fmeTrunkProperties.h"
#include "ui/fmeUsers.h"
#include "ui/kxKeyValueGrid.h"
#include "ui/kxMessages.h"
#include "ui/main.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTreeWidget>

namespace {

const QString kDomain = QStringLiteral("office");
const QString kServer = QStringLiteral("192.0.2.10"); // never contacted by these actions

QString sampleDir() { return QStringLiteral(KX_SOURCE_DIR "/sample"); }

// Copies a directory tree: subfolders recurse into a matching target path, and files are copied
// with QFile::copy, which does not overwrite an existing target. The target should therefore be
// empty, as it is under each test's new temporary dir.
void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    // NoDotAndDotDot keeps "." and ".." out of the listing; without it the recursion would descend
    // into itself or its parent without end.
    for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = to + u'/' + fi.fileName();
        if (fi.isDir()) copyTree(fi.absoluteFilePath(), target);
        else QFile::copy(fi.absoluteFilePath(), target);
    }
}

// The tree stores each node's key in column 0 under Qt::UserRole. A null node gives -1, so
// comparing against a missing selection fails a check instead of crashing.
int keyOf(const QTreeWidgetItem* node) { return node ? node->data(0, Qt::UserRole).toInt() : -1; }

// Looks up a dialog's widget by objectName. It returns null when no child of type T has that name,
// and the hooks below dereference the result directly.
template <class T>
T* child(QDialog& dialog, const char* name)
{
    return dialog.findChild<T*>(QString::fromLatin1(name));
}

// Presses a dialog's OK.
int ok(QDialog& dialog)
{
    // Clicking OK runs the dialog's own checks. If they keep it open, the dialog is rejected, so
    // the hook reports Rejected to the caller instead of a result left over from before the click.
    child<QPushButton>(dialog, "btnOK")->click();
    if (dialog.result() != QDialog::Accepted) dialog.reject();
    return dialog.result();
}

} // namespace

// Each test slot starts a window on a fresh copy of the sample tree made by init. Message boxes
// and modal dialogs never appear on screen: init routes them to hooks that record them in the
// members below and answer them.
class TestMainEdit : public QObject {
    Q_OBJECT

    QTemporaryDir* m_tmp = nullptr;
    QStringList m_titles; // message boxes shown, by title
    // Texts of the same message boxes, index-aligned with m_titles.
    QStringList m_texts;
    // Reply given to any message box whose buttons include Yes; boxes without Yes are answered Ok.
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;
    // Answers each dialog by its objectName; a dialog without an answer is cancelled.
    QHash<QString, std::function<int(QDialog&)>> m_dialogs;
    // objectName of every modal dialog the hook saw, in opening order, whether or not it had an
    // answer.
    QStringList m_opened;

    // Working directory inside the temporary dir. init copies the sample here and saves it as the
    // control block's WorkingDir.
    QString wd() const { return m_tmp->path() + QStringLiteral("/wd"); }
    QString file(const QString& rel) const { return wd() + u'/' + rel; }

    // The window is opened from the control block saved in init. Only the window's own
    // LastIPAddress is changed after start.
    std::unique_ptr<TfrmMain> start()
    {
        auto w = KxTest::StartLocalWindow(kDomain);
        // Changes are entered for a server (none is reached by these actions).
        w->DBInterface->ControlBlock->LastIPAddress = kServer;
        return w;
    }

    // Flattens the commit list into strings of ActionType, a space, the destination folder and the
    // source file, in list order. For example, "0 /etc/freeswitch/directory/office/103.usr" is
    // what the add rows look for.
    static QStringList pending(const TfrmMain& w)
    {
        QStringList p;
        const TFilesNeedingCommitingList& list = *w.DBInterface->FilesNeedingCommiting;
        for (int i = 0; i < list.Count(); ++i)
            p << QString::number(list.Items(i)->ActionType) + u' ' + list.Items(i)->DestFolder + list.Items(i)->SrcFile;
        return p;
    }

    // Finds the section node by key and returns its first direct child whose column-0 text
    // matches. It returns null if the section or the caption is absent; deeper levels are not
    // searched.
    static QTreeWidgetItem* nodeWithCaption(const TfrmMain& w, int section, const QString& caption)
    {
        QTreeWidgetItem* s = w.FindNodeByKey(section);
        for (int i = 0; s && i < s->childCount(); ++i)
            if (s->child(i)->text(0) == caption) return s->child(i);
        return nullptr;
    }

    void selectRecord(TfrmMain& w, int section, const QString& caption)
    {
        QTreeWidgetItem* node = nodeWithCaption(w, section, caption);
        // QVERIFY2 returns only from this helper, so a missing node records a failure while the
        // calling test continues past it.
        QVERIFY2(node, qPrintable(caption));
        w.SelectNodeByKey(keyOf(node));
        // Refreshes which actions are enabled for the new selection; enabled-state checks in the
        // tests rely on this call.
        w.alMainUpdate();
    }

private slots:
    // Runs before each test function and each data row: a new temp dir, an emptied app config dir,
    // a fresh copy of the sample, and a saved control block. That block names the copy as working
    // dir, the domain kDomain and FirstTimeRun false, which StartLocalWindow then reads.
    void init()
    {
        m_tmp = new QTemporaryDir;
        QDir(Store::AppConfigDir()).removeRecursively();
        copyTree(sampleDir(), wd());
        TKXControlBlock cb;
        cb.WorkingDir = wd();
        cb.LastIPAddress = QStringLiteral("local");
        cb.LastDomain = kDomain;
        cb.FirstTimeRun = false;
        cb.SaveToFile();
        // Recorded messages, the default answer, the dialog answers and the opened list are all
        // reset, so counts in one test never include another's.
        m_titles.clear();
        m_texts.clear();
        m_answer = QMessageBox::Yes;
        m_dialogs.clear();
        m_opened.clear();
        // Message hook: every box is recorded. m_answer is returned only when Yes is among the
        // buttons, so information boxes never depend on it.
        KxUi::SetMessageHook([this](QWidget*, KxUi::TMsgKind, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons) {
            m_titles << title;
            m_texts << text;
            return buttons.testFlag(QMessageBox::Yes) ? m_answer : QMessageBox::Ok;
        });
        // Modal hook: logs the dialog's name, then runs its answer from m_dialogs. An unanswered
        // dialog returns Rejected, which is how the cancelled choosers in these tests come about.
        KxUi::SetModalHook([this](QDialog& d) {
            m_opened << d.objectName();
            auto answer = m_dialogs.value(d.objectName());
            return answer ? answer(d) : int(QDialog::Rejected);
        });
    }
    // Both hooks are cleared before the temp dir is deleted, so no later call can reach this
    // object's captured members. Deleting m_tmp removes the working copy.
    void cleanup()
    {
        KxUi::SetMessageHook({});
        KxUi::SetModalHook({});
        delete m_tmp;
    }

    // One row per record kind: the add action, the section key its node should land under, the new
    // node's caption, the nbMain page expected afterwards, the two files written, and the server
    // folder they are queued for.
    void addWritesSelectsAndEntersUploads_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("files"); // relative to the working directory
        QTest::addColumn<QString>("server");
        QTest::newRow("user") << "actAddUser" << 10 << "103" << int(pgiUsers)
                              << QStringList{"directory/office/103.usr", "directory/office/103.xml"}
                              << "/etc/freeswitch/directory/office/";
        QTest::newRow("dialplan entry") << "actAddDialplanEntry" << 11 << "300" << int(pgiExtensionNoVoicemail)
                                        << QStringList{"dialplan/office/00_300.dpe", "dialplan/office/00_300.xml"}
                                        << "/etc/freeswitch/dialplan/office/";
        QTest::newRow("call group") << "actAddCallGroup" << 27 << "Support" << int(pgiCallGroupProperties)
                                    << QStringList{"directory/office/Support.cgp", "directory/office/Support.xml"}
                                    << "/etc/freeswitch/directory/office/";
        QTest::newRow("trunk") << "actAddTrunk" << 13 << "Second" << int(pgiTrunkProperties)
                               << QStringList{"sip_profiles/external/Second.trk", "sip_profiles/external/Second.xml"}
                               << "/etc/freeswitch/sip_profiles/external/";
        QTest::newRow("outbound route") << "actAddOutboundRoute" << 15 << "Mobile" << int(pgiOutboundRouteProperties)
                                        << QStringList{"dialplan/office/Mobile.obr", "dialplan/office/Mobile.xml"}
                                        << "/etc/freeswitch/dialplan/office/";
    }
    // Answers are registered for every dialog any add action might open; each row's action reaches
    // only its own chain. For example, actAddDialplanEntry goes through the entry-type chooser to
    // frmDPExtensionNoVM, and actAddTrunk goes through the provider chooser to frmTrunkProperties.
    void addWritesSelectsAndEntersUploads()
    {
        QFETCH(QString, action);
        QFETCH(int, section);
        QFETCH(QString, caption);
        QFETCH(int, page);
        QFETCH(QStringList, files);
        QFETCH(QString, server);
        m_dialogs["frmUserProperties"] = [](QDialog& d) {
            child<QLineEdit>(d, "edtName")->setText("Carol Cooper");
            child<QLineEdit>(d, "edtPassword")->setText("Carol2024");
            return ok(d);
        };
        m_dialogs["frmAEDialplanEntryChoice"] = [](QDialog& d) {
            child<QComboBox>(d, "cboDialplanEntryType")->setCurrentIndex(1);
            return ok(d);
        };
        m_dialogs["frmDPExtensionNoVM"] = [](QDialog& d) {
            child<QLineEdit>(d, "edtDialledNumber")->setText("300");
            auto* ext = child<QComboBox>(d, "cboExtension");
            // findText gives -1 when no item reads "101", which would clear the combo's selection.
            ext->setCurrentIndex(ext->findText("101"));
            return ok(d);
        };
        m_dialogs["frmCallGroupProperties"] = [](QDialog& d) {
            child<QLineEdit>(d, "edtGroupName")->setText("Support");
            return ok(d);
        };
        m_dialogs["frmAETrunkTypeChoice"] = [](QDialog& d) {
            auto* type = child<QComboBox>(d, "cboTrunkType");
            type->setCurrentIndex(type->findText("Vitelity"));
            return ok(d);
        };
        m_dialogs["frmTrunkProperties"] = [](QDialog& d) {
            auto* grid = child<TKeyValueGrid>(d, "vleTrunkProperties");
            // The trunk grid is addressed by row label: FindRow locates the "Trunk name" row and
            // only that value is set.
            grid->SetValueAt(grid->FindRow("Trunk name"), "Second");
            return ok(d);
        };
        m_dialogs["frmOutsideRouteProperties"] = [](QDialog& d) {
            child<QLineEdit>(d, "edtOutboundRouteName")->setText("Mobile");
            child<QComboBox>(d, "cboTrunkToUse")->setCurrentIndex(0);
            return ok(d);
        };
        auto w = start();
        w->findChild<QAction*>(action)->trigger();
        // Any message box, even an information one, fails the row, and the failure prints the box
        // texts.
        QVERIFY2(m_titles.isEmpty(), qPrintable(m_texts.join(" | ")));
        for (const QString& f : files) QVERIFY2(QFileInfo::exists(file(f)), qPrintable(f));
        const QStringList p = pending(*w);
        // Each written file must be queued with the 0 prefix under the row's server folder, e.g.
        // "0 /etc/freeswitch/dialplan/office/" followed by "Mobile.obr".
        for (const QString& f : files) QVERIFY2(p.contains("0 " + server + QFileInfo(f).fileName()), qPrintable(p.join(", ")));
        QTreeWidgetItem* node = nodeWithCaption(*w, section, caption);
        QVERIFY(node);
        // The add must leave the new node current and its page shown in nbMain.
        QCOMPARE(w->tvMain->currentItem(), node);
        QCOMPARE(w->nbMain->currentIndex(), page);
    }

    void addingAUserOffersTheNextExtensionAndSelectsTheNewNode()
    {
        // Same name as an existing user: the new user's node is selected all the same.
        QString offered;
        // offered captures the extension field as the dialog opens, before any field is filled in.
        m_dialogs["frmUserProperties"] = [&](QDialog& d) {
            offered = child<QLineEdit>(d, "edtExtension")->text();
            child<QLineEdit>(d, "edtName")->setText("alice archer");
            child<QLineEdit>(d, "edtPassword")->setText("Alice2024");
            return ok(d);
        };
        auto w = start();
        w->actAddUser->trigger();
        QCOMPARE(offered, QStringLiteral("103"));
        // Selection is checked by the extension caption, since the name given here duplicates
        // another user's.
        QCOMPARE(w->tvMain->currentItem()->text(0), QStringLiteral("103"));
        QCOMPARE(w->frameUsers1->edtName->text(), QStringLiteral("alice archer"));
    }

    void editUnchangedStillWrites_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("user") << "actEditUser" << 10 << "101" << "frmUserProperties"
                              << QStringList{"directory/office/101.usr", "directory/office/101.xml"};
        QTest::newRow("dialplan entry") << "actEditDialplanEntry" << 11 << "101" << "frmDPExtensionWithVM"
                                        << QStringList{"dialplan/office/00_101.dpe", "dialplan/office/00_101.xml"};
        QTest::newRow("call group") << "actEditCallGroup" << 27 << "Sales" << "frmCallGroupProperties"
                                    << QStringList{"directory/office/Sales.cgp", "directory/office/Sales.xml"};
        QTest::newRow("trunk") << "actEditTrunk" << 13 << "Provider" << "frmTrunkProperties"
                               << QStringList{"sip_profiles/external/Provider.trk", "sip_profiles/external/Provider.xml"};
        QTest::newRow("outbound route") << "actEditOutboundRoute" << 15 << "Outside" << "frmOutsideRouteProperties"
                                        << QStringList{"dialplan/office/Outside.obr", "dialplan/office/Outside.xml"};
    }
    // Backdating the row's files to 2001 lets a rewrite be told from no rewrite. After OK with
    // nothing changed, each file must be newer and queued again, and the same node must stay
    // selected.
    void editUnchangedStillWrites()
    {
        QFETCH(QString, action);
        QFETCH(int, section);
        QFETCH(QString, caption);
        QFETCH(QString, dialog);
        QFETCH(QStringList, files);
        m_dialogs[dialog] = [](QDialog& d) { return ok(d); };
        auto w = start();
        selectRecord(*w, section, caption);
        const int key = keyOf(w->tvMain->currentItem());
        const QDateTime old(QDate(2001, 1, 1), QTime(0, 0));
        for (const QString& f : files) {
            QFile fh(file(f));
            // setFileTime needs an open handle, so each file is opened ReadWrite first; a missing
            // file fails here.
            QVERIFY(fh.open(QIODevice::ReadWrite) && fh.setFileTime(old, QFileDevice::FileModificationTime));
        }
        QAction* a = w->findChild<QAction*>(action);
        QVERIFY(a->isEnabled());
        a->trigger();
        QVERIFY2(m_titles.isEmpty(), qPrintable(m_texts.join(" | ")));
        // The row's dialog must be the last one opened, which allows choosers before it.
        QCOMPARE(m_opened.last(), dialog);
        for (const QString& f : files) QVERIFY2(QFileInfo(file(f)).lastModified() > old, qPrintable(f));
        for (const QString& f : files) QVERIFY(pending(*w).join(u'|').contains(QFileInfo(f).fileName()));
        QCOMPARE(keyOf(w->tvMain->currentItem()), key);
    }

    void deleteAsksRemovesAndEntersDeletes_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("deletes"); // in order, server paths
        // A record that something still refers to is not deleted: the message
        // names the references (here the first of them), nothing changes.
        QTest::addColumn<QString>("refusedBy");
        QTest::newRow("user") << "actDeleteUser" << 10 << "102" << "Delete selected user"
                              << "Are you sure. Delete the currently selected user?" << int(pgiWelcomeUsers)
                              << QStringList{} << "call group \"Sales\"";
        QTest::newRow("dialplan entry") << "actDeleteDialplanEntry" << 11 << "102" << "Delete selected Dialplan Entry"
                                        << "Are you sure. Delete the Dialplan Entry \"102\"?" << int(pgiDialplanWelcome)
                                        << QStringList{"/etc/freeswitch/dialplan/office/00_102.dpe",
                                                       "/etc/freeswitch/dialplan/office/00_102.xml"} << "";
        QTest::newRow("call group") << "actDeleteCallGroup" << 27 << "Sales" << "Delete selected CallGroup"
                                    << "Are you sure. Delete the CallGroup \"Sales\"?" << int(pgiCallGroupsWelcome)
                                    << QStringList{"/etc/freeswitch/directory/office/Sales.cgp",
                                                   "/etc/freeswitch/directory/office/Sales.xml"} << "";
        QTest::newRow("trunk") << "actDeleteTrunk" << 13 << "Provider" << "Delete selected trunk"
                               << "Are you sure. Delete the trunk \"Provider\"?" << int(pgiTrunksWelcome)
                               << QStringList{} << "outbound route \"Outside\"";
        QTest::newRow("outbound route") << "actDeleteOutboundRoute" << 15 << "Outside" << "Delete selected Outbound Route"
                                        << "Are you sure. Delete the Outbound Route \"Outside\"?"
                                        << int(pgiOutboundRouteWelcome)
                                        << QStringList{"/etc/freeswitch/dialplan/office/Outside.obr",
                                                       "/etc/freeswitch/dialplan/office/Outside.xml"} << "";
    }
    // Each row triggers the delete twice. First the answer is No, which must show only the
    // confirmation and change nothing; then the answer is Yes.
    void deleteAsksRemovesAndEntersDeletes()
    {
        QFETCH(QString, action);
        QFETCH(int, section);
        QFETCH(QString, caption);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(int, page);
        QFETCH(QStringList, deletes);
        QFETCH(QString, refusedBy);
        auto w = start();
        selectRecord(*w, section, caption);
        QAction* a = w->findChild<QAction*>(action);

        m_answer = QMessageBox::No; // No changes nothing
        a->trigger();
        // Exactly one box so far: the confirmation, with the row's exact title and text.
        QCOMPARE(m_titles, QStringList{title});
        QCOMPARE(m_texts, QStringList{text});
        QVERIFY(nodeWithCaption(*w, section, caption));
        QVERIFY(pending(*w).isEmpty());

        m_answer = QMessageBox::Yes;
        a->trigger();
        if (!refusedBy.isEmpty()) {
            // Three boxes in all: the two confirmations and the refusal, whose text must name the
            // reference given in the row.
            QCOMPARE(m_titles.size(), 3);
            QVERIFY2(m_texts.last().contains(refusedBy), qPrintable(m_texts.last()));
            QVERIFY(nodeWithCaption(*w, section, caption));
            QVERIFY(pending(*w).isEmpty());
            return;
        }
        // Two boxes: both confirmations, with no further message once the record is gone.
        QCOMPARE(m_titles.size(), 2);
        QVERIFY(!nodeWithCaption(*w, section, caption));
        QCOMPARE(w->nbMain->currentIndex(), page);
        QStringList expected;
        // Deletes must be queued with the 1 prefix in the row's order, the record file before its
        // .xml.
        for (const QString& d : deletes) expected << "1 " + d;
        QCOMPARE(pending(*w), expected);
        // The selection moved to the section: nothing left to edit or delete.
        w->alMainUpdate();
        QVERIFY(!a->isEnabled());
        // Commit stays enabled because the delete left entries in the commit list.
        QVERIFY(w->actCommit->isEnabled());
    }

    // A rejected edit dialog and a cancelled chooser must leave the commit list empty and 101.usr
    // byte-for-byte as before, even though the name field was edited inside the dialog.
    void cancelChangesNothing()
    {
        auto w = start();
        const QByteArray before = KxTest::ReadBytes(file("directory/office/101.usr"));
        selectRecord(*w, 10, "101");
        m_dialogs["frmUserProperties"] = [](QDialog& d) {
            child<QLineEdit>(d, "edtName")->setText("Changed");
            return int(QDialog::Rejected);
        };
        w->actEditUser->trigger();
        // No answer is registered for the chooser, so the hook rejects it, and m_opened shows that
        // no properties dialog followed.
        w->actAddTrunk->trigger(); // the provider chooser is cancelled
        QCOMPARE(m_opened, (QStringList{"frmUserProperties", "frmAETrunkTypeChoice"}));
        QVERIFY(pending(*w).isEmpty());
        QCOMPARE(KxTest::ReadBytes(file("directory/office/101.usr")), before);
    }

    // The hook accepts the dialog and then adds a user with extension 103 straight through
    // DBInterface. The window's own add must then fail, show the model's message unchanged, and
    // leave the users section's child count as it was.
    void modelRefusalIsShownAsItStands()
    {
        auto w = start();
        const int users = w->FindNodeByKey(tsUsers)->childCount();
        // The extension is taken between the dialog's checks and the add.
        m_dialogs["frmUserProperties"] = [&](QDialog& d) {
            child<QLineEdit>(d, "edtName")->setText("Dan");
            child<QLineEdit>(d, "edtPassword")->setText("Dan2024x");
            const int r = ok(d);
            auto* other = new TUser;
            other->SetDefaults(103);
            other->Name = QStringLiteral("Eve");
            w->DBInterface->AddUser(other);
            return r;
        };
        w->actAddUser->trigger();
        QCOMPARE(m_texts, QStringList{"A user with this extension already exists."});
        QCOMPARE(w->FindNodeByKey(tsUsers)->childCount(), users);
    }

    void saveWhateverIsSelected_data()
    {
        QTest::addColumn<int>("key");
        // Key 0 leaves the selection start made, a positive key is selected directly, and -1
        // selects user 100 by caption.
        QTest::newRow("home") << 0;
        QTest::newRow("a user") << -1;
        QTest::newRow("globals") << 16;
    }
    void saveWhateverIsSelected()
    {
        QFETCH(int, key);
        auto w = start();
        if (key > 0) w->SelectNodeByKey(key);
        if (key < 0) selectRecord(*w, 10, "100");
        // vars.xml is removed first, so its reappearance shows that Save wrote it whatever node
        // was selected.
        QFile::remove(file("vars.xml"));
        // Save must replace the "busy" status with "Idle..." once it finishes.
        w->SetStatus(0, "busy");
        // Save is bound to the platform's standard Save key sequence.
        QCOMPARE(w->actSave->shortcut(), QKeySequence(QKeySequence::Save));
        w->actSave->trigger();
        QCOMPARE(w->StatusText(0), QStringLiteral("Idle..."));
        QVERIFY(QFileInfo::exists(file("vars.xml")));
    }

    void keysEditAndDeleteTheSelectedRecord()
    {
        // Return on a record opens its edit dialog, which the hook rejects because it has no
        // answer. Delete shows the confirmation, which is answered No.
        auto w = start();
        selectRecord(*w, 13, "Provider");
        w->tvMain->setFocus();
        QTest::keyClick(w->tvMain, Qt::Key_Return);
        QCOMPARE(m_opened, QStringList{"frmTrunkProperties"});
        m_answer = QMessageBox::No;
        QTest::keyClick(w->tvMain, Qt::Key_Delete);
        QCOMPARE(m_titles, QStringList{"Delete selected trunk"});
        // On a section node neither key does anything.
        w->SelectNodeByKey(tsTrunks);
        QTest::keyClick(w->tvMain, Qt::Key_Return);
        QTest::keyClick(w->tvMain, Qt::Key_Delete);
        // The counts are unchanged from before: on the section node neither key opened a dialog or
        // a box.
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_titles.size(), 1);
    }

    // The pending label is refreshed by alMainUpdate from the commit list. Deleting one dialplan
    // entry queues two deletes, the entry file and its .xml.
    void statusBarCountsPendingChanges()
    {
        auto w = start();
        auto* label = w->sbMain->findChild<QLabel*>("sbMainPending");
        w->alMainUpdate();
        QCOMPARE(label->text(), QStringLiteral("Nothing to commit"));
        selectRecord(*w, 11, "102");
        w->actDeleteDialplanEntry->trigger();
        w->alMainUpdate();
        QCOMPARE(label->text(), QStringLiteral("2 changes wait for a commit"));
    }

    // While another holder has the session lock, a new window must refuse to start. It shows one
    // box naming the app config dir and stays hidden with no DBInterface.
    void secondWindowIsRefused()
    {
        TSessionLock cli; // as kestrix-cli holds it while it runs
        QVERIFY(cli.TryLock(0));
        auto w = KxTest::StartLocalWindow(kDomain);
        QCOMPARE(m_titles, QStringList{"Kestrix is already running"});
        QVERIFY(m_texts.first().contains(Store::AppConfigDir()));
        QVERIFY(!w->isVisible());
        QVERIFY(!w->DBInterface);
        // Releasing the lock lets start below take it for the window.
        cli.Unlock();
        // A window that holds the lock keeps the command line out.
        auto first = start();
        TSessionLock other;
        QVERIFY(!other.TryLock(0));
        // Closing and destroying the window releases its lock, after which another holder can take
        // it.
        first->close();
        first.reset();
        QVERIFY(other.TryLock(0));
    }
};

KX_TEST_GUI_MAIN(TestMainEdit)
#include "tst_MainEdit.moc"
