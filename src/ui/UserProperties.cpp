/*
 * Wraps the user frame in a modal OK/Cancel dialog. ShowModal fills the frame from a user. OK runs
 * RecordChecks::CheckUser on the extension, password and name before accepting, and only an
 * accepted dialog copies the controls back into the user.
 */
#include "ui/UserProperties.h"

#include "core/DBInterface.h"
#include "engine/kxVarsXML.h"
#include "records/User.h"
#include "ui/fmeUsers.h"
#include "ui/kxDialog.h"
#include "ui/kxMessages.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

TfrmUserProperties::TfrmUserProperties(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmUserProperties"));
    setWindowTitle(tr("User Properties"));
    frameUsers1 = new TframeUsers(this);
    frameUsers1->setObjectName(QStringLiteral("frameUsers1"));
    frameUsers1->setMinimumWidth(520);
    auto* content = new QVBoxLayout;
    content->addWidget(frameUsers1);
    // OK runs btnOKClick, so the dialog closes as accepted only after the checks pass.
    KxUi::LayOutWithOkCancel(*this, content, btnOK, btnCancel, [this] { btnOKClick(); });
}

int TfrmUserProperties::ShowModal(TEditMode mode, TDBInterface& db, TUser& user)
{
    m_mode = mode;
    m_db = &db;
    // The database's VarsXML is handed to the frame along with the user.
    frameUsers1->User2Frame(user, *db.VarsXML);
    frameUsers1->SetEditable(true);
    // The extension names the user's files: an existing user keeps it.
    frameUsers1->edtExtension->setEnabled(mode == TEditMode::Add);
    (mode == TEditMode::Add ? frameUsers1->edtExtension : frameUsers1->edtName)->setFocus();
    const int result = KxUi::ExecModal(*this);
    // Cancel leaves the user untouched.
    if (result == QDialog::Accepted) CopyBack(user);
    return result;
}

void TfrmUserProperties::btnOKClick()
{
    const TframeUsers& f = *frameUsers1;
    if (!KxUi::PassesChecks(*this, RecordChecks::CheckUser(*m_db, m_mode, f.edtExtension->text(),
                                                           f.edtPassword->text(), f.edtName->text())))
        return;
    accept();
}

void TfrmUserProperties::CopyBack(TUser& user) const
{
    const TframeUsers& f = *frameUsers1;
    // Set on every accepted edit, even when nothing in the controls changed.
    user.Modified = true;
    user.Extension = RecordChecks::ParseExtension(f.edtExtension->text());
    // Name and call group are trimmed; the other free-text fields are stored as typed.
    user.Name = f.edtName->text().trimmed();
    user.VMEnabled = f.chkVMEnabled->isChecked();
    user.VMPassword = f.edtVMPassword->text();
    user.CallGroup = f.edtCallGroup->text().trimmed();
    user.TollAllowed = f.edtTollAllowed->text();
    user.AccountCode = f.edtAccountCode->text();
    user.EffectiveCallerIdName = f.edtEffectiveCallerIdName->text();
    user.EffectiveCallerIdNumber = f.edtEffectiveCallerIdNumber->text();
    // The password and the outbound caller ID fields go through RecordChecks rather than straight
    // into the record.
    RecordChecks::StoreUserShownFields(*m_db, user, f.edtPassword->text(), f.edtOutboundCallerIdName->text(),
                                       f.edtOutboundCallerIdNumber->text());
}
