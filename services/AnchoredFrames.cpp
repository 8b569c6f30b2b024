#include "services/AnchoredFrames.h"

#include <QEvent>

AnchoredFrames::AnchoredFrames(QWidget* container, QSize designSize)
    : QObject(container), m_container(container), m_design(designSize)
{
    container->installEventFilter(this);
}

void AnchoredFrames::Add(QWidget* control, const QRect& frame, int edges)
{
    m_entries.append({control, frame, edges});
    control->setGeometry(frame);
}

void AnchoredFrames::Apply()
{
    const int dw = m_container->width() - m_design.width();
    const int dh = m_container->height() - m_design.height();
    for (const Entry& e : m_entries) {
        if (!e.control) continue;
        QRect r = e.frame;
        // Anchored to both edges of an axis it stretches; to the far edge only, it moves.
        if ((e.edges & Left) && (e.edges & Right))
            r.setWidth(qMax(0, r.width() + dw));
        else if (e.edges & Right)
            r.moveLeft(r.left() + dw);
        if ((e.edges & Top) && (e.edges & Bottom))
            r.setHeight(qMax(0, r.height() + dh));
        else if (e.edges & Bottom)
            r.moveTop(r.top() + dh);
        e.control->setGeometry(r);
    }
}

bool AnchoredFrames::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_container && event->type() == QEvent::Resize) Apply();
    return QObject::eventFilter(watched, event);
}
