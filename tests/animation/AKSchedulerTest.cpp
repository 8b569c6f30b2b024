#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "animation/AKCore.h"
#include "animation/AKMoveTask.h"
#include "animation/AKTask.h"
#include "animation/AKTimer.h"
#include "animation/NilObjectException.h"
#include "tests/animation/AnimationTestSupport.h"

namespace {

// A task that overrides only what the case asks for; the rest is the base's.
class PartialTask : public AKTask {
public:
    PartialTask(QWidget* item, bool overridesPerform) : m_overridesPerform(overridesPerform) { SetItem(item); }
    void Perform(bool finalFrame) override
    {
        if (!m_overridesPerform) AKTask::Perform(finalFrame);
    }
    void Reassign(QWidget* item) { SetItem(item); }

private:
    bool m_overridesPerform;
};

class SchedulerTest : public FakeClockTest {
protected:
    std::shared_ptr<RecordingTask> Task(QWidget* item, const QString& name, double lengthMs)
    {
        return std::make_shared<RecordingTask>(item, name, lengthMs * 1000, log, [this] { return Ms(); });
    }

    // Ticks until the scheduler goes idle; false when it does not within the limit.
    bool TickUntilIdle(int limit = 100)
    {
        for (int i = 0; i < limit && AKCore::AnimTimer(); ++i) Tick();
        return AKCore::AnimTimer() == nullptr;
    }

    QStringList log;
    QWidget a, b, c;
};

struct TimingCase {
    int32_t fps;
    double lengthMs;
    QStringList expected;
};

}  // namespace

// Frames land on the first tick at or after each frame period since the previous
// frame (ticks every 10 ms); the first comes on the tick that starts the task.
TEST_F(SchedulerTest, FramesFollowTheFramePeriod)
{
    const TimingCase cases[] = {
        {32, 100, {"A start@0", "A frame@0", "A frame@40", "A frame@80", "A last@100"}},
        {50,
         100,
         {"A start@0", "A frame@0", "A frame@20", "A frame@40", "A frame@60", "A frame@80", "A frame@100",
          "A last@100"}},
        {32, 0, {"A start@0", "A frame@0", "A last@0"}},
    };
    for (const TimingCase& tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.fps << " fps, " << tc.lengthMs << " ms");
        log.clear();
        now = kOrigin;
        AKCore::FPS() = tc.fps;
        EXPECT_EQ(AKCore::FramePeriod(), 1000000.0 / tc.fps);
        AKCore::Run(Task(&a, "A", tc.lengthMs));
        EXPECT_TRUE(log.isEmpty()) << "Run neither starts nor frames";
        ASSERT_TRUE(TickUntilIdle());
        EXPECT_EQ(log, tc.expected);
    }
    AKCore::FPS() = 32;
    EXPECT_EQ(AKCore::FramePeriod(), 31250.0);
}

TEST_F(SchedulerTest, OneTimerWhileTasksRunAndANewOneAfterIdle)
{
    AKCore::Run(Task(&a, "A", 20));
    AKTimer* timer = AKCore::AnimTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 10);
    EXPECT_FALSE(timer->isSingleShot());
    EXPECT_TRUE(timer->isActive());

    AKCore::Run(Task(&b, "B", 30));
    EXPECT_EQ(AKCore::AnimTimer(), timer);
    EXPECT_EQ(AKCore::Tasks().size(), 2u);

    for (int i = 0; i < 3; ++i) Tick();  // 0, 10, 20: A completes, B still runs
    EXPECT_EQ(AKCore::AnimTimer(), timer);
    Tick();  // 30: B completes, the list is empty
    EXPECT_EQ(AKCore::AnimTimer(), nullptr);
    EXPECT_FALSE(timer->isActive());

    AKCore::Run(Task(&c, "C", 0));
    ASSERT_NE(AKCore::AnimTimer(), nullptr);
    EXPECT_TRUE(AKCore::AnimTimer()->isActive());
}

// Tasks for one item run strictly one after the other in the order of their Run
// calls, each starting on the tick after its predecessor completed; a task for
// another item runs beside them. Completion is: last frame, removal, successor
// queued, callback; what a callback queues is served from the next tick.
TEST_F(SchedulerTest, ChainedTasksRunInOrderBesideOtherItems)
{
    auto a1 = Task(&a, "A1", 20);
    auto a2 = Task(&a, "A2", 20);
    auto b1 = Task(&b, "B1", 50);
    auto a3 = Task(&a, "A3", 0);
    a1->OnCompleteAction = [&](const std::shared_ptr<AKTask>& done) {
        const auto& tasks = AKCore::Tasks();
        EXPECT_EQ(done, a1);
        EXPECT_EQ(log.last(), "A1 last@" + Ms());
        EXPECT_EQ(std::count(tasks.begin(), tasks.end(), a1), 0);
        EXPECT_EQ(std::count(tasks.begin(), tasks.end(), a2), 1);
        log << "A1 done";
    };
    b1->OnCompleteAction = [&](const std::shared_ptr<AKTask>&) {
        log << "B1 done";
        AKCore::Run(Task(&c, "C", 0));
    };

    for (const auto& t : {a1, a2, b1, a3}) AKCore::Run(t);
    EXPECT_EQ(AKCore::Tasks(), (std::vector<std::shared_ptr<AKTask>>{a1, b1}));
    EXPECT_EQ(a1->NextTask(), a2);
    EXPECT_EQ(a2->NextTask(), a3);

    ASSERT_TRUE(TickUntilIdle());
    const QStringList expected = {
        "A1 start@0",  "A1 frame@0",  "B1 start@0",  "B1 frame@0", "A1 last@20", "A1 done",  //
        "A2 start@30", "A2 frame@30", "B1 frame@40",                                         //
        "A2 last@50",  "B1 last@50",  "B1 done",                                             //
        "A3 start@60", "A3 frame@60", "C start@60",  "C frame@60", "C last@60",  "A3 last@60",
    };
    EXPECT_EQ(log, expected);
}

