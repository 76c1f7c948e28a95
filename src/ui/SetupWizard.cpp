/*
 * Builds and runs a four-page wizard that takes a server address and root password, then downloads
 * the server's configuration into the settings' working directory through the database interface.
 * The pages sit in a stacked widget whose indexes must match the pgi enum. Next and Back are
 * actions mirrored by push buttons, and ShowPage and UpdateButtons keep the buttons' enabled state
 * and caption in step with the current page and m_running. Next on the connection page validates
 * the address, asks for the password, runs Download with a progress window created in ShowModal,
 * and only then moves to the last page. While m_running is set, Back, Next, Cancel and the close
 * button do nothing.
 */
#include "ui/SetupWizard.h"

#include "core/DBInterface.h"
#include "store/KXCB.h"
#include "store/KxError.h"
#include "store/Store.h"
#include "sync/RemoteTransfer.h"
#include "ui/getrootpassword.h"
#include "ui/kfsProgress.h"
#include "ui/kxIcons.h"
#include "ui/kxMessages.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A borderless text in the window's colour, as the wizard's pages explain
// themselves.
QPlainTextEdit* descriptiveMemo(QWidget* parent, const char* name)
{
    // Read-only and frameless, on the window background, with no scroll bars and no focus, so the
    // text reads like a label; text taller than the maximum height is cut off, not scrolled.
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QString::fromLatin1(name));
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setBackgroundRole(QPalette::Window);
    memo->viewport()->setAutoFillBackground(false);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setFocusPolicy(Qt::NoFocus);
    memo->setMaximumHeight(90);
    return memo;
}

// A sunken horizontal line; the constructor puts one below the header and one above the buttons.
QFrame* bevel(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Each page is appended to the stack, so its index is the order of these calls in the constructor;
// that order must stay start, connection details, work, complete to match the pgi enum that
// ShowPage and the Next/Back switches use.
QWidget* page(QStackedWidget* book, const char* name)
{
    auto* w = new QWidget(book);
    w->setObjectName(QString::fromLatin1(name));
    book->addWidget(w);
    return w;
}

} // namespace

