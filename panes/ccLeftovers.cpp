#include "panes/ccLeftovers.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>

#include "core/files/FolderItemExtension.h"
#include "core/system/GlobalMethods.h"
#include "erase/ThreadUniversalOperation.h"
#include "panes/EraseRequest.h"
#include "panes/PaneKit.h"
#include "panes/ccUniversalOperation.h"
#include "platform/core/values/PlatformHooks.h"
#include "scan/ThreadFindOrphans.h"
#include "ui/controls/AnimatedProgressCircleQZ.h"
#include "ui/controls/ButtonCanvasBRX.h"
#include "ui/controls/GlassBevelBar.h"
#include "ui/graphics/Graphics.h"
#include "ui/lists/DarkListboxBRX.h"

ccLeftovers::ccLeftovers(QWidget* parent) : ContainerBRX(parent)
{
    resize(600, 500);
    m_panMain = new QStackedWidget(this);
    m_panMain->setGeometry(0, 0, 600, 500);
    PaneKit::SetAnchors(m_panMain, "ltrb");
    QWidget* pages[3];
    for (QWidget*& page : pages) {
        page = new QWidget;
        m_panMain->addWidget(page);
        page->setGeometry(0, 0, 600, 500);
        PaneKit::SetAnchors(page, "ltrb");
    }

    // Page 0: the scan.
    m_circScanning = new AnimatedProgressCircleQZ(pages[0]);
    m_circScanning->setGeometry(172, 40, 256, 256);
    PaneKit::SetAnchors(m_circScanning, "lt");
    m_lblThreadMajorStatus =
        PaneKit::MakeLabel(pages[0], {20, 308, 560, 32}, QStringLiteral("Searching..."), 24, 0x333333);
    m_lblTotalFoundSize = PaneKit::MakeLabel(pages[0], {20, 352, 560, 29}, QStringLiteral("0 bytes"), 16, Qt::black);
    m_lblThreadMinorStatus =
        PaneKit::MakeLabel(pages[0], {20, 385, 560, 29}, QStringLiteral("/Users/files"), 0, Qt::black);
    m_glassBevelBar1 = PaneKit::MakeBar(pages[0], {0, 433, 600, 67});
    m_btnStopOperation = PaneKit::MakeButton(m_glassBevelBar1, {20, 451, 32, 32}, QStringLiteral("Stop"), false,
                                             [this] { StopScanning(true); });

    // Page 1: the results.
    m_lstResults = PaneKit::MakeList(pages[1], {20, 20, 560, 401}, false);
    m_lstResults->events.GetCustomRowIcon = [this](int32_t row) -> PictureBRXPtr {
        if (!m_lstResults->RowInBounds(row)) return nullptr;
        const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(m_lstResults->RowTag(row));
        return item && item->SourceFile ? item->SourceFile->Get32pxIcon() : nullptr;
    };
    m_lstResults->events.CellAction = [this](int32_t row, int32_t column) {
        if (column != 0 || assigning_values || !m_lstResults->RowInBounds(row)) return;
        if (const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(m_lstResults->RowTag(row)))
            item->UserEnabled = m_lstResults->CellCheck(row, 0);
    };
    m_lstResults->events.CellBackgroundPaint = [this](Graphics& g, int32_t row, int32_t column) {
        if (m_lstResults->ListCount() != 0 || row != 0 || column != 0) return false;
        PaneKit::PaintEmptyListText(m_lstResults, g, QStringLiteral("No leftovers found."));
        return true;
    };
    m_glassBevelBar2 = PaneKit::MakeBar(pages[1], {0, 433, 600, 67});
    m_btnRescan = PaneKit::MakeButton(m_glassBevelBar2, {20, 451, 112, 32}, QStringLiteral("Rescan"), false,
                                      [this] { StartScanning(); });
    m_btnBeginDelete = PaneKit::MakeButton(m_glassBevelBar2, {486, 451, 94, 32}, QStringLiteral("Erase"), true,
                                           [this] { BeginDelete(); });

    // Page 2: the erase.
    m_ctnUniversalOperation = new ccUniversalOperation(pages[2]);
    m_ctnUniversalOperation->setGeometry(0, 0, 600, 500);
    PaneKit::SetAnchors(m_ctnUniversalOperation, "ltrb");
    m_ctnUniversalOperation->paneEvents.ReturnToHomePage = [this] { m_panMain->setCurrentIndex(kPageResults); };

    // Outside the pane's area, never seen; it starts a scan all the same.
    m_btnAdvancedScan = new QPushButton(QStringLiteral("Scan"), this);
    m_btnAdvancedScan->setGeometry(1225, 755, 92, 32);
    PaneKit::SetAnchors(m_btnAdvancedScan, "rb");
    connect(m_btnAdvancedScan, &QPushButton::clicked, this, [this] { StartScanning(); });

    m_tmrCheckThreadScan = new QTimer(this);
    m_tmrCheckThreadScan->setInterval(10);
    connect(m_tmrCheckThreadScan, &QTimer::timeout, this, [this] { Tick(); });
    m_panMain->setCurrentIndex(kPageScanning);
}

