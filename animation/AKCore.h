#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class AKMoveTask;
class AKTask;
class AKTimer;
class QWidget;
class WindowBRX;

// The animation scheduler: one repeating timer on the main thread serves every
// running task at a fixed frame rate. Tasks for the same window or control run
// one after the other (chained behind the first); tasks for different items run
// side by side. The timer exists only while there are tasks.
namespace AKCore {

// Bounds of a window or control, with the meaning of the window layer's
// Left/Top/Width/Height.
struct AKRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    bool operator==(const AKRect&) const = default;
};

// Called once with the task that has completed.
using AKCompletionDelegate = std::function<void(const std::shared_ptr<AKTask>& task)>;

// --- module state
// The tasks being served, in the order they entered.
std::vector<std::shared_ptr<AKTask>>& Tasks();
// The frame timer; none while the scheduler is idle.
AKTimer* AnimTimer();
// Frames per second, read anew at every use of FramePeriod.
int32_t& FPS();

// Creates the 10 ms repeating frame timer unless it exists.
void Start();
// Switches the timer off and releases it; the frame loop calls it when its list
// has run empty.
void Stop();
// 1,000,000 / FPS, in microseconds.
double FramePeriod();

// Queues a task: behind the chain of the first task in the list that animates
// the same item, otherwise at the end of the list. Starts the timer if needed.
// Neither starts the task nor performs a frame.
void Run(const std::shared_ptr<AKTask>& task);

// Note the argument order: top, left, height, width.
AKRect CreateRect(int32_t top, int32_t left, int32_t height, int32_t width);

// Bounds of a control (relative to its parent) and of a window (its content
// frame). Setting assigns width, height, top and left, in that order.
AKRect AKBounds(const QWidget& control);
void SetAKBounds(QWidget& control, const AKRect& rect);
AKRect AKBounds(const WindowBRX& window);
void SetAKBounds(WindowBRX& window, const AKRect& rect);

// A move task for the window that ends where the window is now.
std::shared_ptr<AKMoveTask> NewMoveTask(WindowBRX* window);
// Moves the window to rect over duration seconds along the easing curve numbered
// easing, after any animation already queued for it.
void Animate(WindowBRX* window, const AKRect& rect, double duration, int32_t easing);

// --- clock and failures
// Microseconds from a fixed origin far in the past, so that a start time is never
// 0 and a last frame time of 0 always lets the first frame happen.
double Microseconds();
// Replaces the clock (tests drive the scheduler by hand on a clock of their own);
// nullptr restores the real one. Returns the previous one.
using Clock = std::function<double()>;
Clock SetClock(Clock clock);

// Where an exception that leaves the frame loop goes. The shell installs its
// unhandled-exception handling here; without a handler the exception is written
// to the system log and the process terminates, as an unhandled one would.
using UnhandledExceptionHandler = std::function<void(std::exception_ptr)>;
UnhandledExceptionHandler SetUnhandledExceptionHandler(UnhandledExceptionHandler handler);
void HandleUnhandledException(std::exception_ptr error);

}  // namespace AKCore
