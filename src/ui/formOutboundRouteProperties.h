#pragma once
// The outbound route dialog: adds a route or edits one, on the outbound
// route frame.
#include "core/RecordChecks.h"

#include <QDialog>

class QPushButton;
class TDBInterface;
class TOutboundRoute;
class TframeOutboundRouteProperties;

class TfrmOutsideRouteProperties : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOutsideRouteProperties(QWidget* owner = nullptr);

    int ShowModal(TEditMode mode, TDBInterface& db, TOutboundRoute& route);

    TframeOutboundRouteProperties* frameOutboundRouteProperties1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnOKClick();

private:
    TEditMode m_mode = TEditMode::Add;
    TDBInterface* m_db = nullptr;
    int m_id = -1;
};
