// The preferences and About windows and the menu bar as the user meets them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "app/shell/App.h"
#include "app/shell/MainMenubar.h"
#include "app/shell/PreferencesOpener.h"
#include "app/shell/ShellServices.h"
#include "app/shell/wndAbout.h"
#include "app/shell/wndPreferences.h"
#include "records/CoreEngine.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/fixtures/PopupInput.h"
#include "ui/controls/CrossToolbarBRX.h"
#include "ui/controls/PopupMenuBRX.h"
#include "ui/window/CoreBasicUI.h"

namespace {

// Works on the menu bar and the application object without running the open event, so there is no
// main window and each test opens what it needs. The App is declared last because it is given a
// pointer to the menu bar, which must outlive it.
class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FreshRun has marked the preferences as not loaded, so this reads them from the test's
        // own home.
        CorePreferences::Load();
        // The Window menu's state is reached through functions that return references, so it
        // outlasts a single test. Without this reset, entries from windows of an earlier test
        // would still be listed.
        CoreBasicUI::WindowMenuSetup() = false;
        CoreBasicUI::xWindowMenuItems().clear();
    }
    // The item must exist: an absent one gives a null pointer, which is dereferenced here.
    bool enabled(const char* name) const { return menuBar.Item(QLatin1String(name))->isEnabled(); }

    shelltest::FreshRun run;
    MainMenubar menuBar;
    App app{&menuBar};
};

}  // namespace

TEST_F(WindowsTest, MenuBarHasTheDesignedItemsAndShortcuts)
{
    // The captions are compared before any enabling pass has run, so the ^0 placeholders are still
    // in them; the next test sees them replaced by the product's name. An empty shortcut makes an
    // empty key sequence, which means the item must have none. The speech items are expected in
    // their own submenu, not directly in Edit.
    const struct {
        const char* menu;
        const char* item;
        const char* caption;
        const char* shortcut;
    } cases[] = {
        {"FileMenu", "FileClose", "Close Window", "Ctrl+W"},
        {"FileMenu", "FileQuit", "Quit Purgelane", "Ctrl+Q"},
        {"EditMenu", "EditUndo", "&Undo", "Ctrl+Z"},
        {"EditMenu", "EditCut", "Cu&t", "Ctrl+X"},
        {"EditMenu", "EditCopy", "&Copy", "Ctrl+C"},
        {"EditMenu", "EditPaste", "&Paste", "Ctrl+V"},
        {"EditMenu", "EditClear", "&Delete", ""},
        {"EditMenu", "EditSelectAll", "Select &All", "Ctrl+A"},
        {"EditSpeech", "SpeechStartSpeaking", "Start Speaking", ""},
        {"EditSpeech", "SpeechStopSpeaking", "Stop Speaking", ""},
        {"EditMenu", "EditPreferences", "Preferences...", "Ctrl+,"},
        {"ViewMenu", "ViewHideShowToolbar", "Show Toolbar", "Ctrl+|"},
        {"ViewMenu", "ViewCustomizeToolbar", "Customize Toolbar...", ""},
        {"WindowMenu", "WindowMinimize", "Mi&nimize", "Ctrl+M"},
        {"WindowMenu", "WindowZoom", "Zoom", ""},
        {"WindowMenu", "WindowBringAlltoFront", "Bring All to Front", ""},
        {"HelpMenu", "HelpHelp", "^0 Help", "Ctrl+?"},
        {"HelpMenu", "HelpReportaBug", "Contact Support...", ""},
        {"HelpMenu", "HelpReleaseNotes", "Version History", ""},
        {"HelpMenu", "HelpAbout", "About ^0", ""},
        {"HelpMenu", "HelpCheckForUpdates", "Check for Updates", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        QAction* item = menuBar.Item(QLatin1String(c.item));
        // Stops the test here, since the lines below use the pointer.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(item->shortcut(), QKeySequence::fromString(QLatin1String(c.shortcut), QKeySequence::PortableText));
        EXPECT_EQ(MenuBarBRX::MenuOf(item), menuBar.Menu(QLatin1String(c.menu)));
    }
    QStringList menus;
    // Only the top-level menus are listed; EditSpeech, found by name above, is not among them.
    for (QMenu* m : menuBar.Menus()) menus << m->title();
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&View", "&Window", "&Help"}));
}

TEST_F(WindowsTest, EnablingFollowsTheWindowInFront)
{
    // No window: the application's items only; the first pass names the product.
    menuBar.RunEnablingPass();
    for (const char* name : {"EditPreferences", "HelpReleaseNotes", "HelpReportaBug", "HelpCheckForUpdates",
                             "HelpAbout", "HelpHelp", "FileQuit"})
        EXPECT_TRUE(enabled(name)) << name;
    for (const char* name :
         {"FileClose", "WindowMinimize", "WindowZoom", "ViewHideShowToolbar", "ViewCustomizeToolbar"})
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_EQ(menuBar.Item("HelpAbout")->text(), QString("About Purgelane"));
    EXPECT_EQ(menuBar.Item("HelpHelp")->text(), QString("Purgelane Help"));

    // A document window with a toolbar in front.
    auto* doc = new wndPreferences();  // stands for a toolbar window: reconfigured below
    // Only the toolbar is set up, not the controls, and a minimize box is added, so that this
    // window behaves like a document window and not like the real preferences window opened
    // further down.
    doc->ToolbarInitialize();
    doc->SetHasMinimizeBoxBRX(true);
    doc->Show(false);
    // The pass looks at the window in front, so it must not run until the window system has made
    // this one active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc));
    menuBar.RunEnablingPass();
    EXPECT_TRUE(enabled("FileClose"));
    EXPECT_TRUE(enabled("WindowMinimize"));
    EXPECT_TRUE(enabled("ViewHideShowToolbar"));
    EXPECT_EQ(menuBar.Item("ViewHideShowToolbar")->text(), QString("Hide Toolbar"));
    // The caption is checked only after another pass, as captions follow the toolbar's state when
    // the pass runs.
    EXPECT_TRUE(menuBar.Dispatch(menuBar.Item("ViewHideShowToolbar")));
    menuBar.RunEnablingPass();
    EXPECT_EQ(menuBar.Item("ViewHideShowToolbar")->text(), QString("Show Toolbar"));
    // Closed so that the preferences window is next in front.
    doc->close();

    // The preferences window in front: close only, and not in the Window menu.
    wndPreferences* prefs = PreferencesOpener::ShowPreferencesWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(prefs));
    menuBar.RunEnablingPass();
    EXPECT_TRUE(enabled("FileClose"));
    EXPECT_FALSE(enabled("WindowMinimize"));
    EXPECT_FALSE(enabled("WindowZoom"));
    // Entries of the window array may exist while hidden, so only a visible one with this title
    // counts as a failure.
    for (QAction* a : menuBar.Items("WindowArray")) EXPECT_FALSE(a->isVisible() && a->text() == "General");
}

