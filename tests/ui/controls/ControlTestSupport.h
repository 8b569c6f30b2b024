#pragma once
// Shared by the control tests: a tick clock the test moves, and mouse events
// delivered straight to a widget.
#include "ui/controls/FrameworkTicks.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace controltest {

// While alive the framework's tick counter reads `now`, which starts where the
// real clock stands: ticks since the system started, never a count from zero
// that only the test could see.
struct FakeTicks {
    double now = FrameworkTicks::Ticks();
    FakeTicks()
    {
        FrameworkTicks::SetClockForTesting([this] { return now; });
    }
    ~FakeTicks() { FrameworkTicks::SetClockForTesting(nullptr); }
};

inline void sendMouse(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(pos), w.mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}
inline void press(QWidget& w, QPoint p)
{
    sendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton);
}
inline void frameworkDoubleClick(QWidget& w, QPoint p)
{
    sendMouse(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton);
}
inline void drag(QWidget& w, QPoint p)
{
    sendMouse(w, QEvent::MouseMove, p, Qt::LeftButton);
}
inline void release(QWidget& w, QPoint p)
{
    sendMouse(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
}

// The colour of the device pixel at the centre of a point of the widget's grab.
inline QRgb pixelAt(const QPixmap& grab, int x, int y)
{
    const double d = grab.devicePixelRatio();
    return grab.toImage().pixel(int(x * d + d / 2), int(y * d + d / 2));
}

}  // namespace controltest
