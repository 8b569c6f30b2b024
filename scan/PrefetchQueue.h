#pragma once
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/process/StopCheckLoan.h"
#include "core/process/ThreadBRX.h"

// Computes the results of a list of independent jobs (loading an application record,
// asking the file-type tool about it) on a few helper threads, a little ahead of the
// worker that takes them one by one in their order. The worker sees exactly what a
// plain loop would have given it, in the same order, and keeps its own yield points:
// Take waits with the worker's kill check, and a killed worker unwinds at once.
//
// Helpers start no new job once the queue is being torn down (the worker ended, was
// killed or stopped early); the destructor waits for the jobs already running, which
// touch nothing but their own result. The helpers answer the worker's stop check
// (ThreadBRX::CurrentStopCheck), so a job's size walk ends as soon as the worker is
// killed.
template <class Result>
class PrefetchQueue {
public:
    using Job = std::function<Result(size_t index)>;

    PrefetchQueue(size_t count, Job job, unsigned maxThreads = 8)
        : m_job(std::move(job)), m_stopCheck(ThreadBRX::CurrentStopCheck()), m_results(count), m_ready(count, false)
    {
        unsigned threads = std::max(1u, std::thread::hardware_concurrency());
        threads = std::min<unsigned>({threads, maxThreads, unsigned(std::min<size_t>(count, 64))});
        // Far enough ahead to keep every helper busy, close enough that results wait
        // only briefly in memory.
        m_window = size_t(threads) * 4;
        for (unsigned i = 0; i < threads; ++i) {
            try {
                m_helpers.emplace_back([this] { HelperMain(); });
            } catch (const std::system_error&) {
                break;  // fewer helpers; Take runs what is left itself
            }
        }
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

    // The result of job i, taken once, in order (i = 0, 1, ...). Waits for a helper
    // that is running it, or runs it here when no helper has started it.
    Result Take(size_t index)
    {
        std::unique_lock lock(m_mutex);
        // Taking the next result frees one place in the window: one helper is enough
        // to fill it (a helper goes on with further jobs while there are places).
        const bool oneStep = index == m_taken + 1;
        m_taken = index;
        if (oneStep)
            m_work.notify_one();
        else
            m_work.notify_all();
        if (!m_ready[index] && m_next == index) {
            // Nobody has started it: run it here rather than wait.
            ++m_next;
            lock.unlock();
            return m_job(index);
        }
        while (!m_ready[index]) {
            m_done.wait_for(lock, std::chrono::milliseconds(5));
            lock.unlock();
            ThreadBRX::YieldCurrent();  // a killed worker unwinds here; the destructor cleans up
            lock.lock();
        }
        Result r = std::move(*m_results[index]);
        m_results[index].reset();
        return r;
    }

private:
    void HelperMain()
    {
        const StopCheckLoan loan(m_stopCheck);
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_work.wait(lock,
                        [this] { return m_closing || m_next >= m_results.size() || m_next < m_taken + m_window; });
            if (m_closing || m_next >= m_results.size()) return;
            const size_t index = m_next++;
            lock.unlock();
            std::optional<Result> r;
            try {
                r.emplace(m_job(index));
            } catch (...) {
                r.emplace();  // a job that fails gives the empty result
            }
            lock.lock();
            m_results[index] = std::move(r);
            m_ready[index] = true;
            // Only the worker waits for results.
            m_done.notify_one();
        }
    }

    Job m_job;
    std::function<bool()> m_stopCheck;  // the worker's, lent to every helper
    std::mutex m_mutex;
    std::condition_variable m_work;  // helpers wait here for a place in the window
    std::condition_variable m_done;  // the worker waits here for a result
    std::vector<std::optional<Result>> m_results;
    std::vector<bool> m_ready;
    std::vector<std::thread> m_helpers;
    size_t m_next = 0;   // the next job a helper (or Take) starts
    size_t m_taken = 0;  // the job the worker asks for now
    size_t m_window = 1;
    bool m_closing = false;
};
