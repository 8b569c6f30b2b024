// A window at rest costs nothing: once it is up, its work done and its first frames
// drawn, it paints nothing, asks for no layout and has no timer fire until something
// changes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "tests/app/shell/WindowsAtRest.h"
#include "tests/fixtures/PaintWatch.h"

namespace atrest {

void PrintTo(const Window& window, std::ostream* out)
{
    *out << window.name;
}

}  // namespace atrest

namespace {

// A window comes to rest with a second of turns in which nothing happens; one that
// paints without end never has such a second. It gets ten of them to get there, then
// it is watched for two more.
constexpr int kQuietTurns = 1000 / fixtures::kTurnMs;
constexpr int kMostSettlingTurns = 10 * kQuietTurns;
constexpr int kRestTurns = 2 * kQuietTurns;

class WindowsAtRestTest : public ::testing::TestWithParam<atrest::Window> {
protected:
    // The caret of a focused text field blinks as the desktop asks: the desktop's
    // painting, not the window's, kept out of the count.
    void SetUp() override
    {
        m_flashTime = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);
    }
    void TearDown() override { QApplication::setCursorFlashTime(m_flashTime); }

private:
    int m_flashTime = 0;
};

}  // namespace

TEST_P(WindowsAtRestTest, DoesNothingOnceSettled)
{
    const atrest::Window& window = GetParam();
    atrest::Scene scene;
    QPointer<QWidget> shown = window.open(scene);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(scene); }, 120000)) << "its work never ended";

    fixtures::PaintWatch watch;
    ASSERT_TRUE(fixtures::Settle(watch, kQuietTurns, kMostSettlingTurns))
        << watch.Paints() << " paints, " << watch.LayoutRequests() << " layout requests and " << watch.Timers()
        << " timer events without a pause: " << watch.Summary().toStdString();

    watch.Reset();
    fixtures::RunTurns(kRestTurns);
    ASSERT_TRUE(shown && shown->isVisible());
    EXPECT_EQ(watch.Paints(), 0) << watch.Summary().toStdString();
    EXPECT_EQ(watch.LayoutRequests(), 0) << watch.Summary().toStdString();
    EXPECT_EQ(watch.Timers(), 0) << watch.Summary().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowsAtRestTest, ::testing::ValuesIn(atrest::Windows()),
                         [](const ::testing::TestParamInfo<atrest::Window>& info) { return info.param.name; });
