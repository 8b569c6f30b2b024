/*
 * Keeps the scheduler's shared state in one place and offers the calls that feed it. Animate
 * builds a move task and gives it to Run, which sees that the frame timer exists and then either
 * chains the task behind one for the same item or appends it to the list. The timer's frame loop
 * works through that list and calls Stop once it is empty. Tasks and the loop also read time and
 * report failures through here, so replacing the clock or the handler affects both. Nothing is
 * locked: the state belongs to one thread.
 */
#include "animation/AKCore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <utility>

#include "animation/AKMoveTask.h"
#include "animation/AKTask.h"
#include "animation/AKTimer.h"
#include "animation/NilObjectException.h"
#include "platform/core/values/SystemLog.h"
#include "ui/window/WindowBRX.h"

namespace AKCore {

namespace {

constexpr int kTimerPeriodMs = 10;
// Monotonic readings start at boot; an hour's head start keeps them far above
// one frame period even right after boot.
constexpr double kClockOriginMicroseconds = 3600.0 * 1e6;

struct State {
    std::vector<std::shared_ptr<AKTask>> tasks;
    // Turns null by itself when the timer is destroyed, for instance along with its parent, the
    // application object.
    QPointer<AKTimer> timer;
    int32_t fps = 32;
    Clock clock;
    UnhandledExceptionHandler unhandled;
};

State& S()
{
    static State state;
    return state;
}

double RealMicroseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // A task's LastFrameTime of 0 thus lies at least 3.6e9 microseconds back, against a frame
    // period of 31,250 at 32 FPS.
    return kClockOriginMicroseconds + std::chrono::duration<double, std::micro>(now).count();
}

}  // namespace

std::vector<std::shared_ptr<AKTask>>& Tasks()
{
    return S().tasks;
}

AKTimer* AnimTimer()
{
    return S().timer.data();
}

int32_t& FPS()
{
    return S().fps;
}

void Start()
{
    if (S().timer) return;
    auto* timer = new AKTimer(QCoreApplication::instance());
    timer->setInterval(kTimerPeriodMs);
    timer->setSingleShot(false);
    timer->start();
    S().timer = timer;
}

void Stop()
{
    AKTimer* timer = S().timer.data();
    // Cleared before the deferred deletion, so that a Run before the old timer is gone finds none
    // and creates a new one.
    S().timer = nullptr;
    if (!timer) return;
    timer->stop();
    // Usually called from inside the timer's own tick: deleting it there would
    // pull the object out from under its delivery.
    timer->deleteLater();
}

double FramePeriod()
{
    // 32 FPS gives 31,250 microseconds; with ticks nominally 10 ms apart, a frame falls due on
    // about every fourth tick.
    return 1000000.0 / FPS();
}

void Run(const std::shared_ptr<AKTask>& task)
{
    if (!task) return;
    if (!S().timer) Start();
    // A task without an item skips the search and gets its own place in the list.
    QWidget* item = task->Item();
    if (item) {
        // A copy: SetNextTask may run a subclass's code.
        const auto tasks = S().tasks;
        for (const auto& entry : tasks) {
            if (entry->Item() == item) {
                entry->SetNextTask(task);
                return;
            }
        }
    }
    S().tasks.push_back(task);
}

AKRect CreateRect(int32_t top, int32_t left, int32_t height, int32_t width)
{
    AKRect r;
    r.Left = left;
    r.Top = top;
    r.Width = width;
    r.Height = height;
    return r;
}

AKRect AKBounds(const QWidget& control)
{
    AKRect r;
    r.Left = control.x();
    r.Top = control.y();
    r.Width = control.width();
    r.Height = control.height();
    return r;
}

void SetAKBounds(QWidget& control, const AKRect& rect)
{
    // Each step reads the other dimension anew, so whatever the widget made of the step before is
    // kept.
    control.resize(rect.Width, control.height());
    control.resize(control.width(), rect.Height);
    control.move(control.x(), rect.Top);
    control.move(rect.Left, control.y());
}

AKRect AKBounds(const WindowBRX& window)
{
    AKRect r;
    r.Left = window.Left();
    r.Top = window.Top();
    r.Width = window.Width();
    r.Height = window.Height();
    return r;
}

void SetAKBounds(WindowBRX& window, const AKRect& rect)
{
    window.SetWidth(rect.Width);
    window.SetHeight(rect.Height);
    window.SetTop(rect.Top);
    window.SetLeft(rect.Left);
}

std::shared_ptr<AKMoveTask> NewMoveTask(WindowBRX* window)
{
    return std::make_shared<AKMoveTask>(window);
}

void Animate(WindowBRX* window, const AKRect& rect, double duration, int32_t easing)
{
    if (!window) throw NilObjectException();
    auto task = NewMoveTask(window);
    task->Duration = duration;
    task->NewRect = rect;
    task->EasingMethod = easing;
    Run(task);
}

double Microseconds()
{
    return S().clock ? S().clock() : RealMicroseconds();
}

Clock SetClock(Clock clock)
{
    return std::exchange(S().clock, std::move(clock));
}

UnhandledExceptionHandler SetUnhandledExceptionHandler(UnhandledExceptionHandler handler)
{
    return std::exchange(S().unhandled, std::move(handler));
}

void HandleUnhandledException(std::exception_ptr error)
{
    // When the handler returns, the timer is still running and the next tick comes as usual.
    if (S().unhandled) {
        S().unhandled(error);
        return;
    }
    QString what = QStringLiteral("unknown exception");
    // Rethrowing gives access to the exception behind the pointer; one not derived from
    // std::exception keeps the default text.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = QString::fromUtf8(e.what());
    } catch (...) {
    }
    SystemLog::WriteSystemLog(QStringLiteral("Unhandled exception in an animation frame: ") + what);
    std::terminate();
}

}  // namespace AKCore
