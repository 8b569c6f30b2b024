#include "ui/window/FocusRingBRX.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

namespace FocusRingBRX {
namespace {

const char* const kRingedProperty = "brxFocusRing";
// The focus came from the keyboard and no click has been made in the control since.
const char* const kKeyboardProperty = "brxFocusFromKeyboard";

// The ring itself: a sibling of the control above it, which takes no clicks and no
// focus. It exists only while it shows, so that it never counts among a window's
// controls otherwise.
class Ring : public QWidget {
public:
    explicit Ring(QWidget* control) : QWidget(control->parentWidget()), m_control(control)
    {
        setObjectName(QStringLiteral("brxFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        connect(control, &QObject::destroyed, this, &QObject::deleteLater);
        Follow();
        show();
    }

    QWidget* Control() const { return m_control; }

    void Follow()
    {
        if (!m_control) return;
        setGeometry(m_control->geometry().adjusted(-kOutset, -kOutset, kOutset, kOutset));
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = m_control ? m_control->palette().color(QPalette::Active, QPalette::Highlight)
                                 : palette().color(QPalette::Highlight);
        color.setAlpha(200);
        // Two points wide, with the background showing between it and the control,
        // so that it stands out from a control of its own colour.
        painter.setPen(QPen(color, 2.0));
        painter.setBrush(Qt::NoBrush);
        const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.drawRoundedRect(r, 5, 5);
    }

private:
    QPointer<QWidget> m_control;
};

QPointer<Ring>& currentRing()
{
    static QPointer<Ring> ring;
    return ring;
}

void hideRing()
{
    if (QPointer<Ring>& ring = currentRing()) {
        ring->hide();
        ring->deleteLater();
        ring = nullptr;
    }
}

void showRing(QWidget* control)
{
    if (!control->parentWidget() || !control->isVisible()) return;
    QPointer<Ring>& ring = currentRing();
    if (ring && ring->Control() == control) {
        ring->Follow();
        return;
    }
    hideRing();
    ring = new Ring(control);
}

bool fromKeyboard(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// A reason that leaves the control's state as it was: the window, a menu or a
// popup took the focus for a moment and gives it back.
bool passing(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason;
}

class Watcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* control = qobject_cast<QWidget*>(watched);
        if (!control) return false;
        // A scroll area takes its clicks in its viewport.
        if (!control->property(kRingedProperty).toBool()) {
            if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return false;
            control = control->parentWidget();
            if (!control) return false;
        }
        switch (event->type()) {
            case QEvent::FocusIn: {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                if (fromKeyboard(reason))
                    control->setProperty(kKeyboardProperty, true);
                else if (!passing(reason))
                    control->setProperty(kKeyboardProperty, false);
                if (control->property(kKeyboardProperty).toBool()) showRing(control);
                break;
            }
            case QEvent::FocusOut:
                if (!passing(static_cast<QFocusEvent*>(event)->reason()))
                    control->setProperty(kKeyboardProperty, false);
                if (RingedControl() == control) hideRing();
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                control->setProperty(kKeyboardProperty, false);
                if (RingedControl() == control) hideRing();
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::ZOrderChange:
                if (RingedControl() == control) currentRing()->Follow();
                break;
            case QEvent::Hide:
            case QEvent::ParentChange:
                if (RingedControl() == control) hideRing();
                break;
            default:
                break;
        }
        return false;
    }
};

Watcher& watcher()
{
    static Watcher* instance = new Watcher();
    return *instance;
}

}  // namespace

void DrawRingFor(QWidget* control)
{
    if (!control || control->property(kRingedProperty).toBool()) return;
    control->setProperty(kRingedProperty, true);
    control->installEventFilter(&watcher());
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) area->viewport()->installEventFilter(&watcher());
}

QWidget* RingedControl()
{
    const QPointer<Ring>& ring = currentRing();
    return ring && ring->isVisible() ? ring->Control() : nullptr;
}

}  // namespace FocusRingBRX
