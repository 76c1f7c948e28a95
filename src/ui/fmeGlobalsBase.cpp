/*
 * Lays out the rows of the global settings pages in a grid: column 0 holds the caption, column 1
 * the control, and column 2 takes the spare width. Each Add call creates its control through the
 * KxFrame helpers, places it on the next row and gives caption and control the same tooltip. The
 * hint builders turn a parameter or variable name into that tooltip text. m_row counts rows in
 * call order, so a page's constructor fixes the order on screen.
 */
#include "ui/fmeGlobalsBase.h"
#include "ui/kxFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

using namespace KxFrame;

namespace {
// Every line edit is 320 pixels wide. Spins and drop-downs are 110.
constexpr int EditWidth = 320;
constexpr int SpinWidth = 110;

QString profileHint(const char* parameter, const char* file)
{
    // Example: ("tls-only", "external.xml") gives "Sets tls-only in external.xml." Both names are
    // read as Latin-1.
    return TframeGlobalsBase::tr("Sets %1 in %2.").arg(QString::fromLatin1(parameter), QString::fromLatin1(file));
}

QString referenceHint(const char* parameter, const char* file, const char* variable)
{
    // Example: ("sip-port", "internal.xml", "internal_sip_port") names the parameter and file on
    // the first line. The second line says the profile follows internal_sip_port only while the
    // control shows that variable's value.
    return TframeGlobalsBase::tr("Sets %1 in %2.\nWhile this shows the value of the global variable %3 "
                                 "(vars.xml), the profile keeps following that variable; any other value is "
                                 "fixed in the profile.")
        .arg(QString::fromLatin1(parameter), QString::fromLatin1(file), QString::fromLatin1(variable));
}
} // namespace

TframeGlobalsBase::TframeGlobalsBase(QWidget* parent) : QFrame(parent)
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 4, 0, 0);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(6);
    // Captions and controls keep their width; the room left over stays on the
    // right. The caption column is as wide on every page (the widest caption
    // of all), so the controls do not move when another page is selected.
    m_grid->setColumnMinimumWidth(0, fontMetrics().horizontalAdvance(QStringLiteral("Force Subscription Domain")) + 8);
    m_grid->setColumnStretch(2, 1);
    // Only row 100 stretches, so the rows stay packed at the top while a page has fewer than 100
    // rows.
    m_grid->setRowStretch(100, 1);
}

void TframeGlobalsBase::addRow(QLabel* caption, QWidget* control, const QString& hint, int width)
{
    // The same hint goes on the control and on its caption, so hovering either one shows it.
    control->setToolTip(hint);
    // A null caption comes from AddCheck and leaves column 0 of that row empty.
    if (caption) {
        caption->setToolTip(hint);
        m_grid->addWidget(caption, m_row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    // A width of 0, as AddCheck passes, leaves the control at its natural width.
    if (width > 0) control->setFixedWidth(width);
    m_grid->addWidget(control, m_row, 1, Qt::AlignLeft | Qt::AlignVCenter);
    // The row counter advances even without a caption, so each Add call takes exactly one row.
    ++m_row;
}

QLineEdit* TframeGlobalsBase::AddEdit(const char* name, const QString& caption, const QString& hint)
{
    QLineEdit* e = Edit(name, this);
    addRow(Caption(caption, this, e), e, hint, EditWidth);
    return e;
}

QCheckBox* TframeGlobalsBase::AddCheck(const char* name, const QString& caption, const QString& hint)
{
    QCheckBox* c = Check(name, caption, this);
    addRow(nullptr, c, hint, 0);
    return c;
}

QSpinBox* TframeGlobalsBase::AddSpin(const char* name, const QString& caption, int max, const QString& hint)
{
    QSpinBox* s = Spin(name, 0, max, 0, this);
    addRow(Caption(caption, this, s), s, hint, SpinWidth);
    return s;
}

QComboBox* TframeGlobalsBase::AddDropDown(const char* name, const QString& caption, const QString& hint)
{
    QComboBox* c = DropDown(name, this);
    // Drop-downs share the narrow spin width.
    addRow(Caption(caption, this, c), c, hint, SpinWidth);
    return c;
}

QString TframeGlobalsBase::InternalHint(const char* parameter) { return profileHint(parameter, "internal.xml"); }

QString TframeGlobalsBase::ExternalHint(const char* parameter) { return profileHint(parameter, "external.xml"); }

QString TframeGlobalsBase::InternalReferenceHint(const char* parameter, const char* variable)
{
    return referenceHint(parameter, "internal.xml", variable);
}

QString TframeGlobalsBase::ExternalReferenceHint(const char* parameter, const char* variable)
{
    return referenceHint(parameter, "external.xml", variable);
}

QString TframeGlobalsBase::VariableHint(const char* variable)
{
    // Example: "default_areacode" gives "Sets the global variable default_areacode in vars.xml."
    return tr("Sets the global variable %1 in vars.xml.").arg(QString::fromLatin1(variable));
}
