#pragma once
// The setup wizard of a new installation: it asks for the server's address
// and root password and downloads the server's /etc/freeswitch/ into the
// working directory of the settings it is given.
#include <QDialog>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QWidget;
class TDBInterface;
class TKXControlBlock;
class TfrmProgress;

class TfrmSetupWizard : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetupWizard(QWidget* owner = nullptr);
    ~TfrmSetupWizard() override;

    // Page indexes of nbMain.
    enum { pgiStart = 0, pgiRemoteConnectionDetails = 1, pgiRemoteWork = 2, pgiAllComplete = 3 };

    // Runs the wizard on the settings (their LastIPAddress becomes the address
    // typed and is written before the download; their WorkingDir receives the
    // files) and the database interface that does the download.
    int ShowModal(TKXControlBlock& settings, TDBInterface& db);

    // After the wizard: whether a download went through, and with what.
    bool Downloaded() const { return m_downloaded; }
    QString Address() const { return m_address; }
    QString RootPassword() const { return m_password; }

    QWidget* pnlHeader = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblTitleDesc = nullptr;
    QLabel* imgHeader = nullptr;
    QStackedWidget* nbMain = nullptr;
    QWidget* pgStart = nullptr;
    QWidget* pcRemoteConnectionDetails = nullptr;
    QWidget* pgRemoteWork = nullptr;
    QWidget* pgAllComplete = nullptr;
    QPlainTextEdit* memoStart = nullptr;
    QPlainTextEdit* memoRemoteConnection = nullptr;
    QLineEdit* edtIPAddress = nullptr;
    QPlainTextEdit* memoRemoteWork = nullptr;
    QPlainTextEdit* memStatus = nullptr;
    QPlainTextEdit* memoAllComplete = nullptr;
    QAction* actBack = nullptr;
    QAction* actNext = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnCancel = nullptr;
    TfrmProgress* ProgressWindow = nullptr; // the wizard's own, while it is open

    // Shows a page and sets the buttons for it (Next reads "Finish" on the last).
    void ShowPage(int index);

public slots:
    void actNextExecute();
    void actBackExecute();

protected:
    void reject() override; // Cancel and the close button; not while the download runs
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateButtons();
    void Download();
    void FormClose();

    TKXControlBlock* m_settings = nullptr;
    TDBInterface* m_db = nullptr;
    QString m_address;
    QString m_password;
    bool m_downloaded = false;
    bool m_running = false;
};
