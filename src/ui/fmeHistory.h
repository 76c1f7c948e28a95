#pragma once
// The History page: every commit and download, newest first (time, action,
// operator, server, outcome), and for the one selected its files and the
// engine's reply to the reload.
#include <QJsonObject>
#include <QWidget>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class TframeHistory : public QWidget {
    Q_OBJECT
public:
    explicit TframeHistory(QWidget* parent = nullptr);

    QPushButton* btnReloadHistory = nullptr;
    QLabel* lblHistorySummary = nullptr;
    QTreeWidget* tvHistory = nullptr;
    QTreeWidget* tvHistoryFiles = nullptr;
    QPlainTextEdit* memHistoryReply = nullptr;

    // Reads the history file again (path: CommitHistory's by default).
    void LoadHistory(const QString& path = QString());

private:
    void showEntry();
    std::vector<QJsonObject> m_entries; // newest first
};
