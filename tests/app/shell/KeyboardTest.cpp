// The keyboard in the application's windows: which window takes it when another
// opens on top, and what Close then closes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include "app/shell/App.h"
#include "app/shell/MainMenubar.h"
#include "app/shell/wndMain.h"
#include "services/wndVersionHistory.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/fixtures/UnprivilegedProbe.h"

namespace {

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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    main->activateWindow();  // the user clicks it
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));

    // Help > Version History, as the menu chooses it.
    menuBar.RunEnablingPass();
    menuBar.Item(QStringLiteral("HelpReleaseNotes"))->trigger();
    QPointer<wndVersionHistory> history = VersionHistoryWindow();
    ASSERT_FALSE(history.isNull());
    EXPECT_TRUE(QTest::qWaitForWindowActive(history, 3000)) << "the window on top did not take the keyboard";

    PressOnFocusWindow(Qt::Key_W, Qt::ControlModifier);
    QTest::qWait(50);
    EXPECT_TRUE(history.isNull() || history->ClosedForSureBRX) << "Ctrl+W left the window on top open";
    ASSERT_FALSE(main.isNull());
    EXPECT_FALSE(main->ClosedForSureBRX) << "Ctrl+W closed the main window";
    EXPECT_FALSE(app.IsQuitting());

    // Opened again while it is open, it comes forward with the keyboard as well.
    menuBar.Item(QStringLiteral("HelpReleaseNotes"))->trigger();
    history = VersionHistoryWindow();
    ASSERT_FALSE(history.isNull());
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    menuBar.Item(QStringLiteral("HelpReleaseNotes"))->trigger();
    EXPECT_TRUE(QTest::qWaitForWindowActive(history, 3000));
    std::puts("PROBE close acts on the window on top done");
}

TEST(KeyboardTest, CloseActsOnTheWindowThatOpenedOnTop)
{
    const QByteArray out = fixtures::RunTestOnXServer("XServerProbe.CloseActsOnTheWindowThatOpenedOnTop");
    EXPECT_TRUE(out.contains("PROBE close acts on the window on top done")) << out.toStdString();
}
