#include "app/shell/ShellServices.h"

#include "services/CoreWhiteLabel.h"
#include "services/UpdateChecks.h"
#include "services/bugreport/BugReporter.h"
#include "services/bugreport/CrashHandling.h"

namespace ShellServices {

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
    h.ShowCheckForUpdates = [](bool userAsked) { CoreBasicUI::ShowCheckForUpdates(userAsked); };
    h.SetSparkleAutomaticChecks = [](bool on) { Startup::SetSparkleAutomaticChecks(on); };
    h.CheckForWebNotices = [] { CoreWhiteLabel::CheckForWebNotices(); };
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
