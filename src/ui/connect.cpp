/*
 * Asks for the server address, domain and root password before a connection. ShowModal fills the
 * address and domain fields from the caller's strings, runs the dialog, and on acceptance writes
 * the trimmed texts back through the same reference parameters. ShowModal does not fill the
 * password field. Each time the dialog appears, FormShow puts the cursor in the first empty field.
 * btnOKClick keeps the dialog open until address and domain are filled, and the password too
 * unless the address counts as local.
 */
#include "ui/connect.h"
#include "store/Store.h"
#include "ui/kxDialog.h"
#include "ui/kxMessages.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

TfrmConnect::TfrmConnect(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmConnect"));
    setWindowTitle(tr("Connect"));

    edtIPAddress = new QLineEdit(this);
    edtIPAddress->setObjectName(QStringLiteral("edtIPAddress"));
    edtIPAddress->setToolTip(tr("The server's address, or \"local\" to work on this machine's own "
                                "configuration (nothing is downloaded)"));
    edtDomain = new QLineEdit(this);
    edtDomain->setObjectName(QStringLiteral("edtDomain"));
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setMinimumWidth(220);

    auto* form = new QFormLayout;
    form->addRow(tr("IP Address of FreeSWITCH box"), edtIPAddress);
    form->addRow(tr("Domain"), edtDomain);
    form->addRow(tr("Root password (not stored)"), edtPassword);

    // btnOKClick is handed over as the OK action. Within this file, only btnOKClick calls
    // accept().
    KxUi::LayOutWithOkCancel(*this, form, btnOK, btnCancel, [this] { btnOKClick(); });
}

bool TfrmConnect::IsLocalAddress(const QString& address)
{
    // Trims first, so spaces around the address do not change Store's answer.
    return Store::IsLocalAddress(address.trimmed());
}

int TfrmConnect::ShowModal(QString& address, QString& domain, QString& password)
{
    edtIPAddress->setText(address);
    edtDomain->setText(domain);
    // The fields are written back only on Accepted, so after Cancel the caller's strings are
    // unchanged. The password loses any leading or trailing spaces as well.
    const int result = KxUi::ExecModal(*this);
    if (result == QDialog::Accepted) {
        address = edtIPAddress->text().trimmed();
        domain = edtDomain->text().trimmed();
        password = edtPassword->text().trimmed();
    }
    return result;
}

void TfrmConnect::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Chooses the focus on every appearance, after the base class has handled the show.
    FormShow();
}

void TfrmConnect::FormShow()
{
    // Example: an address but no domain puts the cursor in the domain field, and both filled puts
    // it in the password field.
    if (edtIPAddress->text().trimmed().isEmpty()) edtIPAddress->setFocus();
    else if (edtDomain->text().trimmed().isEmpty()) edtDomain->setFocus();
    else edtPassword->setFocus();
}

void TfrmConnect::btnOKClick()
{
    // The checks run in field order and stop at the first failure, focusing that field. Text made
    // only of spaces counts as empty.
    if (edtIPAddress->text().trimmed().isEmpty()) {
        KxUi::Inform(this, tr("Please enter the IP address"));
        edtIPAddress->setFocus();
        return;
    }
    if (edtDomain->text().trimmed().isEmpty()) {
        KxUi::Inform(this, tr("Please enter the domain"));
        edtDomain->setFocus();
        return;
    }
    // The local configuration needs no login.
    if (edtPassword->text().trimmed().isEmpty() && !IsLocalAddress(edtIPAddress->text())) {
        // Reached only for a non-local address. For an address Store counts as local, an empty
        // password passes on to accept().
        KxUi::Inform(this, tr("Please enter the root password"));
        edtPassword->setFocus();
        return;
    }
    accept();
}
