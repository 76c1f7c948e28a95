/*
 * Shared body of the two dialplan extension dialogs. SetUp places a derived dialog's frame above
 * the OK/Cancel row. Fill loads that frame with every user's extension and the entry's values. The
 * OK handler validates the frame's number, extension and seconds before accepting. SetUp must run
 * before Fill, since Fill and the accessors work through m_frame.
 */
#include "ui/formDPExtensionBase.h"

#include "core/DBInterface.h"
#include "records/User.h"
#include "records/UserList.h"
#include "ui/fmeExtensionBase.h"
#include "ui/kxDialog.h"

#include <QVBoxLayout>

void TfrmDPExtensionBase::SetUp(TframeExtensionBase* frame)
{
    m_frame = frame;
    // Reparenting makes the dialog own the frame, so it is deleted with the dialog.
    frame->setParent(this);
    frame->setMinimumWidth(420);
    auto* content = new QVBoxLayout;
    content->addWidget(frame);
    KxUi::LayOutWithOkCancel(*this, content, btnOK, btnCancel, [this] { btnOKClick(); });
}

void TfrmDPExtensionBase::Fill(TEditMode mode, const TDBInterface& db, int numberDialled, int extToRing,
                               int callTimeout)
{
    m_mode = mode;
    m_db = &db;
    QStringList extensions;
    // The choices are the users' extension numbers as text, in the order of the user list.
    for (const auto& u : *db.Users) extensions << QString::number(u->Extension);
    m_frame->FillExtensions(extensions);
    {
        // The entry names its extension; the number must not pick another.
        const QSignalBlocker block(m_frame->edtDialledNumber);
        // A new entry whose number is 0 or less shows an empty field rather than "0"; an edited
        // entry always shows its number.
        m_frame->edtDialledNumber->setText(mode == TEditMode::Edit || numberDialled > 0 ? QString::number(numberDialled)
                                                                                         : QString());
    }
    m_frame->SelectExtension(QString::number(extToRing));
    m_frame->spSeconds->setValue(callTimeout);
    m_frame->SetEditable(true);
    // Only a new entry may change its number.
    m_frame->edtDialledNumber->setEnabled(mode == TEditMode::Add);
}

void TfrmDPExtensionBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmDPExtensionBase::FormShow()
{
    if (m_mode == TEditMode::Edit) m_frame->cboExtension->setFocus();
    else m_frame->edtDialledNumber->setFocus();
}

void TfrmDPExtensionBase::btnOKClick()
{
    if (!KxUi::PassesChecks(*this, RecordChecks::CheckDialplanExtension(*m_db, m_mode, NumberText(), ExtensionText(),
                                                                        Seconds())))
        return;
    accept();
}

QString TfrmDPExtensionBase::NumberText() const { return m_frame->edtDialledNumber->text(); }

QString TfrmDPExtensionBase::ExtensionText() const
{
    // With nothing selected this gives an empty string rather than whatever text the combo box
    // holds.
    return m_frame->cboExtension->currentIndex() >= 0 ? m_frame->cboExtension->currentText() : QString();
}

int TfrmDPExtensionBase::Seconds() const { return m_frame->spSeconds->value(); }