TEST_F(WindowsTest, HelpItemsReachTheirServices)
{
    QStringList calls;
    // A copy of the whole table, put back before the test ends because the replacements refer to
    // the local list. Only non-fatal checks stand in between, so the restoring line is always
    // reached.
    ShellServices::Hooks saved = ShellServices::Current();
    ShellServices::Current().ShowCheckForUpdates = [&](bool asked) { calls << (asked ? "check asked" : "check"); };
    ShellServices::Current().ShowInteractiveBugReporter = [&] { calls << "contact"; };
    ShellServices::Current().ShowReleaseNotes = [&] { calls << "notes"; };
    ShellServices::Current().LaunchManual = [&] { calls << "manual"; };
    menuBar.RunEnablingPass();
    for (const char* name : {"HelpCheckForUpdates", "HelpReportaBug", "HelpReleaseNotes", "HelpHelp"})
        EXPECT_TRUE(menuBar.Dispatch(menuBar.Item(QLatin1String(name))));
    ShellServices::Current() = saved;
    // The menu passes true for a check the user asked for, while the start-up stage passes false.
    EXPECT_EQ(calls, (QStringList{"check asked", "contact", "notes", "manual"}));
}

TEST_F(WindowsTest, PreferencesOpenOnGeneralAtTheFittedSize)
{
    // The pop-up has rows for 0, 1 and 2, so 5 matches none of them. It is stored before the
    // window opens because the window picks its row from the stored value.
    CorePreferences::SetPrefsValue("EraserErasureMode", 5.0, false);
    wndPreferences* w = PreferencesOpener::ShowPreferencesWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QString("General"));
    EXPECT_EQ(w->ContentWidth(), 481);
    EXPECT_EQ(w->ContentHeight(), 163);
    EXPECT_EQ(w->panMain()->currentIndex(), 0);
    EXPECT_TRUE(w->xToolbar()->GetToolbarItemCross("btnGeneral")->Highlighted);
    EXPECT_FALSE(w->IncludeInWindowMenu);
    // A stored 5 shows the normal row and stays stored until the user picks one.
    EXPECT_EQ(w->popErasureMode()->currentIndex(), 0);
    EXPECT_EQ(CorePreferences::GetPrefsNumberValue("EraserErasureMode"), 5.0);
    // Asking again brings the same window forward.
    EXPECT_EQ(PreferencesOpener::ShowPreferencesWindow(), w);
}

TEST_F(WindowsTest, StoredPaneOtherThanGeneralStillShowsGeneral)
{
    for (int pane : {1, 2, 7, -3}) {
        SCOPED_TRACE(pane);
        // Built directly, because the opener hands back a preferences window that is already open
        // instead of making a new one.
        auto* w = new wndPreferences();
        w->ToolbarInitialize();
        w->ConfigureControls();
        // Asks for a pane other than 0, including one below zero; each time the title, height and
        // page must be those of General.
        w->ChangeTitle(pane, false, true);
        EXPECT_EQ(w->windowTitle(), QString("General"));
        EXPECT_EQ(w->ContentHeight(), 163);
        EXPECT_EQ(w->panMain()->currentIndex(), 0);
        w->close();
    }
}

