/*
 * Lays out four rows of four octet edits, each holding up to three characters, and checks them
 * with NetworkChecks before accepting. An event filter on every edit steers typing: a dot or a
 * third digit moves on to the next octet, other non-digits are dropped, and octets completed in
 * the current-address row are copied into the new-address and gateway rows. OK is enabled only
 * while all sixteen edits hold text, and ShowModal turns each accepted row into a plain dotted
 * address.
 */
#include "ui/changeipaddress.h"

#include "core/NetworkChecks.h"
#include "ui/kxDialog.h"
#include "ui/kxMessages.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Parallel to row(): index 0 is current, 1 new, 2 netmask, 3 gateway; the names seed the object
// names of the labels and edits.
const char* const RowNames[4] = {"edtCurrentIP", "edtNewIP", "edtNetmask", "edtGateway"};
const char* const RowCaptions[4] = {"Current IP Address", "New (Static) IP Address", "Netmask", "Gateway"};
} // namespace

TfrmChangeIPAddress::TfrmChangeIPAddress(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmChangeIPAddress"));
    setWindowTitle(tr("Change IP Address"));

    actOK = new QAction(tr("OK"), this);
    actOK->setObjectName(QStringLiteral("actOK"));
    connect(actOK, &QAction::triggered, this, &TfrmChangeIPAddress::actOKExecute);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    int gridRow = 0;
    for (int r = 0; r < 4; ++r) {
        auto* label = new QLabel(tr(RowCaptions[r]), this);
        // Drops the three-letter prefix: "edtCurrentIP" gives "lblCurrentIP".
        label->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(RowNames[r]).mid(3));
        grid->addWidget(label, gridRow, 0);
        grid->setColumnMinimumWidth(1, 12);
        for (int i = 0; i < 4; ++i) {
            auto* edit = new QLineEdit(this);
            // Named by row and 1-based position: row 1 with i = 2 gives "edtNewIP3".
            edit->setObjectName(QString::fromLatin1(RowNames[r]) + QString::number(i + 1));
            edit->setMaxLength(3);
            edit->setAlignment(Qt::AlignCenter);
            // Room for four digits plus padding, enough for a three-digit octet.
            edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
            edit->installEventFilter(this);
            connect(edit, &QLineEdit::textChanged, this, &TfrmChangeIPAddress::alMainUpdate);
            row(r)[i] = edit;
            // Octets sit in grid columns 2, 4, 6 and 8 with the dots in 3, 5 and 7; column 1 is a
            // 12-pixel gap after the label.
            grid->addWidget(edit, gridRow, 2 + 2 * i);
            if (i < 3) grid->addWidget(new QLabel(QStringLiteral("."), this), gridRow, 3 + 2 * i, Qt::AlignBottom);
        }
        if (r == 1) {
            const QString hint = tr("The new static IP address that you want KestrixPBX to have");
            label->setToolTip(hint);
            for (QLineEdit* e : edtNewIP) e->setToolTip(hint);
        }
        // Grid rows end up as current 0, bevel 1, new 2, netmask 3, gateway 4.
        ++gridRow;
        if (r == 0) {
            // The bevel between the address the server has and the new settings.
            auto* bevel = new QFrame(this);
            bevel->setObjectName(QStringLiteral("Bevel1"));
            bevel->setFrameShape(QFrame::HLine);
            bevel->setFrameShadow(QFrame::Sunken);
            // Spans all nine columns, from the label to the last octet.
            grid->addWidget(bevel, gridRow++, 0, 1, 9);
        }
    }

    KxUi::LayOutWithOkCancel(*this, grid, btnOK, btnCancel, [this] { actOK->trigger(); });
    // Keeps the OK button's enabled state in step with actOK, which alMainUpdate sets.
    connect(actOK, &QAction::changed, btnOK, [this] { btnOK->setEnabled(actOK->isEnabled()); });
    // All edits start empty, so OK starts disabled.
    alMainUpdate();
}

QLineEdit** TfrmChangeIPAddress::row(int r)
{
    switch (r) {
    case 0: return edtCurrentIP;
    case 1: return edtNewIP;
    case 2: return edtNetmask;
    // Any row other than 0 to 2 maps to the gateway row.
    default: return edtGateway;
    }
}

