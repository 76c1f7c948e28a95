// The Pending changes and History pages of the main window.
#include "ui/main.h"

#include "core/DBInterface.h"
#include "ui/fmeHistory.h"
#include "ui/fmePending.h"
#include "ui/kxMessages.h"

#include <QStackedWidget>

void TfrmMain::ShowPendingPage()
{
    // Switching to the page clears the kxFilled flag so that the RefreshPendingPage call below
    // refills it, even when the list's signature has not changed since the page was last shown.
    nbMain->setCurrentIndex(pgiPending);
    framePending1->setProperty("kxFilled", false); // the files may have changed meanwhile
    RefreshPendingPage();
}

// Called with every update of the actions: refills the page only while it
// is shown and the list has changed.
void TfrmMain::RefreshPendingPage()
{
    // The cheap exit comes first, because this runs on every action update and should cost nothing
    // unless the Pending page is the one on screen.
    if (!framePending1 || !nbMain || nbMain->currentIndex() != pgiPending) return;
    const int count = DBInterface ? DBInterface->FilesNeedingCommiting->Count() : 0;
    QStringList shown;
    for (int i = 0; i < count; ++i) {
        const TFileNeedingCommiting* e = DBInterface->FilesNeedingCommiting->Items(i);
        shown << QString::number(e->ActionType) + e->DestFolder + e->SrcFile;
    }
    // The signature is each entry's action type, destination folder and source file, joined with a
    // NUL separator. For example, entry (1, "a/", "x.xml") contributes "1a/x.xml". The page is
    // refilled when the signature differs or kxFilled was cleared.
    const QString signature = shown.join(QChar(0));
    if (framePending1->property("kxShown").toString() == signature && framePending1->property("kxFilled").toBool()) return;
    framePending1->setProperty("kxShown", signature);
    framePending1->setProperty("kxFilled", true);
    framePending1->ShowPending(DBInterface.get());
}

void TfrmMain::DropSelectedPendingChanges()
{
    if (!DBInterface || ServerRunActive()) return;
    std::vector<TFileNeedingCommiting> entries;
    QStringList names;
    for (int i : framePending1->SelectedEntries()) {
        // Selected rows at or past the list's current count are skipped, so a selection left over
        // from a longer list cannot index past its end.
        if (i >= DBInterface->FilesNeedingCommiting->Count()) continue;
        const TFileNeedingCommiting* e = DBInterface->FilesNeedingCommiting->Items(i);
        // Each entry is copied, so the list handed to DropPendingChanges does not point into
        // FilesNeedingCommiting while it is being changed.
        entries.push_back(*e);
        names << (e->ActionType == fnaaDelete ? tr("delete %1") : tr("upload %1")).arg(e->DestFolder + e->SrcFile);
    }
    if (entries.empty()) return;
    if (!KxUi::Confirm(this, tr("Take changes out of the list"),
                       tr("Take these changes out of the list without sending them?\r\r%1\r\rThe server keeps the "
                          "files it has. Local files keep their content until the next download brings the "
                          "server's copy.")
                           .arg(names.join(u'\r'))))
        return;
    Guarded([&] { DBInterface->DropPendingChanges(entries); });
    // Clearing kxFilled makes the next RefreshPendingPage refill the page after the drop.
    framePending1->setProperty("kxFilled", false);
    alMainUpdate();
}

void TfrmMain::ShowHistoryPage()
{
    nbMain->setCurrentIndex(pgiHistory);
    // The history is loaded again each time the page is shown.
    frameHistory1->LoadHistory();
}
