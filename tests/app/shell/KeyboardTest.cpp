// The keyboard in the application's windows: which window takes it when another
// opens on top and what Close then closes, the pane keys, and Tab, Return, Space
// and Escape on the panes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include "app/shell/App.h"
#include "app/shell/MainMenubar.h"
#include "app/shell/wndMain.h"
#include "panes/ccApps.h"
#include "panes/ccLeftovers.h"
#include "panes/ccUninstall.h"
#include "platform/core/values/PlatformHooks.h"
#include "services/wndVersionHistory.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/UnprivilegedProbe.h"
#include "ui/controls/ButtonCanvasBRX.h"
#include "ui/controls/NSToolbarItemBRX.h"
#include "ui/lists/DarkListboxBRX.h"
#include "ui/window/FocusRingBRX.h"

namespace {

// What the X server does comes when a loaded machine lets it: the waits for it
// are bounded only against a hang.
constexpr int kXServerMs = 30000;

// Presses a key as the X server delivers it: to the window that has the keyboard.
void PressOnFocusWindow(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWindow* focus = QGuiApplication::focusWindow();
    ASSERT_NE(focus, nullptr) << "no window has the keyboard";
    QTest::keyClick(focus, key, modifiers);
}

wndVersionHistory* VersionHistoryWindow()
{
    for (WindowBRX* w : WindowBRX::WindowsFrontToBack())
        if (auto* history = qobject_cast<wndVersionHistory*>(w)) return history;
    return nullptr;
}

}  // namespace

// On a real X server without a window manager nobody hands a new window the
// keyboard but the program itself: there Help > Version History left the main
// window with the keyboard, and Ctrl+W closed it and quit the application.
TEST(XServerProbe, CloseActsOnTheWindowThatOpenedOnTop)
{
    if (!fixtures::InXServerProbe()) GTEST_SKIP() << "runs on the X server only";
    shelltest::FreshRun run;
    CorePreferences::Load();
    MainMenubar menuBar;
    App app{&menuBar};
    QPointer<wndMain> main = new wndMain();
    main->ConfigureControls();
    main->Show(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main, kXServerMs));
    main->activateWindow();  // the user clicks it
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, kXServerMs));

    // Help > Version History, as the menu chooses it.
    menuBar.RunEnablingPass();
    menuBar.Item(QStringLiteral("HelpReleaseNotes"))->trigger();
    QPointer<wndVersionHistory> history = VersionHistoryWindow();
    ASSERT_FALSE(history.isNull());
    EXPECT_TRUE(QTest::qWaitForWindowActive(history, kXServerMs)) << "the window on top did not take the keyboard";

    PressOnFocusWindow(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return history.isNull() || history->ClosedForSureBRX; }, kXServerMs))
        << "Ctrl+W left the window on top open";
    ASSERT_FALSE(main.isNull());
    EXPECT_FALSE(main->ClosedForSureBRX) << "Ctrl+W closed the main window";
    EXPECT_FALSE(app.IsQuitting());

    // Opened again while it is open, it comes forward with the keyboard as well.
    menuBar.Item(QStringLiteral("HelpReleaseNotes"))->trigger();
    history = VersionHistoryWindow();
    ASSERT_FALSE(history.isNull());
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, kXServerMs));
    menuBar.Item(QStringLiteral("HelpReleaseNotes"))->trigger();
    EXPECT_TRUE(QTest::qWaitForWindowActive(history, kXServerMs));
    std::puts("PROBE close acts on the window on top done");
}

TEST(KeyboardTest, CloseActsOnTheWindowThatOpenedOnTop)
{
    const QByteArray out = fixtures::RunTestOnXServer("XServerProbe.CloseActsOnTheWindowThatOpenedOnTop");
    EXPECT_TRUE(out.contains("PROBE close acts on the window on top done")) << out.toStdString();
}

namespace {

// The main window on a fixture system root with one application, in front.
class PaneKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        run.useBuiltBundle();
        CorePreferences::Load();
        PlatformHooks::SetBeep([] {});
        fixtures::AppBundle(run.root.applications(), "Plain.app").identifier("com.example.plain").create();
        window = new wndMain();
        window->ConfigureControls();
        window->Show(false);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void TearDown() override { PlatformHooks::SetBeep(nullptr); }

    // A key as the user types it: into the window, to whatever has the keyboard.
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window->windowHandle(), key, modifiers);
    }
    // The controls Tab stops at, from the one that has the keyboard now, once round.
    QList<QWidget*> tabRound()
    {
        QList<QWidget*> stops;
        for (int i = 0; i < 40; ++i) {
            type(Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            if (stops.contains(focus)) break;
            stops << focus;
        }
        return stops;
    }
    bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); }

    shelltest::FreshRun run;
    QPointer<wndMain> window;
};

}  // namespace