TEST_F(WindowsTest, ErasureModeIsStoredOnChangeAndUsedByTheErase)
{
    const struct {
        int row;
        double stored;
        const char* tool;
        // The rows run 2, 1, 0 so that each pass really changes the selection. A fresh home
        // already shows row 0, so starting there would change nothing and could not show that a
        // choice is stored.
        const char* lastOption;
    } cases[] = {{2, 2, "/usr/bin/srm", "-m"}, {1, 1, "/usr/bin/srm", "-s"}, {0, 0, "/bin/rm", "-f"}};
    wndPreferences* w = PreferencesOpener::ShowPreferencesWindow();
    // Configuring fills the pop-up without storing anything.
    EXPECT_FALSE(run.storedOnDisk("EraserErasureMode"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        w->popErasureMode()->setCurrentIndex(c.row);
        EXPECT_TRUE(run.storedOnDisk("EraserErasureMode"));
        EXPECT_EQ(CorePreferences::GetPrefsNumberValue("EraserErasureMode"), c.stored);
        // The stored number decides the tool the erase runs: 2 gives srm with -m, 1 gives srm with
        // -s, and 0 gives plain rm with -f. Only the last argument is compared, so options before
        // it may change without failing this test.
        EXPECT_EQ(CoreEngine::GetRMCmdPath(), QString::fromUtf8(c.tool));
        EXPECT_EQ(CoreEngine::GetRMArgs().last(), QString::fromUtf8(c.lastOption));
    }
    // Reopening selects the stored row.
    w->popErasureMode()->setCurrentIndex(2);
    w->close();
    // Lets the events posted by the close run before the opener is asked again.
    QApplication::processEvents();
    wndPreferences* again = PreferencesOpener::ShowPreferencesWindow();
    EXPECT_EQ(again->popErasureMode()->currentText(), QString("Military grade erasure (recovery impossible)"));
}

TEST_F(WindowsTest, ErasureModeChangesOnlyByAChoiceFromItsMenu)
{
    wndPreferences* w = PreferencesOpener::ShowPreferencesWindow();
    PopupMenuBRX* mode = w->popErasureMode();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // A closed combo box in Qt normally changes its selection on the wheel or on keys. Here that
    // would silently change how files are erased, so turns in both directions and stray keys must
    // leave both the row and the disk untouched.
    fixtures::TurnWheel(*mode, -1);
    fixtures::TurnWheel(*mode, 2);
    fixtures::PressStrayKeys(*mode);
    EXPECT_EQ(mode->currentIndex(), 0);
    EXPECT_FALSE(run.storedOnDisk("EraserErasureMode"));
    // Shows that the pop-up still works: a row picked from its open menu is stored, here row 1 as
    // 1.0.
    fixtures::ChooseFromOpenMenu(*mode, 1);
    EXPECT_EQ(CorePreferences::GetPrefsNumberValue("EraserErasureMode"), 1.0);
    w->close();
}

TEST_F(WindowsTest, AboutShowsTheProductOnceAndEscapeClosesIt)
{
    menuBar.RunEnablingPass();
    EXPECT_TRUE(menuBar.Dispatch(menuBar.Item("HelpAbout")));
    // The second request must bring up the window that is already open, not make another; the list
    // below counts them.
    EXPECT_TRUE(menuBar.Dispatch(menuBar.Item("HelpAbout")));
    QList<wndAbout*> abouts;
    for (WindowBRX* w : WindowBRX::WindowsFrontToBack())
        if (auto* a = qobject_cast<wndAbout*>(w)) abouts << a;
    ASSERT_EQ(abouts.size(), 1);
    wndAbout* about = abouts.first();
    about->EnsureOpenBRX();
    EXPECT_EQ(about->lblAppName()->text(), QString("Purgelane"));
    EXPECT_EQ(about->lblAppVersion()->text(), "Version " + wndAbout::ShortVersion());
    EXPECT_EQ(about->lblAppInfo()->text(),
              QString("Thoroughly uninstall unwanted apps and the files they leave behind!"));
    EXPECT_TRUE(about->lblCopyright()->text().contains(QString::number(QDate::currentDate().year())));
    EXPECT_FALSE(about->lblCopyright()->text().contains("[THIS_YEAR]"));
    // The design's size, taller only where the locale's face needs more for the texts;
    // never resized by the user.
    EXPECT_EQ(about->width(), 284);
    EXPECT_GE(about->height(), 226);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(about->minimumSize(), about->size());
    EXPECT_EQ(about->maximumSize(), about->size());
    EXPECT_FALSE(about->IncludeInWindowMenu);
    // Closing may delete the window at once or only mark it closed. The guard turns null in the
    // first case and the flag covers the second, so both are checked together.
    QPointer<wndAbout> guard(about);
    // Keys that often dismiss a dialog, and an ordinary letter, must leave the window open; only
    // after that is Escape tried.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_A}) {
        QTest::keyClick(about, key);
        EXPECT_FALSE(guard.isNull() || guard->ClosedForSureBRX) << key;
    }
    QTest::keyClick(about, Qt::Key_Escape);
    EXPECT_TRUE(guard.isNull() || guard->ClosedForSureBRX);
}
