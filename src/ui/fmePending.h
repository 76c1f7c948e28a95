#pragma once
// The Pending changes page: every change waiting for a commit, and for the
// one selected, what it does to the server's file, as a unified diff against
// the untouched copy of what the server sent.
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class TDBInterface;

class TframePending : public QWidget {
    Q_OBJECT
public:
    explicit TframePending(QWidget* parent = nullptr);

    QLabel* lblPendingSummary = nullptr;
    QTreeWidget* tvPending = nullptr;
    QLabel* lblDiffNote = nullptr;
    QPlainTextEdit* memDiff = nullptr;
    QPushButton* btnDropPending = nullptr;

    // Fills the list from the database interface's pending changes; keeps the
    // selection where it can. db may be null (nothing is shown).
    void ShowPending(const TDBInterface* db);
    // The list positions of the selected rows.
    QList<int> SelectedEntries() const;

signals:
    void DropRequested();

private:
    void showDiff();
    const TDBInterface* m_db = nullptr;
};
