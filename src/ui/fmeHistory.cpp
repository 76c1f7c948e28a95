/*
 * Shows the history of commits and downloads read through CommitHistory. The top list shows the
 * entries newest first, and the panes below show the selected entry's files and the engine's
 * messages. LoadHistory reads the file, keeps the entries reversed in m_entries and tags each list
 * row with its index there. showEntry runs on every change of the current row, looks the entry up
 * by that index and fills the file list and the text pane. m_entries and the rows are rebuilt
 * together, and only in LoadHistory.
 */
#include "ui/fmeHistory.h"

#include "core/CommitHistory.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QJsonArray>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

TframeHistory::TframeHistory(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    btnReloadHistory = new QPushButton(QIcon::fromTheme(QStringLiteral("view-refresh")), tr("&Reload"), this);
    btnReloadHistory->setObjectName(QStringLiteral("btnReloadHistory"));
    btnReloadHistory->setToolTip(tr("Read the history again"));
    lblHistorySummary = new QLabel(this);
    lblHistorySummary->setObjectName(QStringLiteral("lblHistorySummary"));
    lblHistorySummary->setWordWrap(true);
    top->addWidget(btnReloadHistory);
    top->addWidget(lblHistorySummary, 1);
    layout->addLayout(top);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("splHistory"));
    tvHistory = new QTreeWidget(split);
    tvHistory->setObjectName(QStringLiteral("tvHistory"));
    tvHistory->setHeaderLabels({tr("Time"), tr("Action"), tr("Operator"), tr("Server"), tr("Outcome")});
    tvHistory->setRootIsDecorated(false);
    tvHistory->setAlternatingRowColors(true);
    // Columns size to their contents, and the last one, Outcome, takes the remaining width.
    tvHistory->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tvHistory->header()->setStretchLastSection(true);

    auto* lower = new QSplitter(Qt::Horizontal, split);
    tvHistoryFiles = new QTreeWidget(lower);
    tvHistoryFiles->setObjectName(QStringLiteral("tvHistoryFiles"));
    tvHistoryFiles->setHeaderLabels({tr("File"), tr("Action"), tr("Outcome")});
    tvHistoryFiles->setRootIsDecorated(false);
    tvHistoryFiles->setAlternatingRowColors(true);
    tvHistoryFiles->header()->setStretchLastSection(true);
    memHistoryReply = new QPlainTextEdit(lower);
    memHistoryReply->setObjectName(QStringLiteral("memHistoryReply"));
    memHistoryReply->setReadOnly(true);
    memHistoryReply->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memHistoryReply->setPlaceholderText(tr("The engine's reply to the reload and the messages of the selected entry"));
    lower->addWidget(tvHistoryFiles);
    lower->addWidget(memHistoryReply);
    // The file list gets three parts of the width and the message pane two.
    lower->setStretchFactor(0, 3);
    lower->setStretchFactor(1, 2);
    split->addWidget(tvHistory);
    split->addWidget(lower);
    layout->addWidget(split, 1);

    // The signal's item arguments are dropped, and showEntry reads currentItem itself.
    connect(tvHistory, &QTreeWidget::currentItemChanged, this, &TframeHistory::showEntry);
    // The lambda drops the clicked flag and calls LoadHistory without a path argument.
    connect(btnReloadHistory, &QPushButton::clicked, this, [this] { LoadHistory(); });
}

void TframeHistory::LoadHistory(const QString& path)
{
    // An empty path means the default history file from CommitHistory::FilePath().
    const CommitHistory::TReadResult read = CommitHistory::Read(path.isEmpty() ? CommitHistory::FilePath() : path);
    // Stored in reverse, so index 0 is the last entry read and is shown first.
    m_entries.assign(read.Entries.rbegin(), read.Entries.rend());
    tvHistory->clear();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const QJsonObject& o = m_entries[i];
        // Time is parsed as ISO 8601. If that fails, the row shows the raw Time text instead.
        const QDateTime t = QDateTime::fromString(o.value(QStringLiteral("Time")).toString(), Qt::ISODate);
        const bool ok = o.value(QStringLiteral("Ok")).toBool();
        const int n = o.value(QStringLiteral("Files")).toArray().size();
        // Example: Ok true and three files gives "done, 3 file(s)". A missing Files array counts
        // as 0.
        const QString outcome = (ok ? tr("done") : tr("failed")) + tr(", %n file(s)", nullptr, n);
        auto* item = new QTreeWidgetItem(tvHistory, {t.isValid() ? QLocale().toString(t.toLocalTime(), QLocale::ShortFormat)
                                                                  : o.value(QStringLiteral("Time")).toString(),
                                                     o.value(QStringLiteral("Action")).toString(),
                                                     o.value(QStringLiteral("Operator")).toString(),
                                                     o.value(QStringLiteral("Server")).toString(), outcome});
        // The row keeps its index into m_entries, and showEntry reads it back.
        item->setData(0, Qt::UserRole, int(i));
        // The icon sits in column 4, Outcome.
        item->setIcon(4, QIcon::fromTheme(ok ? QStringLiteral("dialog-ok") : QStringLiteral("dialog-error")));
    }
    QString summary = m_entries.empty() ? tr("No commit or download has been entered yet.")
                                        : tr("%n entries, newest first.", nullptr, int(m_entries.size()));
    // Example: "5 entries, newest first. 2 damaged line(s) of the history were skipped."
    if (read.Unreadable > 0) summary += u' ' + tr("%n damaged line(s) of the history were skipped.", nullptr, read.Unreadable);
    lblHistorySummary->setText(summary);
    // Setting the current item also reaches showEntry through the signal. The direct call makes
    // the panes match even when the list is empty and no row becomes current.
    if (tvHistory->topLevelItemCount() > 0) tvHistory->setCurrentItem(tvHistory->topLevelItem(0));
    showEntry();
}

void TframeHistory::showEntry()
{
    tvHistoryFiles->clear();
    memHistoryReply->clear();
    const QTreeWidgetItem* item = tvHistory->currentItem();
    // With no current row, both panes stay empty.
    if (!item) return;
    const size_t i = size_t(item->data(0, Qt::UserRole).toInt());
    // Ignores a row whose stored index does not fit m_entries.
    if (i >= m_entries.size()) return;
    const QJsonObject& o = m_entries[i];
    // A missing Files array gives an empty file list.
    for (const QJsonValue& v : o.value(QStringLiteral("Files")).toArray()) {
        const QJsonObject f = v.toObject();
        new QTreeWidgetItem(tvHistoryFiles, {f.value(QStringLiteral("File")).toString(),
                                             f.value(QStringLiteral("Action")).toString(),
                                             f.value(QStringLiteral("Outcome")).toString()});
    }
    tvHistoryFiles->resizeColumnToContents(0);
    QStringList text;
    const QString reload = o.value(QStringLiteral("Reload")).toString();
    // An empty Reload text is left out, but the Domain line is always added, even when empty.
    if (!reload.isEmpty()) text << tr("Reload: %1").arg(reload);
    for (const QJsonValue& m : o.value(QStringLiteral("Messages")).toArray()) text << m.toString();
    text << tr("Domain: %1").arg(o.value(QStringLiteral("Domain")).toString());
    // Paragraphs are separated by a blank line.
    memHistoryReply->setPlainText(text.join(QStringLiteral("\n\n")));
}
