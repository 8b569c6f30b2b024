// Frame placement against screens that do not exist.
#include <gtest/gtest.h>
#include <QTest>

#include <memory>

#include "platform/gui/ScreenList.h"
#include "ui/window/TimerWindowResizeWait.h"
#include "ui/window/WindowBRX.h"

namespace {

using ScreenList::Screen;

Screen screen(int left, int top, int width, int height, int availTop = -1, int availHeight = -1)
{
    Screen s;
    s.Left = left;
    s.Top = top;
    s.Width = width;
    s.Height = height;
    s.AvailableLeft = left;
    s.AvailableWidth = width;
    s.AvailableTop = availTop < 0 ? top : availTop;
    s.AvailableHeight = availHeight < 0 ? height : availHeight;
    return s;
}

ScreenList::Provider fakeDesktop(QList<Screen> screens, int menuBar, bool canPlace)
{
    ScreenList::Provider p;
    p.screens = [screens] { return screens; };
    p.menuBarHeight = [menuBar] { return menuBar; };
    p.canPlaceWindows = [canPlace] { return canPlace; };
    return p;
}

// A window with a title bar of a known height, and optionally a window system
// that reports a frame of its own instead of the one the window was given.
class TestWindow : public WindowBRX {
public:
    int32_t frameHeight = 22;
    std::optional<QRect> reported;  // left, top, width, height as the system reports them
    int completions = 0;

    TestWindow()
    {
        setAttribute(Qt::WA_DeleteOnClose, false);
        events.PositioningComplete = [this] { ++completions; };
    }
    int32_t GetWindowFrameHeight() override { return frameHeight; }
    void GetWindowRect(int32_t& top, int32_t& left, int32_t& width, int32_t& height) override
    {
        if (!reported) {
            WindowBRX::GetWindowRect(top, left, width, height);
            return;
        }
        top = reported->top();
        left = reported->left();
        width = reported->width();
        height = reported->height();
    }
};

// Long enough that only a wait that never ends reaches it.
constexpr int kHangMs = 30000;

class PlacementTest : public ::testing::Test {
protected:
    PlacementTest() : desktop(fakeDesktop({screen(0, 0, 1440, 900, 22, 878)}, 22, true)) {}
    ~PlacementTest() override { TimerWindowResizeWait::SetClockForTesting(nullptr); }

    // The wait's clock stands still at `now`; each look the wait takes at it is
    // counted, so a test knows the wait has judged the time it was given.
    void useClock()
    {
        TimerWindowResizeWait::SetClockForTesting([this] {
            ++clockReads;
            return now;
        });
    }
    // Runs the event loop until the wait has looked at the clock once more than
    // it had and so has judged the present time whole.
    bool waitJudgedTheTime()
    {
        const int before = clockReads;
        return QTest::qWaitFor([&] { return clockReads > before; }, kHangMs);
    }
    static bool completes(const TestWindow& w, int times)
    {
        return QTest::qWaitFor([&] { return w.completions >= times; }, kHangMs);
    }
    // The settle wait of the window's frame placement is still running.
    static bool waiting(const TestWindow& w)
    {
        const auto* wait = w.findChild<TimerWindowResizeWait*>();
        return wait && wait->isActive();
    }

    std::unique_ptr<TestWindow> makeWindow(int w = 800, int h = 600)
    {
        auto win = std::make_unique<TestWindow>();
        win->SetMinimumSizeBRX(300, 200);
        win->SetMaximumSizeBRX(32000, 32000);
        win->setGeometry(100, 100, w, h);
        return win;
    }

