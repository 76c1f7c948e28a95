#pragma once
// The settings dialog: the working directory, the local mirror of the
// server's /etc/freeswitch/.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TKXControlBlock;

class TfrmSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSettings(QWidget* owner = nullptr);

    // Shows the settings' WorkingDir; on OK it becomes the trimmed text and
    // nothing else of the settings changes. The caller writes them.
    int ShowModal(TKXControlBlock& settings);

    QLabel* lblKestrixWorkingDirectory = nullptr;
    QLineEdit* edtKestrixWorkingDir = nullptr;
    QToolButton* btnKestrixWorkingDir = nullptr; // opens the folder picker
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnOKClick();
    void btnKestrixWorkingDirClick();
};
