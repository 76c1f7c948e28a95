/*
 * Edits one step of an inbound route: its name, destination type, ring timeout, and a destination
 * chosen on the tab that matches the type. ShowModal stores the database, route and step, sets the
 * controls from the step and calls cboDestinationTypeChange. That handler refills only the chosen
 * type's list, selects the step's value in it and leaves only that tab visible. UpdateMissing then
 * reports a saved destination or trunk that no longer exists. OK builds a candidate through
 * ControlsToStep and validates it against the route; the step itself changes only on acceptance.
 */
#include "ui/formInboundRouteDestProperties.h"

#include "core/DBInterface.h"
#include "records/CallGroup.h"
#include "records/CallGroupList.h"
#include "records/Gateway.h"
#include "records/InboundRoute.h"
#include "records/InboundRouteDest.h"
#include "records/User.h"
#include "records/UserList.h"
#include "records/gatewaylist.h"
#include "ui/kxDialog.h"
#include "ui/kxFrame.h"
#include "ui/kxMessages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The seconds a step may ring.
constexpr int MinTimeout = 1;
constexpr int MaxTimeout = 600;

// Builds one tab page with a captioned form row per pair; addRow moves each control into the
// page's layout.
QWidget* tabPage(QWidget* parent, const QList<QPair<QString, QWidget*>>& rows)
{
    auto* page = new QWidget(parent);
    auto* form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const auto& [caption, control] : rows) form->addRow(KxFrame::Caption(caption, page, control), control);
    return page;
}

// Selects the item whose data is value (none when no item has it).
void selectData(QComboBox* list, const QString& value)
{
    // An empty value always clears the selection, so it never matches an item whose data is empty;
    // findData gives -1 for an unknown value, which also clears it.
    list->setCurrentIndex(value.isEmpty() ? -1 : list->findData(value));
}

} // namespace

TfrmInboundRouteDestProperties::TfrmInboundRouteDestProperties(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmInboundRouteDestProperties"));
    setWindowTitle(tr("Inbound Route Dest Properties"));

    edtInboundRouteDestName = KxFrame::Edit("edtInboundRouteDestName", this);
    edtInboundRouteDestName->setMinimumWidth(240);
    cboDestinationType = KxFrame::DropDown("cboDestinationType", this);
    const QStringList labels = TKXInboundRouteDest::TypeLabels();
    // Type items carry data i + 1, so the first label stores 1 and 0 stays free to mean "no type"
    // in SelectedType.
    for (int i = 0; i < labels.size(); ++i) cboDestinationType->addItem(labels[i], i + 1);
    // No type is chosen at first, which shows the Unknown tab.
    cboDestinationType->setCurrentIndex(-1);
    seCallTimeout = KxFrame::Spin("seCallTimeout", MinTimeout, MaxTimeout, 7, this);
    seCallTimeout->setSuffix(tr(" sec"));
    seCallTimeout->setToolTip(tr("How long this destination rings before the call goes to the next one"));

    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    cboExtensions = KxFrame::DropDown("cboExtensions", pcMain);
    cboGroups = KxFrame::DropDown("cboGroups", pcMain);
    edtMobile = KxFrame::Edit("edtMobile", pcMain);
    // Digits and "+" only, also when pasted.
    edtMobile->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9+]*")), edtMobile));
    edtMobile->setToolTip(tr("The digits 0 to 9 and \"+\""));
    cboTrunk = KxFrame::DropDown("cboTrunk", pcMain);
    cboTrunk->setToolTip(tr("The trunk the call to the mobile number goes out through"));
    cboMailboxes = KxFrame::DropDown("cboMailboxes", pcMain);
    for (QComboBox* c : {cboExtensions, cboGroups, cboTrunk, cboMailboxes}) c->setMinimumContentsLength(20);
    lblUnknown = new QLabel(tr("Please select the Destination Type from above."), pcMain);
    lblUnknown->setObjectName(QStringLiteral("lblUnknown"));

    pcMain->addTab(tabPage(pcMain, {{tr("Extension"), cboExtensions}}), tr("Extensions"));
    pcMain->addTab(tabPage(pcMain, {{tr("Group"), cboGroups}}), tr("Groups"));
    pcMain->addTab(tabPage(pcMain, {{tr("Mobile"), edtMobile}, {tr("Trunk"), cboTrunk}}), tr("Mobile"));
    pcMain->addTab(tabPage(pcMain, {{tr("Mailbox"), cboMailboxes}}), tr("Mailbox"));
    auto* unknown = new QWidget(pcMain);
    auto* unknownLayout = new QVBoxLayout(unknown);
    unknownLayout->addWidget(lblUnknown);
    unknownLayout->addStretch(1);
    pcMain->addTab(unknown, tr("Unknown"));
    // The names follow the tab order, so a page's index equals its TTab value.
    const char* tabNames[] = {"tsExtensions", "tsGroups", "tsMobile", "tsMailbox", "tsUnknown"};
    for (int i = 0; i < pcMain->count(); ++i) pcMain->widget(i)->setObjectName(QString::fromLatin1(tabNames[i]));

    lblMissing = new QLabel(this);
    lblMissing->setObjectName(QStringLiteral("lblMissing"));
    lblMissing->setWordWrap(true);
    // Hidden until UpdateMissing has something to say.
    lblMissing->setVisible(false);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->addWidget(KxFrame::Caption(tr("Inbound Route Dest Name"), this, edtInboundRouteDestName), 0, 0);
    grid->addWidget(edtInboundRouteDestName, 0, 1);
    grid->addWidget(KxFrame::Caption(tr("Destination Type"), this, cboDestinationType), 1, 0);
    grid->addWidget(cboDestinationType, 1, 1, Qt::AlignLeft);
    grid->addWidget(KxFrame::Caption(tr("Call Timeout"), this, seCallTimeout), 2, 0);
    grid->addWidget(seCallTimeout, 2, 1, Qt::AlignLeft);
    grid->addWidget(KxFrame::Caption(tr("Destination"), this, pcMain), 3, 0, 1, 2);
    grid->addWidget(pcMain, 4, 0, 1, 2);
    grid->addWidget(lblMissing, 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    KxUi::LayOutWithOkCancel(*this, grid, btnOK, btnCancel, [this] { btnOKClick(); });

    connect(cboDestinationType, &QComboBox::currentIndexChanged, this,
            &TfrmInboundRouteDestProperties::cboDestinationTypeChange);
    // Choosing or clearing an item re-evaluates the missing-destination message.
    for (QComboBox* c : {cboExtensions, cboGroups, cboTrunk, cboMailboxes})
        connect(c, &QComboBox::currentIndexChanged, this, &TfrmInboundRouteDestProperties::UpdateMissing);
    // m_db and m_step are still null here, so this only shows the Unknown tab and fills no list.
    cboDestinationTypeChange();
}

