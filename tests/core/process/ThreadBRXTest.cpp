#include "core/process/ThreadBRX.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/process/NSTaskBRX.h"
#include "core/process/ThreadOwner.h"
#include "platform/core/process/MetadataQuery.h"

namespace {

constexpr int kWaitMs = 20000;  // generous: the sanitizer build runs far slower

// Plays the part of a scanning pane: the production owner serves the worker's
// reasons every 10 ms on the main thread; this records what it served.
class Owner {
public:
    explicit Owner(std::shared_ptr<ThreadBRX> worker, QString scope = {}) : m_owner(std::move(worker))
    {
        m_owner.SpotlightScope = std::move(scope);
        m_owner.Serve = [this](ThreadBRX& w, int32_t reason) {
            reasons.push_back(reason);
            if (serve) serve(w);
        };
        m_owner.Ended = [this] {
            spotlightTicks = m_owner.SpotlightTicks();
            ended = true;
        };
    }

    // Called on the main thread for every reason but -2, before it is marked served.
    std::function<void(ThreadBRX&)> serve;

    void Start() { m_owner.Start(); }
    bool WaitEnded()
    {
        return QTest::qWaitFor([this] { return ended; }, kWaitMs);
    }

    std::vector<int32_t> reasons;  // every reason served, in order
    int spotlightTicks = 0;
    bool ended = false;

private:
    ThreadOwner m_owner;
};

// Holds a metadata walk when it reaches a folder whose path ends with `at`, until released.
class WalkGate {
public:
    explicit WalkGate(QString at) : m_at(std::move(at))
    {
        MetadataQuery::SetEntryHookForTesting([this](const QString& path) {
            if (m_released.load()) ++visitedAfterRelease;
            if (!path.endsWith(m_at)) return;
            std::unique_lock lock(m_mutex);
            m_held = true;
            m_cv.notify_all();
            m_cv.wait(lock, [this] { return m_open; });
        });
    }
    ~WalkGate()
    {
        Release();
        MetadataQuery::SetEntryHookForTesting(nullptr);
        (void)QTest::qWaitFor([] { return MetadataQuery::RunningWalks() == 0; }, kWaitMs);
    }
    // Waits (serving the event loop) until the walk is held.
    bool WaitHeld()
    {
        return QTest::qWaitFor(
            [this] {
                std::lock_guard lock(m_mutex);
                return m_held;
            },
            kWaitMs);
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_released = true;
        m_cv.notify_all();
    }
    std::atomic<int> visitedAfterRelease{0};

private:
    QString m_at;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_held = false, m_open = false;
    std::atomic<bool> m_released{false};
};

// Application bundles for the Spotlight stand-in: nested bundles and hidden folders
// must not show up.
class AppFixture {
public:
    AppFixture()
    {
        for (const char* d :
             {"Alpha.app/Contents/MacOS", "Alpha.app/Contents/Helpers/Nested.app/Contents", "Games/Beta.app/Contents",
              "Games/Sub/Gamma.app/Contents", ".Trash/Old.app/Contents", "Games/Sub/Zeta/Omega.app"})
            QDir(root()).mkpath(d);
    }
    QString root() const { return m_dir.path(); }
    QStringList all() const
    {
        return {root() + "/Alpha.app", root() + "/Games/Beta.app", root() + "/Games/Sub/Gamma.app",
                root() + "/Games/Sub/Zeta/Omega.app"};
    }

private:
    QTemporaryDir m_dir;
};

// A worker like the scanning threads: a forced refresh per phase, throttled per-item
// refreshes, and a Spotlight search through reason -2.
class DemoWorker : public ThreadBRX {
public:
    int itemCount = 50;
    int itemMilliseconds = 12;

    // Results, read by the owner while suspended or after the end.
    std::vector<int> processed;
    QStringList apps;
    bool reachedEnd = false;

    // What the owner sees of each refresh: the clock reading the refresh was granted at.
    bool forced = false;
    mutable double lastReading = 0;

protected:
    double Microseconds() const override
    {
        lastReading = ThreadBRX::Microseconds();
        return lastReading;
    }

