#include "tests/ui/controls/ControlTestSupport.h"
#include "tests/ui/pictures/PictureTestHelpers.h"
#include "ui/controls/ButtonCanvasBRX.h"
#include "ui/graphics/ExtensionGraphics.h"
#include "ui/graphics/Graphics.h"
#include "ui/window/FocusRingBRX.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace controltest;
using namespace picturetest;

namespace {

// A button 40 × 20 that counts what it raises.
struct CountingButton {
    ButtonCanvasBRX button;
    int actions = 0;
    int doubleClicks = 0;
    int drags = 0;
    int ups = 0;
    QPoint lastAction;
    CountingButton()
    {
        button.resize(40, 20);
        button.buttonEvents.Action = [this](int x, int y) {
            ++actions;
            lastAction = {x, y};
        };
        button.events.DoubleClick = [this](int, int) { ++doubleClicks; };
        button.events.MouseDrag = [this](int, int) { ++drags; };
        button.events.MouseUp = [this](int, int) { ++ups; };
    }
};

// One step of a mouse script: 'p' press, 'd' drag, 'r' release, 'D' the
// framework's own double-click report; ticks pass before the step.
struct Step {
    char kind;
    QPoint at;
    double ticksBefore = 0;
};

struct PressCase {
    const char* name;
    std::vector<Step> steps;
    int actions;
    int doubleClicks;
};

}  // namespace

TEST(ButtonCanvasPresses, ActionAndDoubleClickCounts)
{
    const QPoint in{5, 5};
    const std::vector<PressCase> cases = {
        {"release on the far edge counts as inside", {{'p', in}, {'r', {40, 20}}}, 1, 0},
        {"release one pixel beyond the right edge", {{'p', in}, {'r', {41, 0}}}, 0, 0},
        {"release left of the button", {{'p', in}, {'r', {-1, 0}}}, 0, 0},
        {"dragged out and released outside", {{'p', in}, {'d', {60, 5}}, {'r', {60, 5}}}, 0, 0},
        {"dragged out and back in", {{'p', in}, {'d', {60, 5}}, {'d', in}, {'r', in}}, 1, 0},
        {"two presses 30 ticks apart", {{'p', in}, {'r', in}, {'p', in, 30}, {'r', in}}, 2, 1},
        {"two presses 31 ticks apart", {{'p', in}, {'r', in}, {'p', in, 31}, {'r', in}}, 2, 0},
        {"three quick presses", {{'p', in}, {'r', in}, {'p', in, 5}, {'r', in}, {'p', in, 5}, {'r', in}}, 3, 1},
        {"four quick presses",
         {{'p', in}, {'r', in}, {'p', in, 5}, {'r', in}, {'p', in, 5}, {'r', in}, {'p', in, 5}, {'r', in}},
         4,
         2},
        // Qt reports the second press as a double click: it is still a press (and
        // counts as the second of a pair) and the report itself is passed on too.
        {"a double click as Qt reports it", {{'p', in}, {'r', in}, {'D', in, 5}, {'r', in}}, 2, 2},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTicks ticks;
        CountingButton b;
        for (const Step& s : c.steps) {
            ticks.now += s.ticksBefore;
            switch (s.kind) {
                case 'p':
                    press(b.button, s.at);
                    break;
                case 'D':
                    frameworkDoubleClick(b.button, s.at);
                    break;
                case 'd':
                    drag(b.button, s.at);
                    break;
                case 'r':
                    release(b.button, s.at);
                    break;
            }
        }
        EXPECT_EQ(b.actions, c.actions);
        EXPECT_EQ(b.doubleClicks, c.doubleClicks);
    }
}

TEST(ButtonCanvasPresses, ActionCarriesTheReleasePointAndPushCarriesMinusOne)
{
    FakeTicks ticks;
    CountingButton b;
    press(b.button, {3, 4});
    drag(b.button, {50, 4});
    release(b.button, {50, 4});
    EXPECT_EQ(b.drags, 1);
    EXPECT_EQ(b.ups, 1);
    EXPECT_EQ(b.actions, 0);
    press(b.button, {3, 4});
    release(b.button, {7, 8});
    EXPECT_EQ(b.lastAction, QPoint(7, 8));
    b.button.Push();
    EXPECT_EQ(b.actions, 2);
    EXPECT_EQ(b.lastAction, QPoint(-1, -1));
}

