/*
 * Renders the main window and its dialogs to PNG files, driving the real window and forms with
 * sample data. RenderAll walks the tree's pages, then the Status page with a made-up engine state,
 * then pending changes and history, the globals pages and the Problems list, and finally each
 * dialog. It returns only the paths that were written. Modal dialogs are captured through a modal
 * hook that shows, grabs and hides the dialog and answers Rejected, so the records they were given
 * are not written back. The hook is cleared after each use, and temporary changes to the pending
 * list and the server copy are undone once their picture is taken.
 */
#include "ui/kxRender.h"

#include <QDockWidget>

#include "core/DBInterface.h"
#include "store/KXCB.h"
#include "records/CallGroup.h"
#include "records/CallGroupList.h"
#include "records/DPEExtensionNoVM.h"
#include "records/DPEExtensionWithVM.h"
#include "records/Gateway.h"
#include "records/InboundRoute.h"
#include "records/InboundRouteList.h"
#include "records/OutboundRoute.h"
#include "records/OutboundRouteList.h"
#include "records/User.h"
#include "records/UserList.h"
#include "records/gatewaylist.h"
#include "ui/AEDialplanEntryChoice.h"
#include "ui/AETrunkTypeChoice.h"
#include "ui/SelectUsers.h"
#include "ui/UserProperties.h"
#include "ui/SetupWizard.h"
#include "ui/about.h"
#include "ui/changeipaddress.h"
#include "ui/connect.h"
#include "ui/settings.h"
#include "store/KXCB.h"
#include "ui/formCallGroupProperties.h"
#include "ui/formDPExtensionNoVoicemail.h"
#include "ui/formDPExtensionWithVoicemail.h"
#include "ui/formInboundRouteDestProperties.h"
#include "ui/formInboundRouteProperties.h"
#include "ui/formOutboundRouteProperties.h"
#include "ui/formTrunkProperties.h"
#include "ui/kxMessages.h"
#include "ui/getrootpassword.h"
#include "ui/kfsProgress.h"
#include "ui/main.h"
#include "sync/EngineStatus.h"
#include "sync/ServerCopy.h"
#include "core/CommitHistory.h"
#include "store/Store.h"
#include "ui/fmeHistory.h"
#include <QFileInfo>
#include <QTemporaryDir>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPixmap>
#include <QStackedWidget>
#include <QTreeWidget>
#include <functional>

