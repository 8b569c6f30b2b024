/*
 * Takes applications from a drop through a search for their related files to the erase of the
 * checked ones. A drop becomes application records, a worker thread searches for their files, and
 * a timer polls that worker from the main thread. The finished worker's applications become
 * top-level rows whose tags hold the found items; checks are kept in those items, and the erase
 * reads them from there. Only the drop page is built at first, so code that touches the other
 * pages' controls must call EnsureLaterPages before or test for null. A held xThreadScanRelated is
 * what marks a scan as running.
 */
#include "panes/ccUninstall.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>

#include "core/files/FolderItemExtension.h"
#include "erase/ThreadUniversalOperation.h"
#include "panes/EraseRequest.h"
#include "panes/PaneHost.h"
#include "panes/PaneKit.h"
#include "panes/ccApps.h"
#include "panes/ccUniversalOperation.h"
#include "platform/core/values/PlatformHooks.h"
#include "scan/ThreadFindUninstallerRelated.h"
#include "ui/controls/AnimatedProgressCircleQZ.h"
#include "ui/controls/ButtonCanvasBRX.h"
#include "ui/controls/GlassBevelBar.h"
#include "ui/graphics/Graphics.h"
#include "ui/graphics/ProjectPictures.h"
#include "ui/lists/DarkListboxBRX.h"
#include "ui/lists/MenuItemBRX.h"
#include "ui/window/WindowBRX.h"

