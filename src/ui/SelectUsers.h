#pragma once
// Offers the users that are not members of a call group yet; the checked
// ones join it.
#include <QDialog>

class QListWidget;
class QPushButton;
class TKXCallGroup;
class TUserList;

class TfrmSelectUsers : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelectUsers(QWidget* owner = nullptr);

    // Lists every user's extension (list order) that is not a member; on OK
    // the checked ones are appended to the group's members, in list order.
    int ShowModal(TKXCallGroup& group, const TUserList& users);

    QListWidget* chkSelectUsers = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
