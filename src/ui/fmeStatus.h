#pragma once
// The Status page: the live state of the engine (trunks, phones, calls) as
// of the last refresh. Nothing is asked unless Refresh is pressed: each
// refresh is a login on the server.
#include "sync/EngineStatus.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

class TframeStatus : public QWidget {
    Q_OBJECT
public:
    explicit TframeStatus(QWidget* parent = nullptr);

    QPushButton* btnRefresh = nullptr;
    QLabel* lblLastRefresh = nullptr;
    QProgressBar* pbRefresh = nullptr;
    QLabel* lblSummary = nullptr;
    QTableWidget* tblTrunks = nullptr;
    QTableWidget* tblPhones = nullptr;

    // The tables from a status the engine gave; users are the extensions of
    // this installation (each gets a row, registered or not).
    void ShowStatus(const TEngineStatus& status, const QStringList& trunkNames);
    // A refresh that failed: the tables keep the last state, the message says why.
    void ShowFailure(const QString& message);
    // While a refresh runs: a busy bar, Refresh disabled.
    void SetBusy(bool busy);

    static QColor StateColour(EGatewayState state);

signals:
    void RefreshRequested();
};
