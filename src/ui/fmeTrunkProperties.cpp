/*
 * Edits a trunk (a TGateway record) through a type drop-down and a key/value property grid whose
 * rows depend on the chosen type. A static table, trunkRows, lists each property's key, the type
 * values that show it, and a pointer-to-member to a text, number or flag field of TGateway.
 * Trunk2Frame walks that table to build the grid, and TrunkFromFrame walks it again to read values
 * back by key. FillProviderList must run before Trunk2Frame, because the trunk's type is looked up
 * in the drop-down's item data and a type that is missing throws. The grid stays disabled until a
 * type is selected while the drop-down is enabled.
 */
#include "ui/fmeTrunkProperties.h"
#include "ui/kxFrame.h"
#include "ui/kxKeyValueGrid.h"

#include "store/KxError.h"
#include "records/Gateway.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

using namespace KxFrame;

TframeTrunkProperties::TframeTrunkProperties(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("frameTrunkProperties"));
    cboTrunkType = DropDown("cboTrunkType", this);
    cboTrunkType->setMinimumWidth(180);
    vleTrunkProperties = new TKeyValueGrid(this);
    vleTrunkProperties->setObjectName(QStringLiteral("vleTrunkProperties"));
    vleTrunkProperties->setHorizontalHeaderLabels({tr("Property"), tr("Value")});

    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->addWidget(Caption(tr("Trunk type"), this, cboTrunkType), 0, 0);
    grid->addWidget(cboTrunkType, 0, 1, Qt::AlignLeft);
    // The grid spans three columns. Column 2 is empty and takes the stretch, so the drop-down
    // keeps its own width at the left.
    grid->addWidget(vleTrunkProperties, 1, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(1, 1);

    connect(cboTrunkType, &QComboBox::currentIndexChanged, this, &TframeTrunkProperties::cboTrunkTypeChange);
    connect(vleTrunkProperties, &QTableWidget::itemChanged, this,
            &TframeTrunkProperties::vleTrunkPropertiesStringsChange);
    // At construction the drop-down is empty (index -1), so the grid starts disabled.
    cboTrunkTypeChange();
}

QString TframeTrunkProperties::BandwidthLabel() { return TGateway::TemplateLabel(TGateway::gtBandwidth); }

void TframeTrunkProperties::SetEditable(bool editable)
{
    cboTrunkType->setEnabled(editable);
    // Same rule as cboTrunkTypeChange, applied directly because the drop-down's enabled state has
    // just changed.
    vleTrunkProperties->setEnabled(editable && cboTrunkType->currentIndex() >= 0);
}

void TframeTrunkProperties::FillProviderList()
{
    const QSignalBlocker block(cboTrunkType);
    cboTrunkType->clear();
    // Each item's data holds the type number that findData and currentData use later.
    for (int type : TGateway::OfferedTemplates()) cboTrunkType->addItem(TGateway::TemplateLabel(type), type);
    cboTrunkType->setCurrentIndex(-1);
    // Called directly because the blocker swallowed the index change that would otherwise have run
    // it.
    cboTrunkTypeChange();
}

void TframeTrunkProperties::cboTrunkTypeChange()
{
    // The grid is usable only once a provider is chosen.
    vleTrunkProperties->setEnabled(cboTrunkType->currentIndex() >= 0 && cboTrunkType->isEnabled());
}