ccLeftovers::~ccLeftovers()
{
    StopScanning(false);
}

void ccLeftovers::StartScanning()
{
    if (HasActiveThread()) {
        PlatformHooks::DoBeep();
        return;
    }
    StopScanning(false);
    HasScanned = false;
    m_lstResults->DeleteAllRows();
    m_circScanning->StartAnimation();
    m_panMain->setCurrentIndex(kPageScanning);
    xThreadScan = std::make_shared<ThreadFindOrphans>();
    xThreadScan->Run();
    m_tmrCheckThreadScan->start();
}

bool ccLeftovers::HasActiveThread() const
{
    // Filling the list is the scan's last step.
    if (xThreadScan || m_filling) return true;
    return m_ctnUniversalOperation->HasActiveThread();
}

void ccLeftovers::StopScanning(bool showResults)
{
    if (m_filling) {
        // Stopped while the list was being filled: as a stop during the scan, nothing
        // is listed.
        ++m_fillGeneration;
        m_filling = false;
        m_rowsToFill.clear();
        m_nextRowToFill = 0;
        m_lstResults->DeleteAllRows();
    }
    if (xThreadScan) {
        m_tmrCheckThreadScan->stop();
        xThreadScan->KillBRX();
        xThreadScan.reset();
        m_circScanning->StopAnimation(true);
    }
    if (showResults && m_panMain->currentIndex() != kPageResults) m_panMain->setCurrentIndex(kPageResults);
}

void ccLeftovers::Tick()
{
    const std::shared_ptr<ThreadFindOrphans> worker = xThreadScan;
    if (!worker) {
        m_tmrCheckThreadScan->stop();
        return;
    }
    if (worker->State() == ThreadBRX::Suspended && !worker->SuspendReasonFinished) {
        if (worker->SuspendReason == ThreadBRX::kReasonStatusRefresh) {
            m_lblThreadMajorStatus->setText(worker->LastMajorStatus);
            m_lblThreadMinorStatus->setText(worker->LastMinorStatus);
            double total = 0;
            for (const TRFoundItemPtr& item : worker->xFoundItems)
                if (item && item->SourceFile) total += static_cast<double>(item->SourceFile->Size);
            const int32_t n = static_cast<int32_t>(worker->xFoundItems.size());
            m_lblTotalFoundSize->setText(
                FolderItemExtension::FormatFileSize(total, 0, true) + QStringLiteral(" in ") + QString::number(n) +
                u' ' + GlobalMethods::PluralizeBRX(n, QStringLiteral("item"), QStringLiteral("items")));
            worker->SuspendReasonFinished = true;
            worker->Resume();
        }
    }
    if (worker->State() == ThreadBRX::NotRunning) {
        m_tmrCheckThreadScan->stop();
        std::vector<TRFoundItemPtr> items = worker->xFoundItems;
        StopScanning(false);
        m_rowsToFill = std::move(items);
        m_nextRowToFill = 0;
        m_filling = true;
        m_fillSorted = false;
        FillSomeRows();
    }
}

