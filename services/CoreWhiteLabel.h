#pragma once
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class PreferencesWindowBRX;
class WebNotices;
class WindowBRX;
class ccBrellixWideSettings;

// The product's hooks, which the shared parts of the application call at fixed
// points: the Help menu's enabling pass and actions, the preferences window, two
// start-up hooks, the announcement request, the version-check addresses and the
// mirrors of the update check's state in an open preferences window.
//
// A preferences window is any open window that holds a ccBrellixWideSettings
// (its pane "ctnBrellixWideSettings"); the application creates it through the
// factory it sets with SetPreferencesWindowFactory.
namespace CoreWhiteLabel {

inline const QString kProductName = QStringLiteral("Purgelane");
inline const QString kCompanyName = QStringLiteral("Brellix Software");

// --- addresses
QString UpdateCheckURL();
QString UpdateCheckSparkleURL();
QString CheckAnnouncementsURL();

// --- announcements
// The announcement checker; created by the start-up stage (CreateWebNoticeChecker).
std::unique_ptr<WebNotices>& xWebNoticeChecker();
void CreateWebNoticeChecker();
// Sends the announcement request when announcements are on and none is running.
void CheckForWebNotices();

// --- menus
// The enabling pass of the Help items of MenuBarBRX::Instance().
void EnableHelpMenus();
void ShowReleaseNotes();
// Opens the online manual in the web browser; a message box names the address
// when it could not be opened.
void LaunchManual();
// Brings an open preferences window forward, or has the factory create one. The
// factory builds the window's toolbar, calls ConfigureControls of its
// ctnBrellixWideSettings, then its own ConfigureControls, and places and shows
// the window.
void ShowPreferencesWindow();
void SetPreferencesWindowFactory(std::function<WindowBRX*()> factory);
// The other way: a maker of a new, hidden preferences window that the hook then
// opens itself in the designed order (toolbar, update pane, the window's own
// controls, the stored pane, shown without a Window menu entry). Wins over the
// factory when both are set.
void SetPreferencesWindowMaker(std::function<PreferencesWindowBRX*()> maker);

// --- start-up
bool ShowFirstTimeSetup();
void StartupExtras();

// --- mirrors into an open preferences window
void SoftwareUpdateProgress(int32_t value, int32_t maximum, bool inProgress, const QString& text);
void SoftwareUpdateRefreshAutoCheckGUI(bool value);
// The update pane of the first open preferences window (front to back), or null.
ccBrellixWideSettings* OpenSettingsPane();

}  // namespace CoreWhiteLabel