QLineEdit* const* TfrmChangeIPAddress::row(int r) const { return const_cast<TfrmChangeIPAddress*>(this)->row(r); }

QString TfrmChangeIPAddress::RowText(int r) const
{
    QStringList octets;
    for (int i = 0; i < 4; ++i) octets << row(r)[i]->text();
    return octets.join(u'.');
}

int TfrmChangeIPAddress::ShowModal(QString& current, QString& newAddress, QString& netmask, QString& gateway)
{
    const QStringList mask{QStringLiteral("255"), QStringLiteral("255"), QStringLiteral("255"), QStringLiteral("0")};
    for (int i = 0; i < 4; ++i) edtNetmask[i]->setText(mask[i]);
    // The address the server is reached on now, when it is a dotted address;
    // the new address and the gateway usually share its first three octets.
    if (NetworkChecks::ParseAddress(current.trimmed())) {
        const QStringList octets = current.trimmed().split(u'.');
        for (int i = 0; i < 4; ++i) edtCurrentIP[i]->setText(octets[i]);
        // The fourth octet of the new address and of the gateway stays empty, so OK stays disabled
        // until the user types them.
        for (int i = 0; i < 3; ++i) {
            edtNewIP[i]->setText(octets[i]);
            edtGateway[i]->setText(octets[i]);
        }
    }
    alMainUpdate();
    const int result = KxUi::ExecModal(*this);
    if (result == QDialog::Accepted) {
        auto plain = [this](int r) { return NetworkChecks::FormatAddress(*NetworkChecks::ParseAddress(RowText(r))); };
        current = plain(0);
        newAddress = plain(1);
        netmask = plain(2);
        gateway = plain(3);
    }
    return result;
}

void TfrmChangeIPAddress::alMainUpdate()
{
    bool filled = true;
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 4; ++i) filled = filled && !row(r)[i]->text().isEmpty();
    actOK->setEnabled(filled);
}

void TfrmChangeIPAddress::actOKExecute()
{
    // The OK button triggers actOK through the layout's callback; this returns early while any
    // edit is empty.
    if (!actOK->isEnabled()) return;
    if (!KxUi::PassesChecks(*this, NetworkChecks::CheckNewAddress(RowText(0), RowText(1), RowText(2), RowText(3))))
        return;
    accept();
}

void TfrmChangeIPAddress::FocusOctet(QLineEdit* edit)
{
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll(); // typing replaces what is there
}

bool TfrmChangeIPAddress::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // A key press on any of the sixteen octet edits goes to OctetKeyPress, whose true result
        // swallows the key.
        for (int r = 0; r < 4; ++r)
            for (int i = 0; i < 4; ++i)
                if (row(r)[i] == watched)
                    return OctetKeyPress(r, i, static_cast<QKeyEvent*>(event)->text());
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrmChangeIPAddress::OctetKeyPress(int r, int index, const QString& text)
{
    // Keys without text (arrows, Home) and control characters (backspace,
    // tab, the shortcuts' Ctrl+A, Ctrl+V) go their usual way.
    if (text.size() != 1 || text[0].unicode() < 32 || text[0].unicode() == 127) return false;
    const QChar c = text[0];
    QLineEdit* edit = row(r)[index];
    if (c == u'.') {
        if (index < 3) FocusOctet(row(r)[index + 1]);
        return true;
    }
    // Letters and other printable characters never reach the edit.
    if (c < u'0' || c > u'9') return true; // only digits make an octet
    // In the last octet, digits go in normally; the three-character limit stops a fourth.
    if (index == 3) return false;

    QString remaining = edit->text();
    // Counts what stays once typing replaces any selection: "19" with nothing selected leaves 2,
    // so the digit completes the octet; with all of "192" selected, 0 remain and the digit is
    // typed normally.
    if (edit->hasSelectedText()) remaining.remove(edit->selectionStart(), edit->selectedText().size());
    // With fewer than two digits remaining, the digit goes in normally and focus stays.
    if (remaining.size() != 2) return false;
    // The third digit completes the octet.
    edit->insert(c);
    if (r == 0) {
        // The new address and the gateway usually share the current address's
        // first octets.
        edtNewIP[index]->setText(edit->text());
        edtGateway[index]->setText(edit->text());
    }
    // index is below 3 here, so the next octet exists.
    FocusOctet(row(r)[index + 1]);
    return true;
}
