#pragma once
#include <QString>

#include <cstdint>
#include <functional>

#include "app/shell/StartupOptionsBRX.h"
#include "services/UpdateChecks.h"

// The three start-up stages the application object runs in order before the main
// window opens. The first two answer false when start-up must stop; they have
// shown their own message by then.
namespace Startup {

bool LoadEssentials(const StartupOptionsBRX& options);
bool StandardInitialize();
void Finalize();
void StandardInitialize_LoadColors();
void StandardInitialize_ConfigureSU();

// The options of this run, kept from the first stage on. (SparkleLoaded,
// ApplicationStartupHandled and the four-hour timer xTimerCheckGlobalWeb belong to
// the update services: services/UpdateChecks.h.)
StartupOptionsBRX& xStartupOptions();
// Free bytes the boot volume must offer: 100 MB.
constexpr int64_t kMinimumFreeBytes = 100'000'000;

// What the stages ask of the machine, behind doors tests replace: the free bytes
// and name of the boot volume, the executable the program runs from, and the
// build date recorded in the program. Reset() puts the real ones back and clears
// the module properties, so each test starts as a fresh process would.
struct Probes {
    std::function<int64_t()> BootVolumeFreeBytes;
    std::function<QString()> BootVolumeName;
    std::function<QString()> ExecutablePath;
    std::function<QString()> BuildDate;
};
Probes& CurrentProbes();
void Reset();

// The messages of the failing stages, as shown.
QString InventoryMissingMessage();
QString InventoryItemMissingMessage(const QString& line);
QString FreeSpaceMessage(const QString& volumeName);
QString ExecutableMissingMessage();
QString BuildDateMissingMessage();

}  // namespace Startup
