#include <gtest/gtest.h>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <optional>

#include "buildinfo/BuildInfo.h"
#include "core/files/FolderItemExtension.h"
#include "core/prefs/CorePreferences.h"
#include "platform/core/values/PlatformHooks.h"
#include "platform/gui/GuiPlatformHooks.h"
#include "platform/gui/MenuBarBRX.h"
#include "services/CoreWhiteLabel.h"
#include "services/PreferencesWindowBRX.h"
#include "services/ccBrellixWideSettings.h"
#include "services/wndVersionHistory.h"
#include "tests/fixtures/DesktopOpenerStub.h"
#include "tests/fixtures/ScopedUrlOpener.h"
#include "tests/services/ServicesFixture.h"
#include "ui/controls/CheckboxBRX.h"
#include "ui/msgbox/MessageBoxCapture.h"
#include "ui/web/HTMLViewerBRX.h"
#include "ui/window/CoreBasicUI.h"

using servicestest::ServerHome;

namespace {

void CloseWindows()
{
    for (WindowBRX* w : WindowBRX::WindowsFrontToBack()) w->ForceCloseBRX();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QList<wndVersionHistory*> HistoryWindows()
{
    QList<wndVersionHistory*> windows;
    for (WindowBRX* w : WindowBRX::WindowsFrontToBack())
        if (auto* h = qobject_cast<wndVersionHistory*>(w)) windows << h;
    return windows;
}

// A bundle of our own whose resources may hold the release notes.
class NotesBundle {
public:
    NotesBundle()
    {
        QDir(m_dir.path()).mkpath("Purgelane.app/Contents/Resources");
        FolderItemExtension::SetApplicationBundleOverride(m_dir.filePath("Purgelane.app"));
    }
    ~NotesBundle() { FolderItemExtension::SetApplicationBundleOverride(QString()); }
    QString notesPath() const { return m_dir.filePath("Purgelane.app/Contents/Resources/versionhistory.html"); }
    void write(const QByteArray& html) const
    {
        QFile file(notesPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html);
    }

private:
    QTemporaryDir m_dir;
};

}  // namespace

TEST(CoreWhiteLabelTest, SettingsPaneLoadsAndStoresItsBoxes)
{
    ServerHome env;
    {
        // Neither key stored: both boxes checked, and loading stores nothing.
        ccBrellixWideSettings pane;
        pane.ConfigureControls();
        EXPECT_TRUE(pane.chkSUCheckAtStartup()->Value());
        EXPECT_TRUE(pane.chkShowImportantWebAnnouncements()->Value());
        for (const char* key : {"CheckUpdatesAtStartup", "WebNoticesCheckEnabled"})
            EXPECT_FALSE(CorePreferences::AppHasKeyBRX(CFPreferencesMBS(), CorePreferences::kApplicationDomain, key));
        EXPECT_EQ(pane.chkSUCheckAtStartup()->text(), QString("Check for software updates automatically"));
        EXPECT_EQ(pane.chkShowImportantWebAnnouncements()->text(),
                  QString("Show important announcements from Brellix"));
        EXPECT_EQ(pane.btnCheckNow()->text(), QString("Check Now"));
        EXPECT_EQ(pane.size(), QSize(441, 56));

        pane.chkSUCheckAtStartup()->click();
        EXPECT_FALSE(CorePreferences::GetPrefsBoolValue("CheckUpdatesAtStartup"));
        pane.chkShowImportantWebAnnouncements()->click();
        EXPECT_FALSE(CorePreferences::GetPrefsBoolValue("WebNoticesCheckEnabled"));
        pane.chkShowImportantWebAnnouncements()->click();
        EXPECT_TRUE(CorePreferences::GetPrefsBoolValue("WebNoticesCheckEnabled"));
    }
    ccBrellixWideSettings next;
    next.ConfigureControls();
    EXPECT_FALSE(next.chkSUCheckAtStartup()->Value());
    EXPECT_TRUE(next.chkShowImportantWebAnnouncements()->Value());
}

TEST(CoreWhiteLabelTest, MirrorsReachOnlyAnOpenPreferencesWindow)
{
    ServerHome env;
    // No preferences window: nothing changes, nothing is stored.
    CoreWhiteLabel::SoftwareUpdateProgress(0, 0, true, "Checking...");
    CoreWhiteLabel::SoftwareUpdateRefreshAutoCheckGUI(false);
    EXPECT_TRUE(CorePreferences::GetPrefsBoolValue("CheckUpdatesAtStartup"));

    int created = 0;
    CoreWhiteLabel::SetPreferencesWindowFactory([&created] {
        ++created;
        auto* window = new WindowBRX();
        auto* pane = new ccBrellixWideSettings(window);
        window->setCentralWidget(pane);
        pane->ConfigureControls();
        window->Show(true);
        return window;
    });
    CoreWhiteLabel::ShowPreferencesWindow();
    CoreWhiteLabel::ShowPreferencesWindow();  // reused, not created again
    EXPECT_EQ(created, 1);
    ccBrellixWideSettings* pane = CoreWhiteLabel::OpenSettingsPane();
    ASSERT_TRUE(pane);
    CoreWhiteLabel::SoftwareUpdateProgress(10, 100, true, "ignored");
    EXPECT_EQ(pane->btnCheckNow()->text(), QString("Checking..."));
    EXPECT_FALSE(pane->btnCheckNow()->isEnabled());
    CoreWhiteLabel::SoftwareUpdateProgress(0, 0, false, QString());
    EXPECT_EQ(pane->btnCheckNow()->text(), QString("Check Now"));
    EXPECT_TRUE(pane->btnCheckNow()->isEnabled());
    CoreWhiteLabel::SoftwareUpdateRefreshAutoCheckGUI(false);
    EXPECT_FALSE(pane->chkSUCheckAtStartup()->Value());
    EXPECT_FALSE(CorePreferences::GetPrefsBoolValue("CheckUpdatesAtStartup"));
    CoreWhiteLabel::SetPreferencesWindowFactory(nullptr);
    CloseWindows();
}

namespace {

// The application's preferences window as the hooks see it.
struct FakePreferences : PreferencesWindowBRX {
    FakePreferences() : window(new WindowBRX()), pane(new ccBrellixWideSettings(window))
    {
        window->setCentralWidget(pane);
    }
    WindowBRX* Window() override { return window; }
    void ToolbarInitialize() override { calls << "toolbar"; }
    ccBrellixWideSettings* ctnBrellixWideSettings() override
    {
        calls << "pane";
        return pane;
    }
    void ConfigureControls() override
    {
        calls << QString("configure %1").arg(pane->chkSUCheckAtStartup()->Value() ? "loaded" : "unloaded");
    }
    int32_t PageCount() override { return 4; }
    void ChangeTitle(int32_t pane, bool animated, bool lastFlag) override
    {
        calls << QString("title %1 %2 %3").arg(pane).arg(animated).arg(lastFlag);
    }
    void RefreshPages() override { calls << QString("refresh %1").arg(window->isVisible()); }
    QStringList calls;
    WindowBRX* window;
    ccBrellixWideSettings* pane;
};

}  // namespace

TEST(CoreWhiteLabelTest, PreferencesWindowOpensInTheDesignedOrder)
{
    ServerHome env;
    struct Case {
        std::optional<int32_t> lastPanel;  // nullopt: no stored record
        int32_t pane;
    };
    for (const Case& c : {Case{std::nullopt, 0}, Case{5, 2}, Case{-3, 0}, Case{1, 1}}) {
        if (c.lastPanel) {
            WindowBRX stored;
            CoreBasicUI::SetPrefsValue(&stored, "WindowPreferences", *c.lastPanel);
        } else {
            CorePreferences::SetPrefsDictionaryValue("WindowPreferences", std::nullopt);
        }
        FakePreferences* made = nullptr;
        CoreWhiteLabel::SetPreferencesWindowMaker([&made] { return made = new FakePreferences(); });
        CoreWhiteLabel::ShowPreferencesWindow();
        CoreWhiteLabel::ShowPreferencesWindow();  // the open one comes forward
        CoreWhiteLabel::SetPreferencesWindowMaker(nullptr);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->calls, (QStringList{"toolbar", "pane", "configure loaded", QString("title %1 0 1").arg(c.pane),
                                            "refresh 1"}));
        EXPECT_FALSE(made->window->IncludeInWindowMenu);
        EXPECT_EQ(made->window->AnimationStyle(), 4);  // a utility window, read back natively
        made->window->ForceCloseBRX();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete made;
    }
}

