// The main window's server dialogs: settings, the setup wizard of a new
// installation, the change of the server's address, and the about box.
#include "ui/main.h"

#include "core/DBInterface.h"
#include "store/KXCB.h"
#include "store/KxError.h"
#include "store/Store.h"
#include "store/filesneedingcommitinglist.h"
#include "ui/SetupWizard.h"
#include "ui/about.h"
#include "ui/changeipaddress.h"
#include "ui/kfsProgress.h"
#include "ui/kxMessages.h"
#include "ui/settings.h"

#include <QDir>
#include <QSignalBlocker>
#include <QTreeWidget>

void TfrmMain::actSettingsExecute()
{
    if (!CanEdit()) return;
    // The stored settings are edited, not the ones this window runs with: the
    // window keeps its working directory until the next start.
    TKXControlBlock settings;
    if (!Guarded([&] { settings.LoadFromFile(); })) return;
    TfrmSettings dialog(this);
    if (dialog.ShowModal(settings) != QDialog::Accepted) return;
    if (!Guarded([&] { settings.SaveToFile(); })) return;
    const QString running = DBInterface->ControlBlock->WorkingDir;
    if (QDir::cleanPath(settings.WorkingDir) != QDir::cleanPath(running))
        KxUi::Inform(this,
                     tr("The working directory is now \"%1\".\r\rKestrix goes on using \"%2\" until it is started "
                        "again.")
                         .arg(QDir::toNativeSeparators(settings.WorkingDir), QDir::toNativeSeparators(running)),
                     tr("Settings"));
}

void TfrmMain::actSetupWizardExecute()
{
    if (!CanEdit()) return;
    // The wizard works on the stored settings: the address it is given and
    // the working directory they name (changed in Settings for a new folder).
    TKXControlBlock settings;
    if (!Guarded([&] { settings.LoadFromFile(); })) return;
    TfrmSetupWizard wizard(this);
    ++m_serverRuns; // nothing else may run a transfer meanwhile
    alMainUpdate();
    {
        struct TEnd {
            TfrmMain* w;
            ~TEnd()
            {
                --w->m_serverRuns;
                w->alMainUpdate();
            }
        } end{this};
        wizard.ShowModal(settings, *DBInterface);
    }
    if (!wizard.Downloaded()) return;

    // The window still shows the installation it started with.
    const int pending = DBInterface->FilesNeedingCommiting->Count();
    if (pending > 0) {
        KxUi::Inform(this,
                     tr("The installation of %1 has been downloaded.\r\r%2 changes still wait for a commit to %3, so "
                        "this window goes on showing %3. Commit them, then start Kestrix again to work on %1.")
                         .arg(wizard.Address())
                         .arg(pending)
                         .arg(ServerAddress),
                     tr("New install"));
        return;
    }
    if (!KxUi::Confirm(this, tr("New install"),
                       tr("The installation of %1 has been downloaded into \"%2\".\r\rThis window still shows %3. "
                          "Load the new installation now?")
                           .arg(wizard.Address(), QDir::toNativeSeparators(settings.WorkingDir), ServerAddress)))
        return;
    if (!ConfirmUnsavedGlobals(tr("Load the new installation and discard them?"))) return;
    ReloadInstallation(wizard.Address(), wizard.RootPassword());
}

void TfrmMain::ReloadInstallation(const QString& address, const QString& password)
{
    // The startup sequence once more, connected without the dialog: the
    // settings, the download, the records, the tree and the caption.
    const TStartOptions before = m_startOptions;
    m_startOptions = TStartOptions{};
    m_startOptions.Preset = true;
    m_startOptions.Address = address;
    m_startOptions.Domain = ServerDomain;
    m_startOptions.Password = password;
    {
        // The startup builds the tree anew.
        const QSignalBlocker block(tvMain);
        tvMain->clear();
    }
    FirstActivation = true;
    FormActivate();
    m_startOptions = before;
}

