#pragma once
#include <memory>
#include <vector>

#include "panes/PaneContainer.h"
#include "scan/InstalledApplicationBRX.h"

class AnimatedProgressCircleQZ;
class ButtonCanvasBRX;
class CanvasBRX;
class DarkListboxBRX;
class GlassBevelBar;
class QLabel;
class QStackedWidget;
class QTimer;
class ThreadFindUninstallerRelated;
class ccUniversalOperation;

// The Uninstall pane: applications dropped on it (or sent by the Apps and
// Unsupported panes) are searched for their related items; the results list shows
// one folder row per application, whose expansion lists its items as checkable
// rows; Erase hands the checked items to the embedded erase pane.
//
// Pages of panMain: 0 drop, 1 scanning, 2 results, 3 erase.
class ccUninstall : public PaneContainer {
    Q_OBJECT
public:
    explicit ccUninstall(QWidget* parent = nullptr);
    ~ccUninstall() override;

    enum Page { kPageDrop = 0, kPageScanning = 1, kPageResults = 2, kPageErase = 3 };

    // The pictures of the page the pane opens on (ProjectPictures names).
    static QStringList PicturesOfFirstPage();

    // Starts a related-items scan of the applications whose files exist; beeps and
    // changes nothing when the pane is busy or none of them has an existing file.
    virtual void BeginRelatedScanForItems(const std::vector<InstalledApplicationBRXPtr>& apps);
    // A related-items scan is held, or the erase pane runs an erase.
    virtual bool HasActiveThread() const;

    // The drop zone's work: one application record per dropped item, then the scan.
    // An item whose path is not text is left out, and the user told why
    // (PaneKit::LeaveOutItemsWithoutText).
    void DropItems(const std::vector<FolderItem>& items);
    // The same for items named by their paths' text.
    void DropFiles(const QStringList& paths);

    // Controls. The scanning, results and erase pages are made the first time one of
    // their controls, or the page panel, is asked for: the pane opens on the drop
    // page, and a start need not build the three others before the window shows.
    QStackedWidget* panMain() const
    {
        EnsureLaterPages();
        return m_panMain;
    }
    CanvasBRX* cvsDropHere() const { return m_cvsDropHere; }
    QLabel* lblDropApps() const { return m_lblDropApps; }
    GlassBevelBar* barGlass(int index) const;
    ButtonCanvasBRX* btnScanForApps() const { return m_btnScanForApps; }
    AnimatedProgressCircleQZ* circScanningRelated() const { return EnsureLaterPages(), m_circScanningRelated; }
    QLabel* lblThreadStatusMajorRelated() const { return EnsureLaterPages(), m_lblThreadStatusMajorRelated; }
    QLabel* lblTotalFoundSizeRelated() const { return EnsureLaterPages(), m_lblTotalFoundSizeRelated; }
    QLabel* lblThreadStatusMinorRelated() const { return EnsureLaterPages(), m_lblThreadStatusMinorRelated; }
    ButtonCanvasBRX* btnStopOperationRelated() const { return EnsureLaterPages(), m_btnStopOperationRelated; }
    ButtonCanvasBRX* btnCancelAtScanResultsFinal() const { return EnsureLaterPages(), m_btnCancelAtScanResultsFinal; }
    ButtonCanvasBRX* btnBeginDelete() const { return EnsureLaterPages(), m_btnBeginDelete; }
    DarkListboxBRX* lstRelatedFiles() const { return EnsureLaterPages(), m_lstRelatedFiles; }
    ccUniversalOperation* ctnUniversalOperation() const { return EnsureLaterPages(), m_ctnUniversalOperation; }
    QTimer* tmrCheckThreadFindRelated() const { return m_tmrCheckThreadFindRelated; }

    void Event_Close() override;

protected:
    void RepositionControls() override;

private:
    // Making the later pages changes no state a caller can see but their existence,
    // so the const accessors may ask for it.
    void EnsureLaterPages() const
    {
        if (!m_ctnUniversalOperation) const_cast<ccUninstall*>(this)->BuildLaterPages();
    }
    void BuildLaterPages();
    void StopRelatedScan(bool gotoDropPage);
    void Tick();
    void FillResults(const std::vector<InstalledApplicationBRXPtr>& apps);
    void SetAllChecks(bool check);
    void BeginDelete();
    // After an erase: the rows of what it could not erase stay, on the results page;
    // with nothing left the pane is back on its drop page.
    void ShowWhatIsLeft();

    bool assigning_values = false;
    std::shared_ptr<ThreadFindUninstallerRelated> xThreadScanRelated;

    QStackedWidget* m_panMain = nullptr;
    CanvasBRX* m_cvsDropHere = nullptr;
    QLabel* m_lblDropApps = nullptr;
    GlassBevelBar* m_barGlass1 = nullptr;
    GlassBevelBar* m_barGlass3 = nullptr;
    GlassBevelBar* m_barGlass4 = nullptr;
    ButtonCanvasBRX* m_btnScanForApps = nullptr;
    AnimatedProgressCircleQZ* m_circScanningRelated = nullptr;
    QLabel* m_lblThreadStatusMajorRelated = nullptr;
    QLabel* m_lblTotalFoundSizeRelated = nullptr;
    QLabel* m_lblThreadStatusMinorRelated = nullptr;
    ButtonCanvasBRX* m_btnStopOperationRelated = nullptr;
    ButtonCanvasBRX* m_btnCancelAtScanResultsFinal = nullptr;
    ButtonCanvasBRX* m_btnBeginDelete = nullptr;
    DarkListboxBRX* m_lstRelatedFiles = nullptr;
    ccUniversalOperation* m_ctnUniversalOperation = nullptr;
    QTimer* m_tmrCheckThreadFindRelated = nullptr;
};