TEST_F(PaneKeysTest, AltAndADigitShowEachPaneAlsoWithTheToolbarHidden)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "toolbar shown" : "toolbar hidden");
        for (const int pane : {1, 3, 2, 0}) {
            type(Qt::Key(Qt::Key_1 + pane), Qt::AltModifier);
            EXPECT_EQ(window->panMain()->currentIndex(), pane);
            EXPECT_EQ(window->windowTitle(), wndMain::kPaneTitles[pane]);
        }
        window->ViewHideShowToolbar();
    }
    // The toolbar items name their keys.
    const QStringList tips = {"Uninstall (Alt+1)", "Apps (Alt+2)", "Leftovers (Alt+3)", "Unsupported (Alt+4)"};
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_EQ(window->xToolbar()->GetToolbarItemMac(wndMain::kPaneIdentifiers[pane])->ToolAction()->toolTip(),
                  tips[pane]);
    ASSERT_TRUE(waitFor([&] { return window->ctnApps()->HasApps && window->ctnLeftovers()->HasScanned; }));
}

// Tab reaches the list and the buttons under it, in the order they stand, each
// with the ring; Space and Return press the button that has the keyboard; Return
// presses the page's default button and Escape its cancel button from the list.
TEST_F(PaneKeysTest, TabReturnSpaceAndEscapeOnTheUninstallPane)
{
    ccUninstall* pane = window->ctnUninstall();
    const QString app = run.root.applications() + "/Plain.app";
    auto scanned = [&] {
        pane->DropFiles({app});
        return waitFor([&] { return pane->panMain()->currentIndex() == ccUninstall::kPageResults; });
    };

    // Return on the drop page: Scan, which shows the Apps pane.
    type(Qt::Key_Return);
    EXPECT_EQ(window->panMain()->currentIndex(), 1);
    ASSERT_TRUE(waitFor([&] { return window->ctnApps()->HasApps; }));
    type(Qt::Key_1, Qt::AltModifier);

    ASSERT_TRUE(scanned());
    pane->lstRelatedFiles()->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(FocusRingBRX::RingedControl(), nullptr) << "a click gives no ring";
    const QList<QWidget*> stops = tabRound();
    const qsizetype list = stops.indexOf(pane->lstRelatedFiles());
    ASSERT_NE(list, -1);
    const QList<QWidget*> expected = {pane->lstRelatedFiles(), pane->btnCancelAtScanResultsFinal(),
                                      pane->btnBeginDelete()};
    EXPECT_EQ((stops + stops).mid(list, 3), expected);
    for (QWidget* stop : expected) {
        while (QApplication::focusWidget() != stop) type(Qt::Key_Tab);
        EXPECT_EQ(FocusRingBRX::RingedControl(), stop);
    }

    // Space on Cancel, the focused button: back to the drop page.
    while (QApplication::focusWidget() != pane->btnCancelAtScanResultsFinal()) type(Qt::Key_Tab);
    type(Qt::Key_Space);
    EXPECT_EQ(pane->panMain()->currentIndex(), ccUninstall::kPageDrop);
    EXPECT_EQ(pane->lstRelatedFiles()->ListCount(), 0);

    // Escape with the list focused: Cancel.
    ASSERT_TRUE(scanned());
    pane->lstRelatedFiles()->setFocus(Qt::TabFocusReason);
    type(Qt::Key_Escape);
    EXPECT_EQ(pane->panMain()->currentIndex(), ccUninstall::kPageDrop);

    // Return with the list focused: Erase; on the result page Return is Back.
    ASSERT_TRUE(scanned());
    pane->lstRelatedFiles()->setFocus(Qt::TabFocusReason);
    type(Qt::Key_Return, Qt::ControlModifier);  // not with another key held
    EXPECT_EQ(pane->panMain()->currentIndex(), ccUninstall::kPageResults);
    type(Qt::Key_Return);
    EXPECT_EQ(pane->panMain()->currentIndex(), ccUninstall::kPageErase);
    ASSERT_TRUE(waitFor([&] { return !pane->HasActiveThread(); }));
    EXPECT_FALSE(QFileInfo::exists(app));
    type(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(pane->panMain()->currentIndex(), ccUninstall::kPageDrop);
}

TEST_F(PaneKeysTest, TabNeverStopsAtWhatNobodySees)
{
    window->ToolbarHandleClickBRX("btnLeftOvers");
    ASSERT_TRUE(waitFor([&] { return window->ctnLeftovers()->HasScanned; }));
    const QList<QWidget*> stops = tabRound();
    EXPECT_TRUE(stops.contains(window->ctnLeftovers()->lstResults()));
    for (QWidget* stop : stops) {
        ASSERT_NE(stop, nullptr);
        EXPECT_TRUE(stop->isVisible()) << stop->metaObject()->className();
        EXPECT_TRUE(window->rect().contains(QRect(stop->mapTo(window, QPoint(0, 0)), stop->size())))
            << stop->metaObject()->className() << " " << stop->objectName().toStdString();
    }
}
