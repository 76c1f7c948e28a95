#pragma once
// Gives the server a new static address: the address it has now, the new
// address, netmask and gateway, each typed as four octets.
#include <QDialog>

class QAction;
class QLineEdit;
class QPushButton;

class TfrmChangeIPAddress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChangeIPAddress(QWidget* owner = nullptr);

    // Shows the dialog with the current address filled in from current (when
    // it is a dotted address) and the netmask 255.255.255.0. On OK the four
    // results are the rows' octets joined with "." (each octet written as a
    // plain number); they have passed NetworkChecks. Cancel changes nothing.
    int ShowModal(QString& current, QString& newAddress, QString& netmask, QString& gateway);

    // Rows (0 current, 1 new, 2 netmask, 3 gateway) of four octet edits.
    QLineEdit* edtCurrentIP[4] = {};
    QLineEdit* edtNewIP[4] = {};
    QLineEdit* edtNetmask[4] = {};
    QLineEdit* edtGateway[4] = {};
    QAction* actOK = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // A row's octets joined with "." as typed.
    QString RowText(int row) const;

public slots:
    // OK is enabled exactly when all sixteen edits hold something.
    void alMainUpdate();
    void actOKExecute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit** row(int r);
    QLineEdit* const* row(int r) const;
    // Key filtering of an octet edit; true when the key was handled here.
    bool OctetKeyPress(int r, int index, const QString& text);
    void FocusOctet(QLineEdit* edit);
};
