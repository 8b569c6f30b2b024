#include <QWidget>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "animation/AKCore.h"
#include "animation/AKMoveTask.h"
#include "tests/animation/AnimationTestSupport.h"
#include "ui/controls/CanvasBRX.h"

namespace {

using AKCore::AKRect;

AKRect Rect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    return AKRect{left, top, width, height};
}

class MoveTaskTest : public FakeClockTest {
protected:
    // Ticks until the scheduler goes idle; false when it does not within the limit.
    bool TickUntilIdle(int limit = 100)
    {
        for (int i = 0; i < limit && AKCore::AnimTimer(); ++i) Tick();
        return AKCore::AnimTimer() == nullptr;
    }

    RecordingWindow* NewWindow(const AKRect& bounds)
    {
        auto* w = new RecordingWindow;
        AKCore::SetAKBounds(*w, bounds);
        w->calls.clear();
        return w;
    }
};

struct CurveCase {
    int32_t easing;
    // The control's bounds after the frames at 0, 40 and 80 ms.
    AKRect frames[3];
};

}  // namespace

// A control eased from (10, 20, 100, 50) to (110, 60, 60, 90) over 0.1 s: frames at
// 0, 40 and 80 ms (values rounded from the published curves), the exact target on
// the last frame at 100 ms. Back overshoots the target; an unknown curve number
// puts every field at 0 until the last frame.
TEST_F(MoveTaskTest, ControlFollowsItsCurveAndEndsOnTheTarget)
{
    const AKRect start = Rect(10, 20, 100, 50);
    const AKRect target = Rect(110, 60, 60, 90);
    const CurveCase cases[] = {
        {0, {start, Rect(50, 36, 84, 66), Rect(90, 52, 68, 82)}},
        {1, {start, Rect(26, 26, 94, 56), Rect(74, 46, 74, 76)}},
        {26, {start, Rect(113, 61, 59, 91), Rect(115, 62, 58, 92)}},
        {31, {Rect(0, 0, 0, 0), Rect(0, 0, 0, 0), Rect(0, 0, 0, 0)}},
    };
    for (const CurveCase& tc : cases) {
        SCOPED_TRACE(testing::Message() << "easing " << tc.easing);
        QWidget parent;
        parent.resize(400, 300);
        auto* canvas = new CanvasBRX(&parent);
        AKCore::SetAKBounds(*canvas, start);
        auto task = std::make_shared<AKMoveTask>(canvas, target, 0.1, tc.easing);
        AKCore::Run(task);

        int frame = 0;
        for (int ms = 0; ms <= 80; ms += 10) {
            Tick();
            if (ms % 40 == 0) {
                EXPECT_EQ(AKCore::AKBounds(*canvas), tc.frames[frame++]) << "after " << ms << " ms";
            }
        }
        EXPECT_EQ(task->OriginalRect(), start);
        EXPECT_EQ(task->Delta(), Rect(100, 40, -40, 40));
        Tick();  // 90: no frame
        EXPECT_EQ(AKCore::AKBounds(*canvas), tc.frames[2]);
        // The clock stands at 100 ms: a run time equal to the duration completes.
        now -= 1;
        EXPECT_FALSE(task->HasCompleted());
        now += 1;
        EXPECT_TRUE(task->HasCompleted());
        Tick();
        EXPECT_EQ(AKCore::AKBounds(*canvas), target);
        EXPECT_EQ(AKCore::AnimTimer(), nullptr);
    }
}