TEST_F(SchedulerTest, NextTaskAppendsToTheEndOfTheChain)
{
    auto t1 = Task(&a, "1", 0);
    auto t2 = Task(&a, "2", 0);
    auto t3 = Task(&a, "3", 0);
    t1->SetNextTask(t2);
    t1->SetNextTask(nullptr);
    EXPECT_EQ(t1->NextTask(), t2);
    EXPECT_EQ(t2->NextTask(), nullptr);
    t1->SetNextTask(t3);
    EXPECT_EQ(t1->NextTask(), t2);
    EXPECT_EQ(t2->NextTask(), t3);
}

// A window that closes deletes itself; its tasks are dropped on the next tick,
// chain and all, without frames or callbacks, and the others run on.
TEST_F(SchedulerTest, TaskWhoseItemIsGoneIsDropped)
{
    auto* doomed = new QWidget;
    bool called = false;
    auto first = Task(doomed, "D1", 100);
    first->OnCompleteAction = [&](const std::shared_ptr<AKTask>&) { called = true; };
    AKCore::Run(first);
    AKCore::Run(Task(doomed, "D2", 0));
    auto other = Task(&b, "B", 20);
    AKCore::Run(other);

    Tick();  // 0
    delete doomed;
    EXPECT_EQ(first->Item(), nullptr);
    Tick();  // 10
    EXPECT_EQ(AKCore::Tasks(), (std::vector<std::shared_ptr<AKTask>>{other}));
    ASSERT_TRUE(TickUntilIdle());
    EXPECT_EQ(log, (QStringList{"D1 start@0", "D1 frame@0", "B start@0", "B frame@0", "B last@20"}));
    EXPECT_FALSE(called);
}

// An exception from a task leaves the tick at once: the tasks behind it are not
// served, the list and the timer stay, and the exception is handed on.
TEST_F(SchedulerTest, ExceptionLeavesTheTickAndKeepsTheList)
{
    struct Case {
        bool overridesPerform;
        const char* message;
    };
    const Case cases[] = {
        {false, "Subclasses of AKTask must override the Perform method."},
        {true, "Subclasses of AKTask must override the HasCompleted method."},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.message);
        log.clear();
        AKCore::Tasks().clear();
        QStringList caught;
        AKCore::SetUnhandledExceptionHandler([&](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const NilObjectException& ex) {
                caught << ex.what();
            }
        });
        auto bare = std::make_shared<PartialTask>(&a, tc.overridesPerform);
        auto behind = Task(&b, "B", 100);
        AKCore::Run(bare);
        AKCore::Run(behind);
        AKTimer* timer = AKCore::AnimTimer();

        Tick();
        EXPECT_EQ(caught, QStringList{tc.message});
        EXPECT_EQ(AKCore::Tasks(), (std::vector<std::shared_ptr<AKTask>>{bare, behind}));
        EXPECT_EQ(AKCore::AnimTimer(), timer);
        // A failure in pass 1 stops before the second task; one in pass 2 after it.
        EXPECT_EQ(log.isEmpty(), !tc.overridesPerform);
    }
}

TEST_F(SchedulerTest, EveryTaskNeedsAnItem)
{
    const std::string message = "AKTask must receive a non-nil item to animate.";
    auto expectNil = [&](const std::function<void()>& make) {
        try {
            make();
            ADD_FAILURE() << "no exception";
        } catch (const NilObjectException& e) {
            EXPECT_EQ(e.what(), message);
        }
    };
    expectNil([] { PartialTask(nullptr, true); });
    expectNil([] { AKMoveTask(static_cast<WindowBRX*>(nullptr)); });
    expectNil([] { AKMoveTask(static_cast<QWidget*>(nullptr), AKCore::AKRect{}, 1, 0); });
    expectNil([] { AKCore::NewMoveTask(nullptr); });

    PartialTask task(&a, true);
    expectNil([&] { task.Reassign(nullptr); });
    EXPECT_EQ(task.Item(), &a);

    // Animate without a window raises the plain exception before any task exists.
    try {
        AKCore::Animate(nullptr, AKCore::AKRect{}, 1, 0);
        ADD_FAILURE() << "no exception";
    } catch (const NilObjectException& e) {
        EXPECT_STREQ(e.what(), "");
    }
    EXPECT_TRUE(AKCore::Tasks().empty());
    EXPECT_EQ(AKCore::AnimTimer(), nullptr);
}

TEST_F(SchedulerTest, RectanglesAndBounds)
{
    const AKCore::AKRect r = AKCore::CreateRect(10, 20, 30, 40);
    EXPECT_EQ(r.Left, 20);
    EXPECT_EQ(r.Top, 10);
    EXPECT_EQ(r.Width, 40);
    EXPECT_EQ(r.Height, 30);

    auto* w = new RecordingWindow;
    const AKCore::AKRect target = AKCore::CreateRect(120, 110, 230, 340);
    AKCore::SetAKBounds(*w, target);
    EXPECT_EQ(w->calls, (QStringList{"Width 340", "Height 230", "Top 120", "Left 110"}));
    EXPECT_EQ(AKCore::AKBounds(*w), target);

    QWidget parent;
    QWidget control(&parent);
    AKCore::SetAKBounds(control, r);
    EXPECT_EQ(control.geometry(), QRect(20, 10, 40, 30));
    EXPECT_EQ(AKCore::AKBounds(control), r);
}
