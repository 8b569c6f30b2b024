/*
 * Seeds one folder preference on the first run and marks it done, so later runs keep whatever
 * folder is stored by then.
 */
#include "core/refs/LocalPreferences.h"

#include "core/files/SystemFolders.h"
#include "core/prefs/CorePreferences.h"
#include "core/refs/CorePreferencesLoad.h"

namespace LocalPreferences {

void SetupLocalDefaults() {}

void LoadLocalPreferences()
{
    if (CorePreferences::GetPrefsBoolValue(QStringLiteral("AssignedDefaultFolders"))) return;
    CorePreferences::SetPrefsValue(QStringLiteral("UnsupportedStartFolder"),
                                   SystemFolders::SystemFolder(QStringLiteral("/Applications")));
    // Stored even when /Applications is missing, so the seeding is attempted once.
    CorePreferences::SetPrefsValue(QStringLiteral("AssignedDefaultFolders"), true, false);
}

void SaveLocalPreferences() {}

}  // namespace LocalPreferences
