#pragma once
// The user dialog: adds a user or edits one, on the user frame.
#include "core/RecordChecks.h"

#include <QDialog>

class QPushButton;
class TDBInterface;
class TUser;
class TframeUsers;

class TfrmUserProperties : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUserProperties(QWidget* owner = nullptr);

    // Fills the frame from the user (the extension cannot change in edit
    // mode), shows the dialog and, on OK, copies the controls into the user.
    int ShowModal(TEditMode mode, TDBInterface& db, TUser& user);

    TframeUsers* frameUsers1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnOKClick();

private:
    void CopyBack(TUser& user) const;

    TEditMode m_mode = TEditMode::Add;
    TDBInterface* m_db = nullptr;
};