void TfrmMain::actChangeIPAddressExecute()
{
    if (!CanEdit()) return;
    if (Store::IsLocalAddress(ServerAddress)) {
        KxUi::Inform(this, tr("This window works on the local configuration (\"local\"): there is no server whose "
                              "address could be changed."),
                     tr("Change IP Address"));
        return;
    }
    if (RootPassword.isEmpty()) actGetRootPasswordExecute();
    if (RootPassword.isEmpty()) {
        KxUi::Inform(this, tr("Please enter the root password of the remote server."));
        return;
    }
    // The address the server is reached on (without a port) fills the first row.
    const QString serverHost = ServerAddress.count(u':') == 1 ? ServerAddress.section(u':', 0, 0) : ServerAddress;
    QString current = serverHost, newAddress, netmask, gateway;
    TfrmChangeIPAddress dialog(this);
    if (dialog.ShowModal(current, newAddress, netmask, gateway) != QDialog::Accepted) return;
    // The reboot ends every call in progress: the administrator may still stop here.
    if (KxUi::ShowMessage(this, KxUi::TMsgKind::Confirmation, tr("Change IP Address"),
                          tr("The new IP address of the server will now be set and the server will be rebooted.")
                              + tr("\r\rEvery call in progress on the server ends when it reboots."),
                          QMessageBox::Ok | QMessageBox::Cancel)
        != QMessageBox::Ok)
        return;

    TServerLogin login;
    login.Address = current == serverHost ? ServerAddress : current; // keeps a port in use
    login.Password = RootPassword;
    TTransferResult edit;
    if (!Guarded([&] {
            for (;;) {
                RunServerOperation([&] {
                    ProgressWindow->ClearLog();
                    ProgressWindow->SetProgressMax(3);
                    edit = DBInterface->EditNetworkInterfaces(login, newAddress, netmask, gateway);
                });
                if (edit.HostKeyChanged && login.AcceptedHostKey.isEmpty()
                    && KxUi::Confirm(this, tr("Server key changed"),
                                     edit.HostKeyLines.join(u'\r')
                                         + tr("\r\rAccept the new key of %1 and go on?").arg(current))) {
                    login.AcceptedHostKey = edit.HostKeyFingerprint;
                    continue;
                }
                break;
            }
        })) {
        SetStatus(0, tr("The address of %1 has not been changed").arg(current));
        return;
    }
    if (!edit.Ok || edit.Cancelled) {
        SetStatus(0, tr("The address of %1 has not been changed").arg(current));
        KxUi::Warn(this, tr("Change IP Address"),
                   edit.Text() + tr("\r\rThe network file of %1 has not been changed and the server has not been "
                                    "rebooted.")
                                     .arg(current));
        return;
    }

    // The next start connects to the new address. (Only now: had the network
    // file not changed, the server would still have its old address.)
    Guarded([&] {
        TKXControlBlock settings;
        settings.LoadFromFile();
        settings.LastIPAddress = newAddress;
        settings.SaveToFile();
    });

    TTransferResult reboot;
    if (!Guarded([&] {
            RunServerOperation([&] {
                ProgressWindow->SetProgressMax(1);
                reboot = DBInterface->RunServerCommand(login, QStringLiteral("reboot"));
            });
        }))
        return;
    if (reboot.Ok && !reboot.Cancelled) {
        ProgressWindow->hide();
        SetStatus(0, tr("%1 reboots with the address %2").arg(current, newAddress));
        KxUi::Inform(this,
                     tr("The server reboots with the address %1.\r\rThis window goes on with %2; Kestrix connects to "
                        "%1 at its next start.")
                         .arg(newAddress, ServerAddress),
                     tr("Change IP Address"));
        return;
    }
    KxUi::Warn(this, tr("Change IP Address"),
               tr("The network file of %1 now gives it the address %2, but the reboot did not go through:\r\r%3\r\r"
                  "The server takes the new address when it next restarts.")
                   .arg(current, newAddress, reboot.Text()));
}

void TfrmMain::actAboutExecute()
{
    TfrmAbout dialog(this);
    dialog.ShowModal();
}
