/*
 * Lets the user pick a trunk provider template from those that TGateway::OfferedTemplates gives.
 * ShowModal fills the drop-down with nothing chosen, and cboTrunkTypeChange enables OK only while
 * an item is chosen.
 */
#include "ui/AETrunkTypeChoice.h"

#include "records/Gateway.h"
#include "ui/kxDialog.h"
#include "ui/kxFrame.h"
#include "ui/kxMessages.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

TfrmAETrunkTypeChoice::TfrmAETrunkTypeChoice(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAETrunkTypeChoice"));
    setWindowTitle(tr("Choose trunk type"));
    cboTrunkType = KxFrame::DropDown("cboTrunkType", this);
    cboTrunkType->setMinimumWidth(240);
    cboTrunkType->setPlaceholderText(tr("(choose a provider)"));
    auto* content = new QVBoxLayout;
    content->addWidget(KxFrame::Caption(tr("Please choose trunk type"), this, cboTrunkType));
    content->addWidget(cboTrunkType);
    KxUi::LayOutWithOkCancel(*this, content, btnOK, btnCancel, [this] {
        // OK accepts only when a provider is chosen, in step with the disabled button.
        if (cboTrunkType->currentIndex() >= 0) accept();
    });
    connect(cboTrunkType, &QComboBox::currentIndexChanged, this, &TfrmAETrunkTypeChoice::cboTrunkTypeChange);
}

int TfrmAETrunkTypeChoice::ShowModal(int& templateNumber)
{
    cboTrunkType->clear();
    for (int type : TGateway::OfferedTemplates()) cboTrunkType->addItem(TGateway::TemplateLabel(type, true), type);
    cboTrunkType->setCurrentIndex(-1);
    // Called directly because setting -1 on a selection that is already empty emits no change
    // signal, and OK has to start disabled.
    cboTrunkTypeChange();
    const int result = KxUi::ExecModal(*this);
    if (result == QDialog::Accepted && cboTrunkType->currentIndex() >= 0)
        templateNumber = cboTrunkType->currentData().toInt();
    // When nothing is chosen, the result is Rejected even if the dialog ended accepted, and
    // templateNumber is then left unchanged.
    return cboTrunkType->currentIndex() >= 0 ? result : int(QDialog::Rejected);
}

void TfrmAETrunkTypeChoice::cboTrunkTypeChange() { btnOK->setEnabled(cboTrunkType->currentIndex() >= 0); }