int TfrmInboundRouteDestProperties::ShowModal(TEditMode mode, TDBInterface& db, const TInboundRoute& route,
                                              TKXInboundRouteDest& step)
{
    m_mode = mode;
    m_db = &db;
    m_route = &route;
    m_step = &step;
    edtInboundRouteDestName->setText(step.Name);
    {
        // Blocked so the type handler does not run before the timeout is set; it is called once,
        // explicitly, further down. A stored type with no matching item leaves none selected.
        const QSignalBlocker block(cboDestinationType);
        cboDestinationType->setCurrentIndex(cboDestinationType->findData(step.DestinationType));
    }
    seCallTimeout->setValue(step.CallTimeout);
    cboDestinationTypeChange();
    edtInboundRouteDestName->setFocus();
    const int result = KxUi::ExecModal(*this);
    if (result == QDialog::Accepted) ControlsToStep(step);
    // The step is referenced only during the run; with it cleared, later type changes just switch
    // tabs.
    m_step = nullptr;
    return result;
}

int TfrmInboundRouteDestProperties::SelectedType() const
{
    // Gives the item's data, from 1 up, or 0 when no type is selected.
    return cboDestinationType->currentIndex() < 0 ? 0 : cboDestinationType->currentData().toInt();
}

void TfrmInboundRouteDestProperties::FillUsers(QComboBox* list)
{
    // Users by name; the item keeps the extension, which is what the step
    // rings (or whose mailbox it opens).
    list->clear();
    for (const auto& u : *m_db->Users) {
        const QString ext = QString::number(u->Extension);
        // A user named Ann with extension 201 shows as "Ann (201)" with data "201"; a user without
        // a name shows just "201".
        list->addItem(u->Name.isEmpty() ? ext : QStringLiteral("%1 (%2)").arg(u->Name, ext), ext);
    }
}

