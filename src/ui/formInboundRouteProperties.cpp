/*
 * Edits an inbound route: its name, the number calls come in on, and the ordered chain of
 * destination steps shown in a grid. ShowModal copies the route into m_work, sorts its steps by
 * position and runs the dialog. The toolbar actions add, edit, delete and reorder steps in m_work
 * only, and each ends in FillGrid, which redraws the grid and reselects a step by Id.
 * gridMainSelectCell keeps SelectedDestId and SelectedRow in line with the grid, and UpdateButtons
 * enables the actions from them. On acceptance the name, the number and a copy of every working
 * step go back into the route.
 */
#include "ui/formInboundRouteProperties.h"

#include "core/DBInterface.h"
#include "records/InboundRoute.h"
#include "records/InboundRouteDest.h"
#include "records/InboundRouteDestList.h"
#include "ui/fmeInboundRouteProperties.h"
#include "ui/formInboundRouteDestProperties.h"
#include "ui/kxDialog.h"
#include "ui/kxFrame.h"
#include "ui/kxMessages.h"

#include <QAction>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace {

// Keys on the grid: Enter edits the selected destination (instead of
// pressing OK), Delete removes it, Ctrl+Up and Ctrl+Down move it.
class TGridKeys : public QObject {
public:
    // Parented to the dialog, so the filter is deleted with it.
    explicit TGridKeys(TfrmInboundRouteProperties* dialog) : QObject(dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is masked out, so the keypad's Enter and arrows count as the plain
        // keys.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        QAction* action = nullptr;
        if (mods == Qt::NoModifier && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
            action = m_dialog->actEdit;
        else if (mods == Qt::NoModifier && key->key() == Qt::Key_Delete)
            action = m_dialog->actDelete;
        else if (mods == Qt::ControlModifier && key->key() == Qt::Key_Up)
            action = m_dialog->actUp;
        else if (mods == Qt::ControlModifier && key->key() == Qt::Key_Down)
            action = m_dialog->actDown;
        // Keys not listed here go on to the grid's own handling.
        if (!action) return QObject::eventFilter(watched, event);
        if (action->isEnabled()) action->trigger();
        // A handled key is consumed even while its action is disabled; Enter, for example, then
        // never reaches the dialog's default OK button.
        return true;
    }

private:
    TfrmInboundRouteProperties* m_dialog;
};

} // namespace

