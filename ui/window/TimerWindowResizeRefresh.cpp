/*
 * A single-shot timer of one millisecond, owned by its window as QObject child.
 */
#include "ui/window/TimerWindowResizeRefresh.h"

#include "ui/window/WindowBRX.h"

TimerWindowResizeRefresh::TimerWindowResizeRefresh(WindowBRX* window) : QTimer(window), wParent(window)
{
    setInterval(1);
    setSingleShot(true);
}
