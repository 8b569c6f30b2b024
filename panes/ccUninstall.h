#pragma once
#include <memory>
#include <vector>

#include "scan/InstalledApplicationBRX.h"
#include "ui/window/ContainerBRX.h"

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
class ccUninstall : public ContainerBRX {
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

    // The drop zone's work: one application record per dropped file, then the scan.
    void DropFiles(const QStringList& paths);

    // Controls.
    QStackedWidget* panMain() const { return m_panMain; }
    CanvasBRX* cvsDropHere() const { return m_cvsDropHere; }
    QLabel* lblDropApps() const { return m_lblDropApps; }
    GlassBevelBar* barGlass(int index) const;
    ButtonCanvasBRX* btnScanForApps() const { return m_btnScanForApps; }
    AnimatedProgressCircleQZ* circScanningRelated() const { return m_circScanningRelated; }
    QLabel* lblThreadStatusMajorRelated() const { return m_lblThreadStatusMajorRelated; }
    QLabel* lblTotalFoundSizeRelated() const { return m_lblTotalFoundSizeRelated; }
    QLabel* lblThreadStatusMinorRelated() const { return m_lblThreadStatusMinorRelated; }
    ButtonCanvasBRX* btnStopOperationRelated() const { return m_btnStopOperationRelated; }
    ButtonCanvasBRX* btnCancelAtScanResultsFinal() const { return m_btnCancelAtScanResultsFinal; }
    ButtonCanvasBRX* btnBeginDelete() const { return m_btnBeginDelete; }
    DarkListboxBRX* lstRelatedFiles() const { return m_lstRelatedFiles; }
    ccUniversalOperation* ctnUniversalOperation() const { return m_ctnUniversalOperation; }
    QTimer* tmrCheckThreadFindRelated() const { return m_tmrCheckThreadFindRelated; }

    void Event_Open() override;
    void Event_Resized() override;
    void Event_Resizing() override;
    void Event_Close() override;

private:
    void StopRelatedScan(bool gotoDropPage);
    void RepositionControls();
    void Tick();
    void FillResults(const std::vector<InstalledApplicationBRXPtr>& apps);
    void SetAllChecks(bool check);
    void BeginDelete();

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
