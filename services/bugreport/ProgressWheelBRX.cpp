/*
 * Turns a timer's ticks into an angle and paints the picture frame belonging to it. StartAnimation
 * begins again at angle 0, while StopAnimation keeps the last angle on show.
 */
#include "services/bugreport/ProgressWheelBRX.h"

#include <QPainter>

#include "ui/graphics/Graphics.h"
#include "ui/graphics/ProjectPictures.h"

ProgressWheelBRX::ProgressWheelBRX(QWidget* parent) : CanvasBRX(parent)
{
    setFocusPolicy(Qt::NoFocus);
    SetEraseBackground(false);
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 360 / 12 = 30 ticks of 33 ms make one turn in about a second; 348 + 12 wraps to 0.
        m_rotation = (m_rotation + 12) % 360;
        update();
    });
}

void ProgressWheelBRX::StartAnimation()
{
    m_rotation = 0;
    m_timer.start();
    update();
}

void ProgressWheelBRX::StopAnimation()
{
    m_timer.stop();
    update();
}

void ProgressWheelBRX::Event_Paint(Graphics& g)
{
    // A frame stands for its angle and the angle half a turn on.
    const PicturePtr frame = ProjectPictures::Get(QStringLiteral("picBusyAnimated%1").arg(m_rotation % 180));
    if (frame) {
        const QImage image = frame->Composed();
        g.WithNativeContext([&](QPainter& p) {
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(QRect(0, 0, width(), height()), image);
        });
    }
    CanvasBRX::Event_Paint(g);
}
