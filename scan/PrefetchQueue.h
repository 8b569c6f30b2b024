#pragma once
#include <sched.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/process/StopCheckLoan.h"
#include "core/process/ThreadBRX.h"
#include "scan/BundleInfoCache.h"

// Computes the results of a list of independent jobs (loading an application record,
// asking the file-type tool about it) on a few helper threads, a little ahead of the
// worker that takes them one by one in their order. The worker sees exactly what a
// plain loop would have given it, in the same order, and keeps its own yield points:
// Take waits with the worker's kill check, and a killed worker unwinds at once.
//
// A queue made without a count is open: the worker adds jobs as it comes to them
// (Add) and the same helpers serve them all, so a scan that finds its work piece by
// piece starts its helpers once rather than once per piece. Helpers are started as
// the jobs come, never more than there are jobs or CPUs this process may run on.
//
// Helpers start no new job once the queue is being torn down (the worker ended, was
// killed or stopped early); the destructor waits for the jobs already running, which
// touch nothing but their own result. The helpers answer the worker's stop check
// (ThreadBRX::CurrentStopCheck), so a job's size walk ends as soon as the worker is
// killed, and share the worker's Info.plists (BundleInfoCache::Current).
template <class Result>
class PrefetchQueue {
public:
    using Job = std::function<Result(size_t index)>;

    // count jobs, job(i) computing the i-th.
    PrefetchQueue(size_t count, Job job, unsigned maxThreads = 8)
        : m_job(std::move(job)),
          m_stopCheck(ThreadBRX::CurrentStopCheck()),
          m_count(count),
          m_open(false),
          m_maxThreads(maxThreads)
    {
        m_results.resize(count);
        m_ready.resize(count, false);
        StartHelpers(HelpersFor(count));
    }

    // An open queue: jobs come through Add.
    explicit PrefetchQueue(unsigned maxThreads = 8)
        : m_stopCheck(ThreadBRX::CurrentStopCheck()), m_open(true), m_maxThreads(maxThreads)
    {
    }

    ~PrefetchQueue()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_work.notify_all();
        for (std::thread& t : m_helpers) t.join();
    }

    PrefetchQueue(const PrefetchQueue&) = delete;
    PrefetchQueue& operator=(const PrefetchQueue&) = delete;

    // Adds a job to an open queue and gives its index (0, 1, ... in the order added).
    size_t Add(std::function<Result()> job)
    {
        size_t index = 0;
        bool startable = false;
        {
            std::lock_guard lock(m_mutex);
            index = m_count++;
            m_jobs.push_back(std::move(job));
            m_results.emplace_back();
            m_ready.push_back(false);
            // A job beyond the window waits for a Take, which wakes a helper then.
            startable = index < m_taken + m_window;
        }
        if (m_helpers.size() < HelpersFor(index + 1))
            StartHelpers(1);
        else if (startable)
            m_work.notify_one();
        return index;
    }

    // The result of job i, taken once, in order (i = 0, 1, ...). Waits for a helper
    // that is running it, or runs it here when no helper has started it. While it
    // waits, the worker runs the next jobs nobody has started yet itself: the jobs
    // are often far shorter than putting a thread to sleep and waking it again.
    Result Take(size_t index)
    {
        std::unique_lock lock(m_mutex);
        // The places of the jobs before it are gone (DropThrough).
        assert(index == m_first);
        m_taken = index;
        WakeHelpersForPlaces();
        if (!m_ready[index - m_first] && m_next == index) {
            // Nobody has started it: run it here rather than wait.
            ++m_next;
            std::function<Result()> job = JobAt(index);
            DropThrough(index);
            lock.unlock();
            return job();
        }
        while (!m_ready[index - m_first]) {
            if (m_next < m_count && m_next < m_taken + m_window) {
                RunHere(lock);
                continue;
            }
            m_waitingFor = index;
            m_done.wait_for(lock, std::chrono::milliseconds(5));
            m_waitingFor = kNobody;
            lock.unlock();
            ThreadBRX::YieldCurrent();  // a killed worker unwinds here; the destructor cleans up
            lock.lock();
        }
        Result r = std::move(*m_results[index - m_first]);
        DropThrough(index);
        return r;
    }

