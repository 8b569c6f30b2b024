/*
 * Lists applications found by a background scan or dropped on the pane, and sends the checked ones
 * to the Uninstall pane. StartScanningForApps starts a worker and a timer; Tick polls the worker,
 * answers its requests and finally turns its results into rows. xThreadScan is set from the start
 * of a scan until StopFindApps lets go of it, and that alone marks the pane as busy. Scanned and
 * dropped applications get the same kind of row, whose item carries the application in its Tag,
 * where Send finds it.
 */
#include "panes/ccApps.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QStackedWidget>
#include <QTimer>

#include "core/files/FolderItemExtension.h"
#include "core/files/SystemFolders.h"
#include "panes/PaneHost.h"
#include "panes/PaneKit.h"
#include "panes/ccUninstall.h"
#include "platform/core/values/PlatformHooks.h"
#include "scan/InstalledApplicationBRX.h"
#include "scan/ThreadFindUninstaller.h"
#include "ui/controls/AnimatedProgressCircleQZ.h"
#include "ui/controls/ButtonCanvasBRX.h"
#include "ui/controls/GlassBevelBar.h"
#include "ui/graphics/Graphics.h"
#include "ui/lists/DarkListboxBRX.h"
#include "ui/msgbox/MsgBoxBRX.h"

namespace {

// Takes dropped application bundles on the list (and only them).
class AppDropFilter : public QObject {
public:
    AppDropFilter(ccApps* pane) : QObject(pane), m_pane(pane) {}

    static std::vector<FolderItem> Applications(const QMimeData* data)
    {
        std::vector<FolderItem> applications;
        for (FolderItem& item : PaneKit::DroppedItems(data)) {
            const QByteArray name = item.nativeName();
            // The comparison works on the name's bytes and ignores ASCII case: "Tool.APP" is taken
            // and "Tool.app.zip" is not. The length test keeps out names too short to hold the
            // ending.
            if (name.size() >= 4 && name.right(4).compare(".app", Qt::CaseInsensitive) == 0)
                applications.push_back(std::move(item));
        }
        return applications;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
                auto* drag = static_cast<QDragMoveEvent*>(event);
                if (Applications(drag->mimeData()).empty())
                    drag->ignore();
                else
                    drag->acceptProposedAction();
                // True for a refused drag too, so that the list's own handling cannot accept it
                // after all.
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                const std::vector<FolderItem> applications = Applications(drop->mimeData());
                // Nothing here is an application, so the event goes on to the list's viewport.
                if (applications.empty()) return false;
                drop->acceptProposedAction();
                m_pane->DropItems(applications);
                return true;
            }
            default:
                return false;
        }
    }

private:
    ccApps* m_pane;
};

}  // namespace

ccApps::ccApps(QWidget* parent) : PaneContainer(parent)
{
    // The design size, so that the controls start out where their frames put them.
    resize(600, 500);
    setFocusPolicy(Qt::TabFocus);
    std::vector<QWidget*> pages;
    m_panMain = PaneKit::MakePages(this, 2, pages);

    // Page 0: the scan.
    const PaneKit::WorkPage scan =
        PaneKit::MakeWorkPage(pages[0], QStringLiteral("Searching..."), QStringLiteral("Please wait..."),
                              QStringLiteral("/Users/files"), [this] {
                                  // The flag has to be set first, because StopFindApps lets go of
                                  // the worker.
                                  if (xThreadScan) xThreadScan->AskedToStop = true;
                                  StopFindApps(true);
                              });
    m_circScanningForApps = scan.circle;
    m_lblThreadStatusForApps = scan.status;
    m_lblPleaseWaitForApps = scan.middle;
    m_lblThreadMinorStatusForApps = scan.minor;
    m_barGlass0 = scan.bar;
    m_btnStopOperationForApps = scan.stop;

    // Page 1: the list. Filling it writes each row's check into its item.
    m_lstApplications = PaneKit::MakeList(pages[1], {20, 20, 559, 401}, false);
    m_lstApplications->setAcceptDrops(true);
    m_lstApplications->viewport()->setAcceptDrops(true);
    m_lstApplications->viewport()->installEventFilter(new AppDropFilter(this));
    PaneKit::ServeFoundItems(m_lstApplications, QStringLiteral("No apps found."), nullptr);
    // An application erased since the pane was last seen is no longer listed.
    m_listOfExistingItems = m_lstApplications;
    m_barGlass2 = PaneKit::MakeBar(pages[1], {0, 433, 600, 67});
    m_btnRescan = PaneKit::MakeButton(m_barGlass2, {20, 451, 112, 32}, QStringLiteral("Rescan"), false,
                                      [this] { StartScanningForApps(); });
    m_btnSendToUninstaller = PaneKit::MakeButton(m_barGlass2, {373, 451, 207, 32}, QStringLiteral("SendToUninstaller"),
                                                 true, [this] { Send(); });

    m_tmrCheckThreadFindApps = new QTimer(this);
    // The worker waits while it is suspended, so the short interval keeps its status requests from
    // slowing the scan.
    m_tmrCheckThreadFindApps->setInterval(10);
    connect(m_tmrCheckThreadFindApps, &QTimer::timeout, this, [this] { Tick(); });
    m_panMain->setCurrentIndex(kPageScanning);
}

