#pragma once
#include <cstdint>
#include <vector>

#include "core/process/ThreadBRX.h"
#include "scan/InstalledApplicationBRX.h"

// The related-items scan behind the Uninstall pane: for each chosen application,
// from the last to the first, it collects the items that belong to it, adds the
// application's own item last, checks every item and counts them; then it drops
// repeated paths within each application's list.
//
// The pane sets xSearchApps before Run and reads xFoundItems (the same records,
// in the reverse order) while the thread is suspended for a refresh or after it has
// ended. Stopping is by KillBRX only; applications handled until then keep what was
// written for them.
class ThreadFindUninstallerRelated : public ThreadBRX {
public:
    std::vector<InstalledApplicationBRXPtr> xSearchApps;
    std::vector<InstalledApplicationBRXPtr> xFoundItems;
    int32_t TotalFound = 0;

protected:
    void Event_Run() override;

private:
    void HandleApplication(InstalledApplicationBRX& application);
    void RemoveRepeatedPaths(InstalledApplicationBRX& application);

    TRFoundItem::RelatedListing m_listing;
};