namespace {

// A button in an active window, pictures of one colour each so that a pixel
// tells which look was drawn. The 1x and 2x pictures differ in colour, so the
// pixel also tells which resolution was used.
struct LookFixture {
    QWidget window;
    ButtonCanvasBRX* button;
    PictureBRXPtr icon = PictureBRX::Make(solid(10, 10, QColor(200, 40, 40), 0), solid(20, 20, QColor(40, 200, 40), 0));
    PictureBRXPtr pressedIcon =
        PictureBRX::Make(solid(10, 10, QColor(40, 40, 200), 0), solid(20, 20, QColor(200, 200, 40), 0));
    int asked = 0;

    LookFixture()
    {
        window.resize(100, 60);
        window.setStyleSheet(QStringLiteral("background: white"));
        button = new ButtonCanvasBRX(&window);
        button->setGeometry(10, 10, 40, 20);
        button->buttonEvents.AskForIcons = [this] {
            ++asked;
            button->Icon = icon;
            button->IconPressed = pressedIcon;
        };
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // The pixel in the middle of the picture, which sits at (15, 5) in the button.
    QRgb centre() { return pixelAt(button->grab(), 20, 10); }
    int scale() const { return int(button->devicePixelRatioF() + 0.5); }
    QRgb colourOf(const PictureBRXPtr& pair) const
    {
        return (scale() == 2 ? pair->Pic2x : pair->Pic)->Colour().pixel(0, 0);
    }
};

}  // namespace

TEST(ButtonCanvasLooks, PictureByStateAtTheWindowsScale)
{
    struct Case {
        const char* name;
        bool enabled, held, isDefault, looksPressed;
        int look;  // 0 icon, 1 pressed, 2 pressed darkened again, 3 disabled
    } cases[] = {
        {"at rest", true, false, false, false, 0},
        {"held inside", true, true, false, false, 1},
        {"default at rest", true, false, true, true, 1},
        {"default held", true, true, true, true, 2},
        {"default without the pressed look", true, false, true, false, 0},
        {"pressed look without default", true, false, false, true, 0},
        {"disabled", false, false, false, false, 3},
        {"disabled default", false, true, true, true, 3},
    };
    FakeTicks ticks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LookFixture f;
        f.button->setEnabled(c.enabled);
        f.button->SetDefault(c.isDefault);
        f.button->SetDefaultLooksPressed(c.looksPressed);
        if (c.held) press(*f.button, {5, 5});
        const QRgb got = f.centre();
        QRgb want = 0;
        switch (c.look) {
            case 0:
                want = f.colourOf(f.icon);
                break;
            case 1:
                want = f.colourOf(f.pressedIcon);
                break;
            case 2:
                want = f.colourOf(ExtensionGraphics::MakePressedBRX(*f.pressedIcon));
                break;
            case 3:
                want = f.colourOf(f.icon->MakeDisabledBRX(0));
                break;
        }
        EXPECT_TRUE(near(got, want, 1)) << rgbText(got).toStdString() << " want " << rgbText(want).toStdString();
        EXPECT_EQ(f.asked, 1);
    }
}

TEST(ButtonCanvasLooks, DerivedPressedPictureAndOneAskOnly)
{
    FakeTicks ticks;
    LookFixture f;
    (void)f.centre();
    f.button->IconPressed = nullptr;  // no pressed picture: it is derived
    press(*f.button, {5, 5});
    EXPECT_TRUE(near(f.centre(), f.colourOf(ExtensionGraphics::MakePressedBRX(*f.icon)), 1));
    drag(*f.button, {80, 5});  // outside: the normal look again
    EXPECT_TRUE(near(f.centre(), f.colourOf(f.icon), 1));
    EXPECT_EQ(f.asked, 1);
}

TEST(ButtonCanvasLooks, WithoutAPictureOnlyTheOwnerPaints)
{
    LookFixture f;
    (void)f.centre();
    f.button->Icon = nullptr;  // as when the owner's picture file was missing
    int paints = 0;
    f.button->events.Paint = [&](Graphics&) { ++paints; };
    const QPixmap shot = f.button->grab();
    EXPECT_EQ(f.asked, 1);
    EXPECT_GE(paints, 1);
    EXPECT_EQ(pixelAt(shot, 20, 10), f.button->palette().color(QPalette::Window).rgb());
    press(*f.button, {5, 5});  // still reacts to the mouse
    int actions = 0;
    f.button->buttonEvents.Action = [&](int, int) { ++actions; };
    release(*f.button, {5, 5});
    EXPECT_EQ(actions, 1);
}

