#include "core/process/ThreadBRX.h"

#include <time.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "platform/core/process/MetadataQuery.h"
#include "platform/core/process/NeverDestroyed.h"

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
        // worker is freed on its thread before the thread counts itself out.
        std::thread([self]() mutable {
            self->ThreadBody();
            self.reset();
            --g_runningWorkers;
        }).detach();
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
        const QString path = xSpotlightScan->ResultPath(i);
        if (!path.isEmpty()) SpotlightResults.append(path);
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
    if (!t_currentWorker) return [] { return false; };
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
