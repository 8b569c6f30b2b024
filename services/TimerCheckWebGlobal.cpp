/*
 * Starts the automatic checks on each timeout. Action reads both preferences anew at every tick,
 * so a changed setting counts from the next tick on.
 */
#include "services/TimerCheckWebGlobal.h"

#include "core/prefs/CorePreferences.h"
#include "services/CoreWhiteLabel.h"
#include "services/UpdateChecks.h"

TimerCheckWebGlobal::TimerCheckWebGlobal(QObject* parent) : QTimer(parent)
{
    setSingleShot(false);
    setInterval(kPeriodMs);
    connect(this, &QTimer::timeout, this, [this] { Action(); });
}

void TimerCheckWebGlobal::Action()
{
    // A tick that comes too early is dropped, not made up later.
    if (!Startup::ApplicationStartupHandled()) return;
    if (CorePreferences::GetPrefsBoolValue(QStringLiteral("CheckUpdatesAtStartup")))
        CoreBasicUI::ShowCheckForUpdates(false);
    if (CorePreferences::GetPrefsBoolValue(QStringLiteral("WebNoticesCheckEnabled")))
        CoreWhiteLabel::CheckForWebNotices();
}
