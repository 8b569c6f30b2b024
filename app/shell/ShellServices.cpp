#include "app/shell/ShellServices.h"

#include <QCoreApplication>
#include <QTimer>

#include "services/CoreWhiteLabel.h"
#include "services/UpdateChecks.h"
#include "services/bugreport/BugReporter.h"
#include "services/bugreport/CrashHandling.h"

namespace ShellServices {

namespace {

constexpr int kBackgroundDelayMs = 250;

}  // namespace

Hooks RealServices()
{
    Hooks h;
    h.BugReporterInitialize = [] {
        BugReporter::Initialize();
        BugReporter::InstallCrashHandling();
    };
    h.CrashLogCheck = [] { BugReporter::CrashLogCheck(); };
    h.HandleCrash = [](std::exception_ptr error) { BugReporter::HandleCrash(error); };
    h.ShowInteractiveBugReporter = [] { BugReporter::ShowInteractiveBugReporter(); };
    h.CreateWebNoticeChecker = [] { CoreWhiteLabel::CreateWebNoticeChecker(); };
    h.ConfigureUpdater = [](bool allowed, bool allowSparkle) {
        Startup::StandardInitialize_ConfigureSU(allowed, allowSparkle);
    };
    // The background checks of start-up go out once the main window is up: their
    // requests are asynchronous anyway, and setting up the network stack first would
    // only keep the window from showing.
    h.ShowCheckForUpdates = [](bool userAsked) {
        if (userAsked)
            CoreBasicUI::ShowCheckForUpdates(true);
        else
            QTimer::singleShot(kBackgroundDelayMs, qApp, [] { CoreBasicUI::ShowCheckForUpdates(false); });
    };
    h.SetSparkleAutomaticChecks = [](bool on) { Startup::SetSparkleAutomaticChecks(on); };
    h.CheckForWebNotices = [] {
        QTimer::singleShot(kBackgroundDelayMs, qApp, [] { CoreWhiteLabel::CheckForWebNotices(); });
    };
    h.StartCheckTimer = [] { Startup::StartCheckTimer(); };
    h.ShowReleaseNotes = [] { CoreWhiteLabel::ShowReleaseNotes(); };
    h.LaunchManual = [] { CoreWhiteLabel::LaunchManual(); };
    h.ShowFirstTimeSetup = [] { return CoreWhiteLabel::ShowFirstTimeSetup(); };
    h.StartupExtras = [] { CoreWhiteLabel::StartupExtras(); };
    h.EnableHelpMenus = [] { CoreWhiteLabel::EnableHelpMenus(); };
    h.ShowPreferencesWindow = [] { CoreWhiteLabel::ShowPreferencesWindow(); };
    return h;
}

Hooks& Current()
{
    static Hooks hooks = RealServices();
    return hooks;
}

}  // namespace ShellServices
