// The prefetch helpers work for the worker that made the queue: a kill of that
// worker reaches the stop check of the jobs they are running (the size walks), so
// the worker's end does not wait for a walk of a huge bundle.
#include "scan/PrefetchQueue.h"

#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "core/process/ThreadBRX.h"

namespace {

// Starts a queue whose jobs run until their stop check says stop (or a minute has
// passed), and takes the first result.
class PrefetchWorker : public ThreadBRX {
public:
    std::atomic<int> jobsStarted{0};
    std::atomic<int> jobsStopped{0};

protected:
    void Event_Run() override
    {
        PrefetchQueue<int> queue(
            16,
            [this](size_t) {
                ++jobsStarted;
                const std::function<bool()> stop = ThreadBRX::CurrentStopCheck();
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                while (!stop() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (stop()) ++jobsStopped;
                return 0;
            },
            4);
        (void)queue.Take(0);
    }
};

TEST(PrefetchQueue, AKillReachesTheHelpersRunningJobs)
{
    auto worker = std::make_shared<PrefetchWorker>();
    worker->Run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->jobsStarted.load() >= 2; }, 120000));
    worker->KillBRX();
    // A job that did not see the kill runs out its minute and is not counted as
    // stopped: the counts tell, not how soon the worker ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->State() == ThreadBRX::NotRunning; }, 180000));
    EXPECT_EQ(worker->jobsStopped.load(), worker->jobsStarted.load());
}

TEST(PrefetchQueue, AnOpenQueueServesEveryPieceOfWorkWithTheSameHelpers)
{
    // The leftover scan hands each location's items to the queue when it reaches the
    // location: the results come back in the order added, and the same few helpers
    // serve every location instead of new ones per location.
    PrefetchQueue<int> queue(3);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    int next = 0;
    for (int piece = 0; piece < 6; ++piece) {
        std::vector<size_t> jobs;
        for (int k = 0; k < 7; ++k, ++next) {
            jobs.push_back(queue.Add([&mutex, &threads, value = next] {
                std::this_thread::sleep_for(std::chrono::microseconds(200 * (value % 3)));
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
                return value;
            }));
        }
        for (int k = 0; k < 7; ++k) EXPECT_EQ(queue.Take(jobs[size_t(k)]), piece * 7 + k);
    }
    // Three helpers at most, and the taking thread for what no helper had started.
    EXPECT_LE(threads.size(), 4u);
}

}  // namespace
