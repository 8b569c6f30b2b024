#include "panes/ccApps.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>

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

    static QStringList Applications(const QMimeData* data)
    {
        QStringList paths;
        if (!data) return paths;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile() && url.toLocalFile().endsWith(QLatin1String(".app"), Qt::CaseInsensitive))
                paths << url.toLocalFile();
        return paths;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDragMoveEvent*>(event);
                if (Applications(drag->mimeData()).isEmpty())
                    drag->ignore();
                else
                    drag->acceptProposedAction();
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                const QStringList paths = Applications(drop->mimeData());
                if (paths.isEmpty()) return false;
                drop->acceptProposedAction();
                m_pane->DropFiles(paths);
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

ccApps::ccApps(QWidget* parent) : ContainerBRX(parent)
{
    resize(600, 500);
    setFocusPolicy(Qt::TabFocus);
    m_panMain = new QStackedWidget(this);
    m_panMain->setGeometry(0, 0, 600, 500);
    PaneKit::SetAnchors(m_panMain, "ltrb");
    QWidget* pages[2];
    for (QWidget*& page : pages) {
        page = new QWidget;
        m_panMain->addWidget(page);
        page->setGeometry(0, 0, 600, 500);
        PaneKit::SetAnchors(page, "ltrb");
    }

    // Page 0: the scan.
    m_circScanningForApps = new AnimatedProgressCircleQZ(pages[0]);
    m_circScanningForApps->setGeometry(172, 40, 256, 256);
    PaneKit::SetAnchors(m_circScanningForApps, "lt");
    m_lblThreadStatusForApps =
        PaneKit::MakeLabel(pages[0], {20, 308, 560, 32}, QStringLiteral("Searching..."), 24, 0x333333);
    m_lblPleaseWaitForApps =
        PaneKit::MakeLabel(pages[0], {20, 352, 560, 29}, QStringLiteral("Please wait..."), 16, Qt::black);
    m_lblThreadMinorStatusForApps =
        PaneKit::MakeLabel(pages[0], {20, 385, 560, 29}, QStringLiteral("/Users/files"), 0, Qt::black);
    m_barGlass0 = PaneKit::MakeBar(pages[0], {0, 433, 600, 67});
    m_btnStopOperationForApps =
        PaneKit::MakeButton(m_barGlass0, {20, 451, 32, 32}, QStringLiteral("Stop"), false, [this] {
            if (xThreadScan) xThreadScan->AskedToStop = true;
            StopFindApps(true);
        });

    // Page 1: the list.
    m_lstApplications = PaneKit::MakeList(pages[1], {20, 20, 559, 401}, false);
    m_lstApplications->setAcceptDrops(true);
    m_lstApplications->viewport()->setAcceptDrops(true);
    m_lstApplications->viewport()->installEventFilter(new AppDropFilter(this));
    m_lstApplications->events.GetCustomRowIcon = [this](int32_t row) -> PictureBRXPtr {
        if (!m_lstApplications->RowInBounds(row)) return nullptr;
        const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(m_lstApplications->RowTag(row));
        return item && item->SourceFile ? item->SourceFile->Get32pxIcon() : nullptr;
    };
    m_lstApplications->events.CellAction = [this](int32_t row, int32_t) {
        if (!m_lstApplications->RowInBounds(row)) return;
        if (const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(m_lstApplications->RowTag(row)))
            item->UserEnabled = m_lstApplications->CellCheck(row, 0);
    };
    m_lstApplications->events.CellBackgroundPaint = [this](Graphics& g, int32_t row, int32_t column) {
        if (m_lstApplications->ListCount() != 0 || row != 0 || column != 0) return false;
        PaneKit::PaintEmptyListText(m_lstApplications, g, QStringLiteral("No apps found."));
        return true;
    };
    m_barGlass2 = PaneKit::MakeBar(pages[1], {0, 433, 600, 67});
    m_btnRescan = PaneKit::MakeButton(m_barGlass2, {20, 451, 112, 32}, QStringLiteral("Rescan"), false,
                                      [this] { StartScanningForApps(); });
    m_btnSendToUninstaller = PaneKit::MakeButton(m_barGlass2, {373, 451, 207, 32}, QStringLiteral("SendToUninstaller"),
                                                 true, [this] { Send(); });

    m_tmrCheckThreadFindApps = new QTimer(this);
    m_tmrCheckThreadFindApps->setInterval(10);
    connect(m_tmrCheckThreadFindApps, &QTimer::timeout, this, [this] { Tick(); });
    m_panMain->setCurrentIndex(kPageScanning);
}

ccApps::~ccApps()
{
    StopFindApps(false);
}

