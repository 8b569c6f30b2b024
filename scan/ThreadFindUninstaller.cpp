/*
 * Replaces xFoundItems with the result of one search, a folder walk or a Spotlight query.
 */
#include "scan/ThreadFindUninstaller.h"

#include "scan/SharedEngine.h"

void ThreadFindUninstaller::Event_Run()
{
    LastMajorStatus = QStringLiteral("Finding Applications...");
    RequestGUIUpdate(true);
    // The walk is given a null folder, so StartFolder does not narrow it.
    if (ScanDeep)
        xFoundItems = SharedEngine::FindBundles(FolderItem(), true, false, true);
    else
        xFoundItems = ScanAppsSpotlight();
}

std::vector<InstalledApplicationBRXPtr> ThreadFindUninstaller::ScanAppsSpotlight()
{
    return SharedEngine::SpotlightApplications(*this);
}