// m_work starts as an empty route, so FillGrid and the actions have a route to read before
// ShowModal.
TfrmInboundRouteProperties::TfrmInboundRouteProperties(QWidget* owner)
    : QDialog(owner), m_work(std::make_unique<TInboundRoute>())
{
    setObjectName(QStringLiteral("frmInboundRouteProperties"));
    setWindowTitle(tr("Inbound Route Properties"));
    edtInboundRouteName = KxFrame::Edit("edtInboundRouteName", this);
    edtCallComesInFrom = KxFrame::Edit("edtCallComesInFrom", this);
    edtCallComesInFrom->setToolTip(tr("The number the call was made to, as the trunk passes it on"));
    gridMain = TframeInboundRouteProperties::NewDestinationGrid(this);
    gridMain->setMinimumSize(560, 200);
    // Every column as wide as its texts; the destination takes what is left.
    QHeaderView* header = gridMain->horizontalHeader();
    header->setStretchLastSection(false);
    // Columns 0, 1 and 3 fit their contents and column 2 takes the remaining width.
    for (int c : {0, 1, 3}) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    gridMain->setToolTip(tr("The call tries each destination in turn, from the top"));

    const auto make = [this](const char* name, const char* icon, const QString& text, const QString& tip) {
        auto* a = new QAction(QIcon::fromTheme(QString::fromLatin1(icon)), text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(tip);
        return a;
    };
    actAdd = make("actAdd", "list-add", tr("Add"), tr("Add a destination at the end"));
    actEdit = make("actEdit", "document-properties", tr("Edit"), tr("Edit the selected destination (Enter)"));
    actDelete = make("actDelete", "edit-delete", tr("Delete"), tr("Delete the selected destination (Del)"));
    actUp = make("actUp", "go-up", tr("Up"), tr("Try the selected destination earlier (Ctrl+Up)"));
    actDown = make("actDown", "go-down", tr("Down"), tr("Try the selected destination later (Ctrl+Down)"));
    // The shortcuts also work when the focus is outside the grid; on the grid, the filter handles
    // these keys first.
    actUp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    actDown->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    connect(actAdd, &QAction::triggered, this, &TfrmInboundRouteProperties::btnAddClick);
    connect(actEdit, &QAction::triggered, this, &TfrmInboundRouteProperties::btnEditClick);
    connect(actDelete, &QAction::triggered, this, &TfrmInboundRouteProperties::btnDeleteClick);
    connect(actUp, &QAction::triggered, this, &TfrmInboundRouteProperties::btnUpClick);
    connect(actDown, &QAction::triggered, this, &TfrmInboundRouteProperties::btnDownClick);

    tbSteps = new QToolBar(this);
    tbSteps->setObjectName(QStringLiteral("tbSteps"));
    tbSteps->setIconSize(QSize(16, 16));
    tbSteps->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbSteps->addAction(actAdd);
    tbSteps->addAction(actEdit);
    tbSteps->addAction(actDelete);
    tbSteps->addSeparator();
    tbSteps->addAction(actUp);
    tbSteps->addAction(actDown);
    const auto button = [this](QAction* a, const char* name) {
        // The toolbar creates a button for each action it holds; these lines only give those
        // buttons names.
        auto* b = qobject_cast<QToolButton*>(tbSteps->widgetForAction(a));
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    btnAdd = button(actAdd, "btnAdd");
    btnEdit = button(actEdit, "btnEdit");
    btnDelete = button(actDelete, "btnDelete");
    btnUp = button(actUp, "btnUp");
    btnDown = button(actDown, "btnDown");

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->addWidget(KxFrame::Caption(tr("Inbound Route Name"), this, edtInboundRouteName), 0, 0);
    grid->addWidget(edtInboundRouteName, 0, 1);
    grid->addWidget(KxFrame::Caption(tr("When a call comes in from "), this, edtCallComesInFrom), 1, 0);
    grid->addWidget(edtCallComesInFrom, 1, 1);
    grid->addWidget(KxFrame::Caption(tr("Process Call as"), this, gridMain), 2, 0, 1, 2);
    grid->addWidget(tbSteps, 3, 0, 1, 2);
    grid->addWidget(gridMain, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    KxUi::LayOutWithOkCancel(*this, grid, btnOK, btnCancel, [this] { btnOKClick(); });

    // Following the current cell keeps the selected step and the action states up to date with
    // mouse and arrow-key moves.
    connect(gridMain, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { gridMainSelectCell(row, column); });
    connect(gridMain, &QTableWidget::cellDoubleClicked, this, [this](int, int) { gridMainDblClick(); });
    gridMain->installEventFilter(new TGridKeys(this));
    // There are no rows yet, so every action except Add starts disabled.
    UpdateButtons();
}

TfrmInboundRouteProperties::~TfrmInboundRouteProperties() = default;

int TfrmInboundRouteProperties::ShowModal(TEditMode mode, TDBInterface& db, TInboundRoute& route)
{
    m_mode = mode;
    m_db = &db;
    // A new run starts with no step selected.
    SelectedDestId = -1;
    SelectedRow = -1;
    // The dialog works on its own copy: nothing of route (nor of a step the
    // model's lists hold) changes before OK.
    m_work = std::make_unique<TInboundRoute>();
    m_work->Assign(route);
    // Sorting by position makes the grid's row order the order in which the chain is tried.
    m_work->Destinations.SortByPosition();
    edtInboundRouteName->setText(route.Name);
    edtCallComesInFrom->setText(route.DestinationNumber);
    // Every step on disk, for the destination dialog's name check.
    db.LoadInboundRouteDests();
    FillGrid(-1);
    edtInboundRouteName->setFocus();
    const int result = KxUi::ExecModal(*this);
    if (result == QDialog::Accepted) {
        route.Name = edtInboundRouteName->text().trimmed();
        route.DestinationNumber = edtCallComesInFrom->text();
        route.Destinations.Clear();
        // The route receives copies of the working steps, including any that AddInboundRouteDest
        // has given an Id.
        for (const auto& s : m_work->Destinations) route.Destinations.AddCopy(*s);
    }
    return result;
}

void TfrmInboundRouteProperties::FillGrid(int selectId)
{
    TframeInboundRouteProperties::FillDestinationGrid(gridMain, m_work->Destinations);
    // The first row is the default; a row whose Id matches selectId overrides it. An empty grid
    // gives -1. With selectId -1 nothing matches, so row 0 is chosen.
    int row = gridMain->rowCount() > 0 ? 0 : -1;
    for (int r = 0; r < gridMain->rowCount(); ++r)
        if (gridMain->item(r, 0)->data(Qt::UserRole).toInt() == selectId) row = r;
    if (row >= 0) {
        gridMain->setCurrentCell(row, 0);
        gridMain->selectRow(row);
    }
    // Also when the current cell stayed where it was.
    gridMainSelectCell(row, 0);
}

void TfrmInboundRouteProperties::gridMainSelectCell(int row, int)
{
    const QTableWidgetItem* item = row >= 0 ? gridMain->item(row, 0) : nullptr;
    SelectedDestId = item ? item->data(Qt::UserRole).toInt() : -1;
    SelectedRow = item ? row : -1;
    UpdateButtons();
}

void TfrmInboundRouteProperties::UpdateButtons()
{
    // Both values must be set; either alone counts as no selection.
    const bool selected = SelectedDestId >= 0 && SelectedRow >= 0;
    actEdit->setEnabled(selected);
    actDelete->setEnabled(selected);
    // Up is off on the first row and Down on the last, so Move never runs off either end.
    actUp->setEnabled(selected && SelectedRow > 0);
    actDown->setEnabled(selected && SelectedRow < gridMain->rowCount() - 1);
}

void TfrmInboundRouteProperties::btnAddClick()
{
    auto step = std::make_unique<TKXInboundRouteDest>();
    TfrmInboundRouteDestProperties dialog(this);
    // On Cancel the unique_ptr still holds the step and frees it.
    if (dialog.ShowModal(TEditMode::Add, *m_db, *m_work, *step) != QDialog::Accepted) return;
    // The pointer is released for AddInboundRouteDest; it is read afterwards for the Id to
    // reselect.
    TKXInboundRouteDest* added = step.release();
    // The step joins the end of the chain with an Id of its own.
    m_db->AddInboundRouteDest(*m_work, added);
    FillGrid(added->Id);
}

void TfrmInboundRouteProperties::btnEditClick()
{
    TKXInboundRouteDest* listed = m_work->Destinations.FindById(SelectedDestId);
    if (!listed) return;
    // The dialog edits a copy, so the listed step changes only on OK.
    TKXInboundRouteDest scratch(*listed);
    TfrmInboundRouteDestProperties dialog(this);
    if (dialog.ShowModal(TEditMode::Edit, *m_db, *m_work, scratch) != QDialog::Accepted) return;
    // The step is marked modified before it replaces the listed one.
    scratch.Modified = true;
    *listed = scratch;
    FillGrid(scratch.Id);
}

void TfrmInboundRouteProperties::btnDeleteClick()
{
    const int index = m_work->Destinations.IndexOfId(SelectedDestId);
    if (index < 0) return;
    const int row = SelectedRow;
    m_work->Destinations.Delete(index);
    // The row that took its place (or the new last one) stays selected.
    const int next = std::min(row, m_work->Destinations.Count() - 1);
    FillGrid(next >= 0 ? m_work->Destinations.Items(next)->Id : -1);
}

void TfrmInboundRouteProperties::Move(int offset)
{
    const int target = SelectedRow + offset;
    // The target must be an existing row, and a step must be selected.
    if (SelectedDestId < 0 || SelectedRow < 0 || target < 0 || target >= gridMain->rowCount()) return;
    const int moved = SelectedDestId;
    const int other = gridMain->item(target, 0)->data(Qt::UserRole).toInt();
    TKXInboundRouteDestList& steps = m_work->Destinations;
    const TKXInboundRouteDest* a = steps.FindById(moved);
    const TKXInboundRouteDest* b = steps.FindById(other);
    if (!a || !b) return;
    if (a->Position == b->Position) {
        // Steps read with equal positions: number the chain as it is shown
        // first, so that swapping moves the step.
        for (int i = 0; i < steps.Count(); ++i)
            if (steps.Items(i)->Position != i) {
                steps.Items(i)->Position = i;
                steps.Items(i)->Modified = true;
            }
    }
    // The steps are swapped by Id, and FillGrid then reselects the moved step wherever it now
    // sits.
    steps.SwapPositions(moved, other);
    FillGrid(moved);
}

void TfrmInboundRouteProperties::btnUpClick() { Move(-1); }

void TfrmInboundRouteProperties::btnDownClick() { Move(+1); }

void TfrmInboundRouteProperties::gridMainDblClick()
{
    // A double-click edits only when a step is selected.
    if (actEdit->isEnabled()) btnEditClick();
}

void TfrmInboundRouteProperties::btnOKClick()
{
    // The name check uses the working copy's Id, which is the route's own Id, copied in ShowModal.
    if (!KxUi::PassesChecks(*this,
                            RecordChecks::CheckInboundRoute(*m_db, m_mode, edtInboundRouteName->text(), m_work->Id)))
        return;
    accept();
}
