#pragma once
// The about box: version, maker, what Kestrix is, and thanks.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* owner = nullptr);

    int ShowModal();
    // The about text; line breaks are carriage returns.
    static QString AboutText();

    QPlainTextEdit* memAbout = nullptr;
    QLabel* lblPicture = nullptr;
    QLabel* lblPoweredBy = nullptr;
    QPushButton* btnOK = nullptr;
};
