#include "services/CoreWhiteLabel.h"

#include <QAction>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

#include "buildinfo/BuildInfo.h"
#include "core/files/FolderItemExtension.h"
#include "core/prefs/CorePreferences.h"
#include "core/system/EmulatedSystemVersion.h"
#include "platform/core/values/PlatformHooks.h"
#include "platform/gui/MenuBarBRX.h"
#include "services/MakerWebServer.h"
#include "services/PreferencesWindowBRX.h"
#include "services/UpdateChecks.h"
#include "services/WebNotices.h"
#include "services/ccBrellixWideSettings.h"
#include "services/wndVersionHistory.h"
#include "ui/controls/CheckboxBRX.h"
#include "ui/msgbox/MsgBoxBRX.h"
#include "ui/web/HTMLViewerBRX.h"
#include "ui/window/CoreBasicUI.h"
#include "ui/window/WindowBRX.h"

namespace {

// The requests to the maker's server name the emulated system, not the running one:
// the server speaks macOS versions (bug reports name both).
const QString kOSName = QStringLiteral("Mac OS X");

QString Encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString VersionCheckURL(const char* type)
{
    return MakerWebServer::URLFor(QStringLiteral("/postback/versioncheck.php?type=") + QString::fromLatin1(type) +
                                  QStringLiteral("&sku=") + Encoded(CoreWhiteLabel::kProductName) +
                                  QStringLiteral("&version=") + Encoded(QString::fromLatin1(PURGELANE_VERSION)) +
                                  QStringLiteral("&system_platform=") + Encoded(kOSName) +
                                  QStringLiteral("&system_version=") + Encoded(EmulatedSystemVersion::VersionText()));
}

std::function<WindowBRX*()>& PreferencesFactory()
{
    static std::function<WindowBRX*()> factory;
    return factory;
}

std::function<PreferencesWindowBRX*()>& PreferencesMaker()
{
    static std::function<PreferencesWindowBRX*()> maker;
    return maker;
}

void EnableItem(MenuBarBRX& bar, const char* name, bool replaceProductName)
{
    QAction* item = bar.Item(QString::fromLatin1(name));
    if (!item) return;
    item->setEnabled(true);
    if (replaceProductName && item->text().contains(QStringLiteral("^0")))
        item->setText(item->text().replace(QStringLiteral("^0"), CoreWhiteLabel::kProductName));
}

}  // namespace

