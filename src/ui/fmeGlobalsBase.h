#pragma once
// What the global settings pages share: a two-column form (caption left,
// control right) whose every control carries a hint naming the engine
// setting it writes.
#include <QFrame>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSpinBox;

class TframeGlobalsBase : public QFrame {
    Q_OBJECT
protected:
    explicit TframeGlobalsBase(QWidget* parent = nullptr);

    QLineEdit* AddEdit(const char* name, const QString& caption, const QString& hint);
    QCheckBox* AddCheck(const char* name, const QString& caption, const QString& hint);
    // A spin edit from 0 to max.
    QSpinBox* AddSpin(const char* name, const QString& caption, int max, const QString& hint);
    // A drop-down list without free text.
    QComboBox* AddDropDown(const char* name, const QString& caption, const QString& hint);

    // Hints. The file names are those of the generated files on the server.
    static QString InternalHint(const char* parameter);
    static QString ExternalHint(const char* parameter);
    // A profile setting that follows a global variable of vars.xml while the
    // control shows that variable's value.
    static QString InternalReferenceHint(const char* parameter, const char* variable);
    static QString ExternalReferenceHint(const char* parameter, const char* variable);
    static QString VariableHint(const char* variable);

private:
    void addRow(QLabel* caption, QWidget* control, const QString& hint, int width);
    QGridLayout* m_grid = nullptr;
    int m_row = 0;
};
