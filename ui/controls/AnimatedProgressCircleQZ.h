#pragma once
#include "ui/controls/CanvasBRX.h"
#include "ui/graphics/Picture.h"

#include <QMap>
#include <QTimer>

// What the animation timer calls back into.
class AnimatedProgressCircleInterfaceQZ {
public:
    virtual ~AnimatedProgressCircleInterfaceQZ() = default;
    virtual void TimerAction() = 0;
};

// The circle's timer: every firing asks the circle to repaint.
class AnimatedProgressCircletTimerQZ : public QTimer {
    Q_OBJECT
public:
    explicit AnimatedProgressCircletTimerQZ(QObject* parent = nullptr);
    AnimatedProgressCircleInterfaceQZ* xInterface = nullptr;
};

// The busy indicator: spins pre-drawn frames (picBusyAnimated0 … 168, each drawn
// at half its pixel size, each standing for its angle and the angle half a turn
// on). A paint steps 12 degrees when more than 2 ticks have passed since the last
// step; the 33 ms timer only asks for the paints. It raises no Open or Paint of
// its own; the mouse and activation events pass on as the canvas raises them.
class AnimatedProgressCircleQZ : public CanvasBRX, public AnimatedProgressCircleInterfaceQZ {
    Q_OBJECT
public:
    explicit AnimatedProgressCircleQZ(QWidget* parent = nullptr);
    ~AnimatedProgressCircleQZ() override;

    // From the first frame, with the timer running; repaints at once.
    void StartAnimation();
    // stopTimer: stops a running timer and repaints once (nothing when it is off
    // already). Otherwise restarts the timer from the current angle.
    void StopAnimation(bool stopTimer);
    void TimerAction() override;
    void SetupDetails();

    int CurrentRotation() const { return m_currentRotation; }
    bool IsSpinning() const { return tmrAnimation && tmrAnimation->isActive(); }
    AnimatedProgressCircletTimerQZ* Timer() const { return tmrAnimation; }

protected:
    void Event_Open() override;
    void Event_Paint(Graphics& g) override;

private:
    bool HasSetup = false;
    AnimatedProgressCircletTimerQZ* tmrAnimation = nullptr;
    int m_currentRotation = 0;
    double LastStepFrameTicks = 0;
    QMap<int, PicturePtr> pRotations;  // a missing frame is a null entry
};