void ccLeftovers::FillSomeRows()
{
    // Tens of thousands of leftovers would hold the window for longer than a person
    // waits without noticing: the rows go in a slice at a time, then the list is
    // sorted, then shown, each step in a pass of the event loop of its own.
    const auto nextStep = [this] {
        QTimer::singleShot(0, this, [this, generation = m_fillGeneration] {
            if (generation == m_fillGeneration && m_filling) FillSomeRows();
        });
    };
    const bool remembered = assigning_values;
    assigning_values = true;
    if (m_nextRowToFill < m_rowsToFill.size()) {
        const size_t end = std::min(m_rowsToFill.size(), m_nextRowToFill + kRowsPerSlice);
        for (; m_nextRowToFill < end; ++m_nextRowToFill) {
            const TRFoundItemPtr& item = m_rowsToFill[m_nextRowToFill];
            if (!item || !item->SourceFile) continue;
            m_lstResults->AddRowSmartBRX(item->SourceFile->DisplayName, false, Variant::FromObject(item), nullptr, 0);
            const int32_t row = m_lstResults->LastIndex();
            m_lstResults->SetRowCountBoxValue(row, Variant(FolderItemExtension::FormatFileSize(
                                                       static_cast<double>(item->SourceFile->Size), 0, false)));
            m_lstResults->SetRowShowCount(row, true);
            m_lstResults->SetCellHasCheckBoxBRX(row, 0, true);
            m_lstResults->SetCellCheck(row, 0, item->UserEnabled);
        }
        assigning_values = remembered;
        nextStep();
        return;
    }
    if (!m_fillSorted) {
        m_fillSorted = true;
        m_rowsToFill.clear();
        m_nextRowToFill = 0;
        m_lstResults->SetSortedColumn(0);
        m_lstResults->Sort();
        assigning_values = remembered;
        nextStep();
        return;
    }
    assigning_values = remembered;
    m_filling = false;
    HasScanned = true;
    m_panMain->setCurrentIndex(kPageResults);
}

void ccLeftovers::BeginDelete()
{
    std::vector<TRFoundItemPtr> gathered;
    for (int32_t row = 0; row < m_lstResults->ListCount(); ++row) {
        const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(m_lstResults->RowTag(row));
        if (item && item->UserEnabled) gathered.push_back(item);
    }
    if (gathered.empty()) {
        PlatformHooks::DoBeep();
        return;
    }
    EraseRequest::Plan plan = EraseRequest::Build(gathered);
    // The checked rows leave the list only once nothing can stop the erase any more:
    // a cancelled or refused authorization keeps them, checked, where they were.
    if (!EraseRequest::Authorize(plan)) return;
    for (int32_t row = m_lstResults->ListCount() - 1; row >= 0; --row) {
        const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(m_lstResults->RowTag(row));
        if (item && item->UserEnabled) m_lstResults->RemoveRow(row);
    }
    m_panMain->setCurrentIndex(kPageErase);
    m_ctnUniversalOperation->StartThread(plan.worker, plan.asAdmin);
}

void ccLeftovers::RepositionControls()
{
    PaneKit::ApplyAnchors(this);
    m_circScanning->move(static_cast<int>((width() - m_circScanning->width()) / 2.0), m_circScanning->y());
}

void ccLeftovers::Event_Open()
{
    ContainerBRX::Event_Open();
    RepositionControls();
}

void ccLeftovers::Event_Resized()
{
    ContainerBRX::Event_Resized();
    RepositionControls();
}

void ccLeftovers::Event_Resizing()
{
    ContainerBRX::Event_Resizing();
    RepositionControls();
}

void ccLeftovers::Event_Close()
{
    ContainerBRX::Event_Close();
    StopScanning(true);
}