ccApps::~ccApps()
{
    // Ends a running worker before the pane's members go; the page is not switched in a pane that
    // is being destroyed.
    StopFindApps(false);
}

void ccApps::StartScanningForApps()
{
    if (HasActiveThread()) {
        PlatformHooks::DoBeep();
        return;
    }
    StopFindApps(false);
    // Stays false until Tick has taken over a finished scan, so a scan that was stopped does not
    // count as done.
    HasApps = false;
    // Removes dropped applications as well as those from the last scan.
    m_lstApplications->DeleteAllRows();
    m_circScanningForApps->StartAnimation();
    m_panMain->setCurrentIndex(kPageScanning);
    xThreadScan = std::make_shared<ThreadFindUninstaller>();
    // The worker's settings are made before Run, so that it finds them when it starts.
    xThreadScan->ScanDeep = false;
    xThreadScan->StartFolder = SystemFolders::SystemFolder(QStringLiteral("/Applications"));
    xThreadScan->Run();
    m_tmrCheckThreadFindApps->start();
}

bool ccApps::HasActiveThread() const
{
    // Still true when the worker has ended but Tick has not yet collected its results.
    return xThreadScan != nullptr;
}

void ccApps::StopFindApps(bool showList)
{
    if (xThreadScan) {
        // The timer stops first, as there is no worker left for it to poll. Without a worker this
        // whole block is skipped, so calling the method again does no harm.
        m_tmrCheckThreadFindApps->stop();
        // Killing also ends a query the worker is waiting for.
        xThreadScan->KillBRX();
        xThreadScan.reset();
        m_circScanningForApps->StopAnimation(true);
    }
    if (showList && m_panMain->currentIndex() != kPageList) m_panMain->setCurrentIndex(kPageList);
}

