/*
 * Offers the users who are not yet in a call group as a checklist and adds the checked ones to the
 * group. ShowModal fills the list for the given group, runs the dialog, and on OK appends each
 * checked extension to group.Members.
 */
#include "ui/SelectUsers.h"

#include "records/CallGroup.h"
#include "records/User.h"
#include "records/UserList.h"
#include "ui/kxDialog.h"
#include "ui/kxFrame.h"
#include "ui/kxMessages.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

TfrmSelectUsers::TfrmSelectUsers(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSelectUsers"));
    setWindowTitle(tr("Select Users"));
    chkSelectUsers = new QListWidget(this);
    chkSelectUsers->setObjectName(QStringLiteral("chkSelectUsers"));
    chkSelectUsers->setMinimumSize(220, 260);
    auto* content = new QVBoxLayout;
    content->addWidget(KxFrame::Caption(tr("Select Users"), this, chkSelectUsers));
    content->addWidget(chkSelectUsers);
    KxUi::LayOutWithOkCancel(*this, content, btnOK, btnCancel, [this] { accept(); });
    // A double click checks or unchecks a user.
    connect(chkSelectUsers, &QListWidget::itemDoubleClicked, this, [](QListWidgetItem* item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
}

int TfrmSelectUsers::ShowModal(TKXCallGroup& group, const TUserList& users)
{
    // Clearing deletes the items of an earlier showing, so each call lists only the current
    // group's candidates.
    chkSelectUsers->clear();
    for (const auto& u : users) {
        const QString ext = QString::number(u->Extension);
        // Members are stored as the extension's decimal text, so users whose extension is already
        // in the group are left out.
        if (group.Members.contains(ext)) continue;
        auto* item = new QListWidgetItem(ext, chkSelectUsers);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    const int result = KxUi::ExecModal(*this);
    // On Cancel the group is left unchanged; on OK the checked items are appended in list order
    // after the existing members.
    if (result == QDialog::Accepted)
        for (int i = 0; i < chkSelectUsers->count(); ++i)
            if (chkSelectUsers->item(i)->checkState() == Qt::Checked) group.Members << chkSelectUsers->item(i)->text();
    return result;
}
