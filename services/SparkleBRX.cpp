/*
 * Turns the update framework's events into stored results. An update found, none found or an
 * appcast without an item list ends in UpdateGUI, while a relaunch runs the hook set by the
 * application. The hook and the test factory are function-local statics, so one of each serves the
 * whole process.
 */
#include "services/SparkleBRX.h"

#include "core/prefs/CorePreferences.h"
#include "core/system/GlobalMethods.h"
#include "platform/core/values/FWDate.h"
#include "platform/core/values/SystemLog.h"
#include "services/CoreWhiteLabel.h"
#include "ui/window/GlobalLocalization.h"

namespace {

std::function<void()>& AlmostQuitHook()
{
    static std::function<void()> hook;
    return hook;
}

UpdateFrameworkLoader::Factory& TestFactory()
{
    static UpdateFrameworkLoader::Factory factory;
    return factory;
}

void DebugLog(const char* line)
{
    if (GlobalMethods::DebuggingEnabledBRX()) SystemLog::WriteSystemLog(QString::fromUtf8(line));
}

}  // namespace

namespace UpdateFrameworkLoader {

std::unique_ptr<UpdateFrameworkBRX> LoadFramework()
{
    // Calling an empty std::function throws, so the factory is tested first; each call with a
    // factory asks it for a new updater.
    return TestFactory() ? TestFactory()() : nullptr;
}

Factory SetFactoryForTesting(Factory factory)
{
    Factory previous = std::move(TestFactory());
    TestFactory() = std::move(factory);
    return previous;
}

}  // namespace UpdateFrameworkLoader

// Takes ownership of the updater, which must not be null because Updater() dereferences it
// unchecked.
SparkleBRX::SparkleBRX(std::unique_ptr<UpdateFrameworkBRX> updater) : m_updater(std::move(updater)) {}

void SparkleBRX::SetAlmostQuitHook(std::function<void()> hook)
{
    AlmostQuitHook() = std::move(hook);
}

void SparkleBRX::updaterDidNotFindUpdate()
{
    DebugLog("updaterDidNotFindUpdate");
    UpdateGUI(kLocal_NoUpdates);
}

void SparkleBRX::didFindValidUpdate(const QString& displayVersionString)
{
    DebugLog("didFindValidUpdate");
    UpdateGUI(GlobalLocalization::LocalizeBRX(kLocal_UpdateAvailable, QStringList{displayVersionString}));
}

void SparkleBRX::didFinishLoadingAppcast(bool hasItemList)
{
    // An appcast with an item list stores nothing yet; the found or not found event brings the
    // result.
    if (!hasItemList) UpdateGUI(kLocal_MissingSoftwareUpdateInfo);
}

void SparkleBRX::updaterWillRelaunchApplication()
{
    if (AlmostQuitHook()) AlmostQuitHook()();
}

void SparkleBRX::UpdateGUI(const QString& text)
{
    const FWDate now = FWDate::Now();
    CorePreferences::SetPrefsValue(QStringLiteral("SoftwareUpdateLastMsg"), text);
    CorePreferences::SetPrefsValue(QStringLiteral("SoftwareUpdateLastCheck"), static_cast<double>(now.TotalSeconds()),
                                   false);
    CoreWhiteLabel::SoftwareUpdateProgress(0, 0, false, QString());
}
