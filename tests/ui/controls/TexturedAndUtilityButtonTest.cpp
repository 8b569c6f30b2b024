/*
 * Drives a textured push button and a utility bar segment with synthetic mouse and key events, and
 * checks what they report to their owner and which pixels they paint. Callbacks set by the tests
 * log the coordinates or positions they receive, and the log is compared as a whole, so a missing,
 * extra or misplaced call fails. The mouse tests of the utility bar hold a fake tick clock, since
 * the time between two presses decides whether they form a double click. The colour tests place
 * the control in an active window before grabbing it.
 */
#include "tests/ui/controls/ControlTestSupport.h"
#include "tests/ui/pictures/PictureTestHelpers.h"
#include "ui/controls/TexturedButtonBRX.h"
#include "ui/controls/UtilityButtonBar.h"
#include "ui/graphics/Graphics.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace controltest;
using namespace picturetest;

namespace {

// Sends the press straight to the widget, so the widget needs neither the focus nor a visible
// window.
void key(QWidget& w, int qtKey, const QString& text = QString())
{
    QKeyEvent e(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&w, &e);
}

// A window that is active, so the controls draw their enabled look.
struct ActiveWindow {
    QWidget window;
    ActiveWindow()
    {
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        // EXPECT is used because a fatal ASSERT contains a return statement that a constructor
        // can't hold.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

}  // namespace

TEST(TexturedButton, SizeClassIsFixedAtTheFirstPaint)
{
    // Heights up to 22 are small and 23 is not. A small body is at most 19 high, so 22 gives 19
    // and 18 stays 18. Dynamic height brings the larger arc of 10 at 30 and 31, but a button of 22
    // stays small with an arc of 8.
    struct Case {
        int height;
        bool dynamic;
        bool small;
        int body, arc;
    } cases[] = {
        {22, false, true, 19, 8},  {18, false, true, 18, 8},  {23, false, false, 23, 8},
        {30, true, false, 30, 10}, {31, true, false, 31, 10}, {22, true, true, 19, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        TexturedButtonBRX b;
        b.resize(80, c.height);
        // Has to come before the first grab, as painting fixes the class.
        b.SetDynamicHeight(c.dynamic);
        (void)b.grab();
        EXPECT_EQ(b.IsSmall(), c.small);
        EXPECT_EQ(b.BodyHeight(), c.body);
        EXPECT_EQ(b.CornerArc(), c.arc);
        b.resize(80, 40);  // later sizes keep the class
        (void)b.grab();
        EXPECT_EQ(b.IsSmall(), c.small);
    }
}

TEST(TexturedButton, ActionOnReleaseInsideAndOnTheKeys)
{
    struct Case {
        const char* name;
        std::function<void(TexturedButtonBRX&)> act;
        QList<QPoint> actions;
    } cases[] = {
        {"release on the far corner",
         [](auto& b) {
             // The button is 80 by 23, so its last pixel is at 79, 22. A release one past that
             // still counts as inside; 81 or -1 does not.
             press(b, {5, 5}), release(b, {80, 23});
         },
         {{80, 23}}},
        {"release left of it",
         [](auto& b) {
             press(b, {5, 5}), release(b, {-1, 0});
         },
         {}},
        {"release right of it",
         [](auto& b) {
             press(b, {5, 5}), release(b, {81, 0});
         },
         {}},
        {"out and back in",
         [](auto& b) {
             // Leaving the button during the drag does not cancel the press; where the release
             // happens decides.
             press(b, {5, 5}), drag(b, {90, 5}), drag(b, {6, 6}), release(b, {6, 6});
         },
         {{6, 6}}},
        {"Return, Enter, space",
         [](auto& b) { key(b, Qt::Key_Return), key(b, Qt::Key_Enter), key(b, Qt::Key_Space); },
         {{0, 0}, {0, 0}, {0, 0}}},
        {"another key", [](auto& b) { key(b, Qt::Key_A, "a"); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TexturedButtonBRX b;
        b.resize(80, 23);
        QList<QPoint> got;
        b.buttonEvents.Action = [&](int x, int y) { got << QPoint(x, y); };
        c.act(b);
        EXPECT_EQ(got, c.actions);
    }
}

TEST(TexturedButton, LightBodyColoursByState)
{
    ActiveWindow w;
    auto* b = new TexturedButtonBRX(&w.window);
    b->setGeometry(10, 10, 80, 23);
    b->SetCaption(QStringLiteral("Show"));
    b->show();
    // The body is probed just left of the caption, which is centred in the system
    // font: how wide the caption is depends on the font fontconfig picks.
    QImage context(1, 1, QImage::Format_RGB32);
    Graphics g(&context);
    // A caption 30 wide would start at 25, which puts the probe at 22, on the bare body.
    const int x = int((80 - g.StringWidth(QStringLiteral("Show"))) / 2.0) - 3;
    // Row 1 is the gradient's first row: its top colour.
    EXPECT_TRUE(near(pixelAt(b->grab(), x, 1), qRgb(0xFD, 0xFE, 0xFD), 6));
    b->SetDrawPressed(true);
    EXPECT_TRUE(near(pixelAt(b->grab(), x, 1), qRgb(0x7A, 0x78, 0x7A), 6));
    b->SetDarkButton(true);
    b->SetDrawPressed(false);
    const QRgb dark = pixelAt(b->grab(), x, 4);
    EXPECT_LT(qGray(dark), 0x50) << rgbText(dark).toStdString();
}

TEST(UtilityBar, ButtonFiresAtEveryReleaseAfterMouseUp)
{
    FakeTicks ticks;
    UtilityButtonBar seg;
    seg.resize(60, 22);
    seg.IsButton = true;
    QStringList log;
    seg.events.MouseUp = [&](int x, int y) { log << QStringLiteral("up %1,%2").arg(x).arg(y); };
    seg.barEvents.Action = [&](int x, int y) { log << QStringLiteral("action %1,%2").arg(x).arg(y); };
    // Released far outside the 60 by 22 segment, and the action still fires, after MouseUp and
    // with the same point. Push has no mouse position and reports 0, 0.
    press(seg, {5, 5});
    release(seg, {90, 40});
    seg.Push();
    EXPECT_EQ(log, QStringList({"up 90,40", "action 90,40", "action 0,0"}));
    // A plain segment: the owner's answer to MouseDown, no keys, no Push.
    UtilityButtonBar plain;
    plain.resize(60, 22);
    int actions = 0;
    plain.barEvents.Action = [&](int, int) { ++actions; };
    key(plain, Qt::Key_Return);
    plain.Push();
    EXPECT_EQ(actions, 0);
}

TEST(UtilityBar, HandleAsksForPositionsThatKeepTheGrabPoint)
{
    FakeTicks ticks;
    QWidget window;
    window.resize(400, 400);
    // The handle and what it divides sit in a pane below the window's top: the
    // positions are the pane's, as the owner moves the handle in it.
    QWidget pane(&window);
    pane.setGeometry(7, 19, 380, 370);
    struct Case {
        const char* name;
        QRect frame;
        QPoint grab, to;
        // The new position is the handle's own plus the distance from the grab point: 100 + 50 - 2
        // = 148 down, and 100 + 23 - 3 = 120 across for the square handle. A drag without distance
        // asks for nothing.
        QList<int> wanted;
    } cases[] = {
        {"horizontal, dragged down", {0, 100, 200, 6}, {10, 2}, {10, 50}, {148}},
        {"horizontal, no change", {0, 100, 200, 6}, {10, 2}, {10, 2}, {}},
        {"square handles are vertical", {100, 50, 6, 6}, {3, 3}, {23, 3}, {120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* handle = new UtilityButtonBar(&pane);
        handle->IsResizerHandle = true;
        handle->setGeometry(c.frame);
        QList<int> got;
        handle->barEvents.RequestNewPosition = [&](int v) { got << v; };
        ticks.now += 100;
        press(*handle, c.grab);
        drag(*handle, c.to);
        release(*handle, c.to);
        EXPECT_EQ(got, c.wanted);
        // After the second press of a double click the drag moves nothing.
        got.clear();
        // Close enough to the press before it to count as a double click.
        ticks.now += 5;
        press(*handle, c.grab);
        // One pixel off the earlier target, so the silence comes from the double click and not
        // from an unchanged position.
        drag(*handle, c.to + QPoint(1, 1));
        EXPECT_TRUE(got.isEmpty());
        release(*handle, c.to);
        delete handle;
    }
}

TEST(UtilityBar, StripRowsWithATopBorder)
{
    ActiveWindow w;
    auto* seg = new UtilityButtonBar(&w.window);
    seg->setGeometry(0, 0, 120, 22);
    seg->HasTopBorder = true;
    seg->SetBorderColor(QColor(0x80, 0x10, 0x10));
    seg->show();
    const QPixmap shot = seg->grab();
    EXPECT_EQ(pixelAt(shot, 60, 0), qRgb(0x80, 0x10, 0x10));
    EXPECT_TRUE(near(pixelAt(shot, 60, 1), qRgb(0xFE, 0xFE, 0xFE), 1));
    EXPECT_TRUE(near(pixelAt(shot, 60, 10), qRgb(0xF6, 0xF6, 0xF6), 1));
    // Below the light upper rows, which run from 1 to 10, the colour is flat down to the last row,
    // so it is compared exactly.
    for (int row : {11, 15, 21}) EXPECT_EQ(pixelAt(shot, 60, row), qRgb(0xEB, 0xEB, 0xEB)) << row;
}
