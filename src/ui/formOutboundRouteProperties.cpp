/*
 * Shows an outbound route on the outbound route frame inside an OK/Cancel dialog, and copies the
 * frame back into the caller's route only when the dialog is accepted. ShowModal must run first.
 * It stores the edit mode, the database and the route's Id, and btnOKClick passes all three to the
 * outbound route check before it lets the dialog close.
 */
#include "ui/formOutboundRouteProperties.h"

#include "core/DBInterface.h"
#include "records/OutboundRoute.h"
#include "ui/fmeOutboundRouteProperties.h"
#include "ui/kxDialog.h"
#include "ui/kxMessages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

TfrmOutsideRouteProperties::TfrmOutsideRouteProperties(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmOutsideRouteProperties"));
    setWindowTitle(tr("Outbound Route Properties"));
    frameOutboundRouteProperties1 = new TframeOutboundRouteProperties(this);
    frameOutboundRouteProperties1->setObjectName(QStringLiteral("frameOutboundRouteProperties1"));
    frameOutboundRouteProperties1->setMinimumSize(520, 340);
    auto* content = new QVBoxLayout;
    content->addWidget(frameOutboundRouteProperties1);
    // OK is wired to btnOKClick rather than to accept, so the dialog closes only once the checks
    // pass; Cancel rejects at once.
    KxUi::LayOutWithOkCancel(*this, content, btnOK, btnCancel, [this] { btnOKClick(); });
}

int TfrmOutsideRouteProperties::ShowModal(TEditMode mode, TDBInterface& db, TOutboundRoute& route)
{
    m_mode = mode;
    m_db = &db;
    // Kept for btnOKClick, which passes it with the mode to the route check.
    m_id = route.Id;
    frameOutboundRouteProperties1->OutboundRoute2Frame(db, route);
    frameOutboundRouteProperties1->SetEditable(true);
    frameOutboundRouteProperties1->edtOutboundRouteName->setFocus();
    const int result = KxUi::ExecModal(*this);
    // On Cancel the route is left as it was; only an accepted dialog writes the frame's values
    // into it.
    if (result == QDialog::Accepted) frameOutboundRouteProperties1->OutboundRouteFromFrame(route);
    return result;
}

void TfrmOutsideRouteProperties::btnOKClick()
{
    const TframeOutboundRouteProperties& f = *frameOutboundRouteProperties1;
    // With no trunk selected (index -1), an empty string goes to the check instead of whatever
    // text the combo box shows.
    const QString trunk = f.cboTrunkToUse->currentIndex() >= 0 ? f.cboTrunkToUse->currentText() : QString();
    if (!KxUi::PassesChecks(*this,
                            RecordChecks::CheckOutboundRoute(*m_db, m_mode, f.edtOutboundRouteName->text(), trunk, m_id)))
        return;
    accept();
}
