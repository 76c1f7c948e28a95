/*
 * Builds the OK/Cancel layout shared by the property dialogs, and turns a failed record check into
 * a message and a focused control.
 */
#include "ui/kxDialog.h"

#include "core/RecordChecks.h"
#include "ui/kxMessages.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace KxUi {

void LayOutWithOkCancel(QDialog& dialog, QLayout* content, QPushButton*& btnOK, QPushButton*& btnCancel,
                        std::function<void()> onOK)
{
    auto* box = new QDialogButtonBox(&dialog);
    btnOK = box->addButton(QDialog::tr("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = box->addButton(QDialog::tr("Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // OK is connected only to onOK, not to accept, so the dialog closes only when onOK itself
    // calls accept.
    QObject::connect(btnOK, &QPushButton::clicked, &dialog, std::move(onOK));
    QObject::connect(btnCancel, &QPushButton::clicked, &dialog, &QDialog::reject);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(content);
    layout->addWidget(box);
    // SetFixedSize holds the dialog at its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool PassesChecks(QDialog& dialog, const TCheckResult& result)
{
    if (result.Ok()) return true;
    Inform(&dialog, result.Message);
    // An empty Control name, or one that matches no child, leaves the focus where it was.
    if (!result.Control.isEmpty())
        if (auto* control = dialog.findChild<QWidget*>(result.Control)) control->setFocus();
    return false;
}

} // namespace KxUi