TfrmSetupWizard::TfrmSetupWizard(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSetupWizard"));
    setWindowTitle(tr("KesFS - Setup Wizard"));

    // The white header with the title, the line below it and the picture.
    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    // Auto-fill with a white Window colour paints the header white whatever the style's dialog
    // colour is.
    pnlHeader->setAutoFillBackground(true);
    QPalette pal = pnlHeader->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    pnlHeader->setPalette(pal);
    lblTitle = new QLabel(pnlHeader);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    lblTitleDesc = new QLabel(pnlHeader);
    lblTitleDesc->setObjectName(QStringLiteral("lblTitleDesc"));
    imgHeader = new QLabel(pnlHeader);
    imgHeader->setObjectName(QStringLiteral("imgHeader"));
    imgHeader->setPixmap(KxIcons::AppPicture(48));
    auto* titles = new QVBoxLayout;
    titles->addWidget(lblTitle);
    titles->addWidget(lblTitleDesc);
    titles->addStretch();
    auto* header = new QHBoxLayout(pnlHeader);
    header->setContentsMargins(12, 8, 8, 8);
    header->addLayout(titles, 1);
    header->addWidget(imgHeader, 0, Qt::AlignVCenter);

    nbMain = new QStackedWidget(this);
    nbMain->setObjectName(QStringLiteral("nbMain"));

    pgStart = page(nbMain, "pgStart");
    memoStart = descriptiveMemo(pgStart, "memoStart");
    (new QVBoxLayout(pgStart))->addWidget(memoStart, 0, Qt::AlignTop);

    pcRemoteConnectionDetails = page(nbMain, "pcRemoteConnectionDetails");
    memoRemoteConnection = descriptiveMemo(pcRemoteConnectionDetails, "memoRemoteConnection");
    edtIPAddress = new QLineEdit(pcRemoteConnectionDetails);
    edtIPAddress->setObjectName(QStringLiteral("edtIPAddress"));
    edtIPAddress->setToolTip(tr("IP Address of the remote server running Debian 7"));
    auto* ipLabel = new QLabel(tr("IP Address (e.g. 192.168.1.1)"), pcRemoteConnectionDetails);
    ipLabel->setObjectName(QStringLiteral("lblIPAddress"));
    ipLabel->setBuddy(edtIPAddress);
    {
        auto* l = new QVBoxLayout(pcRemoteConnectionDetails);
        l->addWidget(memoRemoteConnection);
        l->addWidget(ipLabel);
        l->addWidget(edtIPAddress);
        l->addStretch();
    }

    pgRemoteWork = page(nbMain, "pgRemoteWork");
    memoRemoteWork = descriptiveMemo(pgRemoteWork, "memoRemoteWork");
    // Shorter than the other memos so the status log below, with stretch 1, gets the rest of the
    // page's height.
    memoRemoteWork->setMaximumHeight(44);
    memStatus = new QPlainTextEdit(pgRemoteWork);
    memStatus->setObjectName(QStringLiteral("memStatus"));
    memStatus->setReadOnly(true);
    memStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    {
        auto* l = new QVBoxLayout(pgRemoteWork);
        l->addWidget(memoRemoteWork);
        l->addWidget(memStatus, 1);
    }

    pgAllComplete = page(nbMain, "pgAllComplete");
    memoAllComplete = descriptiveMemo(pgAllComplete, "memoAllComplete");
    (new QVBoxLayout(pgAllComplete))->addWidget(memoAllComplete, 0, Qt::AlignTop);

    actBack = new QAction(tr("Back"), this);
    actBack->setObjectName(QStringLiteral("actBack"));
    connect(actBack, &QAction::triggered, this, &TfrmSetupWizard::actBackExecute);
    actNext = new QAction(tr("Next"), this);
    actNext->setObjectName(QStringLiteral("actNext"));
    connect(actNext, &QAction::triggered, this, &TfrmSetupWizard::actNextExecute);

    btnBack = new QPushButton(actBack->text(), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnBack->setAutoDefault(false);
    connect(btnBack, &QPushButton::clicked, actBack, &QAction::trigger);
    btnNext = new QPushButton(actNext->text(), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    // Next is the default button, so Enter advances the wizard; Back and Cancel have auto-default
    // off so focusing them does not take Enter away from Next.
    btnNext->setDefault(true);
    connect(btnNext, &QPushButton::clicked, actNext, &QAction::trigger);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    // Cancel goes through the overridden reject, which refuses while a download runs.
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSetupWizard::reject);
    // QAction::changed fires on setEnabled and setText, so this copies both actions' state onto
    // the buttons; it is how UpdateButtons reaches the buttons, including the Next/Finish caption.
    for (QAction* a : {actBack, actNext})
        connect(a, &QAction::changed, this, [this] {
            btnBack->setEnabled(actBack->isEnabled());
            btnNext->setEnabled(actNext->isEnabled());
            btnNext->setText(actNext->text());
        });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addSpacing(12);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    // No side margins on the outer layout, so the header and the bevels span the full width; the
    // body and the footer add their own 12-pixel margins.
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(0);
    layout->addWidget(pnlHeader);
    layout->addWidget(bevel(this, "Bevel1"));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 12, 12, 12);
    body->addWidget(nbMain, 1);
    layout->addLayout(body, 1);
    layout->addWidget(bevel(this, "Bevel2"));
    auto* foot = new QVBoxLayout;
    foot->setContentsMargins(12, 10, 12, 0);
    foot->addLayout(buttons);
    layout->addLayout(foot);
    resize(520, 380);
}

// ShowModal already calls FormClose after exec; this also covers a wizard destroyed without
// ShowModal ever finishing.
TfrmSetupWizard::~TfrmSetupWizard() { FormClose(); }