    void Event_Run() override
    {
        Refresh("Finding Applications...", "Please wait...");
        ProgressMaximum = 100;
        for (int i = 0; i < itemCount; ++i) {
            processed.push_back(i);
            LastMinorStatus = QString("Item %1").arg(i);
            ProgressValue = (i + 1) * 100 / itemCount;
            forced = false;
            RequestGUIUpdate(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(itemMilliseconds));
            Yield();
        }
        Refresh("Querying Spotlight...", "Please wait...");
        SpotlightBegan = false;
        SpotlightQuery = kApplicationsQuery;
        SpotlightResults.clear();
        SuspendForReason(kReasonSpotlight);
        apps = SpotlightResults;
        Refresh("Processing Found Items...", "Please wait...");
        reachedEnd = true;
    }

private:
    void Refresh(const QString& major, const QString& minor)
    {
        LastMajorStatus = major;
        LastMinorStatus = minor;
        forced = true;
        RequestGUIUpdate(true);
    }
};

struct Refresh {
    double grantedAt;
    bool forced;
    int progress;
    QString major;
};

TEST(ThreadBRXDemo, RunsUnderAnOwnerTimerWithThrottledProgressAndSpotlightResults)
{
    AppFixture apps;
    auto worker = std::make_shared<DemoWorker>();
    EXPECT_TRUE(worker->Fresh);
    EXPECT_EQ(worker->State(), ThreadBRX::NotRunning);

    Owner owner(worker, apps.root());
    std::vector<Refresh> refreshes;
    owner.serve = [&](ThreadBRX& t) {
        auto& w = static_cast<DemoWorker&>(t);
        ASSERT_EQ(w.SuspendReason, ThreadBRX::kReasonStatusRefresh);
        EXPECT_FALSE(w.Fresh);
        refreshes.push_back({w.lastReading, w.forced, w.ProgressValue, w.LastMajorStatus});
    };
    owner.Start();
    ASSERT_TRUE(owner.WaitEnded());

    EXPECT_TRUE(worker->Finished);
    EXPECT_TRUE(worker->reachedEnd);
    EXPECT_EQ(worker->processed.size(), size_t(worker->itemCount));
    EXPECT_EQ(worker->apps, apps.all());
    EXPECT_GE(owner.spotlightTicks, 1);

    // Three forced refreshes, one per phase, in order.
    QStringList phases;
    for (const Refresh& r : refreshes)
        if (r.forced) phases << r.major;
    EXPECT_EQ(phases, QStringList({"Finding Applications...", "Querying Spotlight...", "Processing Found Items..."}));

    // Per-item refreshes came through, but never sooner than 250,000 µs after the
    // previous refresh that went through (a forced one restarts the interval).
    int unforced = 0;
    for (size_t i = 1; i < refreshes.size(); ++i) {
        if (refreshes[i].forced) continue;
        ++unforced;
        EXPECT_GT(refreshes[i].grantedAt - refreshes[i - 1].grantedAt, 250000.0) << "refresh " << i;
    }
    EXPECT_GE(unforced, 1);
    // Most per-item requests were dropped: no more went through than quarter seconds
    // passed, however slowly a loaded machine ran the items.
    ASSERT_GE(refreshes.size(), 2u);
    const double span = refreshes.back().grantedAt - refreshes.front().grantedAt;
    EXPECT_LE(unforced, int(span / 250000.0) + 1);
    EXPECT_LT(unforced, worker->itemCount);
}

// A worker on a clock of its own, to pin the throttle's edges.
class ClockWorker : public ThreadBRX {
public:
    double now = 1e6;

protected:
    double Microseconds() const override { return now; }
    void Event_Run() override
    {
        auto step = [&](int progress, double advance, bool force) {
            now += advance;
            ProgressValue = progress;
            RequestGUIUpdate(force);
        };
        step(0, 0, false);       // the first unforced refresh goes through: the last one was "at 0"
        step(1, 249999, false);  // too soon
        step(2, 1, false);       // exactly 250,000 µs later: still not
        step(3, 1, false);       // later: goes through
        step(4, 0, true);        // forced: always goes through and restarts the interval
        step(5, 100, false);     // too soon after the forced one
        step(6, 250000, false);  // 250,100 µs after it: goes through
    }
};

TEST(ThreadBRXThrottle, UnforcedRefreshesNeedMoreThanAQuarterSecond)
{
    auto worker = std::make_shared<ClockWorker>();
    Owner owner(worker);
    std::vector<int> served;
    owner.serve = [&](ThreadBRX& w) { served.push_back(w.ProgressValue); };
    owner.Start();
    ASSERT_TRUE(owner.WaitEnded());
    EXPECT_TRUE(worker->Finished);
    EXPECT_EQ(served, std::vector<int>({0, 3, 4, 6}));
    EXPECT_EQ(owner.reasons, std::vector<int32_t>(4, ThreadBRX::kReasonStatusRefresh));
}

class SpotlightWorker : public ThreadBRX {
public:
    QString query = kApplicationsQuery;
    QStringList results;
    bool afterQuery = false;

protected:
    void Event_Run() override
    {
        SpotlightBegan = false;
        SpotlightQuery = query;
        SpotlightResults.clear();
        SuspendForReason(kReasonSpotlight);
        results = SpotlightResults;
        afterQuery = true;
    }
};

TEST(ThreadBRXSpotlight, AQueryThatCannotBeCreatedResumesTheWorkerAtOnce)
{
    AppFixture apps;
    auto worker = std::make_shared<SpotlightWorker>();
    worker->query = "kMDItemKind = 'Application'";
    Owner owner(worker, apps.root());
    owner.Start();
    ASSERT_TRUE(owner.WaitEnded());
    EXPECT_TRUE(worker->Finished);
    EXPECT_TRUE(worker->results.isEmpty());
    EXPECT_TRUE(worker->SpotlightBegan);
    EXPECT_EQ(owner.spotlightTicks, 1);
}

TEST(ThreadBRXSpotlight, WithoutAScopeTheApplicationFoldersAreSearched)
{
    AppFixture system;
    QDir(system.root()).mkpath("Applications/Utilities/Terminal.app/Contents");
    QDir(system.root()).mkpath("Applications/Utilities/Terminal.app/Contents/Inner.app");
    const QByteArray oldRoot = qgetenv("PURGELANE_SYSTEM_ROOT");
    qputenv("PURGELANE_SYSTEM_ROOT", system.root().toLocal8Bit());
    auto worker = std::make_shared<SpotlightWorker>();
    Owner owner(worker);  // no scope
    owner.Start();
    const bool ended = owner.WaitEnded();
    if (oldRoot.isNull())
        qunsetenv("PURGELANE_SYSTEM_ROOT");
    else
        qputenv("PURGELANE_SYSTEM_ROOT", oldRoot);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(worker->Finished);
    EXPECT_EQ(worker->results, QStringList({system.root() + "/Applications/Utilities/Terminal.app"}));
}

TEST(ThreadBRXSpotlight, AskedToStopDuringTheQueryHandsBackWhatWasGathered)
{
    AppFixture apps;
    WalkGate gate("/Games/Sub");  // Alpha and Beta are found by then, Gamma and Omega not
    auto worker = std::make_shared<SpotlightWorker>();
    Owner owner(worker, apps.root());
    owner.Start();
    ASSERT_TRUE(gate.WaitHeld());
    EXPECT_EQ(worker->State(), ThreadBRX::Suspended);
    EXPECT_FALSE(worker->afterQuery);

    worker->AskedToStop = true;  // the Stop button, while the query gathers
    ASSERT_TRUE(owner.WaitEnded());
    EXPECT_TRUE(worker->Finished);
    EXPECT_EQ(worker->results, QStringList({apps.root() + "/Alpha.app", apps.root() + "/Games/Beta.app"}));
    gate.Release();
    ASSERT_TRUE(QTest::qWaitFor([] { return MetadataQuery::RunningWalks() == 0; }, kWaitMs));
    EXPECT_LE(gate.visitedAfterRelease.load(), 1);
}

TEST(ThreadBRXSpotlight, KillingTheWorkerStopsItsPendingQuery)
{
    AppFixture apps;
    WalkGate gate("/Games/Sub");
    auto worker = std::make_shared<SpotlightWorker>();
    Owner owner(worker, apps.root());
    owner.Start();
    ASSERT_TRUE(gate.WaitHeld());
    worker->KillBRX();
    ASSERT_TRUE(owner.WaitEnded());
    EXPECT_FALSE(worker->Finished);
    EXPECT_FALSE(worker->afterQuery);
    gate.Release();
    ASSERT_TRUE(QTest::qWaitFor([] { return MetadataQuery::RunningWalks() == 0; }, kWaitMs));
    // The stopped walk did not go on into the rest of the tree.
    EXPECT_LE(gate.visitedAfterRelease.load(), 1);
}

// Counts items until killed; `suspendAt` makes it suspend for a reason nobody serves.
class CountingWorker : public ThreadBRX {
public:
    int suspendAt = -1;
    // Iterations before it ends by itself. A worker meant to be killed while running
    // gets no end of its own: on a loaded machine the owner may not look again before
    // a short count runs out.
    int limit = 2000000;
    std::atomic<int> count{0};
    std::atomic<bool> pastSuspension{false};

protected:
    void Event_Run() override
    {
        for (int i = 0; i < limit; ++i) {
            if (i == suspendAt) {
                SuspendForReason(kReasonStartHelper);
                pastSuspension = true;
            }
            count = i + 1;
            Yield();
        }
    }
};

bool WaitState(ThreadBRX& w, ThreadBRX::ThreadStates s)
{
    return QTest::qWaitFor([&] { return w.State() == s; }, kWaitMs);
}

TEST(ThreadBRXKill, ASuspendedWorkerIsResumedAndEndsKeepingItsResults)
{
    auto worker = std::make_shared<CountingWorker>();
    worker->suspendAt = 5;
    worker->Run();
    ASSERT_TRUE(WaitState(*worker, ThreadBRX::Suspended));
    EXPECT_EQ(worker->SuspendReason, ThreadBRX::kReasonStartHelper);
    EXPECT_FALSE(worker->SuspendReasonFinished);
    worker->KillBRX();
    ASSERT_TRUE(WaitState(*worker, ThreadBRX::NotRunning));
    EXPECT_FALSE(worker->Finished);
    EXPECT_FALSE(worker->pastSuspension);
    EXPECT_EQ(worker->count.load(), 5);  // what it had done stays as it was
}

TEST(ThreadBRXKill, ARunningWorkerEndsAtItsNextYield)
{
    auto worker = std::make_shared<CountingWorker>();
    worker->limit = std::numeric_limits<int>::max();
    worker->Run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->count.load() > 1000; }, kWaitMs));
    EXPECT_EQ(worker->State(), ThreadBRX::Running);
    worker->KillBRX();
    ASSERT_TRUE(WaitState(*worker, ThreadBRX::NotRunning));
    EXPECT_FALSE(worker->Finished);
    const int at = worker->count.load();
    EXPECT_GT(at, 1000);
    EXPECT_LT(at, worker->limit);
    // Yield and the stop test do nothing on the main thread, even for a killed worker.
    EXPECT_NO_THROW(worker->Yield());
    EXPECT_NO_THROW(ThreadBRX::YieldCurrent());
    EXPECT_FALSE(ThreadBRX::CurrentKillRequested());
    EXPECT_FALSE(ThreadBRX::CurrentStopCheck()());
}

