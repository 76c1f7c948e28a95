/*
 * Lays out the engine status page (refresh bar, summary text, and read-only tables for trunks and
 * phones) and fills it from a TEngineStatus snapshot. Pressing Refresh only emits
 * RefreshRequested. SetBusy(true) replaces the last-refresh text, so ShowStatus or ShowFailure
 * must come after it to show a time again; SetBusy(false) leaves that text alone. Anonymous
 * helpers build each table, write a row with its state cell coloured by StateColour, and make bold
 * section headings.
 */
#include "ui/fmeStatus.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QTableWidget* makeTable(QWidget* parent, const char* name, const QStringList& headers)
{
    // The table starts with zero rows; its column count comes from the number of headers.
    auto* t = new QTableWidget(0, int(headers.size()), parent);
    t->setObjectName(QLatin1String(name));
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    t->setAlternatingRowColors(true);
    t->setMinimumHeight(120);
    return t;
}

void setRow(QTableWidget* t, int row, const QStringList& cells, const QColor& stateColour, int stateColumn)
{
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        // Every cell carries its full text as a tooltip, so cells cut short by the column width
        // stay readable.
        item->setToolTip(cells[c]);
        if (c == stateColumn) {
            item->setBackground(stateColour);
            // Black text keeps the state cell readable on its light background whatever the
            // palette's text colour is.
            item->setForeground(QColor(Qt::black));
        }
        t->setItem(row, c, item);
    }
}

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

TframeStatus::TframeStatus(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* top = new QHBoxLayout;
    btnRefresh = new QPushButton(QIcon::fromTheme(QStringLiteral("view-refresh")), tr("&Refresh"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setToolTip(tr("Ask FreeSWITCH for its state now (a login on the server)"));
    lblLastRefresh = new QLabel(tr("Not refreshed yet: press Refresh to ask FreeSWITCH."), this);
    lblLastRefresh->setObjectName(QStringLiteral("lblLastRefresh"));
    pbRefresh = new QProgressBar(this);
    pbRefresh->setObjectName(QStringLiteral("pbRefresh"));
    pbRefresh->setRange(0, 0); // busy: the engine gives no measure of progress
    pbRefresh->setMaximumWidth(160);
    pbRefresh->setTextVisible(false);
    pbRefresh->hide();
    top->addWidget(btnRefresh);
    top->addWidget(pbRefresh);
    top->addWidget(lblLastRefresh, 1);
    layout->addLayout(top);

    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    lblSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblSummary);

    layout->addWidget(sectionLabel(tr("Trunks"), this));
    tblTrunks = makeTable(this, "tblTrunks", {tr("Trunk"), tr("State"), tr("Profile"), tr("Last error")});
    // Stretch factors 1 and 2 give the phones table twice the trunks table's share of extra
    // height.
    layout->addWidget(tblTrunks, 1);
    layout->addWidget(sectionLabel(tr("Phones"), this));
    tblPhones = makeTable(this, "tblPhones",
                          {tr("Extension"), tr("State"), tr("Address"), tr("User agent"), tr("Expires in")});
    layout->addWidget(tblPhones, 2);

    connect(btnRefresh, &QPushButton::clicked, this, &TframeStatus::RefreshRequested);
}

QColor TframeStatus::StateColour(EGatewayState state)
{
    switch (state) {
    case EGatewayState::Registered: return QColor(0xb9, 0xe6, 0xb0);     // green
    case EGatewayState::Failed: return QColor(0xf4, 0xb4, 0xb0);         // red
    case EGatewayState::Trying: return QColor(0xfa, 0xe3, 0xa0);         // amber
    case EGatewayState::NotRegistering: return QColor(0xdd, 0xdd, 0xdd); // grey
    case EGatewayState::Unknown: break;
    }
    // Unknown, and any value outside the named cases, falls through to a light grey.
    return QColor(0xee, 0xee, 0xee);
}

void TframeStatus::ShowStatus(const TEngineStatus& st, const QStringList& trunkNames)
{
    const QLocale locale;
    // The snapshot's Taken time is converted to local time and shown in the locale's short format.
    lblLastRefresh->setText(tr("Last refreshed at %1").arg(locale.toString(st.Taken.toLocalTime(), QLocale::ShortFormat)));
    QStringList summary;
    summary << tr("FreeSWITCH %1, up %2").arg(st.Version, EngineStatus::UptimeText(st.UptimeSeconds));
    // A negative Calls value means the count is unknown.
    summary << (st.Calls < 0 ? tr("calls in progress: unknown") : tr("calls in progress: %1").arg(st.Calls));
    // With Calls 2 the line ends "; calls in progress: 2." Each problem then follows on a line of
    // its own.
    QString text = summary.join(QStringLiteral("; ")) + u'.';
    for (const QString& p : st.Problems) text += u'\n' + p;
    lblSummary->setText(text);

    // Every gateway the engine runs; a trunk of this installation it does not
    // know (not committed yet, or its file rejected) is listed as unknown.
    tblTrunks->setRowCount(0);
    // One row counter runs through both loops, so trunks missing from the engine follow the
    // engine's gateways.
    int row = 0;
    QStringList seen;
    for (const TGatewayStatus& g : st.Gateways) {
        tblTrunks->insertRow(row);
        setRow(tblTrunks, row++, {g.Name, EngineStatus::StateText(g.State), g.Profile, g.LastError},
               StateColour(g.State), 1);
        // Names are stored in lower case so the check below ignores case: an engine gateway
        // "Provider" covers an installation trunk "provider".
        seen << g.Name.toLower();
    }
    for (const QString& name : trunkNames) {
        if (seen.contains(name.toLower())) continue;
        tblTrunks->insertRow(row);
        setRow(tblTrunks, row++, {name, tr("unknown"), QString(), tr("FreeSWITCH does not run this trunk")},
               StateColour(EGatewayState::Unknown), 1);
    }
    // Columns are sized once, after all rows are in.
    tblTrunks->resizeColumnsToContents();

    tblPhones->setRowCount(0);
    row = 0;
    for (const TPhoneRegistration& p : st.Phones) {
        tblPhones->insertRow(row);
        setRow(tblPhones, row++,
               {p.Extension, tr("registered"), p.Address, p.UserAgent,
                p.ExpiresIn < 0 ? QString() : EngineStatus::UptimeText(p.ExpiresIn)},
               StateColour(EGatewayState::Registered), 1);
    }
    // Extensions that are not registered follow the registered ones, with the grey state colour.
    for (const QString& ext : st.NotRegistered) {
        tblPhones->insertRow(row);
        setRow(tblPhones, row++, {ext, tr("not registered"), QString(), QString(), QString()},
               StateColour(EGatewayState::NotRegistering), 1);
    }
    tblPhones->resizeColumnsToContents();
}

void TframeStatus::ShowFailure(const QString& message)
{
    lblSummary->setText(message);
    // Neither table is touched, and the time shown is now, not the time of any snapshot.
    lblLastRefresh->setText(tr("The last refresh failed at %1; the tables show the state before it.")
                                .arg(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)));
}

void TframeStatus::SetBusy(bool busy)
{
    // A disabled Refresh button cannot start a second refresh while one runs. The label is not
    // restored when busy turns false.
    btnRefresh->setEnabled(!busy);
    pbRefresh->setVisible(busy);
    if (busy) lblLastRefresh->setText(tr("Asking FreeSWITCH..."));
}
