#pragma once
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class MetadataQuery;

// Base class of every worker thread. A worker runs on a real thread and never touches
// a window or control: whatever it needs from the main thread it asks for through the
// suspend hand-shake. It records a reason in its fields and calls SuspendForReason;
// the owner's timer sees State() == Suspended with SuspendReasonFinished false, serves
// the reason, sets SuspendReasonFinished and calls Resume.
//
// Ownership: create workers with std::make_shared and start them with Run(). While its
// thread runs, the worker keeps itself alive, so an owner may drop its pointer at any
// moment (after KillBRX, say); the thread frees the worker when it ends.
//
// Fields: the owner reads and writes a worker's fields only while the worker is
// suspended or has ended; the worker writes them only while it runs. The hand-shake's
// lock orders these accesses. AskedToStop, Fresh and Finished may be read at any time.
//
// Killing: KillBRX sets a kill flag and wakes a suspended worker. The worker unwinds at
// its next yield point (Yield, each suspension, a tool run's wait, a size walk that
// polls CurrentStopCheck) with a private exception caught where its run began, so
// Finished stays false and whatever it had gathered stays as it was. Workers must not
// swallow that exception: never `catch (...)` without rethrowing.
class ThreadBRX : public std::enable_shared_from_this<ThreadBRX> {
public:
    // The framework thread's states, with its numbering.
    enum ThreadStates : int32_t { Running = 0, Waiting = 1, Suspended = 2, Sleeping = 3, NotRunning = 4 };

    // Suspend reasons.
    static constexpr int32_t kReasonStatusRefresh = -1;
    static constexpr int32_t kReasonSpotlight = -2;
    static constexpr int32_t kReasonStartHelper = 1;
    static constexpr int32_t kReasonHelperOutput = 2;
    static constexpr int32_t kReasonStartHelperAsAdmin = 4;

    // The query text the application scans hand to SpotlightQuery.
    static const QString kApplicationsQuery;

    // Marks the new worker fresh (the framework constructor's work happens here).
    ThreadBRX();
    virtual ~ThreadBRX();
    ThreadBRX(const ThreadBRX&) = delete;
    ThreadBRX& operator=(const ThreadBRX&) = delete;

    // --- The framework thread's operations (owner side, main thread) ---
    // Starts the thread. Only once; later calls do nothing. The worker must be held by
    // a shared_ptr.
    void Run();
    // Resumes a suspended worker; does nothing in any other state.
    void Resume();
    ThreadStates State() const;

    // --- The hand-shake ---
    // Worker only. Suspends for a status refresh (reason -1) when force is true or
    // when more than 250,000 µs have passed since the last refresh that went through.
    void RequestGUIUpdate(bool force);
    // Worker only. Records the reason, suspends, and returns once the owner has
    // resumed the worker. A yield point.
    void SuspendForReason(int32_t reason);
    // Main thread. Ends the worker whether it runs or is suspended (a suspended one is
    // resumed first); stops a pending Spotlight query. A worker that was never started,
    // or has ended, is left alone.
    void KillBRX();
    // Main thread, on each owner tick while the worker is suspended for reason -2 and
    // the reason is not yet served. scope is the folder to search, empty for none.
    // The first call starts the query; a later one, once gathering is complete or
    // AskedToStop is set, appends the results to SpotlightResults, marks the reason
    // served and resumes the worker. A result whose path is not UTF-8 is left out (no
    // text names it), with a line in the system log.
    void HandleSuspendedSpotlight(const QString& scope);

    // Main thread (the owner). Called on the worker's thread each time the worker has
    // just suspended, and once when its run has ended, so that the owner can serve it
    // at once instead of at its next timer tick. The call is made with the hand-shake's
    // lock held: it must only post something to the owner's thread (never touch the
    // worker). Empty for none; once this returns, the previous notifier is no longer
    // called.
    void SetOwnerNotifier(std::function<void()> notifier);

    // --- Yield points ---
    // Worker: gives way and unwinds when the worker has been killed. Called from any
    // other thread (the main thread above all) it does nothing.
    void Yield();
    // The same for whichever worker is running on the calling thread, if any.
    static void YieldCurrent();
    // True on a worker thread whose worker has been killed.
    static bool CurrentKillRequested();
    // A "should stop" test tied to the calling thread's worker, for long loops such as
    // the size walk that take a std::function<bool()>: true once that worker has been
    // killed. A helper thread working for a worker answers the worker's check while
    // it holds a StopCheckLoan (core/process/StopCheckLoan.h); any other thread always
    // answers false. The loop simply returns early; the worker unwinds at its next
    // yield point.
    static std::function<bool()> CurrentStopCheck();

    // Number of workers whose thread has not yet ended (a worker counts until its
    // thread has let go of it and finished its own clean-up).
    static int RunningWorkers();
    // Waits up to timeoutMs for every worker thread to end; true when none is left.
    // For the end of the application (after its panes have killed their workers), so
    // that no worker is still unwinding while the process tears down. When it answers
    // true the worker threads have ended completely, their thread-local clean-up
    // included, and everything they did is visible to the caller.
    static bool WaitForWorkersToEnd(int timeoutMs);

    // Where an exception other than a kill escapes a worker's run. By default it is
    // rethrown on the worker thread (std::terminate, i.e. the process's terminate
    // handler). The shell can install a handler that hands it to the crash handler on
    // the main thread. Finished stays false either way.
    using UnhandledExceptionHandler = std::function<void(std::exception_ptr)>;
    static void SetUnhandledExceptionHandler(UnhandledExceptionHandler handler);

    // --- Fields (names as the owners use them) ---
    bool WantsToCloseWindow = false;
    std::atomic<bool> AskedToStop{false};
    QString LastMajorStatus;
    int32_t ProgressMaximum = 0;
    int32_t ProgressValue = 0;
    QString LastMinorStatus;
    int32_t SuspendReason = 0;
    bool SuspendReasonFinished = false;
    std::atomic<bool> Finished{false};
    std::atomic<bool> Fresh{false};
    bool SpotlightBegan = false;
    QStringList SpotlightResults;
    QString SpotlightQuery;

protected:
    // The worker's work (the Run event). The base does nothing, so a worker without
    // one ends at once with Finished true.
    virtual void Event_Run() {}

    // The refresh throttle's clock: microseconds of a monotonic clock counted from
    // system start. Tests may override it.
    virtual double Microseconds() const;

private:
    struct KillUnwind {};

    void ThreadBody();
    bool KillRequested() const { return m_kill->load(); }
    void ThrowIfKilled() const;
    void HandBackSpotlight();

    double GUILastUpdateMicroseconds = 0;
    std::unique_ptr<MetadataQuery> xSpotlightScan;

    enum class Phase { NotStarted, Running, Suspended, Ended };
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_ownerNotifier;
    Phase m_phase = Phase::NotStarted;
    std::shared_ptr<std::atomic<bool>> m_kill = std::make_shared<std::atomic<bool>>(false);
};
