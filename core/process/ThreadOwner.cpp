#include "core/process/ThreadOwner.h"

#include <algorithm>

ThreadOwner::ThreadOwner(std::shared_ptr<ThreadBRX> worker, int intervalMs) : m_worker(std::move(worker))
{
    m_timer.setInterval(std::max(1, intervalMs));
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
}

void ThreadOwner::Start()
{
    m_worker->Run();
    Watch();
}

void ThreadOwner::Watch()
{
    m_ended = false;
    m_timer.start();
}

void ThreadOwner::Tick()
{
    ThreadBRX& worker = *m_worker;
    if (worker.State() == ThreadBRX::Suspended && !worker.SuspendReasonFinished) {
        if (worker.SuspendReason == ThreadBRX::kReasonSpotlight) {
            ++m_spotlightTicks;
            worker.HandleSuspendedSpotlight(SpotlightScope);
        } else {
            if (Serve) Serve(worker, worker.SuspendReason);
            worker.SuspendReasonFinished = true;
            worker.Resume();
        }
    }
    if (worker.State() == ThreadBRX::NotRunning && !m_ended) {
        m_timer.stop();
        m_ended = true;
        if (Ended) Ended();
    }
}
