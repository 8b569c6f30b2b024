#pragma once
#include <functional>
#include <memory>

class LegacyUpdateEngine;
class SparkleBRX;
class TimerCheckWebGlobal;

// The update check's entry and the objects the start-up stages create for it.
//
// What the application calls, in its start-up stages:
//   second stage:  CoreWhiteLabel::CreateWebNoticeChecker();
//                  Startup::StandardInitialize_ConfigureSU(updateCheckingAllowed,
//                                                          allowSparkle);
//   third stage:   if "CheckUpdatesAtStartup" and updateCheckingAllowed:
//                      CoreBasicUI::ShowCheckForUpdates(false);
//                  Startup::SetSparkleAutomaticChecks(...);
//                  if webNoticeCheckingAllowed and "WebNoticesCheckEnabled":
//                      CoreWhiteLabel::CheckForWebNotices();
//                  Startup::ApplicationStartupHandled() = true;
//                  Startup::StartCheckTimer();
//   Help > Check for Updates and Check Now: CoreBasicUI::ShowCheckForUpdates(true).
namespace CoreBasicUI {

// The own checker; exists when update checking was allowed at start-up.
std::unique_ptr<LegacyUpdateEngine>& xUpdateChecker();
// The update framework's delegate; exists only when the framework loaded (never,
// on this system, outside tests).
std::unique_ptr<SparkleBRX>& xSparkleChecker();

// Starts an update check: userInitiated for the menu item and Check Now, false
// for the start-up and timer checks.
void ShowCheckForUpdates(bool userInitiated);

// Whether the system reports a network connection. The default asks Qt's network
// information (through the network module, HTTPTransportLoader) and counts
// "unknown", and a module that cannot be loaded, as connected. SetNetworkCheck
// returns the previous check.
using NetworkCheck = std::function<bool()>;
NetworkCheck SetNetworkCheck(NetworkCheck check);
bool NetworkAvailable();

}  // namespace CoreBasicUI

namespace Startup {

// The update framework was loaded.
bool& SparkleLoaded();
// Set by the application when its last start-up stage has run.
bool& ApplicationStartupHandled();
// The updater set-up of the second stage: removes Help > Check for Updates when
// checking is not allowed; else creates the own checker and, when allowSparkle,
// looks for the update framework (which this system never has: it logs so and
// the own checker serves).
void StandardInitialize_ConfigureSU(bool updateCheckingAllowed, bool allowSparkle);
// The third stage's setting of the framework's own automatic checks (when it is in use).
void SetSparkleAutomaticChecks(bool on);
// The repeating 4-hour timer; StartCheckTimer creates and starts it once.
std::unique_ptr<TimerCheckWebGlobal>& xTimerCheckGlobalWeb();
void StartCheckTimer();
// Drops the checkers and the timer. Their sockets need the application object:
// the updater set-up and CreateWebNoticeChecker have this run when the
// application is about to quit (ReleaseUpdateObjectsAtQuit); tests call it directly.
void ReleaseUpdateObjects();
void ReleaseUpdateObjectsAtQuit();

}  // namespace Startup