private:
    // The CPUs this process may run on (a process pinned to one gains nothing from
    // more helpers).
    static unsigned AllowedCpus()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) return unsigned(std::max(1, CPU_COUNT(&allowed)));
        return std::max(1u, std::thread::hardware_concurrency());
    }

    // As many helpers as jobs, CPUs and maxThreads allow, but two where there are two
    // jobs: a job that sleeps (a folder on a slow disk) leaves the other helper working.
    size_t HelpersFor(size_t jobs) const
    {
        const size_t cpus = std::max<size_t>(m_cpus, 2);
        return std::min<size_t>({cpus, m_maxThreads, jobs, 64});
    }

    // Called by the worker only.
    void StartHelpers(size_t n)
    {
        {
            // Far enough ahead to keep every helper busy, close enough that results
            // wait only briefly in memory.
            std::lock_guard lock(m_mutex);
            m_window = std::max<size_t>(1, (m_helpers.size() + n) * 4);
        }
        for (size_t i = 0; i < n; ++i) {
            try {
                m_helpers.emplace_back([this] { HelperMain(); });
            } catch (const std::system_error&) {
                break;  // fewer helpers; Take runs what is left itself
            }
        }
    }

    // The job at index as something to run; the mutex is held.
    std::function<Result()> JobAt(size_t index)
    {
        if (!m_open) return [this, index] { return m_job(index); };
        return std::move(m_jobs[index - m_first]);
    }

    // Forgets the places of the jobs up to index, which have been taken (jobs are taken
    // in order, and every one of them has been started): a queue that serves a whole
    // scan holds only the jobs still ahead. The mutex is held.
    void DropThrough(size_t index)
    {
        for (; m_first <= index; ++m_first) {
            if (m_open) m_jobs.pop_front();
            m_results.pop_front();
            m_ready.pop_front();
        }
    }

    void HelperMain()
    {
        const StopCheckLoan loan(m_stopCheck);
        const BundleInfoCache::Scope infoPlists(m_infoCache);
        std::unique_lock lock(m_mutex);
        for (;;) {
            // An open queue's helpers wait for more jobs until it is torn down.
            ++m_sleeping;
            m_work.wait(lock, [this] {
                return m_closing || (!m_open && m_next >= m_count) || (m_next < m_count && m_next < m_taken + m_window);
            });
            --m_sleeping;
            if (m_closing || m_next >= m_count) return;
            const size_t index = m_next++;
            RunJob(lock, index);  // a job that fails gives the empty result
            // Only the worker waits for results, and only for the one it takes next.
            if (index == m_waitingFor) m_done.notify_one();
        }
    }

    // Runs the next job nobody has started on the worker while it waits for another;
    // the mutex is held on entry and on return.
    void RunHere(std::unique_lock<std::mutex>& lock)
    {
        // A kill unwinds from here; the queue is torn down on the way.
        if (const std::exception_ptr error = RunJob(lock, m_next++)) std::rethrow_exception(error);
    }

    // Runs the job with the mutex released and stores its result, the empty one when
    // the job throws; gives what it threw. The mutex is held on entry and on return.
    std::exception_ptr RunJob(std::unique_lock<std::mutex>& lock, size_t index)
    {
        std::function<Result()> job = JobAt(index);
        lock.unlock();
        std::optional<Result> r;
        std::exception_ptr error;
        try {
            r.emplace(job());
        } catch (...) {
            r.emplace();
            error = std::current_exception();
        }
        lock.lock();
        m_results[index - m_first] = std::move(r);
        m_ready[index - m_first] = true;
        return error;
    }

    // Called by the worker, the mutex held, once it has taken a result. Helpers that
    // sleep for want of a place in the window are woken together once half of it is
    // free rather than one at a time for every result taken: a job is often shorter
    // than the wake-up it would cost.
    void WakeHelpersForPlaces()
    {
        if (m_sleeping == 0 || m_next >= m_count || m_next >= m_taken + m_window) return;
        if (m_next <= m_taken + m_window / 2) m_work.notify_all();
    }

    Job m_job;                                   // a counted queue's jobs
    std::deque<std::function<Result()>> m_jobs;  // an open queue's jobs, until started
    size_t m_first = 0;                 // the first job whose place the deques still hold (those before it were taken)
    std::function<bool()> m_stopCheck;  // the worker's, lent to every helper
    BundleInfoCache* m_infoCache = BundleInfoCache::Current();  // likewise
    std::mutex m_mutex;
    std::condition_variable m_work;  // helpers wait here for a place in the window
    std::condition_variable m_done;  // the worker waits here for a result
    std::deque<std::optional<Result>> m_results;
    std::deque<bool> m_ready;
    std::vector<std::thread> m_helpers;  // started and joined by the worker only
    size_t m_count = 0;                  // jobs known so far
    bool m_open = false;
    unsigned m_maxThreads = 8;
    unsigned m_cpus = AllowedCpus();
    size_t m_next = 0;   // the next job a helper (or Take) starts
    size_t m_taken = 0;  // the job the worker asks for now
    size_t m_window = 1;
    size_t m_sleeping = 0;  // helpers waiting for a job or a place in the window
    static constexpr size_t kNobody = size_t(-1);
    size_t m_waitingFor = kNobody;  // the result the worker sleeps for
    bool m_closing = false;
};
