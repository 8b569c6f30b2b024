#pragma once
#include <QString>

#include <exception>
#include <functional>

class ContainerBRX;
class QObject;
class QTimer;
class QWidget;

// The doors from the shell to the services it starts and shows: crash handling,
// the update and announcement checks, the bug-report and release-notes windows,
// the maker-wide settings pane of the preferences window. The program fills them
// in once at start-up (app/ServicesWiring); a door left empty does what the
// product does without that service, and tests fill in recorders.
namespace ShellServices {

struct Hooks {
    // Crash handling: the memory reserve, the check for a crash log of the last run,
    // the crash report of an exception nobody caught (returns when the user has
    // closed it), the Contact Support window.
    std::function<void()> BugReporterInitialize;
    std::function<void()> CrashLogCheck;
    std::function<void(std::exception_ptr error)> HandleCrash;
    std::function<void()> ShowInteractiveBugReporter;

    // Updates and announcements: the two checkers, made once by the second stage;
    // the update check (userAsked: from the menu or Check Now); the announcement
    // check; the action of the repeating four-hour timer.
    std::function<void()> CreateWebNoticeChecker;
    std::function<void()> CreateUpdateChecker;
    std::function<void(bool userAsked)> ShowCheckForUpdates;
    std::function<void()> CheckForWebNotices;
    std::function<void()> TimerCheckWebGlobalAction;

    // Product hooks.
    std::function<void()> ShowReleaseNotes;
    std::function<void()> LaunchManual;
    std::function<bool()> ShowFirstTimeSetup;
    std::function<void()> StartupExtras;
    std::function<void()> EnableHelpMenus;

    // The maker-wide settings pane of the preferences window (449 x 62 points),
    // made on the given parent, and its loading from the preferences.
    std::function<ContainerBRX*(QWidget* parent)> MakeBrellixWideSettings;
    std::function<void(ContainerBRX* pane)> ConfigureBrellixWideSettings;
};

Hooks& Current();

// The product hook of the Help menu's enabling when no service supplies one:
// Check for Updates and Version History when present, About, Help and Contact
// Support always; "^0" in the captions becomes the product name.
void DefaultEnableHelpMenus();

}  // namespace ShellServices
