// The main window's Problems list: what the configuration check found in the
// working directory at the last Save, commit or Check Configuration.
#include "ui/main.h"

#include "core/DBInterface.h"

#include <QApplication>
#include <QDateTime>
#include <QDockWidget>
#include <QEventLoop>
#include <QThread>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

namespace {
// Column indexes of tvProblems, in the order of the header labels set in createProblemsDock.
enum { colMessage, colFile, colLine, colRecord };

QIcon severityIcon(bool error)
{
    // The style's standard critical or warning icon is used only when the current icon theme has
    // no icon of that name.
    const QIcon fallback = QApplication::style()->standardIcon(error ? QStyle::SP_MessageBoxCritical
                                                                     : QStyle::SP_MessageBoxWarning);
    return QIcon::fromTheme(error ? QStringLiteral("dialog-error") : QStringLiteral("dialog-warning"), fallback);
}
} // namespace

// ShowProblems finds the summary label by its object name lblProblemsSummary, so that name and the
// dockProblems/tvProblems members must stay in step with this setup.
void TfrmMain::createProblemsDock()
{
    dockProblems = new QDockWidget(tr("Problems"), this);
    dockProblems->setObjectName(QStringLiteral("dockProblems"));
    dockProblems->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea);
    auto* body = new QWidget(dockProblems);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 2, 4, 4);
    auto* summary = new QLabel(tr("The configuration has not been checked yet."), body);
    summary->setObjectName(QStringLiteral("lblProblemsSummary"));
    layout->addWidget(summary);
    tvProblems = new QTreeWidget(body);
    tvProblems->setObjectName(QStringLiteral("tvProblems"));
    tvProblems->setRootIsDecorated(false);
    tvProblems->setUniformRowHeights(true);
    tvProblems->setAlternatingRowColors(true);
    tvProblems->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvProblems->setHeaderLabels({tr("Problem"), tr("File"), tr("Line"), tr("Record")});
    // The message column stretches to fill the width while the others size to their contents. With
    // the last section not stretching, a short record name cannot take the spare width from the
    // message.
    tvProblems->header()->setStretchLastSection(false);
    tvProblems->header()->setSectionResizeMode(colMessage, QHeaderView::Stretch);
    tvProblems->header()->setSectionResizeMode(colFile, QHeaderView::ResizeToContents);
    tvProblems->header()->setSectionResizeMode(colLine, QHeaderView::ResizeToContents);
    tvProblems->header()->setSectionResizeMode(colRecord, QHeaderView::ResizeToContents);
    tvProblems->setWordWrap(true);
    layout->addWidget(tvProblems);
    dockProblems->setWidget(body);
    addDockWidget(Qt::BottomDockWidgetArea, dockProblems);
    // The dock starts hidden; ShowProblems shows it when a check finds problems, and the View
    // menu's toggle or the check action can show it at any time.
    dockProblems->hide();

    actCheckConfiguration = new QAction(QIcon::fromTheme(QStringLiteral("tools-check-spelling")),
                                        tr("Check Configuration"), this);
    actCheckConfiguration->setObjectName(QStringLiteral("actCheckConfiguration"));
    actCheckConfiguration->setShortcut(QKeySequence(Qt::Key_F7));
    actCheckConfiguration->setStatusTip(tr("Check the configuration as FreeSWITCH would read it on the server"));
    // Adding the action to alMain puts it in the main action list with the other actions.
    alMain << actCheckConfiguration;
    connect(actCheckConfiguration, &QAction::triggered, this, &TfrmMain::actCheckConfigurationExecute);

    QAction* toggle = dockProblems->toggleViewAction();
    toggle->setObjectName(QStringLiteral("actViewProblems"));
    toggle->setText(tr("&Problems"));
    QMenu* view = new QMenu(tr("&View"), mnuMain);
    view->setObjectName(QStringLiteral("mnuView"));
    view->addAction(toggle);
    QMenu* help = mnuMain->findChild<QMenu*>(QStringLiteral("mnuHelp"));
    // The View menu goes before the Help menu when one is found; with a null action insertMenu
    // appends it at the end of the bar.
    mnuMain->insertMenu(help ? help->menuAction() : nullptr, view);
    // The action is added to the Administration menu only when that menu exists; it stays
    // reachable through F7 either way.
    if (QMenu* admin = mnuMain->findChild<QMenu*>(QStringLiteral("mnuAdministration"))) {
        admin->addSeparator();
        admin->addAction(actCheckConfiguration);
    }
}

