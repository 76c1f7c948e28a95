#pragma once
// Building blocks shared by the dialogs.
#include <QDialog>
#include <QLayout>
#include <QPushButton>
#include <functional>

struct TCheckResult;

namespace KxUi {

// Lays out the dialog: its content above a row with OK (the default button,
// named btnOK, running onOK) and Cancel (named btnCancel, rejecting); the
// dialog keeps the size its content needs.
void LayOutWithOkCancel(QDialog& dialog, QLayout* content, QPushButton*& btnOK, QPushButton*& btnCancel,
                        std::function<void()> onOK);

// A property dialog's answer to its checks: true when they passed; else the
// failing check's message is shown in an information box, the focus goes to
// the control it names (a child of the dialog) and the dialog stays open.
bool PassesChecks(QDialog& dialog, const TCheckResult& result);

} // namespace KxUi