void TfrmInboundRouteDestProperties::cboDestinationTypeChange()
{
    const int t = SelectedType();
    // Type 0, or any type the switch does not list, falls back to the Unknown tab.
    int tab = tabUnknown;
    if (m_db && m_step) {
        const QString dest = m_step->Destination.trimmed();
        // Blocking keeps the clear-and-fill steps from calling UpdateMissing each time; it runs
        // once at the end.
        const QSignalBlocker b1(cboExtensions), b2(cboGroups), b3(cboTrunk), b4(cboMailboxes);
        switch (t) {
        case irdExtension:
            FillUsers(cboExtensions);
            selectData(cboExtensions, dest);
            tab = tabExtensions;
            break;
        case irdGroup:
            cboGroups->clear();
            // Groups are keyed by name, which is what the step stores as its destination.
            for (const auto& g : *m_db->CallGroups) cboGroups->addItem(g->Name, g->Name);
            selectData(cboGroups, dest);
            tab = tabGroups;
            break;
        case irdMailbox:
            FillUsers(cboMailboxes);
            selectData(cboMailboxes, dest);
            tab = tabMailbox;
            break;
        case irdMobile: {
            edtMobile->setText(dest);
            cboTrunk->clear();
            for (const auto& g : *m_db->Gateways) cboTrunk->addItem(g->Name, g->Name);
            // A step's own trunk; a step without one starts on the first trunk.
            if (m_step->Trunk.isEmpty()) cboTrunk->setCurrentIndex(cboTrunk->count() > 0 ? 0 : -1);
            else selectData(cboTrunk, m_step->Trunk);
            tab = tabMobile;
            break;
        }
        default:
            break;
        }
    } else if (t == irdExtension || t == irdGroup || t == irdMailbox || t == irdMobile) {
        tab = t == irdExtension ? tabExtensions : t == irdGroup ? tabGroups : t == irdMailbox ? tabMailbox : tabMobile;
    }
    // Only the chosen type's page stays visible in the tab bar.
    for (int i = 0; i < pcMain->count(); ++i) pcMain->setTabVisible(i, i == tab);
    pcMain->setCurrentIndex(tab);
    UpdateMissing();
}

void TfrmInboundRouteDestProperties::UpdateMissing()
{
    // A step made for a user, group or trunk that has gone since opens with
    // nothing selected and says what is missing.
    QString text;
    const int t = SelectedType();
    // Only the step's own type is checked: after a switch to another type, the saved destination
    // belongs to the old type and says nothing about the new one.
    if (m_step && t == m_step->DestinationType) {
        const QString dest = m_step->Destination.trimmed();
        switch (t) {
        case irdExtension:
            if (!dest.isEmpty() && cboExtensions->currentIndex() < 0)
                text = tr("No user has the extension %1 that this destination rang. Please select an extension.")
                           .arg(dest);
            break;
        case irdMailbox:
            if (!dest.isEmpty() && cboMailboxes->currentIndex() < 0)
                text = tr("No user has the mailbox %1 that this destination opened. Please select a mailbox.")
                           .arg(dest);
            break;
        case irdGroup:
            if (!dest.isEmpty() && cboGroups->currentIndex() < 0)
                text = tr("There is no call group \"%1\" any more. Please select a group.").arg(dest);
            break;
        case irdMobile:
            if (!m_step->Trunk.isEmpty() && cboTrunk->currentIndex() < 0)
                text = tr("There is no trunk \"%1\" any more. Please select a trunk.").arg(m_step->Trunk);
            break;
        default:
            break;
        }
    }
    // A mobile step with no trunk in the database at all gets this message, unless a missing saved
    // trunk has already been reported.
    if (text.isEmpty() && SelectedType() == irdMobile && cboTrunk->count() == 0)
        text = tr("There is no trunk yet: add a trunk before a mobile number can be called.");
    lblMissing->setText(text);
    lblMissing->setVisible(!text.isEmpty());
}

void TfrmInboundRouteDestProperties::ControlsToStep(TKXInboundRouteDest& step) const
{
    step.Name = edtInboundRouteDestName->text().trimmed();
    step.DestinationType = SelectedType();
    step.CallTimeout = seCallTimeout->value();
    const auto chosen = [](const QComboBox* list) {
        // The item's data, not its text, is stored: for users the extension, for groups and trunks
        // the name. It is empty when nothing is selected.
        return list->currentIndex() < 0 ? QString() : list->currentData().toString();
    };
    switch (step.DestinationType) {
    case irdExtension: step.Destination = chosen(cboExtensions); break;
    case irdGroup: step.Destination = chosen(cboGroups); break;
    case irdMailbox: step.Destination = chosen(cboMailboxes); break;
    case irdMobile: step.Destination = edtMobile->text().trimmed(); break;
    default: break;
    }
    // Only mobile steps keep a trunk; every other type clears it.
    step.Trunk = step.DestinationType == irdMobile ? chosen(cboTrunk) : QString();
}

void TfrmInboundRouteDestProperties::btnOKClick()
{
    // The check runs on a copy that carries the step's other fields, such as its Id, so a failed
    // check leaves the step as it was.
    TKXInboundRouteDest candidate(*m_step);
    ControlsToStep(candidate);
    if (!KxUi::PassesChecks(*this, RecordChecks::CheckInboundRouteDest(*m_db, m_mode, *m_route, candidate))) return;
    accept();
}
