/*
 * Edits one setting, the working directory. ShowModal loads it into the field, runs the dialog
 * modally and writes the trimmed text back only when the dialog is accepted. OK goes through
 * btnOKClick, which accepts only a non-empty, absolute path that is not an existing file. The
 * folder button fills the field from the platform's picker. The field shows native separators, and
 * the setting is stored with forward slashes.
 */
#include "ui/settings.h"

#include "store/KXCB.h"
#include "ui/kxDialog.h"
#include "ui/kxMessages.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

TfrmSettings::TfrmSettings(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(tr("Setttings"));

    edtKestrixWorkingDir = new QLineEdit(this);
    edtKestrixWorkingDir->setObjectName(QStringLiteral("edtKestrixWorkingDir"));
    edtKestrixWorkingDir->setMinimumWidth(360);
    lblKestrixWorkingDirectory = new QLabel(tr("Kestrix working directory"), this);
    lblKestrixWorkingDirectory->setObjectName(QStringLiteral("lblKestrixWorkingDirectory"));
    lblKestrixWorkingDirectory->setBuddy(edtKestrixWorkingDir);
    btnKestrixWorkingDir = new QToolButton(this);
    btnKestrixWorkingDir->setObjectName(QStringLiteral("btnKestrixWorkingDir"));
    btnKestrixWorkingDir->setIcon(QIcon::fromTheme(QStringLiteral("folder-open")));
    btnKestrixWorkingDir->setText(QStringLiteral("..."));
    btnKestrixWorkingDir->setToolTip(tr("Choose the folder"));
    connect(btnKestrixWorkingDir, &QToolButton::clicked, this, &TfrmSettings::btnKestrixWorkingDirClick);

    auto* hint = new QLabel(tr("The local copy of the server's /etc/freeswitch/. A new folder takes effect at the "
                               "next start of Kestrix."),
                            this);
    hint->setObjectName(QStringLiteral("lblWorkingDirHint"));
    hint->setWordWrap(true);
    // Disabled so the hint is drawn greyed, as a note rather than a control.
    hint->setEnabled(false);

    auto* grid = new QGridLayout;
    grid->addWidget(lblKestrixWorkingDirectory, 0, 0, 1, 2);
    grid->addWidget(edtKestrixWorkingDir, 1, 0);
    grid->addWidget(btnKestrixWorkingDir, 1, 1);
    grid->addWidget(hint, 2, 0, 1, 2);

    // LayOutWithOkCancel is given btnOK and btnCancel together with the OK handler, so validation
    // in btnOKClick decides whether OK closes the dialog.
    KxUi::LayOutWithOkCancel(*this, grid, btnOK, btnCancel, [this] { btnOKClick(); });
}

int TfrmSettings::ShowModal(TKXControlBlock& settings)
{
    // Shown with the platform's separators, e.g. backslashes on Windows.
    edtKestrixWorkingDir->setText(QDir::toNativeSeparators(settings.WorkingDir));
    const int result = KxUi::ExecModal(*this);
    // Cancel leaves the settings untouched; on OK, surrounding spaces are dropped and the
    // separators are turned back into forward slashes before storing.
    if (result == QDialog::Accepted) settings.WorkingDir = QDir::fromNativeSeparators(edtKestrixWorkingDir->text().trimmed());
    return result;
}

void TfrmSettings::btnKestrixWorkingDirClick()
{
    // The platform's folder picker; hidden folders are not offered.
    const QString chosen = QFileDialog::getExistingDirectory(this, tr("Kestrix working directory"),
                                                             edtKestrixWorkingDir->text().trimmed(),
                                                             QFileDialog::ShowDirsOnly);
    // A cancelled picker returns an empty string, and the field keeps what it had.
    if (!chosen.isEmpty()) edtKestrixWorkingDir->setText(QDir::toNativeSeparators(chosen));
}

void TfrmSettings::btnOKClick()
{
    const QString dir = edtKestrixWorkingDir->text().trimmed();
    QString problem;
    // The checks run in order and the first failing one is reported. A full path that does not
    // exist yet passes, so the folder need not exist at this point.
    if (dir.isEmpty()) problem = tr("Please enter the Kestrix working directory");
    else if (QDir::isRelativePath(QDir::fromNativeSeparators(dir)))
        problem = tr("The working directory \"%1\" is not a full path: choose it with the folder button or type "
                     "the path from the root.").arg(dir);
    else if (QFileInfo(dir).exists() && !QFileInfo(dir).isDir())
        problem = tr("\"%1\" is a file, not a folder: choose a folder as the working directory.").arg(dir);
    // The dialog stays open with focus back in the field so the user can correct the path.
    if (!problem.isEmpty()) {
        KxUi::Inform(this, problem);
        edtKestrixWorkingDir->setFocus();
        return;
    }
    accept();
}
