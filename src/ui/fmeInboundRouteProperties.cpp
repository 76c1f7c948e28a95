/*
 * Builds the inbound route frame: two line edits, a context drop-down and a read-only destination
 * table in one grid layout, and fills them from a route record. InboundRoute2Frame is the entry
 * point for showing a route. It sets the two texts, rebuilds the context list through
 * FillContextList and selects the route's context. It then has the database interface load
 * destinations again and passes the route's steps to FillDestinationGrid. The static grid helpers
 * take any QTableWidget, so the same creation, header and fill code can serve tables other than
 * gridMain.
 */
#include "ui/fmeInboundRouteProperties.h"
#include "ui/kxFrame.h"

#include "core/DBInterface.h"
#include "records/InboundRoute.h"
#include "records/InboundRouteDest.h"
#include "records/InboundRouteDestList.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

using namespace KxFrame;

TframeInboundRouteProperties::TframeInboundRouteProperties(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("frameInboundRouteProperties"));
    edtInboundRouteName = Edit("edtInboundRouteName", this);
    edtCallComesInFrom = Edit("edtCallComesInFrom", this);
    cboContext = DropDown("cboContext", this);
    cboContext->setMinimumWidth(140);
    gridMain = NewDestinationGrid(this);

    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->addWidget(Caption(tr("Inbound Route Name"), this, edtInboundRouteName), 0, 0);
    grid->addWidget(edtInboundRouteName, 0, 1);
    grid->addWidget(Caption(tr("When a call comes in from "), this, edtCallComesInFrom), 1, 0);
    grid->addWidget(edtCallComesInFrom, 1, 1);
    grid->addWidget(Caption(tr("In context"), this, cboContext), 2, 0);
    grid->addWidget(cboContext, 2, 1, Qt::AlignLeft);
    // The caption spans both columns in row 3, above the table. The table fills row 4, which takes
    // all spare height through the row stretch set below.
    grid->addWidget(Caption(tr("Process Call as"), this, gridMain), 3, 0, 1, 2);
    grid->addWidget(gridMain, 4, 0, 1, 2);
    // Only column 1 stretches, so the inputs widen with the frame while the captions keep their
    // natural width.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);

    connect(cboContext, &QComboBox::currentIndexChanged, this, &TframeInboundRouteProperties::cboContextChange);
    PrepareDestinationGrid();
}

void TframeInboundRouteProperties::SetEditable(bool editable)
{
    // Only the three inputs are switched. The destination grid is left alone, and it never allows
    // editing in place (NoEditTriggers).
    SetEnabled({edtInboundRouteName, edtCallComesInFrom, cboContext}, editable);
}

QTableWidget* TframeInboundRouteProperties::NewDestinationGrid(QWidget* parent)
{
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(QStringLiteral("gridMain"));
    grid->verticalHeader()->setVisible(false);
    // Row height is the font's line height plus 8 pixels, so a 16-pixel line gives 24-pixel rows.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    PrepareDestinationGrid(grid);
    return grid;
}

void TframeInboundRouteProperties::PrepareDestinationGrid()
{
    PrepareDestinationGrid(gridMain);
}

void TframeInboundRouteProperties::PrepareDestinationGrid(QTableWidget* grid)
{
    // clear() removes the header labels along with the items, so the labels are set again below.
    // setRowCount(0) drops the rows themselves.
    grid->clear();
    grid->setRowCount(0);
    grid->setColumnCount(4);
    grid->setHorizontalHeaderLabels({tr("Name"), tr("Transfer type"), tr("Destination"), tr("Timeout")});
    // The Timeout column gets no width here because the last section stretches to fill the table.
    grid->setColumnWidth(0, 85);
    grid->setColumnWidth(1, 110);
    grid->setColumnWidth(2, 150);
}

void TframeInboundRouteProperties::FillContextList(const QStringList& contexts)
{
    // Blocking signals keeps the refill and the reset to index -1 from reaching cboContextChange.
    // Index -1 leaves nothing selected until the caller picks an entry.
    const QSignalBlocker block(cboContext);
    cboContext->clear();
    cboContext->addItems(contexts);
    cboContext->setCurrentIndex(-1);
}

QString TframeInboundRouteProperties::DestinationTypeText(int destinationType)
{
    return TKXInboundRouteDest::TypeLabel(destinationType);
}

void TframeInboundRouteProperties::FillDestinationGrid(const TKXInboundRouteDestList& destinations)
{
    FillDestinationGrid(gridMain, destinations);
}

void TframeInboundRouteProperties::FillDestinationGrid(QTableWidget* grid, const TKXInboundRouteDestList& destinations)
{
    // Blocks the table's own signals, such as itemChanged, while every row is rebuilt.
    const QSignalBlocker block(grid);
    grid->setRowCount(0);
    for (const auto& d : destinations) {
        // Each new row goes at the current count, so rows appear in the list's order.
        const int row = grid->rowCount();
        grid->insertRow(row);
        auto* name = new QTableWidgetItem(d->Name);
        name->setData(Qt::UserRole, d->Id); // the destination's Id, hidden
        grid->setItem(row, 0, name);
        grid->setItem(row, 1, new QTableWidgetItem(DestinationTypeText(d->DestinationType)));
        grid->setItem(row, 2, new QTableWidgetItem(d->Destination));
        // The timeout is shown in whole seconds with its unit; a CallTimeout of 30 shows as "30
        // sec".
        grid->setItem(row, 3, new QTableWidgetItem(QString::number(d->CallTimeout) + QStringLiteral(" sec")));
    }
    // The first column is 85 pixels wide, or wider when a name needs it.
    grid->resizeColumnToContents(0);
    // For example, if the names fit in 60 pixels, the resize gives 60 and this raises it back to
    // 85.
    if (grid->columnWidth(0) < 85) grid->setColumnWidth(0, 85);
}

void TframeInboundRouteProperties::InboundRoute2Frame(TDBInterface& db, const TInboundRoute& route)
{
    edtInboundRouteName->setText(route.Name);
    edtCallComesInFrom->setText(route.DestinationNumber);
    // The installation's own context, and a route's older context as it was stored.
    QStringList contexts = db.InboundRouteContexts();
    // The match ignores case, so a stored "Default" is not added when the list already holds
    // "default". An empty context is never added.
    if (!route.Context.isEmpty() && !contexts.contains(route.Context, Qt::CaseInsensitive))
        contexts << route.Context;
    FillContextList(contexts);
    // MatchFixedString ignores case, so the stored spelling finds its entry. With no match the
    // index is -1 and nothing is selected. Signals are not blocked here, so cboContextChange runs.
    cboContext->setCurrentIndex(cboContext->findText(route.Context, Qt::MatchFixedString));
    // Destinations are loaded again every time a route is shown, before the route's steps are
    // collected by route.Id into a local list for the grid.
    db.LoadInboundRouteDests();
    TKXInboundRouteDestList steps;
    db.GetStepsOfRoute(route.Id, steps);
    FillDestinationGrid(steps);
}
