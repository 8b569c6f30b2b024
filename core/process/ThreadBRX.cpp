#include "core/process/ThreadBRX.h"

#include "core/process/StopCheckLoan.h"

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/fs/PrintableName.h"
#include "platform/core/process/MetadataQuery.h"
#include "platform/core/process/NeverDestroyed.h"
#include "platform/core/values/SystemLog.h"
#include "platform/core/values/Utf8Name.h"

namespace {

// The worker whose run is on the calling thread, if any. Yield points use it to find
// the kill flag without being handed the worker.
thread_local ThreadBRX* t_currentWorker = nullptr;

// Process-wide state that detached worker threads touch. None of it may be destroyed
// at exit, when a worker can still be finishing: the counter is a plain atomic and
// the handler lives in storage that is never torn down.
std::mutex g_handlerMutex;
NeverDestroyed<ThreadBRX::UnhandledExceptionHandler> g_unhandledHandler;
std::atomic<int> g_runningWorkers{0};

// A worker thread has not ended when its run returns: the thread-local clean-up that
// follows (the framework's own, for a thread that used it) still runs on it. So each
// worker thread is joined, by one reaper thread, and counted out only then: whoever
// sees the count reach 0 is ordered after everything the workers' threads did, and no
// such clean-up can overlap the process's teardown. The reaper waits for ever on
// storage that is never torn down.
struct WorkerThreads {
    std::mutex mutex;
    std::condition_variable runEnded;
    std::unordered_map<std::thread::id, std::thread> running;
    std::vector<std::thread> toJoin;
    bool reaperRunning = false;
};
NeverDestroyed<WorkerThreads> g_workerThreads;

void ReaperMain()
{
    WorkerThreads& all = g_workerThreads.get();
    std::unique_lock lock(all.mutex);
    for (;;) {
        all.runEnded.wait(lock, [&] { return !all.toJoin.empty(); });
        std::vector<std::thread> ended = std::move(all.toJoin);
        all.toJoin.clear();
        lock.unlock();
        for (std::thread& t : ended) {
            t.join();
            --g_runningWorkers;
        }
        lock.lock();
    }
}

// Called with the list's lock held, before a worker thread is started.
void StartReaperIfNeeded(WorkerThreads& all)
{
    if (all.reaperRunning) return;
    try {
        std::thread(ReaperMain).detach();
        all.reaperRunning = true;
    } catch (const std::system_error&) {
        // Without a reaper each worker thread lets go of itself when its run returns.
    }
}

// The last thing a worker thread does with its run returned.
void HandOverEndedThread()
{
    WorkerThreads& all = g_workerThreads.get();
    std::lock_guard lock(all.mutex);
    auto it = all.running.find(std::this_thread::get_id());
    if (it == all.running.end()) return;  // cannot happen: Run files it before it starts
    std::thread self = std::move(it->second);
    all.running.erase(it);
    if (all.reaperRunning) {
        all.toJoin.push_back(std::move(self));
        all.runEnded.notify_one();
    } else {
        self.detach();
        --g_runningWorkers;
    }
}

// Unforced status refreshes go through at most this often.
constexpr double kRefreshIntervalMicroseconds = 250000.0;

}  // namespace

const QString ThreadBRX::kApplicationsQuery = QStringLiteral("kMDItemContentTypeTree = com.apple.application");

ThreadBRX::ThreadBRX()
{
    Fresh = true;
}

ThreadBRX::~ThreadBRX() = default;

void ThreadBRX::Run()
{
    std::shared_ptr<ThreadBRX> self = shared_from_this();
    {
        std::lock_guard lock(m_mutex);
        if (m_phase != Phase::NotStarted) return;
        m_phase = Phase::Running;
    }
    ++g_runningWorkers;
    try {
        // The thread holds the worker, so the owner may let go of it at any time; the
        // worker is freed on its thread before the thread is handed over and counted out.
        WorkerThreads& all = g_workerThreads.get();
        std::lock_guard lock(all.mutex);
        StartReaperIfNeeded(all);
        all.running.reserve(all.running.size() + 1);  // nothing may fail once the thread runs
        std::thread thread([self]() mutable {
            self->ThreadBody();
            self.reset();
            HandOverEndedThread();
        });
        // Filed under the lock the thread needs at its end, so it is always found there.
        const std::thread::id id = thread.get_id();
        all.running.emplace(id, std::move(thread));
    } catch (const std::system_error&) {
        --g_runningWorkers;
        std::lock_guard lock(m_mutex);
        m_phase = Phase::NotStarted;
        throw;
    }
}

void ThreadBRX::ThreadBody()
{
    t_currentWorker = this;
    Fresh = false;
    std::exception_ptr escaped;
    try {
        ThrowIfKilled();
        Event_Run();
        Finished = true;
    } catch (const KillUnwind&) {
        // Killed: Finished stays false and the fields keep what the worker wrote.
    } catch (...) {
        escaped = std::current_exception();
    }
    t_currentWorker = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_phase = Phase::Ended;
        if (m_ownerNotifier) m_ownerNotifier();
    }
    if (escaped) {
        UnhandledExceptionHandler handler;
        {
            std::lock_guard lock(g_handlerMutex);
            handler = g_unhandledHandler.get();
        }
        if (!handler) std::rethrow_exception(escaped);  // leaves the thread: the process's terminate handler
        handler(escaped);
    }
}

void ThreadBRX::Resume()
{
    std::lock_guard lock(m_mutex);
    if (m_phase != Phase::Suspended) return;
    m_phase = Phase::Running;
    m_wake.notify_all();
}

