#include "panes/ccLeftovers.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>

#include "core/files/FolderItemExtension.h"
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

namespace {

// What the list says when the scan found nothing.
const QString kEmptyListText = QStringLiteral("No leftovers found.");

}  // namespace

ccLeftovers::ccLeftovers(QWidget* parent) : PaneContainer(parent)
{
    resize(600, 500);
    std::vector<QWidget*> pages;
    m_panMain = PaneKit::MakePages(this, 3, pages);

    // Page 0: the scan.
    const PaneKit::WorkPage scan =
        PaneKit::MakeWorkPage(pages[0], QStringLiteral("Searching..."), QStringLiteral("0 bytes"),
                              QStringLiteral("/Users/files"), [this] { StopScanning(true); });
    m_circScanning = scan.circle;
    m_lblThreadMajorStatus = scan.status;
    m_lblTotalFoundSize = scan.middle;
    m_lblThreadMinorStatus = scan.minor;
    m_glassBevelBar1 = scan.bar;
    m_btnStopOperation = scan.stop;

    // Page 1: the results.
    m_lstResults = PaneKit::MakeList(pages[1], {20, 20, 560, 401}, false);
    PaneKit::ServeFoundItems(m_lstResults, kEmptyListText, &assigning_values);
    m_glassBevelBar2 = PaneKit::MakeBar(pages[1], {0, 433, 600, 67});
    m_btnRescan = PaneKit::MakeButton(m_glassBevelBar2, {20, 451, 112, 32}, QStringLiteral("Rescan"), false,
                                      [this] { StartScanning(); });
    m_btnBeginDelete = PaneKit::MakeButton(m_glassBevelBar2, {486, 451, 94, 32}, QStringLiteral("Erase"), true,
                                           [this] { BeginDelete(); });

    // Page 2: the erase.
    m_ctnUniversalOperation = new ccUniversalOperation(pages[2]);
    m_ctnUniversalOperation->setGeometry(0, 0, 600, 500);
    PaneKit::SetAnchors(m_ctnUniversalOperation, "ltrb");
    m_ctnUniversalOperation->paneEvents.ReturnToHomePage = [this] {
        // The rows of what the erase took leave the list; what it could not erase
        // stays, checked as it was, to be tried again.
        PaneKit::RemoveRowsOfVanishedItems(m_lstResults);
        m_panMain->setCurrentIndex(kPageResults);
    };

    // Outside the pane's area, never seen; it starts a scan all the same.
    m_btnAdvancedScan = new QPushButton(QStringLiteral("Scan"), this);
    m_btnAdvancedScan->setGeometry(1225, 755, 92, 32);
    m_btnAdvancedScan->setFocusPolicy(Qt::NoFocus);  // Tab must not lose itself in what nobody sees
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
    PaneKit::SetEmptyListText(m_lstResults, kEmptyListText);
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
            m_lblTotalFoundSize->setText(PaneKit::FoundSizeText(total, static_cast<int32_t>(worker->xFoundItems.size()),
                                                                QStringLiteral("item"), QStringLiteral("items")));
            worker->SuspendReasonFinished = true;
            worker->Resume();
        }
    }
    if (worker->State() == ThreadBRX::NotRunning) {
        m_tmrCheckThreadScan->stop();
        std::vector<TRFoundItemPtr> items = worker->xFoundItems;
        PaneKit::TellIfScanFailed(this, m_lstResults, worker->LastMajorStatus, worker->LastMinorStatus);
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
            PaneKit::AddFoundItemRow(
                m_lstResults, item, item->UserEnabled,
                FolderItemExtension::FormatFileSize(static_cast<double>(item->SourceFile->Size), 0, false));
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
    // The rows stay until the erase has ended: only those whose items are gone then
    // leave the list (ReturnToHomePage).
    if (!EraseRequest::Authorize(plan)) return;
    m_panMain->setCurrentIndex(kPageErase);
    m_ctnUniversalOperation->StartThread(plan.worker, plan.asAdmin);
}

void ccLeftovers::RepositionControls()
{
    PaneKit::ApplyAnchors(this);
    PaneKit::CentreInWidth(m_circScanning, width());
}

void ccLeftovers::Event_Close()
{
    PaneContainer::Event_Close();
    StopScanning(true);
}
