/*
 * Builds a fixed-size about box: the application picture, a read-only text, a "Powered by" line
 * with the engine's name in larger bold type, and an OK button. ShowModal fills the text from
 * AboutText and sizes the text box to the longest line and the line count before it runs the
 * dialog.
 */
#include "ui/about.h"

#include "ui/kxIcons.h"
#include "ui/kxMessages.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmAbout::TfrmAbout(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(tr("About"));
    // A fixed dialog border: no resizing, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    lblPicture = new QLabel(this);
    lblPicture->setObjectName(QStringLiteral("lblPicture"));
    lblPicture->setPixmap(KxIcons::AppPicture(96));
    lblPicture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    memAbout = new QPlainTextEdit(this);
    memAbout->setObjectName(QStringLiteral("memAbout"));
    memAbout->setReadOnly(true);
    memAbout->setLineWrapMode(QPlainTextEdit::NoWrap);
    memAbout->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memAbout->setFrameShape(QFrame::NoFrame);
    // Window-coloured background with a viewport that does not fill itself, so the text sits on
    // the dialog colour like a label.
    memAbout->setBackgroundRole(QPalette::Window);
    memAbout->viewport()->setBackgroundRole(QPalette::Window);
    memAbout->viewport()->setAutoFillBackground(false);

    lblPoweredBy = new QLabel(tr("Powered by"), this);
    lblPoweredBy->setObjectName(QStringLiteral("lblPoweredBy"));
    auto* engine = new QLabel(QStringLiteral("FreeSWITCH"), this);
    engine->setObjectName(QStringLiteral("lblEngine"));
    QFont f = engine->font();
    f.setBold(true);
    // The engine's name at 1.4 times the base size; a 9 pt font becomes 12.6 pt.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    engine->setFont(f);

    auto* box = new QDialogButtonBox(this);
    btnOK = box->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    // The picture spans the three text rows in column 0; the button box spans both columns below
    // them.
    grid->addWidget(lblPicture, 0, 0, 3, 1);
    grid->addWidget(memAbout, 0, 1);
    grid->addWidget(lblPoweredBy, 1, 1);
    grid->addWidget(engine, 2, 1);
    grid->addWidget(box, 3, 0, 1, 2);
    // The dialog's size follows its contents, so the memo's fixed size set in ShowModal decides
    // the dialog's size.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

QString TfrmAbout::AboutText()
{
    return QStringLiteral("Kestrix v0.99.3 ALPHA") + u' ' + QStringLiteral("Copyright 2026 The Kestrix developers.")
           + QStringLiteral("\r\r")
           + QStringLiteral("Kestrix is a software PBX which uses the enterprise class, FreeSWITCH telephony engine "
                            "at it's core.")
           + QStringLiteral("\r\r")
           + QStringLiteral("With thanks to the FreeSWITCH project and its contributors, who make the engine.");
}

int TfrmAbout::ShowModal()
{
    // AboutText builds the text with carriage returns; it goes through CRToLF before being split
    // on line feeds below.
    const QString text = KxUi::CRToLF(AboutText());
    memAbout->setPlainText(text);
    // Wide enough for the longest line where the screen allows; the scroll bar
    // takes over beyond that.
    const QFontMetrics fm(memAbout->font());
    int widest = 0;
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines) widest = qMax(widest, fm.horizontalAdvance(line));
    // Width is the widest line plus 24 pixels, capped at 900; height is line spacing times the
    // number of lines plus 24. A widest line of 600 px and 5 lines of 15 px give 624 by 99; a
    // 1000-px line gives 900 and a horizontal scroll bar.
    memAbout->setFixedSize(qMin(widest + 24, 900), fm.lineSpacing() * int(lines.size()) + 24);
    return KxUi::ExecModal(*this);
}