namespace {

// One row of the property grid: its key, the templates that show it (empty:
// all) and the field it shows. Every row shown is read back.
struct TTrunkRow {
    const char* Key;
    QList<int> Types;
    // Each row sets exactly one of the three member pointers; the other two stay null. Trunk2Frame
    // and TrunkFromFrame choose the field kind by testing Text, then Number, then treating the row
    // as a flag.
    QString TGateway::*Text = nullptr;
    qint32 TGateway::*Number = nullptr;
    bool TGateway::*Flag = nullptr;
    // An empty Types list shows the row for every type. For example, "Ping" is shown only for
    // types 1, 2 and 5.
    bool ShownFor(int type) const { return Types.isEmpty() || Types.contains(type); }
};

const QList<TTrunkRow>& trunkRows()
{
    // The table is built once, on first use. Its order is the order of rows in the grid.
    static const QList<TTrunkRow> rows = {
        {"Trunk name", {}, &TGateway::Name},
        {"Username", {}, &TGateway::UserName},
        {"AuthUsername", {1}, &TGateway::AuthUsername},
        {"Realm", {3, 5, 8}, &TGateway::Realm},
        {"From-User", {0, 5, 8}, &TGateway::FromUser},
        {"From-Domain", {0, 5, 8}, &TGateway::FromDomain},
        {"Password", {}, &TGateway::Password},
        {"Extension", {0, 4, 5}, &TGateway::Extension},
        {"Proxy", {}, &TGateway::Proxy},
        {"Outbound-Proxy", {6}, &TGateway::OutboundProxy},
        {"Register-Proxy", {5}, &TGateway::RegisterProxy},
        {"Expire-Seconds", {0, 1, 2, 5, 6}, nullptr, &TGateway::ExpireSeconds},
        {"Register-With-Gateway", {0, 1, 2, 3, 5, 6, 8}, nullptr, nullptr, &TGateway::RegisterWithGateway},
        {"Retry-Seconds", {0, 1, 2, 5, 6}, nullptr, &TGateway::RetrySeconds},
        {"Ping", {1, 2, 5}, nullptr, &TGateway::Ping},
        {"Context", {0, 2, 6}, &TGateway::Context},
        {"Caller-Id-In-From", {2}, nullptr, nullptr, &TGateway::CallerIdInFrom},
    };
    return rows;
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

void TframeTrunkProperties::Trunk2Frame(const TGateway& trunk)
{
    // A type that is not among the offered items throws before the grid is changed.
    const int index = cboTrunkType->findData(trunk.GatewayType);
    if (index < 0) throw EKXError(QStringLiteral("Unable to determine Gateway Type - TframeTrunkProperties.Trunk2Frame"));
    cboTrunkType->setCurrentIndex(index);
    vleTrunkProperties->Clear();
    for (const TTrunkRow& row : trunkRows()) {
        if (!row.ShownFor(trunk.GatewayType)) continue;
        const QString key = QString::fromLatin1(row.Key);
        if (row.Text) vleTrunkProperties->AddRow(key, trunk.*row.Text);
        else if (row.Number) vleTrunkProperties->AddRow(key, QString::number(trunk.*row.Number));
        else vleTrunkProperties->AddRow(key, boolText(trunk.*row.Flag), {boolText(true), boolText(false)});
    }
    vleTrunkProperties->FitKeyColumn();
    // Called directly because setCurrentIndex emits nothing when the index does not change.
    cboTrunkTypeChange();
}

void TframeTrunkProperties::TrunkFromFrame(TGateway& trunk) const
{
    if (cboTrunkType->currentIndex() < 0) throw EKXError(tr("Please choose a trunk type"));
    const int type = cboTrunkType->currentData().toInt();
    // Every number is checked before anything is copied: a trunk is either
    // read whole or not at all.
    TGateway result;
    // result starts from trunk through CopyFieldsFrom, so fields with no grid row keep their
    // values and only shown rows overwrite them.
    result.CopyFieldsFrom(trunk);
    result.GatewayType = type;
    for (const TTrunkRow& row : trunkRows()) {
        if (!row.ShownFor(type)) continue;
        const int r = vleTrunkProperties->FindRow(QString::fromLatin1(row.Key));
        // A key with no row in the grid, such as one from a grid built for another type, leaves
        // its field as copied.
        if (r < 0) continue;
        const QString value = vleTrunkProperties->ValueAt(r);
        if (row.Text) {
            result.*row.Text = value;
        } else if (row.Number) {
            bool ok = false;
            // Surrounding spaces are trimmed, so " 3600 " reads as 3600. "36s" fails and throws
            // with the raw text, and trunk stays unchanged.
            const int n = value.trimmed().toInt(&ok);
            if (!ok) throw EKXError(QStringLiteral("\"%1\" is an invalid integer").arg(value));
            result.*row.Number = n;
        } else {
            // Only the exact text "true" sets a flag; anything else, including "True", clears it.
            result.*row.Flag = value == QLatin1String("true");
        }
    }
    // Reached only when every row has been read, so trunk changes in one step.
    trunk.CopyFieldsFrom(result);
}
