/*
 * Draws a spinning busy indicator from frames loaded once, with a repeating timer that only
 * requests repaints. Each tick goes through the interface pointer to TimerAction, whose repaint
 * leads to Event_Paint, where the angle moves on. Starting and stopping share LastStepFrameTicks
 * with the paint, so resetting it makes the next paint due for a step.
 */
#include "ui/controls/AnimatedProgressCircleQZ.h"

#include "ui/controls/FrameworkTicks.h"
#include "ui/graphics/Graphics.h"
#include "ui/graphics/ProjectPictures.h"

#include <QPainter>

AnimatedProgressCircletTimerQZ::AnimatedProgressCircletTimerQZ(QObject* parent) : QTimer(parent)
{
    connect(this, &QTimer::timeout, this, [this] {
        if (xInterface) xInterface->TimerAction();
    });
}

AnimatedProgressCircleQZ::AnimatedProgressCircleQZ(QWidget* parent) : CanvasBRX(parent) {}

AnimatedProgressCircleQZ::~AnimatedProgressCircleQZ()
{
    // The control's Close: the timer stops before the circle goes.
    if (tmrAnimation) tmrAnimation->stop();
}

void AnimatedProgressCircleQZ::SetupDetails()
{
    // Opening, painting and starting all come through here; without this guard a later call would
    // create a second timer.
    if (HasSetup) return;
    tmrAnimation = new AnimatedProgressCircletTimerQZ(this);
    tmrAnimation->xInterface = this;
    tmrAnimation->setSingleShot(false);
    tmrAnimation->setInterval(33);
    // The names repeat after half a turn: angle 192 loads picBusyAnimated12.
    for (int angle = 0; angle <= 360; angle += 12)
        pRotations.insert(angle, ProjectPictures::Get(QStringLiteral("picBusyAnimated%1").arg(angle % 180)));
    HasSetup = true;
}

void AnimatedProgressCircleQZ::StartAnimation()
{
    SetupDetails();
    m_currentRotation = 0;
    LastStepFrameTicks = -1;
    tmrAnimation->start();
    TimerAction();
}

void AnimatedProgressCircleQZ::StopAnimation(bool stopTimer)
{
    // Before the control has opened there is no timer, and nothing to stop.
    if (!tmrAnimation) return;
    if (stopTimer) {
        if (!tmrAnimation->isActive()) return;
        tmrAnimation->stop();
        LastStepFrameTicks = -1;
        TimerAction();
        return;
    }
    // The angle is kept, so the spin goes on from where it stood.
    LastStepFrameTicks = -1;
    tmrAnimation->start();
    TimerAction();
}

void AnimatedProgressCircleQZ::TimerAction()
{
    repaint();
}

void AnimatedProgressCircleQZ::Event_Open()
{
    SetupDetails();
}

void AnimatedProgressCircleQZ::Event_Paint(Graphics& g)
{
    SetupDetails();
    const double now = FrameworkTicks::Ticks();
    // Extra repaints, such as those from a resize, don't speed up the spin: after a step at tick
    // 100, the next needs a tick above 102.
    if (LastStepFrameTicks + 2 < now) {
        LastStepFrameTicks = now;
        m_currentRotation += 12;
        if (m_currentRotation == 360) m_currentRotation = 0;
    }
    // A frame whose picture is missing shows nothing for that frame.
    const PicturePtr frame = pRotations.value(m_currentRotation);
    if (frame) {
        const int w = frame->Width();
        const int h = frame->Height();
        // Centres the frame at half its pixel size: a 32-pixel frame in a 32-wide control gives x
        // = (32 - 16) / 2 = 8 and a width of 16.
        const QRect target(static_cast<int>((width() - w / 2.0) / 2.0), static_cast<int>((height() - h / 2.0) / 2.0),
                           w / 2, h / 2);
        const QImage image = frame->Composed();
        // Smoothed: at 1x each point is made of four of the frame's pixels.
        g.WithNativeContext([&](QPainter& p) {
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(target, image);
        });
    }
}
