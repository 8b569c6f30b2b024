#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "panes/PaneContainer.h"
#include "scan/TRFoundItem.h"

class AnimatedProgressCircleQZ;
class ButtonCanvasBRX;
class DarkListboxBRX;
class GlassBevelBar;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class ThreadFindOrphans;
class ccUniversalOperation;

// The Leftovers pane: finds what applications that are gone have left behind,
// lists it checked with sizes, and erases the checked items through its embedded
// erase pane. Pages of panMain: 0 scanning, 1 results, 2 erase.
class ccLeftovers : public PaneContainer {
    Q_OBJECT
public:
    explicit ccLeftovers(QWidget* parent = nullptr);
    ~ccLeftovers() override;

    enum Page { kPageScanning = 0, kPageResults = 1, kPageErase = 2 };

    // Starts a new leftovers scan; beeps and changes nothing while a scan or an
    // erase of the pane runs.
    virtual void StartScanning();
    // A scan worker is held, or the erase pane runs an erase.
    virtual bool HasActiveThread() const;
    // A scan has ended and filled the list (false again from the start of a scan).
    bool HasScanned = false;

    // Controls.
    QStackedWidget* panMain() const { return m_panMain; }
    AnimatedProgressCircleQZ* circScanning() const { return m_circScanning; }
    QLabel* lblThreadMajorStatus() const { return m_lblThreadMajorStatus; }
    QLabel* lblTotalFoundSize() const { return m_lblTotalFoundSize; }
    QLabel* lblThreadMinorStatus() const { return m_lblThreadMinorStatus; }
    GlassBevelBar* GlassBevelBar1() const { return m_glassBevelBar1; }
    GlassBevelBar* GlassBevelBar2() const { return m_glassBevelBar2; }
    ButtonCanvasBRX* btnStopOperation() const { return m_btnStopOperation; }
    DarkListboxBRX* lstResults() const { return m_lstResults; }
    ButtonCanvasBRX* btnRescan() const { return m_btnRescan; }
    ButtonCanvasBRX* btnBeginDelete() const { return m_btnBeginDelete; }
    ccUniversalOperation* ctnUniversalOperation() const { return m_ctnUniversalOperation; }
    QPushButton* btnAdvancedScan() const { return m_btnAdvancedScan; }
    QTimer* tmrCheckThreadScan() const { return m_tmrCheckThreadScan; }

    void Event_Close() override;

protected:
    void RepositionControls() override;

private:
    void StopScanning(bool showResults);
    void Tick();
    // The next step of putting the scan's rows in the list: a slice of them, then the
    // sort, then the results page.
    void FillSomeRows();
    void BeginDelete();

    bool assigning_values = false;
    std::shared_ptr<ThreadFindOrphans> xThreadScan;
    // The scan's items while they are put in the list, and the next one to put.
    bool m_filling = false;
    bool m_fillSorted = false;
    std::vector<TRFoundItemPtr> m_rowsToFill;
    size_t m_nextRowToFill = 0;
    uint64_t m_fillGeneration = 0;  // a fill still pending from before a stop is dropped
    static constexpr size_t kRowsPerSlice = 1000;

    QStackedWidget* m_panMain = nullptr;
    AnimatedProgressCircleQZ* m_circScanning = nullptr;
    QLabel* m_lblThreadMajorStatus = nullptr;
    QLabel* m_lblTotalFoundSize = nullptr;
    QLabel* m_lblThreadMinorStatus = nullptr;
    GlassBevelBar* m_glassBevelBar1 = nullptr;
    GlassBevelBar* m_glassBevelBar2 = nullptr;
    ButtonCanvasBRX* m_btnStopOperation = nullptr;
    DarkListboxBRX* m_lstResults = nullptr;
    ButtonCanvasBRX* m_btnRescan = nullptr;
    ButtonCanvasBRX* m_btnBeginDelete = nullptr;
    ccUniversalOperation* m_ctnUniversalOperation = nullptr;
    QPushButton* m_btnAdvancedScan = nullptr;
    QTimer* m_tmrCheckThreadScan = nullptr;
};