TEST(ThreadBRXKill, AFinishedOrNeverStartedWorkerIsLeftAlone)
{
    auto done = std::make_shared<ThreadBRX>();  // no Run handler: ends at once
    done->Run();
    ASSERT_TRUE(WaitState(*done, ThreadBRX::NotRunning));
    EXPECT_TRUE(done->Finished);
    EXPECT_FALSE(done->Fresh);
    done->KillBRX();
    EXPECT_TRUE(done->Finished);
    EXPECT_EQ(done->State(), ThreadBRX::NotRunning);

    auto fresh = std::make_shared<CountingWorker>();
    fresh->KillBRX();
    EXPECT_TRUE(fresh->Fresh);
    EXPECT_EQ(fresh->State(), ThreadBRX::NotRunning);
    // The kill of a worker that had not started is not held against its later run.
    fresh->suspendAt = 3;
    fresh->Run();
    ASSERT_TRUE(WaitState(*fresh, ThreadBRX::Suspended));
    fresh->SuspendReasonFinished = true;
    fresh->Resume();
    ASSERT_TRUE(WaitState(*fresh, ThreadBRX::NotRunning));
    EXPECT_TRUE(fresh->Finished);
    EXPECT_EQ(fresh->count.load(), 2000000);
}

TEST(ThreadBRXKill, AnOwnerMayDropItsWorkerAtOnce)
{
    auto worker = std::make_shared<CountingWorker>();
    worker->suspendAt = 1;
    std::weak_ptr<CountingWorker> watch = worker;
    worker->Run();
    ASSERT_TRUE(WaitState(*worker, ThreadBRX::Suspended));
    worker->KillBRX();
    worker.reset();  // the pane lets go straight after the kill
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.expired(); }, kWaitMs));
}

