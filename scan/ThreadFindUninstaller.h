#pragma once
#include <vector>

#include "core/process/ThreadBRX.h"
#include "platform/core/fs/FolderItem.h"
#include "scan/InstalledApplicationBRX.h"

// The installed-applications search behind the Apps pane. By default it asks
// Spotlight (through the owner, reason -2) for every application and loads each hit;
// with ScanDeep it walks the application folders instead.
//
// The pane sets StartFolder and ScanDeep before Run, passes StartFolder to
// HandleSuspendedSpotlight while the worker waits for the query, and reads
// xFoundItems once the worker has ended. Setting AskedToStop ends the query and the
// loading early; the records built until then are the result.
class ThreadFindUninstaller : public ThreadBRX {
public:
    // The scope the owner hands to the Spotlight query; the worker does not read it.
    FolderItem StartFolder;
    bool ScanDeep = false;
    std::vector<InstalledApplicationBRXPtr> xFoundItems;

protected:
    void Event_Run() override;

private:
    std::vector<InstalledApplicationBRXPtr> ScanAppsSpotlight();
};
