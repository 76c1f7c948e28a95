#pragma once
// What the two dialplan extension dialogs (with and without voicemail) share:
// they differ only in their frame.
#include "core/RecordChecks.h"
#include "ui/kxMessages.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>

class QPushButton;
class TDBInterface;
class TframeExtensionBase;

class TfrmDPExtensionBase : public QDialog {
    Q_OBJECT
public:
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnOKClick();

protected:
    explicit TfrmDPExtensionBase(QWidget* owner) : QDialog(owner) {}
    // Puts the kind's frame above the OK/Cancel row.
    void SetUp(TframeExtensionBase* frame);

    // Fills the frame (the number dialled, disabled in edit mode: it names
    // the entry's files), shows the dialog and on OK copies the controls into
    // the entry. A new entry is named after its number; an existing entry
    // keeps its name.
    template <class TEntry>
    int ShowEntry(TEditMode mode, TDBInterface& db, TEntry& entry)
    {
        Fill(mode, db, entry.NumberDialled, entry.ExtToRing, entry.Call_Timeout);
        const int result = KxUi::ExecModal(*this);
        if (result == QDialog::Accepted) {
            entry.NumberDialled = RecordChecks::ParseExtension(NumberText());
            if (mode == TEditMode::Add) entry.Name = NumberText().trimmed();
            entry.ExtToRing = RecordChecks::ParseExtension(ExtensionText());
            entry.Call_Timeout = Seconds();
        }
        return result;
    }

    void showEvent(QShowEvent* event) override;
    void FormShow();

private:
    void Fill(TEditMode mode, const TDBInterface& db, int numberDialled, int extToRing, int callTimeout);
    QString NumberText() const;
    QString ExtensionText() const;
    int Seconds() const;

    TframeExtensionBase* m_frame = nullptr;
    TEditMode m_mode = TEditMode::Add;
    const TDBInterface* m_db = nullptr;
};