TEST(ThreadBRXKill, TheApplicationCanWaitForKilledWorkersToEnd)
{
    std::vector<std::weak_ptr<CountingWorker>> watch;
    for (int i = 0; i < 4; ++i) {
        auto w = std::make_shared<CountingWorker>();
        w->suspendAt = i % 2 == 0 ? 2 : -1;  // some suspended, some running
        w->Run();
        watch.push_back(w);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->count.load() > 1; }, kWaitMs));
        w->KillBRX();
    }
    EXPECT_TRUE(ThreadBRX::WaitForWorkersToEnd(kWaitMs));
    EXPECT_EQ(ThreadBRX::RunningWorkers(), 0);
    for (const auto& w : watch) EXPECT_TRUE(w.expired());  // each was freed before its thread counted itself out
}

// Thread-local state whose clean-up takes a while once the worker's run has returned,
// as the framework's own per-thread clean-up does for a thread that used it.
std::atomic<int> g_slowCleanUpsDone{0};
struct SlowThreadCleanUp {
    bool used = false;
    ~SlowThreadCleanUp()
    {
        if (!used) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ++g_slowCleanUpsDone;
    }
};
thread_local SlowThreadCleanUp t_slowCleanUp;

class SlowCleanUpWorker : public ThreadBRX {
protected:
    void Event_Run() override { t_slowCleanUp.used = true; }
};

