#pragma once
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/shell/Startup.h"
#include "core/files/FolderItemExtension.h"
#include "core/prefs/CorePreferences.h"
#include "core/refs/CorePreferencesLoad.h"
#include "platform/core/values/CFObject.h"
#include "tests/fixtures/SystemRoot.h"
#include "tests/fixtures/TempHome.h"
#include "tests/ui/window/WindowTestSupport.h"

namespace shelltest {

// A fresh run of the program: its own home and system root, a bundle whose
// resources are listed in a good inventory, preferences not yet loaded, and a boot
// volume with room to spare.
class FreshRun {
public:
    FreshRun()
    {
        CorePreferences::HasInitialized() = false;
        Startup::Reset();
        Startup::CurrentProbes().BootVolumeFreeBytes = [] { return int64_t(50'000'000'000); };
        Startup::CurrentProbes().BootVolumeName = [] { return QStringLiteral("Macintosh HD"); };
        bundle = bundleDir.path() + "/Purgelane.app";
        QDir().mkpath(resources());
        writeResource("picAppIcon.png", "png");
        writeResource("versionhistory.html", "<html></html>");
        writeInventory("picAppIcon.png\nversionhistory.html\n");
        FolderItemExtension::SetApplicationBundleOverride(bundle);
    }
    ~FreshRun()
    {
        CloseAllWindowsForTest();
        FolderItemExtension::SetApplicationBundleOverride(QString());
        Startup::Reset();
        CorePreferences::HasInitialized() = false;
    }

    // The built bundle in place of the fixture one, for the scans' stand-in tools.
    void useBuiltBundle() const { FolderItemExtension::SetApplicationBundleOverride(PURGELANE_APP_DIR); }

    QString resources() const { return bundle + "/Contents/Resources"; }
    void writeResource(const QString& name, const QByteArray& bytes) const
    {
        QFile f(resources() + "/" + name);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
    void writeInventory(const QByteArray& text) const { writeResource("ResourceInventory.txt", text); }
    QString preferencesFile() const { return home.preferences() + "/com.brellix.Purgelane.plist"; }
    // A key of the stored preference file, read from the disk.
    bool storedOnDisk(const QString& key) const
    {
        const CFObject dict = FolderItemExtension::ReadCFFileBRX(FolderItem(preferencesFile()));
        return dict.HasKey(key);
    }

    fixtures::TempHome home;
    // Under /tmp: the scans refuse anything below a hidden folder, and the test's own
    // temporary folder is one.
    fixtures::SystemRoot root{fixtures::SystemRoot::Options{QStringLiteral("/tmp"), {}}};
    QTemporaryDir bundleDir;
    QString bundle;
};

}  // namespace shelltest
