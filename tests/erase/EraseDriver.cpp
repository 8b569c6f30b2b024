/*
 * Drives an erase worker from a test by running Qt's event loop while a 1 ms timer answers the
 * worker's requests. Run starts the worker and waits; Tick acts when the worker is suspended with
 * an unanswered request, serves it and resumes it, or shuts down once the worker has ended. The
 * worker's fields are shared between the threads, so they are touched while it waits. Stop is the
 * way out for a timeout, a callback and the destructor alike.
 */
#include "tests/erase/EraseDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>

EraseDriver::EraseDriver()
{
    m_timer.setInterval(1);
    m_timer.callOnTimeout([this] { Tick(); });
}

EraseDriver::~EraseDriver()
{
    Stop();
}

bool EraseDriver::Run(const std::shared_ptr<ThreadUniversalOperation>& w, bool asAdmin, int timeoutMs)
{
    worker = w;
    ended = false;
    shownStatuses.clear();
    shownStatuses << worker->MainMessage;
    worker->ExecuteAsAdmin = asAdmin;
    worker->Run();
    m_running = true;
    m_timer.start();
    QElapsedTimer clock;
    clock.start();
    while (m_running && clock.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (m_running) Stop();
    return ended;
}

void EraseDriver::Tick()
{
    if (!worker) return;
    if (worker->State() == ThreadBRX::Suspended && !worker->SuspendReasonFinished) {
        if (worker->SuspendReason == ThreadBRX::kReasonStatusRefresh) {
            if (shownStatuses.isEmpty() || shownStatuses.last() != worker->LastMajorStatus)
                shownStatuses << worker->LastMajorStatus;
        } else {
            if (worker->SuspendReason == ThreadBRX::kReasonHelperOutput) ++helperOutputPolls;
            launcher.Serve(*worker);
        }
        // The worker's fields may be read only now, while it waits.
        if (onTick) {
            onTick(*this);
            // The callback may have called Stop, which has killed the worker; it must not be
            // resumed after that.
            if (!m_running) return;
        }
        // Set before Resume, because the worker runs on from there and may raise its next request
        // at once.
        worker->SuspendReasonFinished = true;
        worker->Resume();
    } else if (worker->State() == ThreadBRX::NotRunning) {
        m_timer.stop();
        ended = true;
        m_running = false;
        launcher.Stop();  // the pane's StopThread after the result page
    }
}

void EraseDriver::Stop()
{
    m_timer.stop();
    m_running = false;
    launcher.Stop();
    if (worker) {
        worker->KillBRX();
        // The worker stays alive for the test to inspect; its thread lets go of it.
    }
}

// For "/a/b.txt" with the default mode, Name is "b.txt" and Arguments are -r, -f, /a/b.txt.
ConsoleCommandBRX EraseCommand(const QString& path, const QString& tool, const QStringList& modeArgs)
{
    ConsoleCommandBRX c;
    c.Name = QFileInfo(path).fileName();
    c.ToolPath = tool;
    c.Arguments = modeArgs;
    c.Arguments << path;
    c.FatallyFailOnError = false;
    c.ReturnResultString = true;
    c.OnFatalErrorReturnToolErrorCodeInstead = false;
    c.ReturnResultOnlyIfError = true;
    return c;
}

std::shared_ptr<ThreadUniversalOperation> MakeEraseWorker(const QStringList& paths, const QString& tool,
                                                          const QStringList& modeArgs)
{
    auto w = std::make_shared<ThreadUniversalOperation>();
    for (const QString& p : paths) w->ConsoleCommands.push_back(EraseCommand(p, tool, modeArgs));
    w->MainMessage = QStringLiteral("Erasing...");
    w->FinalMessage = QStringLiteral("Erasure Complete!");
    return w;
}