TEST(ThreadBRXKill, WaitingForWorkersIncludesTheirThreadsCleanUp)
{
    g_slowCleanUpsDone = 0;
    for (int i = 0; i < 3; ++i) std::make_shared<SlowCleanUpWorker>()->Run();
    ASSERT_TRUE(ThreadBRX::WaitForWorkersToEnd(kWaitMs));
    // Nothing of the threads is left running when the application goes on to tear down.
    EXPECT_EQ(g_slowCleanUpsDone.load(), 3);
}

class ToolWorker : public ThreadBRX {
public:
    QString pidFile;
    std::atomic<bool> toolReturned{false};

protected:
    void Event_Run() override
    {
        QString out;
        // Far longer than the test waits for anything: only the kill can end it in time.
        NSTaskBRX::Run("/bin/sh", {"-c", "sleep 3600 & echo $! > \"$1\"; wait", "sh", pidFile}, out, true);
        toolReturned = true;
    }
};

bool ProcessGone(pid_t pid)
{
    // Gone, or a zombie waiting for a reaper that this container may not have.
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) == 'Z';
}

TEST(ThreadBRXKill, KillingAWorkerEndsTheToolItIsWaitingFor)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    auto worker = std::make_shared<ToolWorker>();
    worker->pidFile = tmp.path() + "/pid";
    worker->Run();
    pid_t sleeper = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile f(worker->pidFile);
            if (!f.open(QIODevice::ReadOnly)) return false;
            sleeper = f.readAll().trimmed().toInt();
            return sleeper > 0;
        },
        kWaitMs));
    EXPECT_FALSE(ProcessGone(sleeper));
    worker->KillBRX();
    const bool ended = WaitState(*worker, ThreadBRX::NotRunning);
    const bool sleeperGone = QTest::qWaitFor([&] { return ProcessGone(sleeper); }, kWaitMs);
    if (!sleeperGone) ::kill(sleeper, SIGKILL);  // not left behind for the hour
    ASSERT_TRUE(ended);
    EXPECT_FALSE(worker->Finished);
    EXPECT_FALSE(worker->toolReturned);
    EXPECT_TRUE(sleeperGone) << "pid " << sleeper;
}

