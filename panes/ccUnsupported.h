#pragma once
#include <memory>

#include "panes/PaneContainer.h"

class AnimatedProgressCircleQZ;
class ButtonCanvasBRX;
class CanvasBRX;
class CheckboxBRX;
class DarkListboxBRX;
class GlassBevelBar;
class PopupFolderMenuBRX;
class QFrame;
class QLabel;
class QStackedWidget;
class QTimer;
class ThreadFindUnsupported;

// The Unsupported pane: finds the applications in a chosen folder that cannot run
// on this machine and sends the checked ones to the Uninstall pane. It never scans
// by itself; its search folder and in-depth switch are stored as they change.
// Pages of panMain: 0 setup, 1 scanning, 2 results.
class ccUnsupported : public PaneContainer {
    Q_OBJECT
public:
    explicit ccUnsupported(QWidget* parent = nullptr);
    ~ccUnsupported() override;

    enum Page { kPageSetup = 0, kPageScanning = 1, kPageResults = 2 };

    // Loads the stored search folder and switch into the controls.
    void ConfigureControls();
    // Scans the stored search folder; beeps while a scan runs.
    void StartScanning();
    // A worker is held: from StartScanning until it is collected or stopped.
    bool HasActiveThread() const;

    // Controls.
    QStackedWidget* panMain() const { return m_panMain; }
    PopupFolderMenuBRX* popSourceFolder() const { return m_popSourceFolder; }
    CheckboxBRX* chkInDepth() const { return m_chkInDepth; }
    CanvasBRX* cvsInfo() const { return m_cvsInfo; }
    ButtonCanvasBRX* btnScan() const { return m_btnScan; }
    ButtonCanvasBRX* btnStopOperation() const { return m_btnStopOperation; }
    ButtonCanvasBRX* btnRescan() const { return m_btnRescan; }
    ButtonCanvasBRX* btnFindRelated() const { return m_btnFindRelated; }
    DarkListboxBRX* lstApplications() const { return m_lstApplications; }
    AnimatedProgressCircleQZ* circScanning() const { return m_circScanning; }
    QLabel* lblThreadStatus() const { return m_lblThreadStatus; }
    QLabel* lblTotalFoundSize() const { return m_lblTotalFoundSize; }
    QLabel* lblCurrentFilePath() const { return m_lblCurrentFilePath; }
    QTimer* tmrCheckThreadScan() const { return m_tmrCheckThreadScan; }

    // The buttons' actions, as a click runs them.
    void btnScan_Action();
    void btnStopOperation_Action();
    void btnRescan_Action();
    void btnFindRelated_Action();

    void Event_Close() override;

protected:
    void RepositionControls() override;

private:
    void StopScanning(bool gotoPage);
    void tmrCheckThreadScan_Action();

    std::shared_ptr<ThreadFindUnsupported> xThreadScan;
    bool assigning_values = false;

    QStackedWidget* m_panMain = nullptr;
    QLabel* m_lblShadow5 = nullptr;
    CanvasBRX* m_cvsInfo = nullptr;
    QLabel* m_lblArchWarning = nullptr;
    QFrame* m_sepMain = nullptr;
    QLabel* m_lblShadow3 = nullptr;
    PopupFolderMenuBRX* m_popSourceFolder = nullptr;
    CheckboxBRX* m_chkInDepth = nullptr;
    ButtonCanvasBRX* m_btnScan = nullptr;
    AnimatedProgressCircleQZ* m_circScanning = nullptr;
    QLabel* m_lblThreadStatus = nullptr;
    QLabel* m_lblTotalFoundSize = nullptr;
    QLabel* m_lblCurrentFilePath = nullptr;
    ButtonCanvasBRX* m_btnStopOperation = nullptr;
    DarkListboxBRX* m_lstApplications = nullptr;
    ButtonCanvasBRX* m_btnRescan = nullptr;
    ButtonCanvasBRX* m_btnFindRelated = nullptr;
    QTimer* m_tmrCheckThreadScan = nullptr;
};