namespace CoreWhiteLabel {

QString UpdateCheckURL()
{
    return VersionCheckURL("standard");
}

QString UpdateCheckSparkleURL()
{
    return VersionCheckURL("sparkle");
}

QString CheckAnnouncementsURL()
{
    return MakerWebServer::URLFor(QStringLiteral("/postback/checkannouncements.php?sku=") + Encoded(kProductName) +
                                  QStringLiteral("&version=") + Encoded(QString::fromLatin1(PURGELANE_VERSION)) +
                                  QStringLiteral("&osname=") + Encoded(kOSName) + QStringLiteral("&osversion=") +
                                  Encoded(EmulatedSystemVersion::VersionText()) + QStringLiteral("&appstore=False"));
}

std::unique_ptr<WebNotices>& xWebNoticeChecker()
{
    static std::unique_ptr<WebNotices> checker;
    return checker;
}

void CreateWebNoticeChecker()
{
    Startup::ReleaseUpdateObjectsAtQuit();
    xWebNoticeChecker() = std::make_unique<WebNotices>();
}

void CheckForWebNotices()
{
    if (!CorePreferences::GetPrefsBoolValue(QStringLiteral("WebNoticesCheckEnabled"))) return;
    WebNotices* checker = xWebNoticeChecker().get();
    if (!checker || checker->IsConnected()) return;
    checker->Yield = true;
    checker->Get(CheckAnnouncementsURL());
}

void EnableHelpMenus()
{
    MenuBarBRX* bar = MenuBarBRX::Instance();
    if (!bar) return;
    EnableItem(*bar, "HelpCheckForUpdates", false);
    EnableItem(*bar, "HelpAbout", true);
    EnableItem(*bar, "HelpHelp", true);
    EnableItem(*bar, "HelpReleaseNotes", false);
    EnableItem(*bar, "HelpReportaBug", false);
}

void ShowReleaseNotes()
{
    const FolderItem file =
        FolderItemExtension::GetLocalSupportFileBRX(false, QStringList{QStringLiteral("versionhistory.html")});
    if (file.isNull() || !file.exists()) {
        CoreBasicUI::MsgBoxBRX(QStringLiteral("Failed to locate the version history for this product.\n\nPlease "
                                              "redownload and install this application. If the problem persists, "
                                              "please contact ") +
                                   kCompanyName + QStringLiteral("."),
                               false, true, false, nullptr);
        return;
    }
    for (WindowBRX* window : WindowBRX::WindowsFrontToBack()) {
        if (qobject_cast<wndVersionHistory*>(window)) {
            window->Show(true);  // comes forward with the keyboard, as a new one does
            return;
        }
    }
    auto* window = new wndVersionHistory();
    window->htmlMessage()->LoadURL(QUrl::fromLocalFile(file.path()));
    window->SetWindowCenterBRX();
    window->Show(true);
}

void LaunchManual()
{
    const QString address = MakerWebServer::URLFor(QStringLiteral("/products/purgelane/?page=manual"));
    PlatformHooks::OpenURL(address, [address] {
        CoreBasicUI::MsgBoxBRX(PlatformHooks::NotOpenedMessage(address), false, true, false, nullptr);
    });
}

void SetPreferencesWindowFactory(std::function<WindowBRX*()> factory)
{
    PreferencesFactory() = std::move(factory);
}

void ShowPreferencesWindow()
{
    for (WindowBRX* window : WindowBRX::WindowsFrontToBack()) {
        if (window->findChild<ccBrellixWideSettings*>()) {
            window->Show(true);
            return;
        }
    }
    if (PreferencesMaker()) {
        PreferencesWindowBRX* prefs = PreferencesMaker()();
        if (!prefs) return;
        WindowBRX* window = prefs->Window();
        const WindowPrefs record = CoreBasicUI::GetPrefsWindowValue(QStringLiteral("WindowPreferences"));
        window->SetAnimationStyle(1);
        prefs->ToolbarInitialize();
        if (ccBrellixWideSettings* pane = prefs->ctnBrellixWideSettings()) pane->ConfigureControls();
        prefs->ConfigureControls();
        // The page panel's last page shows while the window resizes; it is no pane.
        const int32_t pane = std::max(0, std::min(record.LastPanel, prefs->PageCount() - 2));
        prefs->ChangeTitle(pane, false, true);
        window->IncludeInWindowMenu = false;
        window->Show(true);
        prefs->RefreshPages();
        return;
    }
    if (PreferencesFactory()) PreferencesFactory()();
}

void SetPreferencesWindowMaker(std::function<PreferencesWindowBRX*()> maker)
{
    PreferencesMaker() = std::move(maker);
}

bool ShowFirstTimeSetup()
{
    return true;
}

void StartupExtras() {}

ccBrellixWideSettings* OpenSettingsPane()
{
    for (WindowBRX* window : WindowBRX::WindowsFrontToBack())
        if (auto* pane = window->findChild<ccBrellixWideSettings*>()) return pane;
    return nullptr;
}

void SoftwareUpdateProgress(int32_t, int32_t, bool inProgress, const QString&)
{
    ccBrellixWideSettings* pane = OpenSettingsPane();
    if (!pane) return;
    pane->btnCheckNow()->setEnabled(!inProgress);
    pane->btnCheckNow()->setText(inProgress ? QStringLiteral("Checking...") : QStringLiteral("Check Now"));
}

void SoftwareUpdateRefreshAutoCheckGUI(bool value)
{
    if (ccBrellixWideSettings* pane = OpenSettingsPane()) pane->chkSUCheckAtStartup()->SetValue(value);
}

}  // namespace CoreWhiteLabel
