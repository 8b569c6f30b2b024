/*
 * Holds the checkers and the timer and picks the checker that serves a request.
 * StandardInitialize_ConfigureSU fills the checker slots, ShowCheckForUpdates prefers the
 * framework and otherwise uses the own checker, and ReleaseUpdateObjects empties the slots before
 * the application object goes. The slots are function-local statics handed out by reference, and
 * each can be null, so callers test them before use.
 */
#include "services/UpdateChecks.h"

#include <QAction>
#include <QCoreApplication>

#include "platform/core/values/SystemLog.h"
#include "platform/gui/MenuBarBRX.h"
#include "platform/net/HTTPTransportLoader.h"
#include "services/CoreWhiteLabel.h"
#include "services/LegacyUpdateEngine.h"
#include "services/SparkleBRX.h"
#include "services/TimerCheckWebGlobal.h"
#include "services/WebNotices.h"
#include "ui/msgbox/MsgBoxBRX.h"

namespace {

CoreBasicUI::NetworkCheck& NetworkCheckHook()
{
    static CoreBasicUI::NetworkCheck check;
    return check;
}

// The checkers' sockets need the application object: they go before it does.
void ReleaseAtQuit()
{
    static bool connected = false;
    // Connects at most once, however many set-up steps call this. Without an application object
    // the flag stays false, so a later call can still connect.
    if (connected || !QCoreApplication::instance()) return;
    connected = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [] { Startup::ReleaseUpdateObjects(); });
}

void ShowBox(const QString& message)
{
    CoreBasicUI::MsgBoxBRX(message, false, true, false, nullptr);
}

}  // namespace

namespace CoreBasicUI {

std::unique_ptr<LegacyUpdateEngine>& xUpdateChecker()
{
    static std::unique_ptr<LegacyUpdateEngine> checker;
    return checker;
}

std::unique_ptr<SparkleBRX>& xSparkleChecker()
{
    static std::unique_ptr<SparkleBRX> checker;
    return checker;
}

NetworkCheck SetNetworkCheck(NetworkCheck check)
{
    NetworkCheck previous = std::move(NetworkCheckHook());
    NetworkCheckHook() = std::move(check);
    return previous;
}

bool NetworkAvailable()
{
    if (NetworkCheckHook()) return NetworkCheckHook()();
    // Asked only when the user starts a check: this loads the network module.
    return HTTPTransportLoader::NetworkReachable();
}

void ShowCheckForUpdates(bool userInitiated)
{
    // Only a user's check asks about the network; an automatic one goes straight to the checker.
    if (userInitiated && !NetworkAvailable()) {
        ShowBox(
            QStringLiteral("Cannot check for updates without an internet connection.\n\nPlease connect to the "
                           "internet and try again."));
        return;
    }
    // Both conditions count: set-up raises the flag before it creates the delegate, so an
    // exception between the two leaves the flag true and the slot null. The own checker then
    // serves.
    if (xSparkleChecker() && Startup::SparkleLoaded()) {
        SparkleBRX& sparkle = *xSparkleChecker();
        if (!sparkle.Updater().updateInProgress()) {
            CoreWhiteLabel::SoftwareUpdateProgress(0, 0, true, QStringLiteral("Checking..."));
            try {
                if (userInitiated)
                    sparkle.Updater().checkForUpdates();
                else
                    sparkle.Updater().checkForUpdatesInBackground();
            } catch (const UpdateFrameworkException& e) {
                // The "Checking..." display was started before the call, so a throw has to end it
                // here; UpdateGUI then stores the message as the result of the check.
                CoreWhiteLabel::SoftwareUpdateProgress(0, 100, false, e.Message());
                sparkle.UpdateGUI(e.Message());
            }
        } else if (userInitiated) {
            ShowBox(
                QStringLiteral("Cannot check for updates while an update is in progress.\n\nPlease wait for the "
                               "existing update check to complete and try again."));
        }
        return;
    }
    if (LegacyUpdateEngine* checker = xUpdateChecker().get()) {
        // StartCheck resets the state of the check, so it must not run while one is active. An
        // automatic check is then dropped silently, and a user's check is answered with a box.
        if (!checker->IsConnected()) {
            CoreWhiteLabel::SoftwareUpdateProgress(0, 100, true, QStringLiteral("Checking..."));
            checker->StartCheck(userInitiated);
        } else if (userInitiated) {
            ShowBox(QStringLiteral("Cannot check for updates while another update checking process is still active."));
        }
        return;
    }
    ShowBox(
        QStringLiteral("Cannot check for updates as this copy of Purgelane is damaged.\n\nPlease redownload this "
                       "product from our web site."));
}

}  // namespace CoreBasicUI

