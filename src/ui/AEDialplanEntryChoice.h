#pragma once
// Chooses the kind of a new dialplan entry.
#include <QDialog>

class QComboBox;
class QPushButton;

class TfrmAEDialplanEntryChoice : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAEDialplanEntryChoice(QWidget* owner = nullptr);

    // Lists the four kinds with the first chosen; on OK kind becomes the
    // chosen kind's DialplanEntryType (1, 2, 4 or 5).
    int ShowModal(int& kind);

    QComboBox* cboDialplanEntryType = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