void ccApps::StartScanningForApps()
{
    if (HasActiveThread()) {
        PlatformHooks::DoBeep();
        return;
    }
    StopFindApps(false);
    HasApps = false;
    m_lstApplications->DeleteAllRows();
    m_circScanningForApps->StartAnimation();
    m_panMain->setCurrentIndex(kPageScanning);
    xThreadScan = std::make_shared<ThreadFindUninstaller>();
    xThreadScan->ScanDeep = false;
    xThreadScan->StartFolder = SystemFolders::SystemFolder(QStringLiteral("/Applications"));
    xThreadScan->Run();
    m_tmrCheckThreadFindApps->start();
}

bool ccApps::HasActiveThread() const
{
    return xThreadScan != nullptr;
}

void ccApps::StopFindApps(bool showList)
{
    if (xThreadScan) {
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
    const std::shared_ptr<ThreadFindUninstaller> worker = xThreadScan;
    if (!worker) {
        m_tmrCheckThreadFindApps->stop();
        return;
    }
    if (worker->State() == ThreadBRX::Suspended && !worker->SuspendReasonFinished) {
        if (worker->SuspendReason == ThreadBRX::kReasonStatusRefresh) {
            m_lblThreadStatusForApps->setText(worker->LastMajorStatus);
            m_lblThreadMinorStatusForApps->setText(worker->LastMinorStatus);
            worker->SuspendReasonFinished = true;
            worker->Resume();
        } else if (worker->SuspendReason == ThreadBRX::kReasonSpotlight) {
            worker->HandleSuspendedSpotlight(worker->StartFolder.path());
        }
    }
    if (worker->State() == ThreadBRX::NotRunning) {
        m_tmrCheckThreadFindApps->stop();
        const std::vector<InstalledApplicationBRXPtr> apps = worker->xFoundItems;
        StopFindApps(false);
        for (const InstalledApplicationBRXPtr& app : apps) {
            if (!app || app->File.isNull()) continue;
            TRFoundItemPtr item = TRFoundItem::MakeFile(app->File, false, false, false);
            item->Tag = Variant::FromObject(app);
            item->SourceFile->Size = app->BundleSize > 0 ? static_cast<uint64_t>(app->BundleSize) : 0;
            m_lstApplications->AddRowSmartBRX(item->SourceFile->DisplayName, false, Variant::FromObject(item), nullptr,
                                              0);
            const int32_t row = m_lstApplications->LastIndex();
            m_lstApplications->SetCellHasCheckBoxBRX(row, 0, true);
            m_lstApplications->SetCellCheck(row, 0, false);
            m_lstApplications->SetRowCountBoxValue(row, Variant(FolderItemExtension::FormatFileSize(
                                                            static_cast<double>(item->SourceFile->Size), 0, true)));
            m_lstApplications->SetRowShowCount(row, true);
        }
        m_lstApplications->SetSortedColumn(0);
        m_lstApplications->Sort();
        m_panMain->setCurrentIndex(kPageList);
        HasApps = true;
    }
}

void ccApps::DropFiles(const QStringList& paths)
{
    bool added = false;
    for (const QString& path : paths) {
        if (path.isEmpty()) continue;
        // A dropped application's row shows no size: its bundle is not walked.
        auto app = std::make_shared<InstalledApplicationBRX>(FolderItem(path), true, true,
                                                             InstalledApplicationBRX::Size::NotNeeded);
        if (app->File.isNull()) continue;
        TRFoundItemPtr item = TRFoundItem::MakeFile(app->File, false, false, false);
        item->Tag = Variant::FromObject(app);
        m_lstApplications->AddRowSmartBRX(item->SourceFile->DisplayName, false, Variant::FromObject(item), nullptr, 0);
        const int32_t row = m_lstApplications->LastIndex();
        m_lstApplications->SetCellHasCheckBoxBRX(row, 0, true);
        m_lstApplications->SetCellCheck(row, 0, true);
        added = true;
    }
    if (!added) return;
    m_lstApplications->SetSortedColumn(0);
    m_lstApplications->Sort();
}

void ccApps::Send()
{
    PaneKit::SendCheckedApplicationsToUninstall(this, m_lstApplications);
}

void ccApps::RepositionControls()
{
    PaneKit::ApplyAnchors(this);
    m_circScanningForApps->move(static_cast<int>((width() - m_circScanningForApps->width()) / 2.0),
                                m_circScanningForApps->y());
}

void ccApps::Event_Open()
{
    ContainerBRX::Event_Open();
    RepositionControls();
}

void ccApps::Event_Resized()
{
    ContainerBRX::Event_Resized();
    RepositionControls();
}

void ccApps::Event_Resizing()
{
    ContainerBRX::Event_Resizing();
    RepositionControls();
}

void ccApps::Event_Close()
{
    ContainerBRX::Event_Close();
    StopFindApps(true);
}