ThreadBRX::ThreadStates ThreadBRX::State() const
{
    std::lock_guard lock(m_mutex);
    switch (m_phase) {
        case Phase::Running:
            return Running;
        case Phase::Suspended:
            return Suspended;
        case Phase::NotStarted:
        case Phase::Ended:
            break;
    }
    return NotRunning;
}

double ThreadBRX::Microseconds() const
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

void ThreadBRX::RequestGUIUpdate(bool force)
{
    if (!force && !(GUILastUpdateMicroseconds + kRefreshIntervalMicroseconds < Microseconds())) {
        Yield();
        return;
    }
    GUILastUpdateMicroseconds = Microseconds();
    SuspendForReason(kReasonStatusRefresh);
}

void ThreadBRX::SuspendForReason(int32_t reason)
{
    // Only the worker can suspend itself; on any other thread this would block the
    // very thread that is meant to serve the reason.
    if (t_currentWorker != this) return;
    ThrowIfKilled();
    // Both fields are written before the state turns to suspended under the lock, so an
    // owner that sees "suspended" sees the reason that goes with it.
    SuspendReasonFinished = false;
    SuspendReason = reason;
    {
        std::unique_lock lock(m_mutex);
        if (!KillRequested()) {
            m_phase = Phase::Suspended;
            if (m_ownerNotifier) m_ownerNotifier();
            m_wake.wait(lock, [this] { return m_phase != Phase::Suspended; });
        }
    }
    ThrowIfKilled();
}

void ThreadBRX::KillBRX()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_phase == Phase::Running || m_phase == Phase::Suspended) {
            m_kill->store(true);
            // A suspended worker is resumed so that it can unwind.
            m_phase = Phase::Running;
            m_wake.notify_all();
        }
    }
    if (xSpotlightScan) {
        xSpotlightScan->Stop();
        xSpotlightScan.reset();
    }
}

void ThreadBRX::SetOwnerNotifier(std::function<void()> notifier)
{
    std::function<void()> previous;
    {
        std::lock_guard lock(m_mutex);
        previous = std::exchange(m_ownerNotifier, std::move(notifier));
    }
    // Whatever the old notifier holds is let go of outside the lock.
}

void ThreadBRX::HandleSuspendedSpotlight(const QString& scope)
{
    if (!SpotlightBegan) {
        xSpotlightScan = std::make_unique<MetadataQuery>(SpotlightQuery);
        if (!xSpotlightScan->HasHandle()) {
            xSpotlightScan.reset();
            SpotlightBegan = true;
            SuspendReasonFinished = true;
            Resume();
            return;
        }
        if (!scope.isEmpty()) xSpotlightScan->SetSearchScope(scope);
        if (xSpotlightScan->Execute(MetadataQuery::kWantsUpdates)) {
            xSpotlightScan->EnableUpdates();
            SpotlightBegan = true;
            return;  // the worker stays suspended while the query gathers
        }
        xSpotlightScan.reset();
        SpotlightBegan = true;
        SuspendReasonFinished = true;
        Resume();
        return;
    }

    if (!xSpotlightScan) {
        // No query is held for a request that began: nothing will ever complete, so hand
        // back what there is rather than leave the worker suspended for good.
        SuspendReasonFinished = true;
        Resume();
        return;
    }
    if (xSpotlightScan->IsGatheringComplete() || AskedToStop) HandBackSpotlight();
}

void ThreadBRX::HandBackSpotlight()
{
    xSpotlightScan->Stop();
    const int count = xSpotlightScan->ResultCount();
    for (int i = 0; i < count; ++i) {
        const QByteArray native = xSpotlightScan->ResultNativePath(i);
        if (native.isEmpty()) continue;
        if (IsUtf8Name(native)) {
            SpotlightResults.append(DecodeUtf8Name(native));
            continue;
        }
        // No text names this application without naming another (a byte that is not
        // UTF-8 reads as U+FFFD), and the erase takes its items as text: it is left
        // out of the lists, and the log says so, with the bytes as "ls -b" shows them.
        SystemLog::WriteSystemLog(QStringLiteral("Not listed: an application whose path is not UTF-8 text: ") +
                                  QString::fromStdString(standin::PrintableName(
                                      std::string_view(native.constData(), size_t(native.size())))));
    }
    SuspendReasonFinished = true;
    Resume();
    xSpotlightScan.reset();
}

void ThreadBRX::Yield()
{
    if (t_currentWorker == this) ThrowIfKilled();
}

void ThreadBRX::ThrowIfKilled() const
{
    if (KillRequested()) throw KillUnwind{};
}

void ThreadBRX::YieldCurrent()
{
    if (t_currentWorker) t_currentWorker->ThrowIfKilled();
}

bool ThreadBRX::CurrentKillRequested()
{
    return t_currentWorker && t_currentWorker->KillRequested();
}

std::function<bool()> ThreadBRX::CurrentStopCheck()
{
    if (!t_currentWorker) {
        // A helper working for a worker answers the worker's check.
        if (const std::function<bool()>& lent = StopCheckLoan::Current()) return lent;
        return [] { return false; };
    }
    std::shared_ptr<std::atomic<bool>> flag = t_currentWorker->m_kill;
    return [flag] { return flag->load(); };
}

int ThreadBRX::RunningWorkers()
{
    return g_runningWorkers.load();
}

bool ThreadBRX::WaitForWorkersToEnd(int timeoutMs)
{
    // Polled: a condition variable here would be one more object a late worker could
    // touch while the process tears down.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (g_runningWorkers.load() != 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void ThreadBRX::SetUnhandledExceptionHandler(UnhandledExceptionHandler handler)
{
    std::lock_guard lock(g_handlerMutex);
    g_unhandledHandler.get() = std::move(handler);
}