namespace {
// The Pending changes page with three sample changes against a sample copy
// of the server's files (made only where there is none, and removed again),
// and the History page from a sample history in a folder of its own.
void renderPendingAndHistory(TfrmMain& window, const std::function<void(QWidget&, const QString&)>& save)
{
    TDBInterface& db = *window.DBInterface;
    const QString wd = Store::WithTrailingDelimiter(db.WorkingDir());
    const QString conf = QLatin1String(Store::ServerConfDir);
    const QString users = wd + QStringLiteral("directory/office/");
    QByteArray user;
    // Whether a server copy already existed decides both whether sample copy files are written and
    // whether the copy folder is removed at the end.
    const bool haveCopy = QFileInfo::exists(ServerCopy::Folder(wd));
    // The sample copy is made only when there is no copy yet and the working directory's
    // directory/office/100.xml can be read; otherwise the page shows things as they are.
    if (!haveCopy && Store::ReadFileBytes(users + QStringLiteral("100.xml"), user)) {
        // Any store error while writing the sample is swallowed, so the picture is still taken,
        // just without the sample copy.
        try {
            const QString copy = ServerCopy::FilesFolder(wd) + QStringLiteral("directory/office/");
            QByteArray old = user;
            // The copy's version of 100.xml is altered (the password value and an added param), so
            // it differs from the working file the page compares it with.
            old.replace("value=\"$${default_password}\"", "value=\"1234\"");
            old.replace("<params>\r\n", "<params>\r\n      <param name=\"dial-string\" value=\"old\"/>\r\n");
            Store::EnsureDir(copy);
            Store::WriteFileAtomically(copy + QStringLiteral("100.xml"), old);
            // 103.xml exists only in the copy, to go with the pending delete entry added below.
            Store::WriteFileAtomically(copy + QStringLiteral("103.xml"), "<include>\r\n  <user id=\"103\"/>\r\n</include>\r\n");
            // The manifest records both sample files, so the copy reads as a complete server copy.
            ServerCopy::WriteManifest(wd, conf, {{QStringLiteral("directory/office/100.xml"), {old.size(), QStringLiteral("-")}},
                                                 {QStringLiteral("directory/office/103.xml"), {40, QStringLiteral("-")}}});
        } catch (const EKXError&) {
        }
    }
    // The real pending list is saved by value, cleared, and restored after the picture, so the
    // window ends with the entries it had.
    std::vector<TFileNeedingCommiting> saved;
    for (int i = 0; i < db.FilesNeedingCommiting->Count(); ++i) saved.push_back(*db.FilesNeedingCommiting->Items(i));
    db.FilesNeedingCommiting->Clear();
    // Three sample entries: two uploads from the working user folder, and one delete, which has no
    // local folder.
    db.FilesNeedingCommiting->Add(TFileNeedingCommiting(users, QStringLiteral("100.xml"), conf + QStringLiteral("directory/office/"), fnaaPut));
    db.FilesNeedingCommiting->Add(TFileNeedingCommiting(users, QStringLiteral("101.xml"), conf + QStringLiteral("directory/office/"), fnaaPut));
    db.FilesNeedingCommiting->Add(TFileNeedingCommiting(QString(), QStringLiteral("103.xml"), conf + QStringLiteral("directory/office/"), fnaaDelete));
    window.SelectNodeByKey(tsPending);
    save(window, QStringLiteral("main-19-pending-changes"));
    db.FilesNeedingCommiting->Clear();
    for (const TFileNeedingCommiting& e : saved) db.FilesNeedingCommiting->Add(e);
    // A copy folder made here is removed; one that existed before is left alone.
    if (!haveCopy) QDir(ServerCopy::Folder(wd)).removeRecursively();

    // The sample history lives in a temporary folder that is removed when dir goes out of scope,
    // so no real history file is touched.
    QTemporaryDir dir;
    const QString history = dir.filePath(QStringLiteral("history.jsonl"));
    TTransferResult down;
    down.Output << QStringLiteral("remote:/etc/freeswitch/vars.xml => local:%1vars.xml").arg(wd);
    TTransferResult commit;
    commit.ReloadReply = QStringLiteral("+OK [Success]");
    TTransferResult failed;
    // failed carries an error, so the history shows a failed commit between the download and the
    // successful commit.
    failed.Fail(QStringLiteral("The server 192.168.1.20 did not accept the root password."));
    const std::vector<TFileNeedingCommiting> sent{
        TFileNeedingCommiting(users, QStringLiteral("100.usr"), conf + QStringLiteral("directory/office/"), fnaaPut),
        TFileNeedingCommiting(users, QStringLiteral("100.xml"), conf + QStringLiteral("directory/office/"), fnaaPut),
        TFileNeedingCommiting(QString(), QStringLiteral("103.xml"), conf + QStringLiteral("directory/office/"), fnaaDelete)};
    // Appended in order: a download, the failed commit, then the same files committed
    // successfully; a store error skips the rest, and the page shows what was written.
    try {
        CommitHistory::Append(CommitHistory::DownloadEntry(QStringLiteral("192.168.1.20"), QStringLiteral("office"), down), history);
        CommitHistory::Append(CommitHistory::CommitEntry(QStringLiteral("192.168.1.20"), QStringLiteral("office"), sent, failed), history);
        CommitHistory::Append(CommitHistory::CommitEntry(QStringLiteral("192.168.1.20"), QStringLiteral("office"), sent, commit), history);
    } catch (const EKXError&) {
    }
    window.SelectNodeByKey(tsHistory);
    window.frameHistory1->LoadHistory(history);
    save(window, QStringLiteral("main-20-history"));
}
} // namespace

