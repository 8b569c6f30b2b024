#pragma once
#include <QString>

#include <vector>

#include "core/process/ThreadBRX.h"
#include "platform/core/fs/FolderItem.h"
#include "scan/InstalledApplicationBRX.h"
#include "scan/TRFoundItem.h"

// The unsupported-applications scan behind the Unsupported pane: finds the
// applications in StartFolder (Spotlight through the owner, or a walk with DeepScan)
// and lists those that cannot run here: no architecture of the machine's processor
// family, a minimum system version above the running one, or a Classic application.
//
// Each listed application is a found item of its file, with its size, whose Tag holds
// the InstalledApplicationBRX; checked, except a Classic application. An application
// whose path is not text is never listed (nothing could erase it). The pane reads
// xFoundItems once the worker has ended; it stops the worker with KillBRX.
class ThreadFindUnsupported : public ThreadBRX {
public:
    std::vector<TRFoundItemPtr> xFoundItems;
    FolderItem StartFolder;
    bool DeepScan = false;

    // Appends an item for the application when it is unsupported on ThisArchType.
    void ProcessItem(const InstalledApplicationBRXPtr& application);

protected:
    void Event_Run() override;

    // The machine's hardware name ("x86_64"), set by Run from "/usr/bin/uname -m".
    QString ThisArchType;

private:
    std::vector<InstalledApplicationBRXPtr> ScanAppsSpotlight();
    // ProcessItem with the architectures already read.
    void Judge(const InstalledApplicationBRXPtr& application, const QStringList& architectures);
    void AppendItem(const InstalledApplicationBRXPtr& application, bool checked);
};
