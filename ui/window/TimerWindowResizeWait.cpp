/*
 * Applies a wanted frame to a window and polls until the window reports it or the time limit is
 * over. BeginWaitForSize stores the target and the start time, sets the frame and starts the
 * timer; each tick runs Action, which ends in FinishUp once the wait is over. The window is held
 * by a QPointer, so a tick after its end just stops the timer.
 */
#include "ui/window/TimerWindowResizeWait.h"

#include <QElapsedTimer>

#include "platform/gui/ScreenList.h"
#include "ui/window/WindowBRX.h"
#include "ui/window/WindowDebugLog.h"

namespace {

std::function<double()>& testClock()
{
    static std::function<double()> clock;
    return clock;
}

}  // namespace

TimerWindowResizeWait::TimerWindowResizeWait(WindowBRX* window) : QTimer(window), wParent(window)
{
    // "Every pass of the event loop" without spinning it.
    setInterval(2);
    setSingleShot(false);
    connect(this, &QTimer::timeout, this, &TimerWindowResizeWait::Action);
}

TimerWindowResizeWait::~TimerWindowResizeWait()
{
    wParent = nullptr;
}

void TimerWindowResizeWait::SetClockForTesting(std::function<double()> clock)
{
    testClock() = std::move(clock);
}

double TimerWindowResizeWait::Now()
{
    // A test clock takes precedence; otherwise the time counts from the first call, so only
    // differences between two readings mean anything.
    if (testClock()) return testClock()();
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.nsecsElapsed() / 1e9;
}

void TimerWindowResizeWait::BeginWaitForSize(const WindowDimensionsBRX& dims)
{
    DestinationDimensions = dims;
    StartedTotalSeconds = Now();
    if (WindowBRX* w = wParent.data()) {
        // A height nobody asked for is still applied when the window is below its minimum; the
        // width follows the same rule.
        if (dims.HeightSet || w->Height() < w->MinHeight()) w->SetHeight(dims.Height);
        if (dims.TopSet) w->SetTop(dims.Top);
        if (dims.LeftSet) w->SetLeft(dims.Left);
        if (dims.WidthSet || w->Width() < w->MinWidth()) w->SetWidth(dims.Width);
    }
    // Starting a running timer restarts it, so a second call replaces the earlier target and its
    // time limit.
    start();
}

void TimerWindowResizeWait::Action()
{
    WindowBRX* w = wParent.data();
    if (!w) {
        stop();
        return;
    }
    int32_t top = 0, left = 0, width = 0, height = 0;
    w->GetWindowRect(top, left, width, height);
    const WindowDimensionsBRX& d = DestinationDimensions;
    if (Now() < StartedTotalSeconds + kWaitLimitSeconds) {
        // A position the window system will not report back counts as reached.
        const bool placeable = ScreenList::CanPlaceWindows();
        // Only the dimensions that were asked for are compared; with none set, the first tick
        // finishes the wait.
        const bool done = (!d.TopSet || !placeable || d.Top == top) && (!d.LeftSet || !placeable || d.Left == left) &&
                          (!d.WidthSet || d.Width == width) && (!d.HeightSet || d.Height == height);
        if (done) FinishUp();
        return;
    }
    if (WindowDebugLog::Enabled()) {
        WindowDebugLog::Write(QStringLiteral("Window did not get to desired position. Showing by default."));
        WindowDebugLog::Write(QStringLiteral("Desired/Current Top: %1/%2").arg(d.Top).arg(top));
        WindowDebugLog::Write(QStringLiteral("Desired/Current Left: %1/%2").arg(d.Left).arg(left));
        WindowDebugLog::Write(QStringLiteral("Desired/Current Width: %1/%2").arg(d.Width).arg(width));
        WindowDebugLog::Write(QStringLiteral("Desired/Current Height: %1/%2").arg(d.Height).arg(height));
    }
    FinishUp();
}

void TimerWindowResizeWait::FinishUp()
{
    // Stopped before the window is told, so a new wait begun by its handler keeps running.
    stop();
    if (WindowBRX* w = wParent.data()) w->PositioningComplete();
}
