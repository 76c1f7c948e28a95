#pragma once
// The trunk dialog: adds a trunk or edits one, on the trunk frame.
#include "core/RecordChecks.h"

#include <QDialog>

class QPushButton;
class TDBInterface;
class TGateway;
class TKXControlBlock;
class TframeTrunkProperties;

class TfrmTrunkProperties : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTrunkProperties(QWidget* owner = nullptr);

    // Shows the trunk (the provider of an existing trunk cannot change; the
    // grid's key column as wide as the settings say) and, on OK, copies the
    // frame into the trunk.
    int ShowModal(TEditMode mode, const TKXControlBlock& settings, TGateway& trunk, TDBInterface& db);

    TframeTrunkProperties* frameTrunkProperties1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnOKClick();

private:
    TEditMode m_mode = TEditMode::Add;
    TDBInterface* m_db = nullptr;
    const TGateway* m_trunk = nullptr;
};
