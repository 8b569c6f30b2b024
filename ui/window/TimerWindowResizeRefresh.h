#pragma once
#include <QPointer>
#include <QTimer>

class WindowBRX;

// Re-armed once on every resize step of its window; firing does nothing. It
// lets a window tell a resize that is still going on from one that has ended.
class TimerWindowResizeRefresh : public QTimer {
    Q_OBJECT
public:
    explicit TimerWindowResizeRefresh(WindowBRX* window);
    QPointer<WindowBRX> wParent;
};