int TfrmSetupWizard::ShowModal(TKXControlBlock& settings, TDBInterface& db)
{
    m_settings = &settings;
    m_db = &db;
    // Each run starts as not downloaded, so Downloaded() reflects only this run.
    m_downloaded = false;
    // A fresh progress window for each run; FormClose deletes it after exec returns.
    ProgressWindow = new TfrmProgress(this);
    ProgressWindow->hide();
    lblTitle->setText(QStringLiteral("Kestrix setup Wizard v0.99.3 ALPHA"));
    lblTitleDesc->setText(QStringLiteral(" Choose Local or Remote"));
    memoStart->setPlainText(KxUi::CRToLF(QStringLiteral(
        "Welcome to the Kestrix setup wizard.\rThis wizard will guide you through connecting to a Kestrix server.")));
    memoRemoteConnection->setPlainText(
        QStringLiteral("Please enter the details below to connect with your Kestrix server."));
    memoRemoteWork->setPlainText(
        QStringLiteral("Please wait while connection with the remote Debian \n7 server is made."));
    memoAllComplete->setPlainText(QStringLiteral("The remote install of FreeSWITCH has been completed.\n\nPlease "
                                                 "click the \"Finish\" button below to continue to configure your "
                                                 "new \nKestrix."));
    // Every run starts on the first page, whatever page an earlier run ended on.
    ShowPage(pgiStart);
    const int result = KxUi::ExecModal(*this);
    FormClose();
    return result;
}

void TfrmSetupWizard::ShowPage(int index)
{
    nbMain->setCurrentIndex(index);
    if (index == pgiRemoteConnectionDetails) edtIPAddress->setFocus();
    UpdateButtons();
}

void TfrmSetupWizard::UpdateButtons()
{
    const int index = nbMain->currentIndex();
    // While a download runs, all three buttons are off; otherwise Back is off only on the first
    // page, and Next only on the work page, which is current only while Download runs.
    actBack->setEnabled(!m_running && index != pgiStart);
    actNext->setEnabled(!m_running && index != pgiRemoteWork);
    // The last page's text asks for the "Finish" button.
    actNext->setText(index == pgiAllComplete ? tr("Finish") : tr("Next"));
    btnCancel->setEnabled(!m_running);
}

void TfrmSetupWizard::actNextExecute()
{
    // Download runs inside this handler, so a Next arriving while it runs must not start another
    // download.
    if (m_running) return;
    switch (nbMain->currentIndex()) {
    case pgiStart:
        ShowPage(pgiRemoteConnectionDetails);
        break;
    case pgiRemoteConnectionDetails: {
        const QString address = edtIPAddress->text().trimmed();
        if (address.isEmpty()) {
            KxUi::Inform(this, tr("Please enter the IP address"));
            edtIPAddress->setFocus();
            return;
        }
        // The download needs a remote server: an address that Store::IsLocalAddress accepts is
        // refused, and focus goes back to the box.
        if (Store::IsLocalAddress(address)) {
            KxUi::Inform(this, tr("The setup wizard downloads the configuration of a remote server: please enter "
                                  "its IP address."));
            edtIPAddress->setFocus();
            return;
        }
        // Without a password there is nothing to log in with: stay on this page.
        TfrmGetRootPassword dialog(this);
        QString password;
        if (dialog.ShowModal(password) != QDialog::Accepted) return;
        // Address and password are kept only once a password was given, so Address() and
        // RootPassword() describe the last attempt that actually started.
        m_password = password;
        m_address = address;
        ShowPage(pgiRemoteWork);
        // Clears the log of an earlier attempt, after Back, so the page shows only this run.
        memStatus->clear();
        Download();
        // The last page follows whether or not the download went through; a failure has already
        // been shown in a message box, and Downloaded() gives the caller the outcome.
        ShowPage(pgiAllComplete);
        break;
    }
    case pgiRemoteWork:
        // Next is disabled on this page, so there is nothing to do.
        break;
    case pgiAllComplete:
        accept();
        break;
    }
}

