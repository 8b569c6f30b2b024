#pragma once
#include <QPointer>
#include <QTimer>

#include <functional>

#include "ui/window/WindowDimensionsBRX.h"

class WindowBRX;

// The settle wait of a window's frame placement: applies a wanted frame, then
// polls until the window reports it (or 5 seconds have passed) and tells the
// window that positioning is complete. Where the window system cannot place a
// window or report its position (Wayland, offscreen), the position counts as
// reached, so a window never waits the full time to appear.
class TimerWindowResizeWait : public QTimer {
    Q_OBJECT
public:
    explicit TimerWindowResizeWait(WindowBRX* window);
    ~TimerWindowResizeWait() override;

    QPointer<WindowBRX> wParent;

    void BeginWaitForSize(const WindowDimensionsBRX& dims);
    void FinishUp();

    static constexpr double kWaitLimitSeconds = 5.0;
    // The clock the wait measures with, in seconds; tests move it forward.
    static void SetClockForTesting(std::function<double()> clock);

private:
    void Action();
    static double Now();

    WindowDimensionsBRX DestinationDimensions;
    double StartedTotalSeconds = 0;
};
