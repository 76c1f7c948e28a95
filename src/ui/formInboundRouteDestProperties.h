#pragma once
// The destination dialog: one step of an inbound route (what to ring, and for
// how many seconds). The tab of the chosen type offers its choices: the users
// (by name) for an extension or a mailbox, the call groups, or a mobile number
// with the trunk the call goes out through.
#include "core/RecordChecks.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class TDBInterface;
class TInboundRoute;
class TKXInboundRouteDest;

class TfrmInboundRouteDestProperties : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInboundRouteDestProperties(QWidget* owner = nullptr);

    // route is the route the step belongs to, as edited so far (its steps'
    // names count for the name check). On OK the controls are copied into
    // step; Cancel leaves it untouched.
    int ShowModal(TEditMode mode, TDBInterface& db, const TInboundRoute& route, TKXInboundRouteDest& step);

    // The tabs of pcMain, in order.
    enum TTab { tabExtensions = 0, tabGroups, tabMobile, tabMailbox, tabUnknown };

    // The DestinationType of the selected type item; 0 when none is selected.
    int SelectedType() const;
    // The step as the controls show it now (what OK would copy back).
    void ControlsToStep(TKXInboundRouteDest& step) const;

    QLineEdit* edtInboundRouteDestName = nullptr;
    QComboBox* cboDestinationType = nullptr;
    QSpinBox* seCallTimeout = nullptr;
    QTabWidget* pcMain = nullptr;
    QComboBox* cboExtensions = nullptr;
    QComboBox* cboGroups = nullptr;
    QLineEdit* edtMobile = nullptr;
    QComboBox* cboTrunk = nullptr;
    QComboBox* cboMailboxes = nullptr;
    QLabel* lblUnknown = nullptr;
    // Says which destination (or trunk) of the step no longer exists.
    QLabel* lblMissing = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnOKClick();
    void cboDestinationTypeChange();

private:
    void FillUsers(QComboBox* list);
    void UpdateMissing();

    TEditMode m_mode = TEditMode::Add;
    TDBInterface* m_db = nullptr;
    const TInboundRoute* m_route = nullptr;
    const TKXInboundRouteDest* m_step = nullptr;
};
