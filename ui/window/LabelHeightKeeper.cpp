#include "ui/window/LabelHeightKeeper.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <algorithm>

#include "ui/window/ExtensionRectControl.h"

namespace {

// On a root: it has its keeper. On a label or a label's parent: watched.
const char* const kKeptProperty = "brxLabelHeightKept";

// A label in a layout takes the height its size hint asks of that layout.
bool placedByLayout(const QLabel* label)
{
    const QWidget* parent = label->parentWidget();
    return !parent || parent->layout();
}

bool watchOnce(QObject* object, QObject* keeper)
{
    if (object->property(kKeptProperty).toBool()) return false;
    object->setProperty(kKeptProperty, true);
    object->installEventFilter(keeper);
    return true;
}

}  // namespace

LabelHeightKeeper::LabelHeightKeeper(QWidget* root) : QObject(root), m_root(root)
{
    root->installEventFilter(this);
}

void LabelHeightKeeper::Keep(QWidget* root)
{
    if (!root || root->property(kKeptProperty).toBool()) return;
    root->setProperty(kKeptProperty, true);
    new LabelHeightKeeper(root);
}

void LabelHeightKeeper::Fit(QLabel* label)
{
    if (!label || placedByLayout(label)) return;
    QRect frame = label->geometry();
    const int needed = ExtensionRectControl::GetBestHeightBRX(label);
    const int missing = needed - frame.height();
    if (missing <= 0) return;
    // The room between the label and the controls above and below it (those across
    // whose width it lies), and the edges of what holds it.
    const QWidget* parent = label->parentWidget();
    int roomAbove = frame.top();
    int roomBelow = parent->height() > 0 ? parent->height() - frame.bottom() - 1 : missing;
    for (const QObject* object : parent->children()) {
        const auto* other = qobject_cast<const QWidget*>(object);
        if (!other || other == label || other->isWindow()) continue;
        const QRect near = other->geometry();
        if (near.right() < frame.left() || near.left() > frame.right()) continue;
        if (near.bottom() < frame.top())
            roomAbove = std::min(roomAbove, frame.top() - near.bottom() - 1);
        else if (near.top() > frame.bottom())
            roomBelow = std::min(roomBelow, near.top() - frame.bottom() - 1);
    }
    // A label that names no vertical alignment draws its text at its top.
    const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
    int above = missing / 2;
    if (!vertical || (vertical & Qt::AlignTop))
        above = 0;
    else if (vertical & Qt::AlignBottom)
        above = missing;
    // Where its own side lacks room, it grows into the other's; where both lack it,
    // it takes all the room above and runs on below.
    const int leastAbove = std::max(0, missing - std::max(0, roomBelow));
    const int mostAbove = std::clamp(roomAbove, 0, missing);
    above = leastAbove > mostAbove ? mostAbove : std::clamp(above, leastAbove, mostAbove);
    frame.setTop(frame.top() - above);
    frame.setHeight(needed);
    label->setGeometry(frame);
}

void LabelHeightKeeper::watchLabels()
{
    for (QLabel* label : m_root->findChildren<QLabel*>()) {
        if (placedByLayout(label)) continue;
        watchOnce(label, this);
        watchOnce(label->parentWidget(), this);
        Fit(label);
    }
}

void LabelHeightKeeper::fitLabelsOf(QObject* parent)
{
    for (QLabel* label : parent->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->property(kKeptProperty).toBool()) Fit(label);
}

bool LabelHeightKeeper::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
        case QEvent::Show:
            if (watched == m_root)
                watchLabels();
            else if (auto* label = qobject_cast<QLabel*>(watched))
                Fit(label);
            break;
        case QEvent::Resize:
            if (auto* label = qobject_cast<QLabel*>(watched)) Fit(label);
            break;
        case QEvent::FontChange:
        case QEvent::StyleChange:
            // The label takes the new font or style when this event reaches it, after
            // this filter: measured once it has.
            if (auto* label = qobject_cast<QLabel*>(watched))
                QMetaObject::invokeMethod(
                    this, [label = QPointer<QLabel>(label)] { Fit(label); }, Qt::QueuedConnection);
            break;
        case QEvent::LayoutRequest:
            // A child's size hint changed: a label's text, most often.
            fitLabelsOf(watched);
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
