#pragma once
// The inbound route dialog: the route's name, the number calls come in on,
// and the chain of destinations the call is passed along, added, edited,
// deleted and put in order here.
#include "core/RecordChecks.h"

#include <QDialog>
#include <memory>

class QAction;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolBar;
class QToolButton;
class TDBInterface;
class TInboundRoute;

class TfrmInboundRouteProperties : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInboundRouteProperties(QWidget* owner = nullptr);
    ~TfrmInboundRouteProperties() override;

    // Edits a copy of the route and its steps: on OK the name, the number and
    // the steps as they stand in the dialog are copied into route; Cancel
    // leaves route exactly as it was. A step deleted here is simply missing
    // from route.Destinations afterwards; the caller removes its file when it
    // stores the route.
    int ShowModal(TEditMode mode, TDBInterface& db, TInboundRoute& route);

    // The steps as the dialog holds them now (the grid shows them in order).
    const TInboundRoute& Working() const { return *m_work; }

    QLineEdit* edtInboundRouteName = nullptr;
    QLineEdit* edtCallComesInFrom = nullptr;
    QToolBar* tbSteps = nullptr;
    QAction* actAdd = nullptr;
    QAction* actEdit = nullptr;
    QAction* actDelete = nullptr;
    QAction* actUp = nullptr;
    QAction* actDown = nullptr;
    QToolButton* btnAdd = nullptr;
    QToolButton* btnEdit = nullptr;
    QToolButton* btnDelete = nullptr;
    QToolButton* btnUp = nullptr;
    QToolButton* btnDown = nullptr;
    QTableWidget* gridMain = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // Hidden Id of the selected destination (-1 when none) and its grid row
    // (0 is the first destination; -1 when none).
    int SelectedDestId = -1;
    int SelectedRow = -1;

public slots:
    void btnOKClick();
    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnUpClick();
    void btnDownClick();
    void gridMainDblClick();
    void gridMainSelectCell(int row, int column);
    void UpdateButtons();

private:
    // Fills the grid from the steps and selects the row of the step with
    // that Id (the first row when it is not listed).
    void FillGrid(int selectId);
    void Move(int offset);

    TEditMode m_mode = TEditMode::Add;
    TDBInterface* m_db = nullptr;
    std::unique_ptr<TInboundRoute> m_work;
};