namespace {

// One is singular, zero and the rest plural: 0 gives "0 items", 1 gives "1 item".
QString CountText(size_t n)
{
    return QString::number(n) + (n == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

}  // namespace

// Builds the controls of the drop page only. The other three pages exist as empty widgets, so page
// numbers are valid from the start, and BuildLaterPages fills them.
ccUninstall::ccUninstall(QWidget* parent) : PaneContainer(parent)
{
    resize(600, 500);
    setFocusPolicy(Qt::TabFocus);
    std::vector<QWidget*> pages;
    m_panMain = PaneKit::MakePages(this, 4, pages);

    // Page 0: the drop zone.
    m_cvsDropHere = new CanvasBRX(pages[0]);
    m_cvsDropHere->setGeometry(174, 60, 256, 256);
    PaneKit::SetAnchors(m_cvsDropHere, "lt");
    m_cvsDropHere->SetEraseBackground(false);
    m_cvsDropHere->setAcceptDrops(true);
    m_cvsDropHere->events.Open = [this] {
        m_cvsDropHere->SetBackdropBRX(ProjectPictures::GetPair(QStringLiteral("picDropHere")));
    };
    // The copy action is set only when the drag carries items that DroppedItems accepts; other
    // drags keep the action they came with.
    m_cvsDropHere->events.DragEnter = [](QDragEnterEvent& event) {
        if (!PaneKit::DroppedItems(event.mimeData()).empty()) event.setDropAction(Qt::CopyAction);
        return false;
    };
    m_cvsDropHere->events.DragOver = [this](QDragMoveEvent& event) {
        if (!PaneKit::DroppedItems(event.mimeData()).empty()) {
            event.setDropAction(Qt::CopyAction);
            m_cvsDropHere->SetBackdropBRX(ProjectPictures::GetPair(QStringLiteral("picDropHereSelected")));
        }
        return false;
    };
    m_cvsDropHere->events.DragExit = [this] {
        m_cvsDropHere->SetBackdropBRX(ProjectPictures::GetPair(QStringLiteral("picDropHere")));
    };
    // Qt sends no leave event when a drag ends in a drop, so the normal picture has to be put back
    // here as well as in DragExit.
    m_cvsDropHere->events.DropObject = [this](QDropEvent& event) {
        m_cvsDropHere->SetBackdropBRX(ProjectPictures::GetPair(QStringLiteral("picDropHere")));
        DropItems(PaneKit::DroppedItems(event.mimeData()));
    };
    m_lblDropApps = PaneKit::MakeLabel(pages[0], {64, 316, 472, 30}, QStringLiteral("Drop apps here"), 18, 0x999999);
    m_barGlass1 = PaneKit::MakeBar(pages[0], {0, 433, 600, 67});
    // Starts the scan of the Apps pane, not one of this pane: the host is switched first, then its
    // Apps pane is told to scan. Without a host the button does nothing.
    m_btnScanForApps = PaneKit::MakeButton(m_barGlass1, {476, 451, 104, 32}, QStringLiteral("Scan"), true, [this] {
        PaneHost* host = PaneHost::Of(this);
        if (!host) return;
        host->ChangeTitle(1, true, false);
        if (ccApps* apps = host->ctnApps()) apps->StartScanningForApps();
    });

    // Page 1: the scan.
    m_tmrCheckThreadFindRelated = new QTimer(this);
    // A suspended worker waits until Tick resumes it, so a longer interval would also slow the
    // scan. The timer stays idle until BeginRelatedScanForItems starts it.
    m_tmrCheckThreadFindRelated->setInterval(10);
    connect(m_tmrCheckThreadFindRelated, &QTimer::timeout, this, [this] { Tick(); });
    m_panMain->setCurrentIndex(kPageDrop);
}

// Fills pages 1 to 3, which the constructor left empty. It must run once only: another run would
// put a second set of controls on the same pages. Qt keeps a child hidden when it is added to a
// parent already visible, hence the show() calls near the end.
void ccUninstall::BuildLaterPages()
{
    std::vector<QWidget*> pages;
    for (int i = 0; i < 4; ++i) pages.push_back(m_panMain->widget(i));
    // Taken before anything is added, so that the checks at the end can tell the new controls from
    // those that were already there.
    const QList<QWidget*> before = findChildren<QWidget*>();

    const PaneKit::WorkPage scan =
        PaneKit::MakeWorkPage(pages[1], QStringLiteral("Searching..."), QStringLiteral("0 bytes"),
                              QStringLiteral("/Users/files"), [this] { StopRelatedScan(true); });
    m_circScanningRelated = scan.circle;
    m_lblThreadStatusMajorRelated = scan.status;
    m_lblTotalFoundSizeRelated = scan.middle;
    m_lblThreadStatusMinorRelated = scan.minor;
    m_barGlass3 = scan.bar;
    m_btnStopOperationRelated = scan.stop;

    // Page 2: the results.
    m_barGlass4 = PaneKit::MakeBar(pages[2], {0, 433, 600, 67});
    // There is no worker to stop here, since Tick lets go of it before this page is shown. The
    // list is made further down, which is fine because the handler reads the member only when
    // clicked.
    m_btnCancelAtScanResultsFinal =
        PaneKit::MakeButton(m_barGlass4, {353, 451, 105, 32}, QStringLiteral("Cancel"), false, [this] {
            m_lstRelatedFiles->DeleteAllRows();
            m_panMain->setCurrentIndex(kPageDrop);
        });
    PaneKit::SetCancelButton(m_btnCancelAtScanResultsFinal);
    m_btnBeginDelete =
        PaneKit::MakeButton(m_barGlass4, {486, 451, 94, 32}, QStringLiteral("Erase"), true, [this] { BeginDelete(); });
    m_lstRelatedFiles = PaneKit::MakeList(pages[2], {20, 20, 560, 401}, true);
    PaneKit::ServeFoundItems(m_lstRelatedFiles, QStringLiteral("No files found."), &assigning_values);
    m_lstRelatedFiles->events.ConstructContextualMenu = [](MenuItemBRX& base, int32_t, int32_t) {
        base.AppendBRX(QStringLiteral("Check All"), QStringLiteral("kMasterMenuActionCheckAll"));
        base.AppendBRX(QStringLiteral("Uncheck All"), QStringLiteral("kMasterMenuActionUncheckAll"));
        return true;
    };
    // The tags must match those given in ConstructContextualMenu; an item with another tag is
    // reported as not handled.
    m_lstRelatedFiles->events.ContextualMenuAction = [this](MenuItemBRX& item) {
        const QString tag = item.Tag.toString();
        if (tag == QLatin1String("kMasterMenuActionCheckAll")) {
            SetAllChecks(true);
            return true;
        }
        if (tag == QLatin1String("kMasterMenuActionUncheckAll")) {
            SetAllChecks(false);
            return true;
        }
        return false;
    };

    // Page 3: the erase.
    m_ctnUniversalOperation = new ccUniversalOperation(pages[3]);
    m_ctnUniversalOperation->setGeometry(0, 0, 600, 500);
    PaneKit::SetAnchors(m_ctnUniversalOperation, "ltrb");
    m_ctnUniversalOperation->paneEvents.ReturnToHomePage = [this] { ShowWhatIsLeft(); };

    PaneKit::OrderTabsByPlace(pages[2]);  // the list before the buttons under it

    // Made after the pane opened, they get the checks opening gives its controls
    // and the places its anchors give them at the pane's present size.
    for (QWidget* page : {pages[1], pages[2], pages[3]})
        for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (page->isVisible() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide)) child->show();
    if (HasOpenedBRX()) {
        for (QWidget* control : findChildren<QWidget*>()) {
            if (before.contains(control)) continue;
            WindowBRX::AdjustControlHeightForWin32BRX(control);
            WindowBRX::DebugCheckControlHeightsMacBRX(control);
        }
        RepositionControls();
    }
}

// The picture shown while a drag hovers is not among these; the DragOver handler asks for it when
// it is needed.
QStringList ccUninstall::PicturesOfFirstPage()
{
    return {QStringLiteral("picDropHere"), QStringLiteral("picToolbandScanNormal"),
            QStringLiteral("picToolbandScanSelected")};
}

// Passes false so that no page is switched while the pane is being destroyed.
ccUninstall::~ccUninstall()
{
    StopRelatedScan(false);
}

// Only 1, 3 and 4 name a bar; other indexes give null. Asking for 3 or 4 builds the later pages if
// need be, so this getter can create controls.
GlassBevelBar* ccUninstall::barGlass(int index) const
{
    switch (index) {
        case 1:
            return m_barGlass1;
        case 3:
            EnsureLaterPages();
            return m_barGlass3;
        case 4:
            EnsureLaterPages();
            return m_barGlass4;
        default:
            return nullptr;
    }
}

// Beeps and leaves the present page and rows alone if a scan or an erase runs, or if no given
// application exists on disk. Null records and missing applications are dropped one by one: of
// three, one of them since deleted, the other two are searched.
void ccUninstall::BeginRelatedScanForItems(const std::vector<InstalledApplicationBRXPtr>& apps)
{
    if (HasActiveThread()) {
        PlatformHooks::DoBeep();
        return;
    }
    std::vector<InstalledApplicationBRXPtr> existing;
    for (const InstalledApplicationBRXPtr& app : apps)
        if (app && !app->File.isNull() && app->File.exists()) existing.push_back(app);
    if (existing.empty()) {
        PlatformHooks::DoBeep();
        return;
    }
    // The list and the circle used below are null until the later pages are built.
    EnsureLaterPages();
    StopRelatedScan(false);
    // FillResults only appends, so rows of an earlier scan would be mixed with the new ones if
    // they stayed.
    m_lstRelatedFiles->DeleteAllRows();
    m_circScanningRelated->StartAnimation();
    m_panMain->setCurrentIndex(kPageScanning);
    xThreadScanRelated = std::make_shared<ThreadFindUninstallerRelated>();
    // The worker must have its applications before Run starts it.
    xThreadScanRelated->xSearchApps = existing;
    xThreadScanRelated->Run();
    m_tmrCheckThreadFindRelated->start();
}

// A running erase counts too: a new scan would clear the rows that ShowWhatIsLeft needs when the
// erase ends.
bool ccUninstall::HasActiveThread() const
{
    if (xThreadScanRelated) return true;
    // Without the erase page no erase can have begun.
    return m_ctnUniversalOperation && m_ctnUniversalOperation->HasActiveThread();
}

// Skips empty paths and hands the rest to DropItems, so both ways in follow the same rules.
void ccUninstall::DropFiles(const QStringList& paths)
{
    std::vector<FolderItem> items;
    for (const QString& path : paths)
        if (!path.isEmpty()) items.emplace_back(path);
    DropItems(items);
}

void ccUninstall::DropItems(const std::vector<FolderItem>& items)
{
    std::vector<InstalledApplicationBRXPtr> apps;
    for (const FolderItem& item : PaneKit::LeaveOutItemsWithoutText(this, items)) {
        if (item.isNull()) continue;
        // Not measured here: the scan measures the application's own row off the main
        // thread, and nothing reads the record's size.
        apps.push_back(
            std::make_shared<InstalledApplicationBRX>(item, true, true, InstalledApplicationBRX::Size::NotNeeded));
    }
    // With nothing left no scan starts and no beep sounds here; applications that are named but do
    // not exist get the beep of BeginRelatedScanForItems.
    if (!apps.empty()) BeginRelatedScanForItems(apps);
}

// Can be called with no scan running; then at most the page changes. A worker is held only after
// the later pages were built, so the circle exists whenever the first block runs.
void ccUninstall::StopRelatedScan(bool gotoDropPage)
{
    if (xThreadScanRelated) {
        m_tmrCheckThreadFindRelated->stop();
        // The worker's thread keeps it alive until it has unwound; nothing it still
        // writes reaches this pane.
        xThreadScanRelated->KillBRX();
        xThreadScanRelated.reset();
        m_circScanningRelated->StopAnimation(true);
    }
    if (gotoDropPage && m_panMain->currentIndex() != kPageDrop) m_panMain->setCurrentIndex(kPageDrop);
}

// One poll of the worker: shows its status if it has suspended itself for that, then takes its
// results if it has ended. The state is read anew for the second test, so both can happen in one
// pass.
void ccUninstall::Tick()
{
    // This copy keeps the worker alive after StopRelatedScan has reset the member.
    const std::shared_ptr<ThreadFindUninstallerRelated> worker = xThreadScanRelated;
    if (!worker) {
        m_tmrCheckThreadFindRelated->stop();
        return;
    }
    if (worker->State() == ThreadBRX::Suspended && !worker->SuspendReasonFinished) {
        if (worker->SuspendReason == ThreadBRX::kReasonStatusRefresh) {
            // The sum is made afresh from all files found so far at each refresh, while the worker
            // is suspended and not adding to them.
            double total = 0;
            for (const InstalledApplicationBRXPtr& app : worker->xFoundItems)
                for (const TRFoundItemPtr& item : app->RelatedFiles)
                    if (item && item->SourceFile) total += static_cast<double>(item->SourceFile->Size);
            m_lblTotalFoundSizeRelated->setText(
                PaneKit::FoundSizeText(total, worker->TotalFound, QStringLiteral("item"), QStringLiteral("items")));
            // A maximum of 0 means there is no percentage to show. Otherwise ProgressValue is
            // taken as the percentage itself: 40 adds " (40%)".
            if (worker->ProgressMaximum == 0)
                m_lblThreadStatusMajorRelated->setText(worker->LastMajorStatus);
            else
                m_lblThreadStatusMajorRelated->setText(worker->LastMajorStatus + QStringLiteral(" (") +
                                                       QString::number(worker->ProgressValue) + QStringLiteral("%)"));
            m_lblThreadStatusMinorRelated->setText(worker->LastMinorStatus);
        }
        // Done for every reason, even one not handled above, or the worker would stay suspended.
        // The mark comes before Resume, because afterwards the worker may suspend again and a late
        // write could mark that new suspension as dealt with.
        worker->SuspendReasonFinished = true;
        worker->Resume();
    }
    if (worker->State() == ThreadBRX::NotRunning) {
        m_tmrCheckThreadFindRelated->stop();
        // The worker is let go before the results appear, so HasActiveThread no longer counts this
        // scan once the user can press Erase.
        const std::vector<InstalledApplicationBRXPtr> apps = worker->xFoundItems;
        StopRelatedScan(false);
        FillResults(apps);
        m_panMain->setCurrentIndex(kPageResults);
    }
}

// Adds one folder row per application, closed, with the number of its related files in the count
// box. The files get no rows here; they travel in the item held by the row's tag, where the other
// methods find them.
void ccUninstall::FillResults(const std::vector<InstalledApplicationBRXPtr>& apps)
{
    for (const InstalledApplicationBRXPtr& app : apps) {
        if (!app || app->File.isNull()) continue;
        TRFoundItemPtr item = TRFoundItem::MakeFile(app->File, false, false, false);
        item->RelatedFiles = app->RelatedFiles;
        m_lstRelatedFiles->AddFolderSmartBRX(item->SourceFile->DisplayName, false, Variant::FromObject(item), nullptr,
                                             0);
        // The index is good only until the next row is added or the list is sorted, which is why
        // sorting waits until the end.
        const int32_t row = m_lstRelatedFiles->LastIndex();
        m_lstRelatedFiles->SetRowShowCount(row, true);
        m_lstRelatedFiles->SetRowCountBoxValue(row, Variant(CountText(item->RelatedFiles.size())));
    }
    m_lstRelatedFiles->SetSortedColumn(0);
    m_lstRelatedFiles->Sort();
}

// Sets the checks in the items, not in rows, so closed folders are covered too. Check All also
// unchecks a file marked UserShouldNotSelect that had been checked by hand.
void ccUninstall::SetAllChecks(bool check)
{
    // The earlier value is restored at the end rather than false, so a caller that had already
    // raised the flag keeps it raised.
    const bool remembered = assigning_values;
    assigning_values = true;
    // Runs from the bottom because closing and opening a folder changes the rows below it. With
    // folders at rows 0 and 4, handling 4 first leaves index 0 valid.
    for (int32_t row = m_lstRelatedFiles->ListCount() - 1; row >= 0; --row) {
        if (m_lstRelatedFiles->RowTypeForIndex(row) != 1) continue;  // folder rows only
        const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(m_lstRelatedFiles->RowTag(row));
        if (!item) continue;
        for (const TRFoundItemPtr& related : item->RelatedFiles)
            if (related) related->UserEnabled = check ? !related->UserShouldNotSelect : false;
        // Closing and reopening the folder makes its visible rows take up the new checks.
        if (m_lstRelatedFiles->Expanded(row)) {
            m_lstRelatedFiles->SetExpanded(row, false);
            m_lstRelatedFiles->SetExpanded(row, true);
        }
    }
    assigning_values = remembered;
}

// Gathers from the items of the top-level rows, so files in closed folders are included. Files
// that have vanished since the scan are left out: with three checked and one of them gone, two are
// sent.
void ccUninstall::BeginDelete()
{
    std::vector<TRFoundItemPtr> gathered;
    for (int32_t row = 0; row < m_lstRelatedFiles->ListCount(); ++row) {
        const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(m_lstRelatedFiles->RowTag(row));
        if (!item || m_lstRelatedFiles->RowLevelBRX(row) != 0) continue;
        for (const TRFoundItemPtr& related : item->RelatedFiles)
            if (related && related->UserEnabled && related->SourceFile && !related->SourceFile->Source.isNull() &&
                related->SourceFile->Source.exists())
                gathered.push_back(related);
    }
    if (gathered.empty()) {
        PlatformHooks::DoBeep();
        return;
    }
    EraseRequest::Plan plan = EraseRequest::Build(gathered);
    // A refusal comes before any page change, so the results stay on screen with their checks.
    if (!EraseRequest::Authorize(plan)) return;
    // The rows stay, out of sight, until the erase has ended: ShowWhatIsLeft then
    // keeps those of the applications it could not wholly erase.
    m_panMain->setCurrentIndex(kPageErase);
    m_ctnUniversalOperation->StartThread(plan.worker, plan.asAdmin);
}

// Runs when the erase pane returns. Take an application with five files, three of them checked: if
// two are erased, the row stays with "3 items", the failed one and the two unchecked; if all three
// are erased, the row goes, although two files remain. A row with nothing checked goes as well.
void ccUninstall::ShowWhatIsLeft()
{
    const bool remembered = assigning_values;
    assigning_values = true;
    for (int32_t row = m_lstRelatedFiles->ListCount() - 1; row >= 0; --row) {
        if (m_lstRelatedFiles->RowLevelBRX(row) != 0) continue;
        const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(m_lstRelatedFiles->RowTag(row));
        if (!item) continue;
        std::vector<TRFoundItemPtr> left;
        bool checkedLeft = false;
        for (const TRFoundItemPtr& related : item->RelatedFiles) {
            if (!related || !related->SourceFile || PaneKit::IsGone(related->SourceFile->Source)) continue;
            left.push_back(related);
            checkedLeft |= related->UserEnabled;
        }
        const bool expanded = m_lstRelatedFiles->Expanded(row);
        // Closed while the item still holds the old files, so that no file rows are left behind
        // when the row is removed or its files are replaced. It is reopened only after the new
        // files are set.
        if (expanded) m_lstRelatedFiles->SetExpanded(row, false);
        // An application leaves the list once all that was checked of it is gone.
        if (!checkedLeft) {
            m_lstRelatedFiles->RemoveRow(row);
            continue;
        }
        item->RelatedFiles = left;
        m_lstRelatedFiles->SetRowCountBoxValue(row, Variant(CountText(left.size())));
        if (expanded) m_lstRelatedFiles->SetExpanded(row, true);
    }
    assigning_values = remembered;
    m_panMain->setCurrentIndex(m_lstRelatedFiles->ListCount() > 0 ? kPageResults : kPageDrop);
}

// Centring comes after the anchors because it overrides the horizontal place they give. The scan
// circle is null until the later pages are built.
void ccUninstall::RepositionControls()
{
    PaneKit::ApplyAnchors(this);
    if (m_circScanningRelated) PaneKit::CentreInWidth(m_circScanningRelated, width());
    PaneKit::CentreInWidth(m_cvsDropHere, width());
}

// Ends a running scan but leaves the current page as it is.
void ccUninstall::Event_Close()
{
    PaneContainer::Event_Close();
    StopRelatedScan(false);
}
