#pragma once
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

#include "panes/PaneContainer.h"

class AnimatedProgressCircleQZ;
class ButtonCanvasBRX;
class DarkListboxBRX;
class FolderItem;
class GlassBevelBar;
class QLabel;
class QStackedWidget;
class QTimer;
class ThreadFindUninstaller;

// The Apps pane: lists the applications of the Applications folder (and any
// dropped on the list) with check boxes and sizes, and sends the checked ones to
// the Uninstall pane. Pages of panMain: 0 scanning, 1 list.
class ccApps : public PaneContainer {
    Q_OBJECT
public:
    explicit ccApps(QWidget* parent = nullptr);
    ~ccApps() override;

    enum Page { kPageScanning = 0, kPageList = 1 };

    // Starts a new scan of the Applications folder; beeps while one runs.
    virtual void StartScanningForApps();
    // A scan runs.
    virtual bool HasActiveThread() const;
    // A finished scan has filled the list (false again from the start of a scan).
    bool HasApps = false;

    // The list's drop: one checked row per dropped application. An item whose path
    // is not text is left out, and the user told why
    // (PaneKit::LeaveOutItemsWithoutText).
    void DropItems(const std::vector<FolderItem>& items);
    // The same for items named by their paths' text.
    void DropFiles(const QStringList& paths);

    // Controls.
    QStackedWidget* panMain() const { return m_panMain; }
    DarkListboxBRX* lstApplications() const { return m_lstApplications; }
    AnimatedProgressCircleQZ* circScanningForApps() const { return m_circScanningForApps; }
    QLabel* lblThreadStatusForApps() const { return m_lblThreadStatusForApps; }
    QLabel* lblThreadMinorStatusForApps() const { return m_lblThreadMinorStatusForApps; }
    QLabel* lblPleaseWaitForApps() const { return m_lblPleaseWaitForApps; }
    GlassBevelBar* barGlass(int index) const { return index == 0 ? m_barGlass0 : m_barGlass2; }
    ButtonCanvasBRX* btnStopOperationForApps() const { return m_btnStopOperationForApps; }
    ButtonCanvasBRX* btnSendToUninstaller() const { return m_btnSendToUninstaller; }
    ButtonCanvasBRX* btnRescan() const { return m_btnRescan; }
    QTimer* tmrCheckThreadFindApps() const { return m_tmrCheckThreadFindApps; }

    void Event_Close() override;

protected:
    void RepositionControls() override;

private:
    void StopFindApps(bool showList);
    void Tick();
    void Send();
    // The row of the application, or -1.
    int32_t RowOfApplication(const FolderItem& application) const;

    std::shared_ptr<ThreadFindUninstaller> xThreadScan;

    QStackedWidget* m_panMain = nullptr;
    DarkListboxBRX* m_lstApplications = nullptr;
    AnimatedProgressCircleQZ* m_circScanningForApps = nullptr;
    QLabel* m_lblThreadStatusForApps = nullptr;
    QLabel* m_lblThreadMinorStatusForApps = nullptr;
    QLabel* m_lblPleaseWaitForApps = nullptr;
    GlassBevelBar* m_barGlass0 = nullptr;
    GlassBevelBar* m_barGlass2 = nullptr;
    ButtonCanvasBRX* m_btnStopOperationForApps = nullptr;
    ButtonCanvasBRX* m_btnSendToUninstaller = nullptr;
    ButtonCanvasBRX* m_btnRescan = nullptr;
    QTimer* m_tmrCheckThreadFindApps = nullptr;
};