namespace Startup {

bool& SparkleLoaded()
{
    static bool loaded = false;
    return loaded;
}

bool& ApplicationStartupHandled()
{
    static bool handled = false;
    return handled;
}

std::unique_ptr<TimerCheckWebGlobal>& xTimerCheckGlobalWeb()
{
    static std::unique_ptr<TimerCheckWebGlobal> timer;
    return timer;
}

void StandardInitialize_ConfigureSU(bool updateCheckingAllowed, bool allowSparkle)
{
    if (!updateCheckingAllowed) {
        if (MenuBarBRX* bar = MenuBarBRX::Instance())
            if (QAction* item = bar->Item(QStringLiteral("HelpCheckForUpdates"))) bar->RemoveItem(item);
        return;
    }
    // Arranged before the checker exists, so that its socket is released while the application
    // object is still there.
    ReleaseAtQuit();
    // Created even when the framework is allowed, as the fallback for each way its loading can
    // fail.
    CoreBasicUI::xUpdateChecker() = std::make_unique<LegacyUpdateEngine>();
    CoreBasicUI::xUpdateChecker()->Yield = true;
    if (!allowSparkle) return;
    try {
        std::unique_ptr<UpdateFrameworkBRX> updater = UpdateFrameworkLoader::LoadFramework();
        if (!updater) {
            // This system has no update framework, and nothing may download and
            // install code here: the own checker serves.
            SystemLog::WriteSystemLog(
                QStringLiteral("Failed to load Sparkle updater framework as it could not be found!"));
            return;
        }
        SparkleLoaded() = true;
        // Automatic checks stay off until SetSparkleAutomaticChecks sets them in a later start-up
        // stage. The interval below is in seconds, so 3600 is one hour.
        updater->setAutomaticallyChecksForUpdates(false);
        updater->setUpdateCheckInterval(3600);
        updater->setFeedURL(CoreWhiteLabel::UpdateCheckSparkleURL());
        // Comes last because the move leaves the local pointer null; the settings above still need
        // it.
        CoreBasicUI::xSparkleChecker() = std::make_unique<SparkleBRX>(std::move(updater));
    } catch (const UpdateFrameworkException& e) {
        SystemLog::WriteSystemLog(QStringLiteral("Failed to load Sparkle updater framework!"));
        ShowBox(QStringLiteral("Failed to load Sparkle updater framework!\n\nError Name: \nUpdateFrameworkException\n\n"
                               "Error Message: \n") +
                e.Message() + QStringLiteral("\n\nError Reason: \n\n\nProgram Stack: \n"));
    }
}

void SetSparkleAutomaticChecks(bool on)
{
    if (CoreBasicUI::xSparkleChecker()) CoreBasicUI::xSparkleChecker()->Updater().setAutomaticallyChecksForUpdates(on);
}

void StartCheckTimer()
{
    // A second call keeps the existing timer, but start() restarts its period, so the next tick is
    // again a full four hours away.
    if (!xTimerCheckGlobalWeb()) xTimerCheckGlobalWeb() = std::make_unique<TimerCheckWebGlobal>();
    xTimerCheckGlobalWeb()->start();
}

void ReleaseUpdateObjectsAtQuit()
{
    ReleaseAtQuit();
}

void ReleaseUpdateObjects()
{
    // The timer goes first, so no tick can ask for a check once the checkers are gone. Resetting
    // an empty slot does nothing, so this may run more than once.
    xTimerCheckGlobalWeb().reset();
    CoreBasicUI::xUpdateChecker().reset();
    CoreBasicUI::xSparkleChecker().reset();
    CoreWhiteLabel::xWebNoticeChecker().reset();
}

}  // namespace Startup
