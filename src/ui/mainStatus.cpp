// The Status page and the registration state on the user and trunk pages:
// the engine is asked only when Refresh is pressed.
#include "ui/main.h"

#include "core/DBInterface.h"
#include "records/Gateway.h"
#include "records/User.h"
#include "records/gatewaylist.h"
#include "sync/EngineStatus.h"
#include "ui/fmeStatus.h"
#include "ui/kfsProgress.h"
#include "ui/kxMessages.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>

namespace {
// Formats only the clock time of the moment the snapshot was taken, converted to local time, in
// the current locale's short form; the date is dropped.
QString asOf(const TEngineStatus& st)
{
    return QLocale().toString(st.Taken.toLocalTime().time(), QLocale::ShortFormat);
}
} // namespace

void TfrmMain::ShowStatusPage()
{
    nbMain->setCurrentIndex(pgiStatus);
    // A server run (a commit, a download) is under way: one login at a time.
    frameStatus1->btnRefresh->setEnabled(!ServerRunActive() && DBInterface != nullptr);
}

// Quietly does nothing in the same two cases in which ShowStatusPage disables the Refresh button,
// so a click that slips through cannot start a second server login.
void TfrmMain::RefreshEngineStatus()
{
    if (!DBInterface || ServerRunActive()) return;
    TServerLogin login;
    login.Address = ServerAddress;
    // With no server address there is nothing to log in to, so a failure is shown before any
    // password is asked for.
    if (login.Address.isEmpty()) {
        frameStatus1->ShowFailure(tr("There is no server to ask: connect to one first."));
        return;
    }
    // The root password is asked for only when none is held and the login is not local. Cancelling
    // AskRootPassword ends the refresh with no message. A local login may go on with an empty
    // password.
    if (RootPassword.isEmpty() && !login.IsLocal() && !AskRootPassword()) return;
    login.Password = RootPassword;

    TTransferResult result;
    TEngineStatus status;
    frameStatus1->SetBusy(true);
    SetStatus(0, tr("Asking FreeSWITCH on %1 for its status...").arg(ServerAddress));
    // The loop repeats the query only after the user accepts a changed host key. The accepted
    // fingerprint goes into login for the next pass, and because the prompt requires
    // AcceptedHostKey to be empty, it is not shown again once a non-empty fingerprint is stored.
    const bool ran = Guarded([&] {
        for (;;) {
            // Each pass starts from a fresh result, so the failed first attempt's host-key flags
            // and text do not carry into the retry.
            result = TTransferResult{};
            RunServerOperation([&] {
                ProgressWindow->ClearLog();
                ProgressWindow->SetProgressMax(1);
                status = DBInterface->QueryEngineStatus(login, result);
            });
            if (result.HostKeyChanged && login.AcceptedHostKey.isEmpty()
                && KxUi::Confirm(this, tr("Server key changed"),
                                 result.HostKeyLines.join(u'\r')
                                     + tr("\r\rAccept the new key of %1 and ask it for its status?").arg(ServerAddress))) {
                login.AcceptedHostKey = result.HostKeyFingerprint;
                continue;
            }
            break;
        }
    });
    // Refresh is enabled again here whatever the outcome, since the server run has ended by now.
    frameStatus1->SetBusy(false);
    frameStatus1->btnRefresh->setEnabled(true);
    // Guarded reported that the query did not complete, so neither result nor status holds
    // anything worth reading.
    if (!ran) {
        frameStatus1->ShowFailure(tr("The status could not be asked for."));
        SetStatus(0, tr("Idle..."));
        return;
    }
    // On failure the progress window is left as it is with its log; it is hidden only after a
    // successful read.
    if (!result.Ok) {
        frameStatus1->ShowFailure(result.Text());
        SetStatus(0, tr("The status of %1 could not be read").arg(ServerAddress));
        return;
    }
    ProgressWindow->hide();
    ShowEngineStatus(status);
    SetStatus(0, tr("Idle..."));
}

void TfrmMain::ShowEngineStatus(const TEngineStatus& status)
{
    // A copy is kept so that UserRegistrationText and TrunkRegistrationText can answer later
    // without asking the engine; each refresh replaces it.
    LastEngineStatus = std::make_unique<TEngineStatus>(status);
    // The names of the configured trunk records go to the status frame together with the snapshot;
    // with no DBInterface or gateway list the name list is empty.
    QStringList trunks;
    if (DBInterface && DBInterface->Gateways)
        for (int i = 0; i < DBInterface->Gateways->Count(); ++i) trunks << DBInterface->Gateways->Items(i)->Name;
    frameStatus1->ShowStatus(status, trunks);
    // The record page in front shows the new state too.
    if (nbMain->currentIndex() == pgiUsers && CurrentUser)
        lblUserRegistration->setText(UserRegistrationText(CurrentUser->Extension));
    if (nbMain->currentIndex() == pgiTrunkProperties && CurrentTrunk)
        lblTrunkRegistration->setText(TrunkRegistrationText(CurrentTrunk->Name));
}

// Before any successful refresh there is no snapshot, so the text says the state is unknown rather
// than unregistered.
QString TfrmMain::UserRegistrationText(int extension) const
{
    if (!LastEngineStatus) return tr("Registration: not known yet (refresh the Status page to ask FreeSWITCH).");
    const TEngineStatus& st = *LastEngineStatus;
    // Phones are looked up by the extension written in decimal, e.g. extension 1000 is found under
    // "1000"; a null result means no registration in this snapshot.
    if (const TPhoneRegistration* p = st.Phone(QString::number(extension))) {
        QString text = tr("Registration: registered from %1").arg(p->Address);
        if (!p->UserAgent.isEmpty()) text += tr(" (%1)").arg(p->UserAgent);
        return text + tr(", as of %1.").arg(asOf(st));
    }
    return tr("Registration: no phone registered, as of %1.").arg(asOf(st));
}

QString TfrmMain::TrunkRegistrationText(const QString& name) const
{
    if (!LastEngineStatus) return tr("Registration: not known yet (refresh the Status page to ask FreeSWITCH).");
    const TEngineStatus& st = *LastEngineStatus;
    const TGatewayStatus* g = st.Gateway(name);
    // A trunk the snapshot does not contain is reported as not run by the engine, which is
    // different from a trunk that has failed to register.
    if (!g) return tr("Registration: FreeSWITCH does not run this trunk, as of %1.").arg(asOf(st));
    QString text = tr("Registration: %1").arg(EngineStatus::StateText(g->State));
    if (!g->LastError.isEmpty()) text += tr(" (%1)").arg(g->LastError);
    return text + tr(", as of %1.").arg(asOf(st));
}