void TfrmSetupWizard::actBackExecute()
{
    if (m_running) return;
    switch (nbMain->currentIndex()) {
    // From the details page or the work page, Back returns to the start page.
    case pgiRemoteConnectionDetails:
    case pgiRemoteWork:
        ShowPage(pgiStart);
        break;
    case pgiAllComplete:
        // Back from the last page shows the work page with its status log; Next is disabled there,
        // so a retry means going Back once more.
        ShowPage(pgiRemoteWork);
        break;
    default:
        break;
    }
}

void TfrmSetupWizard::Download()
{
    m_downloaded = false;
    // m_running disables the buttons, Cancel and the close button until the transfer ends.
    m_running = true;
    UpdateButtons();
    // Logs in as root with the typed address and password; AcceptedHostKey starts empty, so a
    // changed server key leads to a question.
    TServerLogin login;
    login.Address = m_address;
    login.Password = m_password;
    login.UserName = QStringLiteral("root");
    TTransferResult result;
    // The working directory with a trailing separator, so appending the engine's file name gives a
    // path inside it.
    const QString local = Store::WithTrailingDelimiter(m_settings->WorkingDir);
    try {
        // At most two passes: the second runs only when the server reported a changed host key and
        // the user accepted it, and by then AcceptedHostKey is no longer empty, so no second
        // question is asked.
        for (;;) {
            ProgressWindow->ClearLog();
            ProgressWindow->BeginRun();
            ProgressWindow->show();
            ProgressWindow->raise();
            // Ends the progress run and hides the window whenever a pass leaves this scope,
            // whether by break, by continue or by an exception from SetupWizardDownload.
            struct TEnd {
                TfrmProgress* p;
                ~TEnd()
                {
                    p->EndRun();
                    p->hide();
                }
            } end{ProgressWindow};
            result = m_db->SetupWizardDownload(login, *m_settings, ProgressWindow);
            if (result.HostKeyChanged && login.AcceptedHostKey.isEmpty()) {
                // Only the administrator can tell whether this is the new server.
                if (KxUi::Confirm(this, tr("Server key changed"),
                                  result.HostKeyLines.join(u'\r')
                                      + tr("\r\rAccept the new key of %1 and download?").arg(m_address))) {
                    // The fingerprint from this result goes with the retry.
                    login.AcceptedHostKey = result.HostKeyFingerprint;
                    continue;
                }
            }
            // A declined key, an unchanged key or a finished transfer all leave the loop with this
            // result.
            break;
        }
    } catch (const EKXError& e) {
        // An EKXError becomes a failed result, so the reporting below treats it like any other
        // failure.
        m_running = false;
        UpdateButtons();
        result.Fail(e.Message);
    }
    // Cleared on the normal path too, before the outcome is shown.
    m_running = false;

    // Judged by the engine's main file, and only when the transfer itself
    // went through (a previous installation may have left one).
    m_downloaded = result.Ok && !result.Cancelled && QFile::exists(local + QStringLiteral("freeswitch.xml"));
    if (m_downloaded) {
        // The server's messages go through CRToLF into the log, then the success line follows.
        for (const QString& m : result.Messages) memStatus->appendPlainText(KxUi::CRToLF(m));
        memStatus->appendPlainText(QString::fromLatin1(RemoteTransfer::WizardSuccessLine));
    } else {
        memStatus->appendPlainText(QStringLiteral("Unable to download config files from remote FreeSWITCH server"));
        QString text = QString::fromLatin1(RemoteTransfer::WizardFailureText);
        // The result's own text, when there is any, follows the general failure text.
        if (!result.Text().isEmpty()) text += QStringLiteral("\r\r") + result.Text();
        KxUi::Inform(this, text);
    }
    // Re-enables the buttons now that m_running is false.
    UpdateButtons();
}

void TfrmSetupWizard::reject()
{
    if (m_running) return; // the progress window's Cancel stops the download
    QDialog::reject();
}

void TfrmSetupWizard::closeEvent(QCloseEvent* event)
{
    // The title bar's close button is ignored during the download, as Cancel is in reject.
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmSetupWizard::FormClose()
{
    delete ProgressWindow;
    // Nulling the pointer keeps the destructor's later call from deleting the same window again.
    ProgressWindow = nullptr;
}