TConfigCheckResult TfrmMain::RunConfigurationCheck()
{
    TConfigCheckResult result;
    // Without a model the result stays default-constructed and nothing is shown.
    if (!DBInterface) return result;
    // A large installation takes a moment: the check runs beside the event
    // loop, which keeps the window painted but takes no input meanwhile.
    const QString workingDir = DBInterface->WorkingDir();
    QString failure;
    // result and failure are written only by the worker and read here only after wait() returns.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            result = ConfigCheck::Run(workingDir);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    }));
    QEventLoop loop;
    // finished is connected before start so the quit cannot be missed. The loop is entered only if
    // the thread has not already finished, and wait() makes sure it has fully stopped before
    // result is read.
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    // The status text is saved and put back after the check.
    const QString status = StatusText(0);
    SetStatus(0, tr("Checking the configuration..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    worker->start();
    if (!worker->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    QApplication::restoreOverrideCursor();
    SetStatus(0, status);
    // A thrown check becomes a single error attributed to freeswitch.xml, with Errors set to 1
    // whatever the partial result held.
    if (!failure.isEmpty()) {
        TConfigProblem p;
        p.File = QStringLiteral("freeswitch.xml");
        p.Message = tr("The configuration could not be checked: %1").arg(failure);
        result.Problems.push_back(p);
        result.Errors = 1;
    }
    ShowProblems(result);
    return result;
}

void TfrmMain::ShowProblems(const TConfigCheckResult& result)
{
    if (!tvProblems) return;
    tvProblems->clear();
    QList<QTreeWidgetItem*> items;
    for (const TConfigProblem& p : result.Problems) {
        auto* item = new QTreeWidgetItem;
        item->setIcon(colMessage, severityIcon(p.IsError()));
        item->setText(colMessage, p.Message);
        item->setToolTip(colMessage, p.SeverityText() + QStringLiteral(": ") + p.Message);
        item->setText(colFile, p.File);
        // A line number of zero or less shows as a blank cell.
        item->setText(colLine, p.Line > 0 ? QString::number(p.Line) : QString());
        item->setText(colRecord, p.Record);
        // UserRole on the message column stores whether the row is an error.
        item->setData(colMessage, Qt::UserRole, p.IsError());
        items << item;
    }
    tvProblems->addTopLevelItems(items);
    auto* summary = dockProblems->findChild<QLabel*>(QStringLiteral("lblProblemsSummary"));
    const QString when = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
    if (result.Problems.empty())
        summary->setText(tr("No problems found in %1 files (checked at %2).").arg(result.FilesRead).arg(when));
    else
        summary->setText(tr("%1 (checked at %2). Errors stop a commit; warnings do not.").arg(result.Summary(), when));
    // An empty result leaves the dock's visibility as it was; only problems bring it up.
    if (!result.Problems.empty()) dockProblems->show();
}

void TfrmMain::actCheckConfigurationExecute()
{
    // The check runs only when CanEdit allows it.
    if (!CanEdit()) return;
    const TConfigCheckResult r = RunConfigurationCheck();
    // Unlike ShowProblems, an explicit check always shows the dock, so a clean result is visible
    // too.
    dockProblems->show();
    SetStatus(0, r.Problems.empty() ? tr("The configuration check found no problems")
                                    : tr("The configuration check found %1").arg(r.Summary()));
}
