#pragma once
#include <QTimer>

// The scheduler's frame timer; its action is the frame loop.
class AKTimer : public QTimer {
    Q_OBJECT
public:
    explicit AKTimer(QObject* parent = nullptr);

    // One tick: start and frame every task in the list, then complete the ones
    // that are done and queue their successors; stops the scheduler when the list
    // is empty. An exception from a task leaves the tick at once and goes to the
    // scheduler's unhandled-exception handling; the list and timer stay as they are.
    void Action();

private:
    void FrameLoop();
};
