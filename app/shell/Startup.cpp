/*
 * Takes a launch through three stages, each of which relies on what the one before it left behind.
 * LoadEssentials stores the run's options, on which the later checks depend, and can compare the
 * support folder with its inventory. StandardInitialize loads the preferences and then tests disk
 * space, executable and build date through replaceable probes, stopping at the first failure with
 * a message. Finalize starts the update and notice checks and marks start-up as handled. Work that
 * belongs to other services goes through the ShellServices hooks, and a hook that is not set is
 * passed over.
 */
#include "app/shell/Startup.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <sys/statvfs.h>

#include "app/shell/ShellServices.h"
#include "core/files/FolderItemExtension.h"
#include "core/prefs/CorePreferences.h"
#include "core/refs/CorePreferencesLoad.h"
#include "core/system/GlobalMethods.h"
#include "platform/core/values/SystemLog.h"
#include "platform/core/values/SystemPaths.h"
#include "platform/gui/MenuBarBRX.h"
#include "ui/msgbox/MsgBoxBRX.h"
#include "ui/window/CoreBasicUI.h"
#include "ui/window/HighlightColors.h"

#ifndef PURGELANE_BUILD_DATE
#define PURGELANE_BUILD_DATE ""
#endif

namespace Startup {

namespace {

const QString kEnd = QStringLiteral("\n");

void showMessage(const QString& text)
{
    CoreBasicUI::MsgBoxBRX(text, false, true, false, nullptr);
}

QString damagedCopyExplanation()
{
    return QStringLiteral("This copy of ") + QStringLiteral("Purgelane") +
           QStringLiteral(" is likely damaged. Please download and install a fresh copy from the ") +
           QStringLiteral("Brellix Software") + QStringLiteral(" web site.");
}

// The boot volume is the one that holds the system folders the program reads.
QString bootVolumePath()
{
    const QString root = SystemPaths::SystemRoot();
    return root.isEmpty() ? QStringLiteral("/") : root;
}

// The lambdas capture nothing and ask the system only when called, so each answer is as fresh as
// the moment a stage needs it. Calling this again yields an equivalent set, which is what Reset
// relies on.
Probes realProbes()
{
    Probes p;
    p.BootVolumeFreeBytes = [] {
        // The volume's own figure is all this needs; QStorageInfo would also read the
        // whole mount table to name the volume.
        struct statvfs volume {};
        // A volume that cannot be measured gives -1, which is below any minimum, so
        // StandardInitialize treats it as a full one.
        if (statvfs(QFile::encodeName(bootVolumePath()).constData(), &volume) != 0) return int64_t(-1);
        // Counts the blocks open to ordinary users, not those reserved for root. Both factors are
        // widened first so that the product is formed in 64 bits: 25,000 blocks of 4,096 bytes
        // give 102,400,000, which passes the 100,000,000 minimum, while 24,000 blocks give
        // 98,304,000, which does not.
        return int64_t(volume.f_bavail) * int64_t(volume.f_frsize);
    };
    p.BootVolumeName = [] {
        // The dearer QStorageInfo is acceptable here because the name is asked for only once the
        // space check has failed and its message is being put together.
        QStorageInfo info(bootVolumePath());
        const QString name = info.isValid() ? info.displayName() : QString();
        return name.isEmpty() ? QStringLiteral("/") : name;
    };
    p.ExecutablePath = [] { return QCoreApplication::applicationFilePath(); };
    p.BuildDate = [] { return QStringLiteral(PURGELANE_BUILD_DATE); };
    return p;
}

// Answers true only when the inventory can be read and every item it lists is readable in the
// support folder. It stops at the first bad item, so the user sees one message however many are
// missing.
bool checkInventory()
{
    const FolderItem inventory = FolderItemExtension::GetLocalSupportFileBRX(false, {"ResourceInventory.txt"});
    EncodedText text;
    // The order matters: a null item is ruled out before exists() is asked, and the file is read
    // only once it is known to be there.
    if (inventory.isNull() || !inventory.exists() ||
        !FolderItemExtension::ReadContentsSmartBRX(inventory, text, std::nullopt, false, true, true)) {
        showMessage(InventoryMissingMessage());
        return false;
    }
    // A file that ends in a line break yields an empty last piece: "a.txt\nb.txt\n" splits into
    // "a.txt", "b.txt" and "". The loop skips empty pieces, so neither that one nor blank lines
    // count as missing items.
    const QStringList lines = QString::fromUtf8(text.Bytes()).split(kEnd);
    const FolderItem support = FolderItemExtension::GetLocalSupportFileBRX(false, {});
    for (const QString& line : lines) {
        if (line.isEmpty()) continue;
        // The name as written, untrimmed: a stray blank names another item. A name
        // with a slash would reach outside the folder, so it names nothing.
        const FolderItem item = support.isNull() || line.contains(QLatin1Char('/')) || line == QLatin1String("..")
                                    ? FolderItem()
                                    : support.child(line);
        // Readable implies present: one access check per item, no separate stat.
        if (item.isNull() || !item.isReadable()) {
            showMessage(InventoryItemMissingMessage(line));
            return false;
        }
    }
    return true;
}

}  // namespace

// Made with the default options on first use and handed out by reference, so what LoadEssentials
// assigns is what every later stage reads.
StartupOptionsBRX& xStartupOptions()
{
    static StartupOptionsBRX options;
    return options;
}

// Handed out by reference, so a test can replace a single probe and leave the others real. The
// stages also accept an empty std::function and fall back to a value of their own.
Probes& CurrentProbes()
{
    static Probes probes = realProbes();
    return probes;
}

// Assigns into the existing objects instead of making new ones, so references taken earlier stay
// valid and see the restored values.
void Reset()
{
    CurrentProbes() = realProbes();
    xStartupOptions() = StartupOptionsBRX();
    SparkleLoaded() = false;
    ApplicationStartupHandled() = false;
}

QString InventoryMissingMessage()
{
    return QStringLiteral(
               "Purgelane could not be launched as the internal resource inventory file could not be found or read.") +
           kEnd + kEnd + damagedCopyExplanation();
}

QString InventoryItemMissingMessage(const QString& line)
{
    return QStringLiteral("Purgelane could not be launched as the internal resource ") + QLatin1Char('"') + line +
           QLatin1Char('"') + QStringLiteral(" was missing or could not be read.") + kEnd + kEnd +
           damagedCopyExplanation();
}

QString FreeSpaceMessage(const QString& volumeName)
{
    return QStringLiteral("A minium of 100 MB of free hard drive space is required on the startup disk ") +
           QLatin1Char('"') + volumeName + QLatin1Char('"') + QStringLiteral(" to use ") + QStringLiteral("Purgelane") +
           QStringLiteral(".") + kEnd + kEnd + QStringLiteral("Please free up disk space and try again.");
}

QString ExecutableMissingMessage()
{
    return QStringLiteral("This application was unable to find the executable file from where it was launched.") +
           kEnd + kEnd + QStringLiteral("Please report this error to ") + QStringLiteral("Brellix Software") +
           QStringLiteral(" along with details about the installation of this application.");
}

QString BuildDateMissingMessage()
{
    return QStringLiteral("Unable to determine build date for this application.") + kEnd + kEnd +
           QStringLiteral("Please redownload this program.");
}

// Keeps the options before anything else, since the inventory switch below and both later stages
// read them from xStartupOptions() and not from the argument. The bug reporter hook runs ahead of
// the inventory check, so it has been called even when that check ends the start.
bool LoadEssentials(const StartupOptionsBRX& options)
{
    xStartupOptions() = options;
    StandardInitialize_LoadColors();
    GlobalMethods::MasterRandom() = std::make_shared<QRandomGenerator>(QRandomGenerator::securelySeeded());
    if (auto& init = ShellServices::Current().BugReporterInitialize) init();
    if (!xStartupOptions().CheckInventory) return true;
    return checkInventory();
}

void StandardInitialize_LoadColors()
{
    CoreBasicUI::SetHighlightColorsFromPalette();
}

// The checks run from disk space to executable to build date, and each failure writes to the
// system log before its message box. A false answer leaves the remaining steps undone, so the
// updater is not configured and the later hooks are not called.
bool StandardInitialize()
{
    const ShellServices::Hooks& hooks = ShellServices::Current();
    // Has to come before the CompletedInitialSetup lookup below and the preference lookups in
    // Finalize.
    CorePreferences::Load();
    if (GlobalMethods::DebuggingEnabledBRX())
        SystemLog::WriteSystemLog(QStringLiteral("Debugging Enabled: ") + GlobalMethods::GetBundleName());

    const Probes& probes = CurrentProbes();
    // A missing probe counts as -1, the same as a failed measurement, and so stops the start.
    const int64_t freeBytes = probes.BootVolumeFreeBytes ? probes.BootVolumeFreeBytes() : -1;
    if (freeBytes < kMinimumFreeBytes) {
        SystemLog::WriteSystemLog(QStringLiteral("Failed to launch: Insufficient boot volume free disk space!"));
        showMessage(FreeSpaceMessage(probes.BootVolumeName ? probes.BootVolumeName() : QStringLiteral("/")));
        return false;
    }

    // Runs in this stage so that the checker has been created by the time Finalize asks for web
    // notices.
    if (hooks.CreateWebNoticeChecker) hooks.CreateWebNoticeChecker();

    // Without online help the two menu items are hidden, not removed, so they can still be looked
    // up by name. With no menu bar, or with an item absent from it, there is nothing to do.
    if (!xStartupOptions().HasOnlineHelp) {
        if (MenuBarBRX* bar = MenuBarBRX::Instance()) {
            for (const char* name : {"HelpHelp", "OfficialHelpDivider"})
                if (QAction* item = bar->Item(QLatin1String(name))) item->setVisible(false);
        }
    }

    // An absent probe, an empty path and a path where nothing exists all end in the same message.
    const QString executable = probes.ExecutablePath ? probes.ExecutablePath() : QString();
    if (executable.isEmpty() || !QFileInfo::exists(executable)) {
        SystemLog::WriteSystemLog(
            QStringLiteral("This application was unable to find the executable file from where it was launched."));
        showMessage(ExecutableMissingMessage());
        return false;
    }

    if ((probes.BuildDate ? probes.BuildDate() : QString()).isEmpty()) {
        SystemLog::WriteSystemLog(QStringLiteral("Unable to determine build date for this application."));
        showMessage(BuildDateMissingMessage());
        return false;
    }

    // Set-up is offered only while the preference is unset and the options allow it. A hook that
    // answers false ends the start without a message from here, so telling the user is left to the
    // hook.
    if (!CorePreferences::GetPrefsBoolValue(QStringLiteral("CompletedInitialSetup")) &&
        xStartupOptions().FirstTimeSetupAllowed) {
        // This product has no first-run set-up: without a hook it passes.
        if (hooks.ShowFirstTimeSetup && !hooks.ShowFirstTimeSetup()) return false;
    }

    StandardInitialize_ConfigureSU();
    if (hooks.CrashLogCheck) hooks.CrashLogCheck();
    if (hooks.StartupExtras) hooks.StartupExtras();
    return true;
}

// Removes the update command from the menu when checking is not allowed, but calls the updater
// hook in either case, so that the updater also learns that it is switched off.
void StandardInitialize_ConfigureSU()
{
    if (!xStartupOptions().UpdateCheckingAllowed) {
        if (MenuBarBRX* bar = MenuBarBRX::Instance())
            if (QAction* item = bar->Item(QStringLiteral("HelpCheckForUpdates"))) bar->RemoveItem(item);
    }
    if (auto& configure = ShellServices::Current().ConfigureUpdater)
        configure(xStartupOptions().UpdateCheckingAllowed, xStartupOptions().AllowSparkle);
}

// Runs only after both earlier stages have answered true, since it needs the loaded preferences
// and the kept options.
void Finalize()
{
    const ShellServices::Hooks& hooks = ShellServices::Current();
    // Both the user's preference and the product's switch must be on; either one alone leaves
    // updates off.
    const bool updatesOn = CorePreferences::GetPrefsBoolValue(QStringLiteral("CheckUpdatesAtStartup")) &&
                           xStartupOptions().UpdateCheckingAllowed;
    if (updatesOn && hooks.ShowCheckForUpdates) hooks.ShowCheckForUpdates(false);
    // Called with false as well as true, so a setting left on by an earlier run is overruled when
    // updates are now off.
    if (hooks.SetSparkleAutomaticChecks) hooks.SetSparkleAutomaticChecks(updatesOn);
    CoreBasicUI::AskToRate();
    if (xStartupOptions().WebNoticeCheckingAllowed &&
        CorePreferences::GetPrefsBoolValue(QStringLiteral("WebNoticesCheckEnabled")) && hooks.CheckForWebNotices)
        hooks.CheckForWebNotices();
    // Set after the checks above have been started and before the timer hook, so whatever the
    // timer runs finds start-up already marked as handled.
    ApplicationStartupHandled() = true;
    if (hooks.StartCheckTimer) hooks.StartCheckTimer();
}

}  // namespace Startup