// A task made from the window alone ends where the window was at construction;
// with no duration it completes on its first tick, skipping the ordinary frame
// (a curve of no length), and its last frame sets the bounds.
TEST_F(MoveTaskTest, TaskWithoutDurationPutsTheWindowBack)
{
    const AKRect home = Rect(100, 110, 300, 200);
    RecordingWindow* w = NewWindow(home);
    auto task = AKCore::NewMoveTask(w);
    EXPECT_EQ(task->NewRect, home);
    EXPECT_EQ(task->Duration, 0);
    EXPECT_EQ(task->EasingMethod, 0);
    EXPECT_EQ(task->UniqueID(), 0);

    AKCore::SetAKBounds(*w, Rect(50, 60, 250, 150));
    w->calls.clear();
    AKCore::Run(task);
    Tick();
    EXPECT_EQ(w->calls, (QStringList{"Width 300", "Height 200", "Top 110", "Left 100"}));
    EXPECT_EQ(AKCore::AKBounds(*w), home);
    EXPECT_EQ(AKCore::AnimTimer(), nullptr);
}

// What a curve gives that a 32-bit field cannot hold never reaches the window:
// past its end the circular curve has no value (the field keeps its start), and
// an overshoot beyond the 32-bit range is held at the edge. The last frame still
// sets the target exactly.
TEST_F(MoveTaskTest, FramesHoldOnlyWhatAFieldCanTake)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        int32_t easing;
        AKRect target;
        int inspectedTickMs;
        QStringList expected;
    };
    const Case cases[] = {
        // frame at 80 ms of 75: a fraction past 1
        {"circular past its end",
         19,
         Rect(200, 150, 400, 300),
         80,
         {"Width 300", "Height 200", "Top 100", "Left 100", "Width 400", "Height 300", "Top 150", "Left 200"}},
        // frame at 40 ms: back overshoots its change by about 10 %
        {"back beyond the range",
         26,
         Rect(kMax - 10, 100, 300, 200),
         40,
         {"Width 300", "Height 200", "Top 100", QString("Left %1").arg(kMax)}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        now = kOrigin;
        RecordingWindow* w = NewWindow(Rect(100, 100, 300, 200));
        w->applyBounds = false;
        AKCore::Run(std::make_shared<AKMoveTask>(w, tc.target, 0.075, tc.easing));
        for (int ms = 0; ms < tc.inspectedTickMs; ms += 10) Tick();
        w->calls.clear();
        Tick();
        EXPECT_EQ(w->calls, tc.expected);
        ASSERT_TRUE(TickUntilIdle());
        ASSERT_GE(w->calls.size(), 4);
        EXPECT_EQ(w->calls.mid(w->calls.size() - 4),
                  (QStringList{QString("Width %1").arg(tc.target.Width), QString("Height %1").arg(tc.target.Height),
                               QString("Top %1").arg(tc.target.Top), QString("Left %1").arg(tc.target.Left)}));
    }
}

// A second Animate for the same window waits for the first and starts from the
// first one's target.
TEST_F(MoveTaskTest, SecondAnimateStartsWhereTheFirstEnded)
{
    auto* w = new WindowBRX;
    AKCore::SetAKBounds(*w, Rect(100, 100, 300, 200));
    const AKRect first = AKCore::CreateRect(120, 200, 240, 320);
    const AKRect second = AKCore::CreateRect(80, 60, 180, 260);
    AKCore::Animate(w, first, 0.05, 3);
    AKCore::Animate(w, second, 0.05, 3);
    ASSERT_EQ(AKCore::Tasks().size(), 1u);
    auto secondTask = std::dynamic_pointer_cast<AKMoveTask>(AKCore::Tasks().front()->NextTask());
    ASSERT_NE(secondTask, nullptr);
    EXPECT_EQ(secondTask->Duration, 0.05);
    EXPECT_EQ(secondTask->NewRect, second);
    EXPECT_EQ(secondTask->EasingMethod, 3);

    for (int i = 0; i < 20 && AKCore::Tasks().front() != secondTask; ++i) Tick();
    ASSERT_EQ(AKCore::Tasks().front(), secondTask);
    EXPECT_EQ(AKCore::AKBounds(*w), first);
    EXPECT_FALSE(secondTask->HasStarted());
    Tick();
    EXPECT_EQ(secondTask->OriginalRect(), first);
    ASSERT_TRUE(TickUntilIdle());
    EXPECT_EQ(AKCore::AKBounds(*w), second);
}
