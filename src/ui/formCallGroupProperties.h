#pragma once
// The call-group dialog: the group's name and members. Members are added
// through the select-users dialog and removed by checking them.
#include "core/RecordChecks.h"

#include <QDialog>

class QAction;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TDBInterface;
class TKXCallGroup;

class TfrmCallGroupProperties : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCallGroupProperties(QWidget* owner = nullptr);

    // Works on the group it is given: members added through the select-users
    // dialog join it at once (the caller discards the group on Cancel). On OK
    // the name and the listed members are copied into it.
    int ShowModal(TEditMode mode, TDBInterface& db, TKXCallGroup& group);

    QLineEdit* edtGroupName = nullptr;
    QListWidget* chkMembers = nullptr;
    QList<QAction*> alMain;
    QAction* actAddCallGroupMember = nullptr;
    QAction* actRemoveCallGroupMember = nullptr;
    QToolButton* btnAddMember = nullptr;
    QToolButton* btnRemoveMember = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnOKClick();
    void actAddCallGroupMemberExecute();
    void actRemoveCallGroupMemberExecute();
    void alMainUpdate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillMembers();

    TEditMode m_mode = TEditMode::Add;
    TDBInterface* m_db = nullptr;
    TKXCallGroup* m_group = nullptr;
};
