// The demo main window: the toolbar switches its pages, the View menu follows the
// toolbar, and the toolbar's state and the last page live in the window record.
#include "core/prefs/CorePreferences.h"
#include "platform/gui/MenuBarBRX.h"
#include "tests/ui/controls/demo/ControlsDemoWindow.h"
#include "ui/controls/AnimatedProgressCircleQZ.h"
#include "ui/controls/NSToolbarBRX.h"
#include "ui/controls/NSToolbarItemBRX.h"
#include "ui/graphics/ProjectPictures.h"
#include "ui/window/CoreBasicUI.h"

#include <QAction>
#include <QPointer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Puts the process-wide preferences, the pictures folder and the View menu into a known state for
// one test. It has to be made before the window, whose constructor reads the stored record and
// loads its pictures.
struct DemoSetting {
    // Member initialisers run before the constructor's body, so this keeps the flag's value from
    // before it is overwritten.
    bool was = CorePreferences::HasInitialized().load();
    MenuBarBRX bar;
    QAction* hideShow = nullptr;
    QAction* customize = nullptr;
    DemoSetting()
    {
        CorePreferences::HasInitialized() = true;
        // Clears what an earlier test's window stored, so each test starts on the first page with
        // the default toolbar state.
        CorePreferences::SetPrefsDictionaryValue(ControlsDemoWindow::RecordKey, std::nullopt);
        ProjectPictures::SetResourcesFolder(QStringLiteral(PURGELANE_APP_DIR "/Contents/Resources"));
        QMenu* view = bar.AddMenu(QStringLiteral("ViewMenu"), QStringLiteral("View"));
        // The starting text is neither Show Toolbar nor Hide Toolbar, so a test can tell that the
        // window has written it.
        hideShow = bar.AddItem(view, QStringLiteral("ViewHideShowToolbar"), QStringLiteral("Show/Hide Toolbar"));
        customize = bar.AddItem(view, QStringLiteral("ViewCustomizeToolbar"), QStringLiteral("Customize Toolbar..."));
        customize->setVisible(false);
    }
    ~DemoSetting()
    {
        ProjectPictures::SetResourcesFolder(QString());
        CorePreferences::HasInitialized() = was;
    }
};

// Both image helpers convert to the same format, because QImage treats pictures of different
// formats as unequal even when they look alike.
QImage imageOf(ControlsDemoWindow& w, const QString& id)
{
    return w.xToolbar->GetToolbarItemMac(id)->Image().toImage().convertToFormat(QImage::Format_ARGB32);
}

// At scale 2 the name gets a suffix: picToolbarAppsSelected becomes picToolbarAppsSelected2x.
// Other scales use the plain name.
QImage pictureOf(const QString& name, int scale)
{
    return ProjectPictures::Get(scale == 2 ? name + "2x" : name)->Composed().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

TEST(ToolbarWindow, ClickSwitchesThePageAndMovesTheSelectedPicture)
{
    DemoSetting setting;
    QPointer<ControlsDemoWindow> w = new ControlsDemoWindow;
    w->show();
    const int scale = w->xToolbar->Scaling;
    EXPECT_EQ(w->CurrentPane(), "btnUninstall");
    EXPECT_EQ(imageOf(*w, "btnUninstall"), pictureOf("picToolbarUninstallSelected", scale));
    auto* apps = w->xToolbar->xMacToolbar()->findChild<QToolButton*>("btnApps");
    ASSERT_TRUE(apps);
    apps->click();
    EXPECT_EQ(w->CurrentPane(), "btnApps");
    // btnApps is the second identifier, so its page has index 1.
    EXPECT_EQ(w->panes->currentIndex(), 1);
    EXPECT_EQ(imageOf(*w, "btnApps"), pictureOf("picToolbarAppsSelected", scale));
    EXPECT_EQ(imageOf(*w, "btnUninstall"), pictureOf("picToolbarUninstallNormal", scale));
    EXPECT_TRUE(w->circle->IsSpinning());  // the Apps page spins while it is shown
    w->xToolbar->xMacToolbar()->findChild<QToolButton*>("btnLeftOvers")->click();
    EXPECT_FALSE(w->circle->IsSpinning());
    w->close();
}

TEST(ToolbarWindow, HideShowToolbarTogglesAndTheMenuTextFollows)
{
    DemoSetting setting;
    QPointer<ControlsDemoWindow> w = new ControlsDemoWindow;
    w->show();
    w->activateWindow();
    ASSERT_EQ(w->GetToolbarBRX(), w->xToolbar);
    // The menu text is brought up to date only when this runs, so the test calls it after each
    // toggle, as opening the menu would.
    w->Event_EnableMenuItems();
    EXPECT_EQ(setting.hideShow->text(), "Hide Toolbar");
    EXPECT_TRUE(setting.hideShow->isEnabled());
    EXPECT_FALSE(setting.customize->isVisible());  // the toolbar allows no customisation
    // True means the command was handled, not that the toolbar is now visible.
    EXPECT_TRUE(w->ViewHideShowToolbar());
    EXPECT_FALSE(w->xToolbar->Visible());
    EXPECT_FALSE(w->xToolbar->xMacToolbar()->isVisible());
    w->Event_EnableMenuItems();
    EXPECT_EQ(setting.hideShow->text(), "Show Toolbar");
    EXPECT_TRUE(w->ViewHideShowToolbar());
    w->Event_EnableMenuItems();
    EXPECT_EQ(setting.hideShow->text(), "Hide Toolbar");
    EXPECT_TRUE(w->ViewCustomizeToolbar());  // not available here; still handled
    w->close();
}

TEST(ToolbarWindow, ToolbarStateAndLastPageRoundTripThroughTheRecord)
{
    DemoSetting setting;
    {
        // The first window lives in its own block and is closed there, since the page number is
        // written on closing and has to be stored before the record is read.
        QPointer<ControlsDemoWindow> w = new ControlsDemoWindow;
        w->show();
        w->ShowPane("btnLeftOvers");
        w->xToolbar->SetVisible(false);
        w->xToolbar->SetViewMode(2);
        w->close();
    }
    const WindowPrefs record = CoreBasicUI::GetPrefsWindowValue(ControlsDemoWindow::RecordKey);
    EXPECT_FALSE(record.ToolbarVisible);
    EXPECT_EQ(record.ToolbarViewMode, 2);
    EXPECT_EQ(record.ToolbarViewSize, 1);
    // Pages are stored counting from 1: btnLeftOvers has index 2, so 3 is written, and the second
    // window turns it back into 2.
    EXPECT_EQ(record.LastPanel, 3);
    QPointer<ControlsDemoWindow> again = new ControlsDemoWindow;
    again->show();
    EXPECT_FALSE(again->xToolbar->Visible());
    EXPECT_EQ(again->xToolbar->ViewMode(), 2);
    EXPECT_EQ(again->CurrentPane(), "btnLeftOvers");
    // The restored page also has its button highlighted, because the constructor goes through
    // ShowPane instead of only switching the stack.
    EXPECT_EQ(imageOf(*again, "btnLeftOvers"), pictureOf("picToolbarLeftoversSelected", again->xToolbar->Scaling));
    again->close();
}
