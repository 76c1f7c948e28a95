/*
 * Shows a trunk on the trunk frame in an OK/Cancel dialog and, when the dialog is accepted, writes
 * the frame back into the caller's trunk. On OK, btnOKClick runs the name check and then a trial
 * read of the frame into a scratch copy. Either failure keeps the dialog open with what was typed.
 * The mode, the database and the trunk pointer that btnOKClick uses are stored by ShowModal, so
 * ShowModal must come first.
 */
#include "ui/formTrunkProperties.h"

#include "core/DBInterface.h"
#include "store/KXCB.h"
#include "store/KxError.h"
#include "records/Gateway.h"
#include "ui/fmeTrunkProperties.h"
#include "ui/kxDialog.h"
#include "ui/kxKeyValueGrid.h"
#include "ui/kxMessages.h"

#include <QComboBox>
#include <QVBoxLayout>

TfrmTrunkProperties::TfrmTrunkProperties(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmTrunkProperties"));
    setWindowTitle(tr("Trunk Properties"));
    frameTrunkProperties1 = new TframeTrunkProperties(this);
    frameTrunkProperties1->setObjectName(QStringLiteral("frameTrunkProperties1"));
    frameTrunkProperties1->setMinimumSize(480, 420);
    auto* content = new QVBoxLayout;
    content->addWidget(frameTrunkProperties1);
    KxUi::LayOutWithOkCancel(*this, content, btnOK, btnCancel, [this] { btnOKClick(); });
}

int TfrmTrunkProperties::ShowModal(TEditMode mode, const TKXControlBlock& settings, TGateway& trunk,
                                   TDBInterface& db)
{
    m_mode = mode;
    m_db = &db;
    m_trunk = &trunk;
    TframeTrunkProperties& f = *frameTrunkProperties1;
    f.FillProviderList();
    f.SetEditable(true);
    f.Trunk2Frame(trunk);
    f.vleTrunkProperties->SetKeyColWidth(settings.TrunkKeyColWidth);
    // The provider can be chosen only when adding; an existing trunk keeps its own.
    f.cboTrunkType->setEnabled(mode == TEditMode::Add);
    // The provider of an existing trunk is fixed; its properties stay editable.
    f.vleTrunkProperties->setEnabled(f.cboTrunkType->currentIndex() >= 0);
    f.vleTrunkProperties->setFocus();
    const int result = KxUi::ExecModal(*this);
    // Only an accepted dialog changes trunk; on Cancel it is left untouched.
    if (result == QDialog::Accepted) f.TrunkFromFrame(trunk);
    return result;
}

void TfrmTrunkProperties::btnOKClick()
{
    const TframeTrunkProperties& f = *frameTrunkProperties1;
    // The name is read from the property grid's "Trunk name" row, and the stored trunk's Id goes
    // with it to the check.
    if (!KxUi::PassesChecks(*this, RecordChecks::CheckTrunk(*m_db, m_mode, f.vleTrunkProperties->Value(
                                                                              QStringLiteral("Trunk name")),
                                                            m_trunk->Id)))
        return;
    // A number the grid cannot read would otherwise fail after the dialog
    // closed, losing what was typed: it is refused here instead.
    try {
        TGateway scratch;
        // The scratch record starts from the stored trunk's fields, so TrunkFromFrame is tried on
        // a full record while the real trunk stays unchanged until ShowModal copies the frame
        // after acceptance.
        scratch.CopyFieldsFrom(*m_trunk);
        f.TrunkFromFrame(scratch);
    } catch (const EKXError& e) {
        // The error's message is shown and the dialog stays open.
        KxUi::Inform(this, e.Message);
        return;
    }
    accept();
}
