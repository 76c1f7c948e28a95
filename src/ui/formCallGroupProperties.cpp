/*
 * Edits a call group's name and member list in a modal dialog. ShowModal stores the mode, database
 * and group, fills the name field and the list from the group's Members, and runs the dialog. On
 * acceptance it writes the trimmed name and the listed texts back into the group. Adding runs the
 * select-users dialog on the same group and then refills the list. Removing takes items out of
 * both the list and the group's Members, so the two stay in step the whole time. alMainUpdate
 * enables Remove only while some item is selected or checked.
 */
#include "ui/formCallGroupProperties.h"

#include "core/DBInterface.h"
#include "records/CallGroup.h"
#include "records/UserList.h"
#include "ui/SelectUsers.h"
#include "ui/kxDialog.h"
#include "ui/kxFrame.h"
#include "ui/kxMessages.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

TfrmCallGroupProperties::TfrmCallGroupProperties(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmCallGroupProperties"));
    setWindowTitle(tr("Call Group Properties"));
    edtGroupName = KxFrame::Edit("edtGroupName", this);
    edtGroupName->setMinimumWidth(220);
    chkMembers = new QListWidget(this);
    chkMembers->setObjectName(QStringLiteral("chkMembers"));
    chkMembers->setMinimumSize(220, 220);

    actAddCallGroupMember = new QAction(QIcon::fromTheme(QStringLiteral("list-add")), tr("Add"), this);
    actAddCallGroupMember->setObjectName(QStringLiteral("actAddCallGroupMember"));
    actRemoveCallGroupMember = new QAction(QIcon::fromTheme(QStringLiteral("list-remove")), tr("Remove"), this);
    actRemoveCallGroupMember->setObjectName(QStringLiteral("actRemoveCallGroupMember"));
    actRemoveCallGroupMember->setToolTip(tr("Remove the checked members"));
    alMain = {actAddCallGroupMember, actRemoveCallGroupMember};
    connect(actAddCallGroupMember, &QAction::triggered, this, &TfrmCallGroupProperties::actAddCallGroupMemberExecute);
    connect(actRemoveCallGroupMember, &QAction::triggered, this,
            &TfrmCallGroupProperties::actRemoveCallGroupMemberExecute);
    // Remove depends on both the selection and the check marks, so both signals re-evaluate it;
    // toggling a check box emits itemChanged, not a selection change.
    connect(chkMembers, &QListWidget::itemSelectionChanged, this, &TfrmCallGroupProperties::alMainUpdate);
    connect(chkMembers, &QListWidget::itemChanged, this, &TfrmCallGroupProperties::alMainUpdate);

    // Each button takes its text, icon, tooltip and enabled state from its action, so disabling
    // the action also greys the button.
    auto button = [this](QAction* action, const char* name) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setDefaultAction(action);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setMinimumWidth(90);
        return b;
    };
    btnAddMember = button(actAddCallGroupMember, "btnAddMember");
    btnRemoveMember = button(actRemoveCallGroupMember, "btnRemoveMember");

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->addWidget(KxFrame::Caption(tr("Name"), this, edtGroupName), 0, 0);
    grid->addWidget(edtGroupName, 0, 1);
    grid->addWidget(KxFrame::Caption(tr("Members"), this, chkMembers), 1, 0, Qt::AlignTop);
    grid->addWidget(chkMembers, 1, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnAddMember);
    buttons->addWidget(btnRemoveMember);
    buttons->addStretch(1);
    grid->addLayout(buttons, 1, 2);
    // OK goes through btnOKClick, which accepts only after the checks pass; a failed check leaves
    // the dialog open with its edits.
    KxUi::LayOutWithOkCancel(*this, grid, btnOK, btnCancel, [this] { btnOKClick(); });
    // The list is still empty here, so Remove starts disabled.
    alMainUpdate();
}

int TfrmCallGroupProperties::ShowModal(TEditMode mode, TDBInterface& db, TKXCallGroup& group)
{
    m_mode = mode;
    m_db = &db;
    // These pointers are used by Add, Remove and OK, so the group and database must outlive the
    // modal run.
    m_group = &group;
    edtGroupName->setText(group.Name);
    FillMembers();
    const int result = KxUi::ExecModal(*this);
    if (result == QDialog::Accepted) {
        group.Name = edtGroupName->text().trimmed();
        group.Members.clear();
        // Members is rebuilt from the list in display order, so whatever the list shows at OK is
        // what the group keeps.
        for (int i = 0; i < chkMembers->count(); ++i) group.Members << chkMembers->item(i)->text();
    }
    return result;
}

void TfrmCallGroupProperties::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a new group puts the cursor in the name field; in edit mode Qt's default focus applies.
    if (m_mode == TEditMode::Add) edtGroupName->setFocus();
}

void TfrmCallGroupProperties::FillMembers()
{
    chkMembers->clear();
    for (const QString& m : m_group->Members) {
        auto* item = new QListWidgetItem(m, chkMembers);
        // Members become checkable items that start unchecked; a name listed twice in Members gets
        // two items.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Extended selection lets Shift and Ctrl pick several rows, which Remove uses when nothing is
    // checked.
    chkMembers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    alMainUpdate();
}

void TfrmCallGroupProperties::actAddCallGroupMemberExecute()
{
    TfrmSelectUsers dialog(this);
    // The select-users dialog gets the group itself, so accepted changes are already in
    // m_group->Members; refilling the list drops every check mark and selection, and Cancel
    // refills nothing.
    if (dialog.ShowModal(*m_group, *m_db->Users) == QDialog::Accepted) FillMembers();
}

namespace {
// Stops at the first checked item; an empty list gives false.
bool anyChecked(const QListWidget& list)
{
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->checkState() == Qt::Checked) return true;
    return false;
}
} // namespace

void TfrmCallGroupProperties::actRemoveCallGroupMemberExecute()
{
    // The checked members go; with none checked, the highlighted ones.
    const bool byCheck = anyChecked(*chkMembers);
    // Walking from the end keeps the indexes still to visit valid after takeItem; with rows 1 and
    // 3 of five marked, row 3 goes first and row 1 is still row 1.
    for (int i = chkMembers->count() - 1; i >= 0; --i) {
        const QListWidgetItem* item = chkMembers->item(i);
        // Check marks take priority: with any item checked, selected but unchecked items stay.
        if (byCheck ? item->checkState() != Qt::Checked : !item->isSelected()) continue;
        const QString text = chkMembers->item(i)->text();
        delete chkMembers->takeItem(i);
        // One occurrence is removed per item. With Members [a, b, a] mirrored in the list,
        // removing list row 2 removes index 2, because the backward walk meets the later duplicate
        // first.
        const int at = int(m_group->Members.lastIndexOf(text));
        if (at >= 0) m_group->Members.removeAt(at);
    }
    chkMembers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    alMainUpdate();
}

void TfrmCallGroupProperties::alMainUpdate()
{
    // Remove is enabled by either a selected row or any checked row, matching the two ways
    // actRemoveCallGroupMemberExecute picks its items.
    actRemoveCallGroupMember->setEnabled(!chkMembers->selectedItems().isEmpty() || anyChecked(*chkMembers));
}

void TfrmCallGroupProperties::btnOKClick()
{
    // The check gets the untrimmed name text and the group's Id; while it fails, the dialog stays
    // open.
    if (!KxUi::PassesChecks(*this, RecordChecks::CheckCallGroup(*m_db, m_mode, edtGroupName->text(), m_group->Id)))
        return;
    accept();
}
