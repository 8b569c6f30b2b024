/*
 * Brings the preference store up at startup, stamps and synchronises it on save, and keeps file
 * references in it as XML text. Load works in a fixed order: defaults, synchronisation, the
 * initialised flag, then the product's first-run values, which come back through SetPrefsValue
 * below. The file getters look at that same flag and answer nil before it is set. Setters and
 * getters share one stored form, the UTF-8 bytes of a SmartFolderItemBRX's XML.
 */
#include "core/refs/CorePreferencesLoad.h"

#include "buildinfo/BuildInfo.h"
#include "core/files/FolderItemExtension.h"
#include "core/prefs/CorePreferences.h"
#include "core/refs/LocalPreferences.h"
#include "core/refs/SmartFolderItemBRX.h"
#include "platform/core/values/InfoPlistFile.h"

namespace CorePreferences {

namespace {

// CFBundleShortVersionString of the running bundle; the built-in version outside one.
QString shortVersion()
{
    const FolderItem bundle = FolderItemExtension::ApplicationBundle();
    if (bundle) {
        // By the one rule of every reader of an Info.plist: a regular file of at most
        // 16 MiB, a pipe in its place never waited for.
        const CFObject info = CFObject::AdoptNode(
            InfoPlistFile::ReadDictionary((bundle.nativePath() + "/Contents/Info.plist").constData()));
        const CFObject v = info.Value(QStringLiteral("CFBundleShortVersionString"));
        // A value that is absent, not a string or empty falls through to the built-in version, as
        // does a nil bundle.
        if (v.GetKind() == CFObject::Kind::String && !v.StringValue().isEmpty()) return v.StringValue();
    }
    return QStringLiteral(PURGELANE_VERSION);
}

}  // namespace

void SetupGlobalDefaults()
{
    SetPrefsDefaultValue(QStringLiteral("CheckUpdatesAtStartup"), Variant(true));
    SetPrefsDefaultValue(QStringLiteral("WebNoticesCheckEnabled"), Variant(true));
    SetPrefsDefaultValue(QStringLiteral("CompletedInitialSetup"), Variant(false));
    SetPrefsDefaultValue(QStringLiteral("ShowUnsupportedWarning"), Variant(true));
    SetPrefsDefaultValue(QStringLiteral("ShowDebugMenu"), Variant(false));
    SetPrefsDefaultValue(QStringLiteral("EnableLiveSearch"), Variant(true));
    SetPrefsDefaultValue(QStringLiteral("ProxyPort"), Variant(int32_t(80)));
    SetPrefsDefaultValue(QStringLiteral("ResolveFileLocationsExtensively"), Variant(false));
    SetPrefsDefaultValue(QStringLiteral("SoftwareUpdateLastMsg"), Variant(QStringLiteral("Not checked.")));
}

void Load()
{
    if (HasInitialized()) return;
    InstallEmptyPreferenceDefaults();
    SetupGlobalDefaults();
    LocalPreferences::SetupLocalDefaults();
    Synchronize();
    // Raised before the first-run hook, because that hook reads and stores preferences and the
    // store answers nothing until the flag is set.
    HasInitialized() = true;
    LocalPreferences::LoadLocalPreferences();
    SetPrefsValue(QStringLiteral("NSApplicationShowExceptions"), true, false);
}

void Save()
{
    SetPrefsValue(QStringLiteral("LastVersion"), shortVersion());
    SetPrefsValue(QStringLiteral("LastSKU"), QStringLiteral("Purgelane"));
    LocalPreferences::SaveLocalPreferences();
    Synchronize();
}

std::shared_ptr<SmartFolderItemBRX> GetPrefsSmartFileValue(const QString& key)
{
    if (!HasInitialized()) return nullptr;
    return SmartFolderItemBRX::Create(QString::fromUtf8(GetPrefsBinaryValue(key)));
}

FolderItem GetPrefsFileValue(const QString& key)
{
    if (!HasInitialized()) return FolderItem();
    const auto ref = GetPrefsSmartFileValue(key);
    return ref ? ref->GetFile() : FolderItem();
}

void SetPrefsValue(const QString& key, const FolderItem& value)
{
    // An item that is set but no longer on disk clears the key too, so an earlier reference does
    // not survive a call with a vanished file.
    if (!value || !value.exists()) {
        SetPrefsBinaryValue(key, QByteArray());
        return;
    }
    SetPrefsBinaryValue(key, SmartFolderItemBRX::Create(value)->GetXML().toUtf8());
}

void SetPrefsValue(const QString& key, const std::shared_ptr<SmartFolderItemBRX>& value)
{
    // Asks the reference itself whether its file exists, then stores that reference's own XML
    // instead of building a new one from the item.
    if (!value || !value->GetFileExists()) {
        SetPrefsBinaryValue(key, QByteArray());
        return;
    }
    SetPrefsBinaryValue(key, value->GetXML().toUtf8());
}

}  // namespace CorePreferences
