/*
 * Shows the changes queued for commit and, for a single selected change, a note and a diff of what
 * it would do to the server's file. ShowPending rebuilds the tree from the interface's
 * FilesNeedingCommiting, asks PreviewPendingChange for each entry's state, and keeps the interface
 * in m_db. showDiff runs on every selection change and asks for the preview again for the one
 * selected row. Each row stores its list position in Qt::UserRole, which SelectedEntries returns
 * sorted. The drop button only emits DropRequested; the frame itself removes nothing.
 */
#include "ui/fmePending.h"

#include "core/DBInterface.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

TframePending::TframePending(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* top = new QHBoxLayout;
    lblPendingSummary = new QLabel(this);
    lblPendingSummary->setObjectName(QStringLiteral("lblPendingSummary"));
    lblPendingSummary->setWordWrap(true);
    btnDropPending = new QPushButton(QIcon::fromTheme(QStringLiteral("list-remove")), tr("&Take out of the list"), this);
    btnDropPending->setObjectName(QStringLiteral("btnDropPending"));
    btnDropPending->setToolTip(tr("Forget the selected changes without sending them; the server keeps its files"));
    top->addWidget(lblPendingSummary, 1);
    top->addWidget(btnDropPending);
    layout->addLayout(top);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("splPending"));
    tvPending = new QTreeWidget(split);
    tvPending->setObjectName(QStringLiteral("tvPending"));
    // Columns: position shown 1-based, action, server file, and the preview's state text.
    tvPending->setHeaderLabels({tr("#"), tr("Action"), tr("Server file"), tr("Compared with the server")});
    tvPending->setRootIsDecorated(false);
    tvPending->setAlternatingRowColors(true);
    // Several rows can be selected so they can be dropped together, but a diff is shown only when
    // exactly one is selected.
    tvPending->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvPending->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tvPending->header()->setStretchLastSection(true);

    auto* lower = new QWidget(split);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lblDiffNote = new QLabel(lower);
    lblDiffNote->setObjectName(QStringLiteral("lblDiffNote"));
    lblDiffNote->setWordWrap(true);
    lblDiffNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    memDiff = new QPlainTextEdit(lower);
    memDiff->setObjectName(QStringLiteral("memDiff"));
    memDiff->setReadOnly(true);
    memDiff->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A fixed-width font keeps the diff's columns lined up.
    memDiff->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lowerLayout->addWidget(lblDiffNote);
    lowerLayout->addWidget(memDiff, 1);
    split->addWidget(tvPending);
    split->addWidget(lower);
    // Stretch factors 1:2 give the diff pane twice the list's share of extra height.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    connect(tvPending, &QTreeWidget::itemSelectionChanged, this, &TframePending::showDiff);
    connect(btnDropPending, &QPushButton::clicked, this, &TframePending::DropRequested);
    // With a null interface the list is empty, the summary says nothing is waiting, and showDiff
    // clears the diff pane because m_db is null.
    ShowPending(nullptr);
}

void TframePending::ShowPending(const TDBInterface* db)
{
    m_db = db;
    // The selection is kept by position, not by entry: position i is selected again if it still
    // exists after the rebuild.
    const QList<int> before = SelectedEntries();
    tvPending->clear();
    // A null interface gives zero rows, so the loop never dereferences it.
    const int count = db ? db->FilesNeedingCommiting->Count() : 0;
    for (int i = 0; i < count; ++i) {
        const TFileNeedingCommiting* e = db->FilesNeedingCommiting->Items(i);
        // A full refresh costs one PreviewPendingChange per pending entry, and showDiff computes
        // the selected one again.
        const TDBInterface::TPendingPreview p = db->PreviewPendingChange(*e);
        QString state;
        switch (p.Kind) {
        case TDBInterface::TPendingPreview::Changed: state = tr("changed"); break;
        case TDBInterface::TPendingPreview::Unchanged: state = tr("same as on the server"); break;
        case TDBInterface::TPendingPreview::NewFile: state = tr("new file"); break;
        case TDBInterface::TPendingPreview::Unknown: state = tr("server's copy not known"); break;
        case TDBInterface::TPendingPreview::Deleted: state = tr("deleted"); break;
        case TDBInterface::TPendingPreview::DeletedUnknown: state = tr("deleted (not on the server)"); break;
        case TDBInterface::TPendingPreview::LocalMissing: state = tr("local file missing"); break;
        case TDBInterface::TPendingPreview::Invalid: state = tr("cannot be sent"); break;
        }
        auto* item = new QTreeWidgetItem(tvPending, {QString::number(i + 1),
                                                     e->ActionType == fnaaDelete ? tr("delete") : tr("upload"),
                                                     p.ServerFile, state});
        // SelectedEntries returns this 0-based position, while column 0 displays i + 1.
        item->setData(0, Qt::UserRole, i);
        // The tooltip falls back to the server path when the preview has no local file.
        item->setToolTip(2, p.LocalFile.isEmpty() ? p.ServerFile : p.LocalFile);
        item->setIcon(1, QIcon::fromTheme(e->ActionType == fnaaDelete ? QStringLiteral("edit-delete")
                                                                      : QStringLiteral("go-up")));
        // Each selection made here can already trigger showDiff. The call at the end brings the
        // diff pane and the button in line with the final selection.
        if (before.contains(i)) item->setSelected(true);
    }
    // %n takes the plural form from count; for example, 3 reads "3 change(s) waiting to be
    // committed".
    lblPendingSummary->setText(count == 0 ? tr("Nothing is waiting to be committed.")
                                          : tr("%n change(s) waiting to be committed. Select one to see what it does "
                                               "to the server's file.", nullptr, count));
    // Disabled first. showDiff enables the button again whenever any row is selected.
    btnDropPending->setEnabled(false);
    // If no earlier selection survived, the first row is selected so a diff shows at once. An
    // empty list selects nothing.
    if (tvPending->selectedItems().isEmpty() && tvPending->topLevelItemCount() > 0)
        tvPending->topLevelItem(0)->setSelected(true);
    showDiff();
}

QList<int> TframePending::SelectedEntries() const
{
    QList<int> rows;
    // Positions come from the stored role data and are sorted ascending, whatever order the rows
    // were clicked in.
    for (const QTreeWidgetItem* item : tvPending->selectedItems()) rows << item->data(0, Qt::UserRole).toInt();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TframePending::showDiff()
{
    const QList<int> rows = SelectedEntries();
    btnDropPending->setEnabled(!rows.isEmpty());
    // The count check covers a pending list that has shrunk since ShowPending stored the
    // positions. With several rows selected the note shows their count; with none it is blank.
    if (!m_db || rows.size() != 1 || rows.first() >= m_db->FilesNeedingCommiting->Count()) {
        lblDiffNote->setText(rows.size() > 1 ? tr("%n changes selected.", nullptr, int(rows.size())) : QString());
        memDiff->clear();
        return;
    }
    // The preview is computed afresh rather than reused from the list fill.
    const TDBInterface::TPendingPreview p = m_db->PreviewPendingChange(*m_db->FilesNeedingCommiting->Items(rows.first()));
    lblDiffNote->setText(p.Note);
    // CR of CR LF line ends would show as line breaks of their own.
    memDiff->setPlainText(QString::fromUtf8(p.Diff).remove(u'\r'));
}