void ccApps::Tick()
{
    // A copy of the pointer keeps the worker alive to the end of this tick, although StopFindApps
    // clears the member further down.
    const std::shared_ptr<ThreadFindUninstaller> worker = xThreadScan;
    if (!worker) {
        m_tmrCheckThreadFindApps->stop();
        return;
    }
    if (worker->State() == ThreadBRX::Suspended && !worker->SuspendReasonFinished) {
        if (worker->SuspendReason == ThreadBRX::kReasonStatusRefresh) {
            m_lblThreadStatusForApps->setText(worker->LastMajorStatus);
            m_lblThreadMinorStatusForApps->setText(worker->LastMinorStatus);
            // Marked as finished before Resume: the worker runs on from there and could suspend
            // with a new request before a later line marked the old one.
            worker->SuspendReasonFinished = true;
            worker->Resume();
        } else if (worker->SuspendReason == ThreadBRX::kReasonSpotlight) {
            worker->HandleSuspendedSpotlight(worker->StartFolder.path());
        }
    }
    // The state is read anew and not in an else branch, so a worker that ends right after Resume
    // can be collected in the same tick.
    if (worker->State() == ThreadBRX::NotRunning) {
        m_tmrCheckThreadFindApps->stop();
        const std::vector<InstalledApplicationBRXPtr> apps = worker->xFoundItems;
        // The page is not switched yet; the list shows below, once its rows are in and sorted.
        StopFindApps(false);
        for (const InstalledApplicationBRXPtr& app : apps) {
            if (!app || app->File.isNull()) continue;
            TRFoundItemPtr item = TRFoundItem::MakeFile(app->File, false, false, false);
            item->Tag = Variant::FromObject(app);
            // A size below zero becomes 0, because a cast of -1 to uint64_t would give
            // 18446744073709551615.
            item->SourceFile->Size = app->BundleSize > 0 ? static_cast<uint64_t>(app->BundleSize) : 0;
            PaneKit::AddFoundItemRow(
                m_lstApplications, item, false,
                FolderItemExtension::FormatFileSize(static_cast<double>(item->SourceFile->Size), 0, true));
        }
        m_lstApplications->SetSortedColumn(0);
        m_lstApplications->Sort();
        m_panMain->setCurrentIndex(kPageList);
        HasApps = true;
    }
}

void ccApps::DropFiles(const QStringList& paths)
{
    std::vector<FolderItem> items;
    // Turns text paths into items for DropItems, leaving out empty ones.
    for (const QString& path : paths)
        if (!path.isEmpty()) items.emplace_back(path);
    DropItems(items);
}

void ccApps::DropItems(const std::vector<FolderItem>& items)
{
    bool added = false;
    for (const FolderItem& dropped : PaneKit::LeaveOutItemsWithoutText(this, items)) {
        if (dropped.isNull()) continue;
        // An application listed already is checked where it stands, not listed twice.
        if (const int32_t listed = RowOfApplication(dropped); listed >= 0) {
            m_lstApplications->SetCellCheck(listed, 0, true);
            continue;
        }
        // A dropped application's row shows no size: its bundle is not walked.
        auto app =
            std::make_shared<InstalledApplicationBRX>(dropped, true, true, InstalledApplicationBRX::Size::NotNeeded);
        // The application may end up without a file even though the dropped item had one; it then
        // gets no row.
        if (app->File.isNull()) continue;
        TRFoundItemPtr item = TRFoundItem::MakeFile(app->File, false, false, false);
        item->Tag = Variant::FromObject(app);
        PaneKit::AddFoundItemRow(m_lstApplications, item, true, QString());
        added = true;
    }
    // Checking rows that were already there does not change their order, so sorting is needed only
    // after an addition. It waits for the end of the loop because it moves rows.
    if (!added) return;
    m_lstApplications->SetSortedColumn(0);
    m_lstApplications->Sort();
}

int32_t ccApps::RowOfApplication(const FolderItem& application) const
{
    for (int32_t row = 0; row < m_lstApplications->ListCount(); ++row) {
        const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(m_lstApplications->RowTag(row));
        // Paths are compared byte for byte, so a path written in another case counts as a
        // different application.
        if (item && item->SourceFile && item->SourceFile->Source.nativePath() == application.nativePath()) return row;
    }
    // Row 0 is a valid result, so callers must test for 0 or more.
    return -1;
}

void ccApps::Send()
{
    PaneKit::SendCheckedApplicationsToUninstall(this, m_lstApplications);
}

void ccApps::RepositionControls()
{
    // ApplyAnchors must come first, as it puts the spinner back at x 172. In a pane 800 wide the
    // next line then moves it to (800 - 256) / 2 = 272. The pane's width serves because the page
    // is as wide as the pane.
    PaneKit::ApplyAnchors(this);
    PaneKit::CentreInWidth(m_circScanningForApps, width());
}

void ccApps::Event_Close()
{
    PaneContainer::Event_Close();
    // Closing ends a running scan and leaves the list page in front, with HasApps still false if
    // the scan had not finished.
    StopFindApps(true);
}
