/*
 * Builds each bug reporter window and checks its frame, its size limits, the form inside it and
 * its effect on the menu bar. Two of the tests keep a table of factory functions with expected
 * values, so one loop body serves every kind of window. The windows are held through QPointer,
 * which does not own them, and each is closed as the last step of its checks. The support test
 * instead goes through BugReporter, which creates and shows the windows itself.
 */
#include <gtest/gtest.h>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include "platform/gui/MenuBarBRX.h"
#include "services/bugreport/BugReporter.h"
#include "services/bugreport/ProgressWheelBRX.h"
#include "services/bugreport/ccBugReporter.h"
#include "services/bugreport/wndBugReporter.h"
#include "services/bugreport/wndBugReporterFloating.h"
#include "services/bugreport/wndBugReporterInteractive.h"
#include "tests/fixtures/TempHome.h"

TEST(BugReporterWindows, KindsSizesAndTheFormFillingThem)
{
    struct Case {
        const char* name;
        // A factory rather than a finished window, so each one is created inside its own trace and
        // after the previous one was closed.
        std::function<BugReporterWindowBRX*()> make;
        WindowBRX::FrameType frame;
        // One flag covers the close, minimize and maximize boxes, because each kind has all three
        // or none.
        bool resizable, buttons;
        QSize minimum, maximum;
    } cases[] = {
        {"wndBugReporter",
         [] { return new wndBugReporter(); },
         WindowBRX::MovableModal,
         false,
         false,
         {600, 550},
         {600, 550}},
        {"wndBugReporterFloating",
         [] { return new wndBugReporterFloating(); },
         WindowBRX::GlobalFloatingWindow,
         true,
         true,
         {454, 444},
         {32000, 32000}},
        {"wndBugReporterInteractive",
         [] { return new wndBugReporterInteractive(); },
         WindowBRX::DocumentWindow,
         true,
         true,
         {600, 550},
         {32000, 32000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<BugReporterWindowBRX> w = c.make();
        EXPECT_FALSE(w->isVisible());  // created hidden
        EXPECT_EQ(w->objectName(), c.name);
        EXPECT_EQ(w->Frame(), c.frame);
        EXPECT_EQ(w->ResizeableBRX(), c.resizable);
        EXPECT_EQ(w->HasCloseBoxBRX(), c.buttons);
        EXPECT_EQ(w->HasMinimizeBoxBRX(), c.buttons);
        EXPECT_EQ(w->HasMaximizeBoxBRX(), c.buttons);
        EXPECT_EQ(QSize(w->MinWidth(), w->MinHeight()), c.minimum);
        EXPECT_EQ(QSize(w->MaxWidth(), w->MaxHeight()), c.maximum);
        EXPECT_EQ(w->windowTitle(), "");
        ccBugReporter* form = w->myBugReporter();
        // Stops the test here on null, as every check below goes through the form.
        ASSERT_TRUE(form);
        EXPECT_EQ(form->objectName(), "myBugReporter");
        EXPECT_EQ(form->ReporterStyle, 0);
        EXPECT_TRUE(form->TheCrashLog.isEmpty());
        w->Show(false);
        // Holds for the floating window too, although its minimum of 454 by 444 is smaller than
        // the form.
        EXPECT_EQ(form->geometry(), QRect(0, 0, 600, 550));
        if (c.resizable) {
            // The form follows the window and re-centres its pages.
            w->resize(800, 600);
            // The new size may reach the form only through the event loop, so events are processed
            // until the width matches or the time runs out.
            EXPECT_TRUE(QTest::qWaitFor([&] { return form->width() == 800; }, 30000));
            EXPECT_EQ(form->height(), 600);
            // 384 on each side of 800 leaves 32 in the middle: 800 - 2 * 384 = 32.
            EXPECT_EQ(form->arwBusy()->x(), 384);
        }
        w->close();
    }
}

TEST(BugReporterWindows, ContactSupportOpensANewWindowEachTime)
{
    fixtures::TempHome home;
    QPointer<wndBugReporterInteractive> first = BugReporter::ShowInteractiveBugReporter();
    QPointer<wndBugReporterInteractive> second = BugReporter::ShowInteractiveBugReporter();
    ASSERT_TRUE(first && second);
    // Both windows are open at this point, so different pointers prove two objects and not one
    // address used twice.
    EXPECT_NE(first.data(), second.data());
    EXPECT_NE(first->myBugReporter(), second->myBugReporter());
    EXPECT_NE(first->myBugReporter()->sktReport(), second->myBugReporter()->sktReport());
    for (wndBugReporterInteractive* w : {first.data(), second.data()}) {
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->windowTitle(), "Contact Support");
        EXPECT_EQ(w->myBugReporter()->ReporterStyle, 0);
        EXPECT_TRUE(w->myBugReporter()->TheCrashLog.isEmpty());
        w->close();
    }
}

TEST(BugReporterWindows, WindowMenuItemsFollowEachWindowsButtons)
{
    // EnableMenuItemsBRX() is given no bar, so it has to find these items itself; the bar must
    // exist before it is called.
    MenuBarBRX bar;
    QMenu* menu = bar.AddMenu(QStringLiteral("WindowMenu"), QStringLiteral("&Window"));
    const char* names[] = {"WindowMinimize", "WindowZoom", "FileClose", "ViewHideShowToolbar", "ViewCustomizeToolbar"};
    for (const char* name : names) bar.AddItem(menu, name, name);
    struct Case {
        const char* what;
        std::function<WindowBRX*()> make;
        bool windowItems;  // Minimize, Zoom and Close Window; the toolbar items never
    } cases[] = {
        {"crash window", [] { return new wndBugReporter(); }, false},
        {"floating window", [] { return new wndBugReporterFloating(); }, true},
        {"document window", [] { return new wndBugReporterInteractive(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<WindowBRX> w = c.make();
        // Clears what the previous case enabled. Otherwise the three items left on by the floating
        // window could make the next case pass by themselves.
        for (const char* name : names) bar.Item(name)->setEnabled(false);
        w->EnableMenuItemsBRX();
        for (const char* name : names) {
            const bool toolbarItem = QByteArray(name).startsWith("View");
            // For the document window, FileClose gives true && !false, so enabled;
            // ViewCustomizeToolbar gives true && !true, so disabled.
            EXPECT_EQ(bar.Item(name)->isEnabled(), c.windowItems && !toolbarItem) << name;
        }
        EXPECT_TRUE(w->ViewHideShowToolbar());  // handled, and nothing to show or hide
        w->close();
    }
}
