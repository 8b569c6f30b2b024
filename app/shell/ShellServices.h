#pragma once
#include <exception>
#include <functional>

// The doors from the shell to the services it starts and shows: crash handling,
// the update and announcement checks, the bug-report and release-notes windows
// and the product hooks. Each door leads to the real service unless replaced;
// tests replace them with recorders so no check goes out and no window blocks.
namespace ShellServices {

struct Hooks {
    // Crash handling: the memory reserve and the handlers, the check for a crash log
    // of the last run, the crash report of an exception nobody caught (returns when
    // the user has closed it), the Contact Support window.
    std::function<void()> BugReporterInitialize;
    std::function<void()> CrashLogCheck;
    std::function<void(std::exception_ptr error)> HandleCrash;
    std::function<void()> ShowInteractiveBugReporter;

    // Updates and announcements: the announcement checker (second stage); the
    // updater set-up (second stage: the own checker, the update framework); the
    // update check (userAsked: from the menu or Check Now); the update framework's
    // own automatic checks; the announcement check; the repeating four-hour timer.
    std::function<void()> CreateWebNoticeChecker;
    std::function<void(bool updateCheckingAllowed, bool allowSparkle)> ConfigureUpdater;
    std::function<void(bool userAsked)> ShowCheckForUpdates;
    std::function<void(bool on)> SetSparkleAutomaticChecks;
    std::function<void()> CheckForWebNotices;
    std::function<void()> StartCheckTimer;

    // Product hooks.
    std::function<void()> ShowReleaseNotes;
    std::function<void()> LaunchManual;
    std::function<bool()> ShowFirstTimeSetup;
    std::function<void()> StartupExtras;
    std::function<void()> EnableHelpMenus;
    std::function<void()> ShowPreferencesWindow;
};

// The doors to the real services.
Hooks RealServices();
// The doors in use; the real ones until replaced.
Hooks& Current();

}  // namespace ShellServices