namespace KxRender {

namespace {

void settle()
{
    // Three rounds of event processing let pending layout and paint events run before a grab.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

bool saveWidget(QWidget& w, const QString& path)
{
    settle();
    // grab paints the widget into a pixmap. A null pixmap or a failed PNG write both return false,
    // and the caller then leaves the path out of its list.
    const QPixmap pixmap = w.grab();
    return !pixmap.isNull() && pixmap.save(path, "PNG");
}

// The key of the first child of a node with that key (or the key itself).
int firstChildKey(const TfrmMain& window, int key)
{
    // Reads the key from the first child's UserRole data. A missing node, or one without children,
    // returns the key that was passed in, and callers compare against it to tell that no record
    // exists.
    QTreeWidgetItem* node = window.FindNodeByKey(key);
    if (node && node->childCount() > 0) return node->child(0)->data(0, Qt::UserRole).toInt();
    return key;
}

// The property dialogs and choosers, each as it opens on a record of the
// window's working directory (the first of its kind, or a new one).
void renderPropertyDialogs(TfrmMain& window, const std::function<void(QWidget&, const QString&)>& save)
{
    TDBInterface& db = *window.DBInterface;
    QString name;
    // While this hook is set, a dialog whose ShowModal goes through KxUi's modal call is shown,
    // saved under the current name, hidden and answered Rejected, so the records passed in are not
    // copied back.
    KxUi::SetModalHook([&](QDialog& dialog) {
        dialog.show();
        save(dialog, name);
        dialog.hide();
        return int(QDialog::Rejected);
    });
    // as sets the file name the hook uses next, so it must be called before each ShowModal.
    auto as = [&](const char* n) { name = QString::fromLatin1(n); };
    {
        TUser user;
        // A new user gets defaults built from the extension db.NextExtension returns.
        user.SetDefaults(db.NextExtension().toInt());
        user.Name = QStringLiteral("New Phone");
        as("dialog-user-add");
        TfrmUserProperties(&window).ShowModal(TEditMode::Add, db, user);
        // The edit picture is taken only when there is a user to load.
        if (db.Users->Count() > 0) {
            db.GetUserByNodeKey(db.Users->Items(0)->NodeKey, user);
            as("dialog-user-edit");
            TfrmUserProperties(&window).ShowModal(TEditMode::Edit, db, user);
        }
    }
    {
        int kind = 0;
        as("dialog-dialplan-entry-choice");
        // The choosers are shown only for their picture; because the hook rejects, kind and type
        // stay as they were set.
        TfrmAEDialplanEntryChoice(&window).ShowModal(kind);
        TDPEExtensionWithVM withVM;
        withVM.NumberDialled = 300;
        // -1 when there are no users.
        withVM.ExtToRing = db.Users->Count() > 0 ? db.Users->Items(0)->Extension : -1;
        as("dialog-dialplan-with-voicemail");
        TfrmDPExtensionWithVM(&window).ShowModal(TEditMode::Add, db, withVM);
        TDPEExtensionNoVM noVM;
        noVM.NumberDialled = 301;
        noVM.ExtToRing = withVM.ExtToRing;
        as("dialog-dialplan-no-voicemail");
        // The no-voicemail form is opened in Edit mode on a record built here.
        TfrmDPExtensionNoVM(&window).ShowModal(TEditMode::Edit, db, noVM);
    }
    {
        TKXCallGroup group;
        // With no call groups, a default group is shown.
        if (db.CallGroups->Count() > 0) db.GetCallGroupById(db.CallGroups->Items(0)->Id, group);
        as("dialog-callgroup");
        TfrmCallGroupProperties(&window).ShowModal(TEditMode::Edit, db, group);
        // Members are cut to at most the first one before the chooser opens.
        group.Members = group.Members.mid(0, 1);
        as("dialog-select-users");
        TfrmSelectUsers(&window).ShowModal(group, *db.Users);
    }
    {
        int type = -1;
        as("dialog-trunk-type-choice");
        TfrmAETrunkTypeChoice(&window).ShowModal(type);
        TGateway trunk;
        // The template and name stand for a new trunk; they are overwritten when the first stored
        // trunk is loaded.
        trunk.ApplyTemplate(TGateway::gtGradwell);
        trunk.Name = QStringLiteral("NewTrunk");
        if (db.Gateways->Count() > 0) db.GetTrunkById(db.Gateways->Items(0)->Id, trunk);
        as("dialog-trunk");
        // The window's settings supply the key column width of the trunk's property grid.
        TfrmTrunkProperties(&window).ShowModal(TEditMode::Edit, *window.ControlBlock, trunk, db);
    }
    {
        TOutboundRoute route;
        if (db.OutboundRoutes->Count() > 0) db.GetOutboundRouteById(db.OutboundRoutes->Items(0)->Id, route);
        as("dialog-outbound-route");
        TfrmOutsideRouteProperties(&window).ShowModal(TEditMode::Edit, db, route);
    }
    {
        TInboundRoute route;
        // Reset first, so the route shown without stored routes starts from its reset state.
        route.Reset();
        if (db.InboundRoutes->Count() > 0) db.GetInboundRouteById(db.InboundRoutes->Items(0)->Id, route);
        as("dialog-inbound-route");
        TfrmInboundRouteProperties(&window).ShowModal(TEditMode::Edit, db, route);
        TKXInboundRouteDest step;
        // The first step when there is one, otherwise a default step.
        if (route.Destinations.Count() > 0) step = *route.Destinations.Items(0);
        as("dialog-inbound-route-dest");
        TfrmInboundRouteDestProperties(&window).ShowModal(TEditMode::Edit, db, route, step);
        TKXInboundRouteDest mobile;
        mobile.Name = QStringLiteral("Mobile");
        mobile.DestinationType = irdMobile;
        mobile.Destination = QStringLiteral("+447700900123");
        as("dialog-inbound-route-dest-mobile");
        // A mobile step, opened in Add mode, with a phone number as its destination.
        TfrmInboundRouteDestProperties(&window).ShowModal(TEditMode::Add, db, route, mobile);
        TKXInboundRouteDest gone;
        gone.Name = QStringLiteral("Support");
        gone.DestinationType = irdGroup;
        gone.Destination = QStringLiteral("Support"); // a call group deleted since
        as("dialog-inbound-route-dest-missing");
        TfrmInboundRouteDestProperties(&window).ShowModal(TEditMode::Edit, db, route, gone);
    }
    // An empty hook ends the capture, so later modal dialogs behave normally again.
    KxUi::SetModalHook({});
}

} // namespace

// Builds a made-up engine state from the database. The first trunk is registered and the others
// are failing, and a failing Backup is added when there are fewer than two trunks. Only the first
// two users get phone registrations.
TEngineStatus SampleEngineStatus(const TDBInterface& db)
{
    TEngineStatus st;
    st.Answered = true;
    st.Taken = QDateTime::currentDateTimeUtc();
    st.Version = QStringLiteral("1.11.3-dev git cc93a68 2026-08-21 14:10:14Z 64bit");
    // 3 days, 4 hours and 17 minutes: 259200 + 14400 + 1020 = 274620 seconds.
    st.UptimeSeconds = 3 * 86400 + 4 * 3600 + 17 * 60;
    st.Calls = 1;
    for (int i = 0; i < db.Gateways->Count(); ++i) {
        TGatewayStatus g;
        g.Name = db.Gateways->Items(i)->Name;
        g.Profile = QStringLiteral("external");
        g.Proxy = QStringLiteral("sip:") + db.Gateways->Items(i)->Proxy;
        g.EngineState = i == 0 ? QStringLiteral("REGED") : QStringLiteral("FAIL_WAIT");
        // The state is derived from the engine's state text instead of being set directly, unlike
        // the Backup gateway below.
        g.State = EngineStatus::StateFromEngine(g.EngineState);
        if (i > 0) {
            g.RetryIn = QStringLiteral("28s");
            g.LastError = QStringLiteral("Registration at %1 failed (FAIL_WAIT); next try in 28s").arg(g.Proxy);
        }
        st.Gateways.push_back(g);
    }
    // With no trunks or only one, the Backup gateway makes sure a failure appears; its State is
    // set to Failed directly.
    if (st.Gateways.size() < 2) {
        // A second provider the engine cannot reach, so the picture shows a failure.
        TGatewayStatus g;
        g.Name = QStringLiteral("Backup");
        g.Profile = QStringLiteral("external");
        g.Proxy = QStringLiteral("sip:sip.backup-carrier.example:5060");
        g.EngineState = QStringLiteral("FAIL_WAIT");
        g.State = EGatewayState::Failed;
        g.RetryIn = QStringLiteral("28s");
        g.LastError = QStringLiteral("Registration at %1 failed (FAIL_WAIT); next try in 28s").arg(g.Proxy);
        st.Gateways.push_back(g);
    }
    QStringList extensions;
    for (int i = 0; i < db.Users->Count(); ++i) {
        const QString ext = QString::number(db.Users->Items(i)->Extension);
        extensions << ext;
        // Every extension is listed, but only the first two get a registration.
        if (i >= 2) continue;
        TPhoneRegistration p;
        p.Extension = ext;
        p.User = ext + QStringLiteral("@office");
        // The last part of the address is 101 + i, so 101 for the first phone and 102 for the
        // second.
        p.Address = QStringLiteral("192.168.1.%1:5060").arg(101 + i);
        p.UserAgent = i == 0 ? QStringLiteral("Yealink SIP-T46U 108.86.0.40") : QStringLiteral("Linphone/5.2.5");
        // 3412 seconds for the first phone and 2812 for the second.
        p.ExpiresIn = 3412 - 600 * i;
        st.Phones.push_back(p);
    }
    // All extensions are passed, so those beyond the first two can be marked as not registered.
    st.MarkUnregistered(extensions);
    return st;
}

bool SaveWindow(TfrmMain& window, const QString& path)
{
    return saveWidget(window, path);
}

QStringList TreeSummary(const TfrmMain& window)
{
    // One line per top-level node: its text, a colon and its children's texts joined by commas. A
    // node without children ends with the colon and a space.
    QStringList lines;
    for (int i = 0; i < window.tvMain->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* n = window.tvMain->topLevelItem(i);
        QStringList children;
        for (int c = 0; c < n->childCount(); ++c) children << n->child(c)->text(0);
        lines << QStringLiteral("%1: %2").arg(n->text(0), children.join(QStringLiteral(", ")));
    }
    return lines;
}

QStringList RenderAll(TfrmMain& window, const QString& outDir)
{
    QDir().mkpath(outDir);
    QStringList written;
    // save adds a path to the returned list only when the PNG was written, so the result lists
    // just the files that exist.
    auto save = [&](QWidget& w, const QString& name) {
        const QString path = QDir(outDir).filePath(name + QStringLiteral(".png"));
        if (saveWidget(w, path)) written << path;
    };

    // The main window on each page: the node that shows it is selected.
    struct TView {
        const char* name;
        int key;      // node to select; 0 = Home
        bool record;  // select the section's first record instead
    };
    const TView views[] = {
        {"main-00-welcome", 0, false},
        {"main-01-users", tsUsers, false},
        {"main-02-user", tsUsers, true},
        {"main-03-dialplan", tsDialplan, false},
        {"main-04-dialplan-entry", tsDialplan, true},
        {"main-05-groups", tsGroups, false},
        {"main-06-callgroups", tsCallGroups, false},
        {"main-07-callgroup", tsCallGroups, true},
        {"main-08-trunks", tsTrunks, false},
        {"main-09-trunk", tsTrunks, true},
        {"main-10-inbound-routes", tsInboundRoutes, false},
        {"main-11-inbound-route", tsInboundRoutes, true},
        {"main-12-outbound-routes", tsOutboundRoutes, false},
        {"main-13-outbound-route", tsOutboundRoutes, true},
        {"main-14-globals", tsGlobals, false},
    };
    for (const TView& v : views) {
        // Key 0 shows the Home page through the Home action instead of selecting a node.
        if (v.key == 0) window.actHomeExecute();
        else {
            const int key = v.record ? firstChildKey(window, v.key) : v.key;
            // A record view is skipped when the section has no children, since firstChildKey then
            // returns the section's own key.
            if (v.record && key == v.key) continue; // no record of that kind
            window.SelectNodeByKey(key);
        }
        save(window, QString::fromLatin1(v.name));
    }
    // The Status page before its first refresh, then with a sample state: the
    // first trunk registered, the next one failing, the first two users'
    // phones registered and the rest not.
    window.SelectNodeByKey(tsStatus);
    // Saved before ShowEngineStatus, so this picture shows the page before any status has been
    // shown.
    save(window, QStringLiteral("main-15-status-not-refreshed"));
    window.ShowEngineStatus(SampleEngineStatus(*window.DBInterface));
    window.SelectNodeByKey(tsStatus);
    save(window, QStringLiteral("main-16-status"));
    // The user and trunk registration pictures need a first record of that kind and are skipped
    // otherwise.
    if (firstChildKey(window, tsUsers) != tsUsers) {
        window.SelectNodeByKey(firstChildKey(window, tsUsers));
        save(window, QStringLiteral("main-17-user-registration"));
    }
    if (firstChildKey(window, tsTrunks) != tsTrunks) {
        window.SelectNodeByKey(firstChildKey(window, tsTrunks));
        save(window, QStringLiteral("main-18-trunk-registration"));
    }
    renderPendingAndHistory(window, save);
    // Every key from 17 through tsGlobalsLast is selected in turn and saved under its number.
    for (int key = 17; key <= tsGlobalsLast; ++key) {
        window.SelectNodeByKey(key);
        save(window, QStringLiteral("main-globals-%1").arg(key));
    }
    window.actHomeExecute();
    // The Problems list as the configuration check of this working directory fills it.
    if (window.DBInterface && window.dockProblems) {
        window.actCheckConfigurationExecute();
        window.SelectNodeByKey(tsUsers);
        save(window, QStringLiteral("main-19-problems"));
        window.dockProblems->hide();
        window.actHomeExecute();
    }

    // The dialogs.
    {
        TfrmConnect dialog(&window);
        dialog.edtIPAddress->setText(QStringLiteral("192.168.1.20"));
        dialog.edtDomain->setText(QStringLiteral("office"));
        dialog.show();
        save(dialog, QStringLiteral("dialog-connect"));
        dialog.hide();
    }
    {
        TfrmGetRootPassword dialog(&window);
        dialog.show();
        save(dialog, QStringLiteral("dialog-root-password"));
        dialog.hide();
    }
    {
        TfrmChangeIPAddress dialog(&window);
        QString current = QStringLiteral("192.168.1.20"), address, netmask, gateway;
        KxUi::SetModalHook([&](QDialog& d) {
            // Set inside the hook, which runs after ShowModal has filled the dialog, so these
            // values are the ones pictured; alMainUpdate is called after the edits and before the
            // grab.
            dialog.edtNewIP[3]->setText(QStringLiteral("30"));
            dialog.edtGateway[3]->setText(QStringLiteral("1"));
            dialog.alMainUpdate();
            d.show();
            save(d, QStringLiteral("dialog-change-ip-address"));
            d.hide();
            return int(QDialog::Rejected);
        });
        dialog.ShowModal(current, address, netmask, gateway);
        KxUi::SetModalHook({});
    }
    {
        TKXControlBlock settings;
        // A fresh settings block, with only the working folder taken from the window (or the home
        // folder when there is no control block), so the real settings are not edited.
        settings.WorkingDir = window.ControlBlock ? window.ControlBlock->WorkingDir : QDir::homePath();
        TfrmSettings dialog(&window);
        KxUi::SetModalHook([&](QDialog& d) {
            d.show();
            save(d, QStringLiteral("dialog-settings"));
            d.hide();
            return int(QDialog::Rejected);
        });
        dialog.ShowModal(settings);
        KxUi::SetModalHook({});
    }
    {
        TfrmAbout dialog(&window);
        KxUi::SetModalHook([&](QDialog& d) {
            d.show();
            save(d, QStringLiteral("dialog-about"));
            d.hide();
            return int(QDialog::Rejected);
        });
        dialog.ShowModal();
        KxUi::SetModalHook({});
    }
    if (window.DBInterface) {
        TKXControlBlock settings;
        settings.WorkingDir = window.ControlBlock ? window.ControlBlock->WorkingDir : QDir::homePath();
        TfrmSetupWizard wizard(&window);
        KxUi::SetModalHook([&](QDialog& d) {
            d.show();
            // One modal call yields four pictures: each page is shown in turn, with an address on
            // the connection page and a success message on the work page.
            for (int page = 0; page < 4; ++page) {
                wizard.ShowPage(page);
                if (page == TfrmSetupWizard::pgiRemoteConnectionDetails)
                    wizard.edtIPAddress->setText(QStringLiteral("192.168.1.20"));
                if (page == TfrmSetupWizard::pgiRemoteWork)
                    wizard.memStatus->setPlainText(QStringLiteral(
                        "Config files successfully downloaded from remote FreeSWITCH server"));
                save(d, QStringLiteral("dialog-setup-wizard-%1").arg(page));
            }
            d.hide();
            return int(QDialog::Rejected);
        });
        wizard.ShowModal(settings, *window.DBInterface);
        KxUi::SetModalHook({});
    }
    {
        TfrmProgress dialog(&window);
        dialog.SetProgressMax(12);
        // BeginRun makes the window show a running tool, so Cancel is offered in the picture;
        // EndRun closes that state afterwards.
        dialog.BeginRun();
        dialog.ShowStatus(QStringLiteral("Downloading configuration files from server..."));
        dialog.AppendOutput(QStringLiteral(
            "Remote working directory is /root\n"
            "remote:/etc/freeswitch/freeswitch.xml => local:/home/admin/Kestrix/freeswitch.xml\n"
            "remote:/etc/freeswitch/vars.xml => local:/home/admin/Kestrix/vars.xml\n"
            "remote:/etc/freeswitch/directory/office/100.xml => local:/home/admin/Kestrix/directory/office/100.xml\n"
            "remote:/etc/freeswitch/directory/office/101.xml => local:/home/admin/Kestrix/directory/office/101.xml\n"));
        dialog.show();
        save(dialog, QStringLiteral("dialog-progress"));
        dialog.EndRun();
        dialog.hide();
    }
    // The property dialogs need the database and are rendered last.
    if (window.DBInterface) renderPropertyDialogs(window, save);
    return written;
}

} // namespace KxRender
