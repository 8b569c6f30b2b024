#pragma once
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

#include "core/process/ThreadBRX.h"

// What a pane does for the worker it owns: a timer on the main thread serves the
// worker's suspend reasons in the hand-shake's order (the reason is served, marked
// handled, and the worker resumed) and notices when the worker has ended. Reason -2
// (the Spotlight query) is served by the worker's HandleSuspendedSpotlight over as
// many ticks as the query takes; every other reason goes to Serve.
//
// The worker tells the owner when it suspends or ends (a queued call on the owner's
// thread), so a reason is served at once. The timer runs only where nobody says when
// to look: from the start until the first look, and while a Spotlight query gathers.
// An owner whose worker is busy or waiting does not wake the main thread at all.
class ThreadOwner {
public:
    // intervalMs: how often the timer looks while it runs; 10 for the scanning panes;
    // the erase pane's "every pass of the event loop" runs at 1 ms so that the loop
    // does not spin.
    explicit ThreadOwner(std::shared_ptr<ThreadBRX> worker, int intervalMs = 10);
    ~ThreadOwner();
    ThreadOwner(const ThreadOwner&) = delete;
    ThreadOwner& operator=(const ThreadOwner&) = delete;

    // The scope of the worker's Spotlight queries.
    QString SpotlightScope;
    // Serves a reason other than -2 on the main thread (status refresh, helper start,
    // helper output, ...). The owner marks it handled and resumes the worker after.
    std::function<void(ThreadBRX& worker, int32_t reason)> Serve;
    // Runs once, on the main thread, when the worker has ended (finished or killed).
    std::function<void()> Ended;

    // Runs the worker and starts serving it.
    void Start();
    // Starts serving a worker that is already running.
    void Watch();
    // Stops serving (the worker goes on; a pane that drops it kills it first).
    void Stop();

    bool HasEnded() const { return m_ended; }
    // Timer passes that served the Spotlight reason.
    int SpotlightTicks() const { return m_spotlightTicks; }
    ThreadBRX& Worker() const { return *m_worker; }

private:
    void Tick();
    void ListenToWorker(bool listen);

    std::shared_ptr<ThreadBRX> m_worker;
    QTimer m_timer;
    bool m_ended = false;
    bool m_serving = false;
    int m_spotlightTicks = 0;
};