TEST(CoreWhiteLabelTest, HelpMenuItemsAndTheManual)
{
    ServerHome env;
    {
        MenuBarBRX bar;
        QMenu* help = bar.AddMenu("HelpMenu", "Help");
        QAction* about = bar.AddItem(help, "HelpAbout", "About ^0");
        QAction* manual = bar.AddItem(help, "HelpHelp", "^0 Help");
        QAction* report = bar.AddItem(help, "HelpReportaBug", "Contact Support...");
        for (QAction* a : {about, manual, report}) a->setEnabled(false);
        CoreWhiteLabel::EnableHelpMenus();  // without the two optional items
        CoreWhiteLabel::EnableHelpMenus();
        EXPECT_EQ(about->text(), QString("About Purgelane"));
        EXPECT_EQ(manual->text(), QString("Purgelane Help"));
        for (QAction* a : {about, manual, report}) EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        QAction* notes = bar.AddItem(help, "HelpReleaseNotes", "Version History");
        notes->setEnabled(false);
        CoreWhiteLabel::EnableHelpMenus();
        EXPECT_TRUE(notes->isEnabled());
    }
    QStringList opened;
    auto previous = PlatformHooks::SetUrlOpener([&opened](const QString& url, const PlatformHooks::OpenDone& done) {
        opened << url;
        done(true);
    });
    CoreWhiteLabel::LaunchManual();
    PlatformHooks::SetUrlOpener(previous);
    EXPECT_EQ(opened, QStringList{env.server.baseURL() + "/products/purgelane/?page=manual"});
    EXPECT_TRUE(CoreWhiteLabel::ShowFirstTimeSetup());
}