// Spins on the size walk's kind of stop test, which does not itself unwind.
class StopCheckWorker : public ThreadBRX {
public:
    std::atomic<bool> spinning{false}, sawStop{false}, pastYield{false};

protected:
    void Event_Run() override
    {
        const std::function<bool()> shouldStop = CurrentStopCheck();
        spinning = true;
        while (!shouldStop()) {
        }
        sawStop = CurrentKillRequested();
        Yield();
        pastYield = true;
    }
};

TEST(ThreadBRXKill, TheStopCheckOfTheCurrentWorkerFollowsItsKill)
{
    auto worker = std::make_shared<StopCheckWorker>();
    worker->Run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->spinning.load(); }, kWaitMs));
    worker->KillBRX();
    ASSERT_TRUE(WaitState(*worker, ThreadBRX::NotRunning));
    EXPECT_TRUE(worker->sawStop);
    EXPECT_FALSE(worker->pastYield);
    EXPECT_FALSE(worker->Finished);
}

class ThrowingWorker : public ThreadBRX {
protected:
    void Event_Run() override { throw std::runtime_error("worker fault"); }
};

TEST(ThreadBRXFailure, AnEscapingExceptionGoesToTheHandlerAndFinishedStaysFalse)
{
    std::mutex m;
    QString caught;
    ThreadBRX::SetUnhandledExceptionHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::runtime_error& err) {
            std::lock_guard lock(m);
            caught = err.what();
        }
    });
    auto worker = std::make_shared<ThrowingWorker>();
    worker->Run();
    const bool ended = WaitState(*worker, ThreadBRX::NotRunning) && QTest::qWaitFor(
                                                                        [&] {
                                                                            std::lock_guard lock(m);
                                                                            return !caught.isEmpty();
                                                                        },
                                                                        kWaitMs);
    ThreadBRX::SetUnhandledExceptionHandler(nullptr);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(worker->Finished);
    std::lock_guard lock(m);
    EXPECT_EQ(caught, QString("worker fault"));
}

// Suspends for a few reasons in a row and records what the owner handed back.
class ManyReasonsWorker : public ThreadBRX {
public:
    std::vector<int> servedAt;

protected:
    void Event_Run() override
    {
        for (int i = 0; i < 5; ++i) {
            ProgressValue = i;
            SuspendForReason(i % 2 ? kReasonHelperOutput : kReasonStatusRefresh);
            servedAt.push_back(ProgressMaximum);
        }
    }
};