    ScreenList::Override desktop;
    double now = 1000;
    int clockReads = 0;
};

struct TopLeftCase {
    const char* name;
    int top, left;
    int wantTop, wantLeft;
};

void PrintTo(const TopLeftCase& c, std::ostream* os)
{
    *os << c.name;
}

class FixTopLeftTest : public PlacementTest, public ::testing::WithParamInterface<TopLeftCase> {};

TEST_P(FixTopLeftTest, KeepsTheWindowOnTheScreens)
{
    const TopLeftCase& c = GetParam();
    auto w = makeWindow(800, 600);
    WindowDimensionsBRX d;
    d.Top = c.top;
    d.Left = c.left;
    w->FixTopLeftBRX(d);
    EXPECT_EQ(d.Top, c.wantTop);
    EXPECT_EQ(d.Left, c.wantLeft);
    EXPECT_FALSE(d.TopSet || d.LeftSet);  // flags are not its business
}

// One 1440 x 900 screen, a 22-point menu bar, a 22-point title bar, a window 800 wide.
INSTANTIATE_TEST_SUITE_P(Cases, FixTopLeftTest,
                         ::testing::Values(TopLeftCase{"Unchanged", 200, 300, 200, 300},
                                           TopLeftCase{"TopZeroGoesBelowMenuAndTitle", 0, 300, 44, 300},
                                           TopLeftCase{"FarLeftKeepsTenPoints", 100, -5000, 100, -790},
                                           TopLeftCase{"JustOffLeftIsKept", 100, -800, 100, -800},
                                           TopLeftCase{"PastTotalWidth", 100, 5000, 100, 1430},
                                           TopLeftCase{"BelowTotalHeight", 5000, 100, 878, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlacementTest, FixWidthHeightHoldsLimitsAndScreens)
{
    auto w = makeWindow(800, 600);
    w->SetMaximumSizeBRX(2000, 3000);
    struct Case {
        int width, height, wantWidth, wantHeight;
    } cases[] = {
        {640, 480, 640, 480},    // within everything
        {100, 50, 300, 200},     // raised to the minimum
        {2500, 480, 1440, 480},  // max 2000 first, then the screens' 1440
        {640, 2000, 640, 856},   // taller than the screens: 900 - 22 - 22
        {640, 5000, 640, 856},   // the maximum 3000 still exceeds the screens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        WindowDimensionsBRX d;
        d.Width = c.width;
        d.Height = c.height;
        w->FixWidthHeightBRX(d);
        EXPECT_EQ(d.Width, c.wantWidth);
        EXPECT_EQ(d.Height, c.wantHeight);
    }
}

TEST_F(PlacementTest, FixWidthHeightPullsAWindowLostOffTheLeftBackAtOnce)
{
    auto w = makeWindow(800, 600);
    w->SetLeft(-3000);
    WindowDimensionsBRX d;
    d.Width = 640;
    d.Height = 480;
    w->FixWidthHeightBRX(d);
    EXPECT_EQ(w->Left(), 10 - 640);
}

TEST_F(PlacementTest, ScreenIndexPicksTheScreenWithTheLargerPart)
{
    ScreenList::Override two(fakeDesktop({screen(0, 0, 1000, 800), screen(1000, 0, 1000, 800)}, 0, true));
    auto w = makeWindow(400, 300);
    w->setGeometry(100, 100, 400, 300);
    EXPECT_EQ(w->ScreenIndexBRX(), 0);
    w->setGeometry(1100, 100, 400, 300);
    EXPECT_EQ(w->ScreenIndexBRX(), 1);
    w->setGeometry(900, 100, 400, 300);  // 100 on the first, 300 on the second
    EXPECT_EQ(w->ScreenIndexBRX(), 1);
    w->setGeometry(700, 100, 400, 300);  // 300 on the first, 100 on the second
    EXPECT_EQ(w->ScreenIndexBRX(), 0);
    w->setGeometry(5000, 5000, 400, 300);
    EXPECT_EQ(w->ScreenIndexBRX(), -1);
}

TEST_F(PlacementTest, CenterKeepsTheTopBelowTheAvailableArea)
{
    auto w = makeWindow(800, 600);
    w->SetWindowCenterBRX();
    EXPECT_EQ(w->Left(), 720 - 400);
    // (878 - 600 - 22) / 3 + 22 + 22 = 129
    EXPECT_EQ(w->Top(), 129);
    auto tall = makeWindow(800, 880);
    tall->SetWindowCenterBRX();
    EXPECT_EQ(tall->Top(), 22 + 22);
    EXPECT_EQ(tall->GetWindowMenuBarHeightBRX(), 0);
}

TEST_F(PlacementTest, StoredFrameIsAppliedAndCompletesOnce)
{
    auto w = makeWindow(800, 600);
    w->PositionWindowStrBRX(QStringLiteral("150"), QStringLiteral("250"), QStringLiteral("700"), QStringLiteral("500"));
    EXPECT_EQ(w->completions, 0);  // placement ends later, in the event loop
    EXPECT_EQ(w->geometry(), QRect(250, 150, 700, 500));
    ASSERT_TRUE(completes(*w, 1));
    EXPECT_FALSE(waiting(*w));  // nothing left that could complete it again
    QTest::qWait(30);
    EXPECT_EQ(w->completions, 1);
}

TEST_F(PlacementTest, EmptyStringsKeepTheDesignAndCompleteAtOnce)
{
    auto w = makeWindow(800, 600);
    w->PositionWindowStrBRX(QString(), QString(), QString(), QString());
    EXPECT_EQ(w->geometry(), QRect(100, 100, 800, 600));
    EXPECT_TRUE(completes(*w, 1));
    EXPECT_EQ(w->completions, 1);
}

TEST_F(PlacementTest, FrameWithFarLeftComesBackOnScreen)
{
    auto w = makeWindow(800, 600);
    w->PositionWindowStrBRX(QStringLiteral("100"), QStringLiteral("-5000"), QStringLiteral("800"),
                            QStringLiteral("600"));
    EXPECT_EQ(w->Left(), -790);
    EXPECT_NE(w->ScreenIndexBRX(), -1);
    EXPECT_TRUE(completes(*w, 1));
    EXPECT_EQ(w->completions, 1);
}

TEST_F(PlacementTest, UnreachableFrameEndsAfterTheWaitLimit)
{
    useClock();
    auto w = makeWindow(800, 600);
    w->reported = QRect(0, 0, 10, 10);  // the window system keeps it elsewhere
    w->PositionWindowStrBRX(QStringLiteral("150"), QStringLiteral("250"), QStringLiteral("700"), QStringLiteral("500"));
    ASSERT_TRUE(waitJudgedTheTime());
    EXPECT_EQ(w->completions, 0);
    now += 4.9;
    ASSERT_TRUE(waitJudgedTheTime());
    EXPECT_EQ(w->completions, 0);
    EXPECT_TRUE(waiting(*w));
    now += 0.2;
    ASSERT_TRUE(completes(*w, 1));
    EXPECT_FALSE(waiting(*w));
    QTest::qWait(20);
    EXPECT_EQ(w->completions, 1);
}

TEST_F(PlacementTest, PositionCountsAsReachedWhereTheSystemCannotPlaceWindows)
{
    ScreenList::Override wayland(fakeDesktop({screen(0, 0, 1440, 900, 22, 878)}, 22, false));
    useClock();
    auto w = makeWindow(800, 600);
    w->reported = QRect(0, 0, 700, 500);  // right size, position unknown
    w->PositionWindowStrBRX(QStringLiteral("150"), QStringLiteral("250"), QStringLiteral("700"), QStringLiteral("500"));
    EXPECT_TRUE(completes(*w, 1));  // no 5 s wait: the clock never moved
    EXPECT_EQ(w->completions, 1);
}

TEST_F(PlacementTest, ClosingCutsTheWaitShortWithoutCompleting)
{
    useClock();
    auto w = makeWindow(800, 600);
    w->reported = QRect(0, 0, 10, 10);
    w->PositionWindowStrBRX(QStringLiteral("150"), QStringLiteral("250"), QString(), QString());
    EXPECT_TRUE(waiting(*w));
    w->close();
    EXPECT_FALSE(waiting(*w));  // nothing left that could complete it
    now += 10;
    QTest::qWait(30);
    EXPECT_EQ(w->completions, 0);
}

TEST_F(PlacementTest, WindowBelowItsMinimumTakesTheStoredSizeEvenUnflagged)
{
    auto w = makeWindow(800, 600);
    w->SetMinimumSizeBRX(300, 200);
    w->setMinimumSize(0, 0);  // let the window shrink below its design limit
    w->setGeometry(100, 100, 100, 100);
    w->PositionWindowStrBRX(QString(), QString(), QString(), QString());
    // Empty texts read as 0, raised to the minimum before they are applied.
    EXPECT_EQ(w->Width(), 300);
    EXPECT_EQ(w->Height(), 200);
}

}  // namespace
