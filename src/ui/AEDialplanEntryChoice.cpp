/*
 * Lets the user pick one of four dialplan entry kinds from a drop-down. The constructor builds the
 * dialog once, and each ShowModal refills the list, runs the dialog modally and, on OK, writes the
 * chosen item's stored kind value into its out parameter.
 */
#include "ui/AEDialplanEntryChoice.h"

#include "store/KxError.h"
#include "records/basicdialplanentry.h"
#include "ui/kxDialog.h"
#include "ui/kxFrame.h"
#include "ui/kxMessages.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

TfrmAEDialplanEntryChoice::TfrmAEDialplanEntryChoice(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAEDialplanEntryChoice"));
    setWindowTitle(tr("Dialplan entry choice properties"));
    cboDialplanEntryType = KxFrame::DropDown("cboDialplanEntryType", this);
    cboDialplanEntryType->setMinimumWidth(260);
    auto* content = new QVBoxLayout;
    content->addWidget(KxFrame::Caption(tr("Dialplan Entry Type"), this, cboDialplanEntryType));
    content->addWidget(cboDialplanEntryType);
    KxUi::LayOutWithOkCancel(*this, content, btnOK, btnCancel, [this] { accept(); });
}

int TfrmAEDialplanEntryChoice::ShowModal(int& kind)
{
    // Cleared first so that a dialog shown more than once does not list the kinds twice; each item
    // carries its kind as item data.
    cboDialplanEntryType->clear();
    cboDialplanEntryType->addItem(tr("Dial extension WITH voicemail"), int(detExtensionWithVM));
    cboDialplanEntryType->addItem(tr("Dial extension WITHOUT voicemail"), int(detExtensionNoVM));
    cboDialplanEntryType->addItem(tr("Dial a Group"), int(detCallGroup));
    cboDialplanEntryType->addItem(tr("Dial Voicemail Main"), int(detVoicemailMain));
    cboDialplanEntryType->setCurrentIndex(0);
    cboDialplanEntryType->setFocus();
    const int result = KxUi::ExecModal(*this);
    // On Cancel, kind is left as the caller passed it.
    if (result == QDialog::Accepted) {
        // With the first item preselected, no choice at all is not expected; it is thrown as an
        // EKXError rather than returned.
        if (cboDialplanEntryType->currentIndex() < 0)
            throw EKXError(QStringLiteral("Unable to determine DialplanEntryType - TfrmAEDialplanEntryChoice.ShowModal"));
        kind = cboDialplanEntryType->currentData().toInt();
    }
    return result;
}
