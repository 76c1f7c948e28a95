#pragma once
// Chooses the provider template of a new trunk.
#include <QDialog>

class QComboBox;
class QPushButton;

class TfrmAETrunkTypeChoice : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAETrunkTypeChoice(QWidget* owner = nullptr);

    // Lists the offered providers with none chosen; OK is possible only once
    // one is. On OK templateNumber becomes the chosen provider's GatewayType.
    int ShowModal(int& templateNumber);

    QComboBox* cboTrunkType = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private slots:
    void cboTrunkTypeChange();
};