TEST(ThreadBRXOwner, SuspensionsAndTheEndAreServedWithoutWaitingForTheTimer)
{
    // The timer never fires within the test: only the worker's own word can get each
    // reason served and the end noticed.
    auto worker = std::make_shared<ManyReasonsWorker>();
    ThreadOwner owner(worker, 3600 * 1000);
    std::vector<int32_t> reasons;
    bool ended = false;
    owner.Serve = [&](ThreadBRX& w, int32_t reason) {
        reasons.push_back(reason);
        w.ProgressMaximum = w.ProgressValue * 10;
    };
    owner.Ended = [&] { ended = true; };
    owner.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, kWaitMs));
    EXPECT_TRUE(worker->Finished);
    EXPECT_EQ(reasons, (std::vector<int32_t>{ThreadBRX::kReasonStatusRefresh, ThreadBRX::kReasonHelperOutput,
                                             ThreadBRX::kReasonStatusRefresh, ThreadBRX::kReasonHelperOutput,
                                             ThreadBRX::kReasonStatusRefresh}));
    EXPECT_EQ(worker->servedAt, (std::vector<int>{0, 10, 20, 30, 40}));
    EXPECT_TRUE(owner.HasEnded());
}

// A worker that asks once and then works a while without asking.
class QuietWorker : public ThreadBRX {
public:
    std::atomic<bool> working{false};
    std::atomic<bool> done{false};

protected:
    void Event_Run() override
    {
        RequestGUIUpdate(true);
        working = true;
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        RequestGUIUpdate(true);
    }
};

TEST(ThreadBRXOwner, AnOwnerWhoseWorkerWorksWithoutAskingLetsTheMainThreadSleep)
{
    // The owner's timer fires every millisecond while it runs; its ticks are counted
    // by their interval, which nothing else here uses.
    constexpr int kInterval = 1;
    auto worker = std::make_shared<QuietWorker>();
    ThreadOwner owner(worker, kInterval);
    int served = 0;
    bool ended = false;
    owner.Serve = [&](ThreadBRX&, int32_t) { ++served; };
    owner.Ended = [&] { ended = true; };
    struct TickCounter : QObject {
        std::atomic<int> ticks{0};
        bool eventFilter(QObject* target, QEvent* event) override
        {
            if (event->type() == QEvent::Timer)
                if (auto* timer = qobject_cast<QTimer*>(target); timer && timer->interval() == kInterval) ++ticks;
            return false;
        }
    } counter;
    owner.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->working.load(); }, kWaitMs));
    QTest::qWait(10);  // whatever the start left pending is done with
    QCoreApplication::instance()->installEventFilter(&counter);
    QTest::qWait(300);
    QCoreApplication::instance()->removeEventFilter(&counter);
    EXPECT_LE(counter.ticks.load(), 1) << "the owner looked at a worker that had nothing to ask";
    worker->done = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, kWaitMs));
    EXPECT_EQ(served, 2);
}

TEST(ThreadBRXOwner, AStoppedOrDroppedOwnerServesNothingMore)
{
    auto worker = std::make_shared<CountingWorker>();
    worker->suspendAt = 5;
    int served = 0;
    {
        ThreadOwner owner(worker, 3600 * 1000);
        owner.Serve = [&](ThreadBRX&, int32_t) { ++served; };
        owner.Start();
        owner.Stop();
        ASSERT_TRUE(WaitState(*worker, ThreadBRX::Suspended));
        QTest::qWait(50);  // whatever the worker posted is delivered (and ignored) here
        EXPECT_EQ(served, 0);
    }
    QTest::qWait(20);  // nothing left to land on the dropped owner
    EXPECT_EQ(served, 0);
    EXPECT_EQ(worker->State(), ThreadBRX::Suspended);
    worker->KillBRX();
    ASSERT_TRUE(WaitState(*worker, ThreadBRX::NotRunning));
}

TEST(ThreadBRXMainThread, SuspendingFromTheMainThreadDoesNothing)
{
    auto worker = std::make_shared<ThreadBRX>();
    worker->SuspendForReason(ThreadBRX::kReasonStatusRefresh);  // would block the owner itself
    worker->RequestGUIUpdate(true);
    EXPECT_EQ(worker->State(), ThreadBRX::NotRunning);
    EXPECT_TRUE(worker->Fresh);
}

}  // namespace