// A manual page that does not open is named in a message box: refused by the
// opener at once or later, and when the desktop's own xdg-open fails.
TEST(CoreWhiteLabelTest, ManualThatDoesNotOpenNamesTheAddress)
{
    ServerHome env;
    const QString manual = env.server.baseURL() + "/products/purgelane/?page=manual";
    using Answer = fixtures::ScopedUrlOpener::Answer;
    for (const std::optional<Answer> answer :
         {std::optional(Answer::NotOpened), std::optional(Answer::NotOpenedLater), std::optional<Answer>()}) {
        SCOPED_TRACE(answer ? int(*answer) : -1);
        MessageBoxCapture boxes;
        std::optional<fixtures::ScopedUrlOpener> opener;
        std::optional<fixtures::DesktopOpenerStub> desktop;
        PlatformHooks::UrlOpener previous;
        if (answer) {
            opener.emplace(*answer);
        } else {
            desktop.emplace(3);  // xdg-open's "no method available for opening"
            previous = PlatformHooks::SetUrlOpener(GuiPlatformHooks::OpenWithDesktop);
        }
        CoreWhiteLabel::LaunchManual();
        const bool shown = servicestest::WaitFor([&] { return !boxes.messages().isEmpty(); });
        if (!answer) PlatformHooks::SetUrlOpener(std::move(previous));
        ASSERT_TRUE(shown);
        EXPECT_EQ(boxes.messages(),
                  QStringList{"The address could not be opened.\n\nPlease open this address in your web browser:\n" +
                              manual});
        if (desktop) {
            EXPECT_EQ(desktop->arguments(), QStringList{manual});
        }
    }
}

TEST(CoreWhiteLabelTest, ReleaseNotesWindow)
{
    ServerHome env;
    NotesBundle bundle;
    {
        MessageBoxCapture boxes;
        CoreWhiteLabel::ShowReleaseNotes();
        EXPECT_EQ(boxes.messages(),
                  QStringList{"Failed to locate the version history for this product.\n\nPlease redownload and "
                              "install this application. If the problem persists, please contact Brellix Software."});
        EXPECT_TRUE(HistoryWindows().isEmpty());
    }
    bundle.write("<html><body><h1>Version History</h1><p>1.0.0: first release</p></body></html>");
    CoreWhiteLabel::ShowReleaseNotes();
    ASSERT_EQ(HistoryWindows().size(), 1);
    wndVersionHistory* w = HistoryWindows().first();
    EXPECT_EQ(w->windowTitle(), QString("Version History"));
    EXPECT_EQ(w->size(), QSize(600, 400));
    EXPECT_TRUE(w->htmlMessage()->toPlainText().contains("first release"));
    CoreWhiteLabel::ShowReleaseNotes();  // the open window comes forward
    EXPECT_EQ(HistoryWindows().size(), 1);

    // The viewer fills the window at any size.
    w->resize(64, 64);
    EXPECT_EQ(w->htmlMessage()->geometry(), w->centralWidget()->rect());

    // With the file gone the box shows even while a window is open.
    QFile::remove(bundle.notesPath());
    MessageBoxCapture boxes;
    CoreWhiteLabel::ShowReleaseNotes();
    EXPECT_EQ(boxes.messages().size(), 1);
    CloseWindows();
}

TEST(CoreWhiteLabelTest, ReleaseNotesShipWithTheApplication)
{
    ServerHome env;
    FolderItemExtension::SetApplicationBundleOverride(QStringLiteral(PURGELANE_APP_DIR));
    MessageBoxCapture boxes;
    CoreWhiteLabel::ShowReleaseNotes();
    FolderItemExtension::SetApplicationBundleOverride(QString());
    EXPECT_TRUE(boxes.messages().isEmpty());
    ASSERT_EQ(HistoryWindows().size(), 1);
    const QString text = HistoryWindows().first()->htmlMessage()->toPlainText();
    EXPECT_TRUE(text.contains("Purgelane Version History"));
    EXPECT_TRUE(text.contains(QStringLiteral("Version " PURGELANE_VERSION)));
    EXPECT_FALSE(text.contains('@')) << "a placeholder left unfilled";
    CloseWindows();
}
