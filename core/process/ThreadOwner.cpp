#include "core/process/ThreadOwner.h"

#include <QMetaObject>
#include <algorithm>

ThreadOwner::ThreadOwner(std::shared_ptr<ThreadBRX> worker, int intervalMs) : m_worker(std::move(worker))
{
    m_timer.setInterval(std::max(1, intervalMs));
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
}

ThreadOwner::~ThreadOwner()
{
    // After this the worker no longer posts to us; calls already posted go with the timer.
    ListenToWorker(false);
}

void ThreadOwner::Start()
{
    // Listening before the run begins, so that not even the first suspension waits
    // for the timer.
    ListenToWorker(true);
    m_worker->Run();
    Watch();
}

void ThreadOwner::Watch()
{
    m_ended = false;
    m_serving = true;
    ListenToWorker(true);
    m_timer.start();
}

void ThreadOwner::Stop()
{
    m_serving = false;
    ListenToWorker(false);
    m_timer.stop();
}

void ThreadOwner::ListenToWorker(bool listen)
{
    if (!listen) {
        m_worker->SetOwnerNotifier(nullptr);
        return;
    }
    QTimer* context = &m_timer;
    m_worker->SetOwnerNotifier([this, context] {
        // Runs on the worker's thread: only post. The call goes with the timer if the
        // owner is destroyed before it is delivered.
        QMetaObject::invokeMethod(
            context,
            [this] {
                if (m_serving) Tick();
            },
            Qt::QueuedConnection);
    });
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
        m_serving = false;
        ListenToWorker(false);
        if (Ended) Ended();
        return;
    }
    if (!m_serving) return;
    // Every other suspension and the end are announced by the worker; a gathering
    // query is not.
    const bool gathering = worker.State() == ThreadBRX::Suspended && !worker.SuspendReasonFinished &&
                           worker.SuspendReason == ThreadBRX::kReasonSpotlight;
    if (!gathering)
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
}