TEST(ButtonCanvasLooks, CaptionAddsItsHeightUnderThePicture)
{
    LookFixture f;
    f.button->setGeometry(10, 0, 60, 60);
    const QRgb red = f.colourOf(f.icon);
    // Without a caption the 10-point picture is centred: rows 25 to 34.
    QPixmap shot = f.button->grab();
    EXPECT_TRUE(near(pixelAt(shot, 30, 25), red, 1));
    EXPECT_FALSE(near(pixelAt(shot, 30, 24), red, 1));
    // A caption moves it up by half of (text height + 2).
    f.button->SetCaption(QStringLiteral("Scan"));
    const int textHeight = [&] {
        QImage img(1, 1, QImage::Format_RGB32);
        Graphics g(&img);
        return g.TextHeight();
    }();
    const int top = int((60 - (10 + textHeight + 2)) / 2.0);
    shot = f.button->grab();
    EXPECT_TRUE(near(pixelAt(shot, 30, top), red, 1)) << top;
    EXPECT_FALSE(near(pixelAt(shot, 30, top - 1), red, 1)) << top;
}

namespace {

// A window with a text field and two image buttons on a bar of room, in front.
struct KeyboardForm {
    QWidget window;
    QLineEdit field{&window};
    QWidget bar{&window};
    CountingButton first;
    CountingButton second;
    KeyboardForm()
    {
        window.resize(300, 120);
        field.setGeometry(10, 10, 200, 24);
        bar.setGeometry(0, 50, 300, 60);
        for (CountingButton* b : {&first, &second}) b->button.setParent(&bar);
        first.button.setGeometry(20, 18, 40, 20);
        second.button.setGeometry(80, 18, 40, 20);
        window.show();
        first.button.Open();
        second.button.Open();
        window.activateWindow();
    }
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window.windowHandle(), key, modifiers);
    }
};

}  // namespace

// Tab reaches the buttons, shows the ring around the one that has the keyboard,
// and Space, Return and Enter push it; a click pushes without taking the focus.
TEST(ButtonCanvasKeyboard, TabReachesItWithARingAndKeysPushIt)
{
    KeyboardForm form;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window));
    form.field.setFocus(Qt::MouseFocusReason);
    form.type(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &form.first.button);
    ASSERT_EQ(FocusRingBRX::RingedControl(), &form.first.button);

    // The ring stands around the button, in the highlight colour, and leaves the
    // button's own face alone.
    const QPixmap grab = form.bar.grab();
    const QColor ring = form.first.button.palette().color(QPalette::Active, QPalette::Highlight);
    const QColor left = QColor(pixelAt(grab, 20 - FocusRingBRX::kOutset + 1, 28));
    EXPECT_LT(std::abs(left.hue() - ring.hue()), 12) << left.name().toStdString();
    EXPECT_GT(left.saturation(), 60);
    EXPECT_EQ(pixelAt(grab, 20 - FocusRingBRX::kOutset - 3, 28), pixelAt(grab, 150, 28)) << "nothing beyond the ring";
    EXPECT_EQ(pixelAt(grab, 20 - 1, 28), pixelAt(grab, 150, 28)) << "the background between ring and button";

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int pushes;
    } keys[] = {{Qt::Key_Space, Qt::NoModifier, 1},     {Qt::Key_Return, Qt::NoModifier, 1},
                {Qt::Key_Enter, Qt::KeypadModifier, 1}, {Qt::Key_Return, Qt::ControlModifier, 0},
                {Qt::Key_A, Qt::NoModifier, 0},         {Qt::Key_Space, Qt::ShiftModifier, 0}};
    for (const auto& k : keys) {
        SCOPED_TRACE(QKeySequence(QKeyCombination(k.modifiers, k.key)).toString().toStdString());
        const int before = form.first.actions;
        form.type(k.key, k.modifiers);
        EXPECT_EQ(form.first.actions - before, k.pushes);
        EXPECT_EQ(form.first.lastAction, QPoint(-1, -1));
    }
    EXPECT_EQ(form.second.actions, 0);

    // A click pushes the other button and leaves the keyboard and the ring where they were.
    press(form.second.button, {5, 5});
    release(form.second.button, {5, 5});
    EXPECT_EQ(form.second.actions, 1);
    EXPECT_EQ(QApplication::focusWidget(), &form.first.button);
    EXPECT_EQ(FocusRingBRX::RingedControl(), &form.first.button);

    // The ring goes with the keyboard, and away while the window is in the background.
    form.type(Qt::Key_Tab);
    EXPECT_EQ(FocusRingBRX::RingedControl(), &form.second.button);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(FocusRingBRX::RingedControl(), nullptr);
    form.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window));
    EXPECT_EQ(FocusRingBRX::RingedControl(), &form.second.button);

    // A disabled button is passed by and pushes nothing.
    form.first.button.setEnabled(false);
    form.field.setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(FocusRingBRX::RingedControl(), nullptr);
    form.type(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &form.second.button);
}
