/*
 * Carries a pane through opening, activation, resizing and closing, and runs the matching callback
 * in events wherever one is set. Opening goes through EnsureOpenBRX, whose flag makes later calls
 * return at once. Qt's activation and resize events come in through event and resizeEvent and are
 * handed to virtual methods, so a subclass can extend a stage by overriding it.
 */
#include "ui/window/ContainerBRX.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QTimer>
#include <QToolButton>

#include "ui/window/LabelHeightKeeper.h"
#include "ui/window/UndoCapableControlBRX.h"
#include "ui/window/WindowBRX.h"

ContainerBRX::ContainerBRX(QWidget* parent) : QWidget(parent)
{
    // A container may come into its window after the window was shown (a pane made
    // when first chosen): its labels are kept from its own show on.
    LabelHeightKeeper::Keep(this);
    // Event_Open is virtual, and a call from this constructor would not reach a subclass's
    // override. With this as the context, the call is dropped if the container is destroyed first.
    QTimer::singleShot(0, this, [this] { EnsureOpenBRX(); });
}

ContainerBRX::~ContainerBRX() = default;

QList<QWidget*> ContainerBRX::ControlsBRX() const
{
    return WindowBRX::ControlsOf(this);
}

void ContainerBRX::EnsureOpenBRX()
{
    if (m_opened) return;
    // Set before Event_Open, so a handler that shows this container comes back through setVisible
    // without opening it twice.
    m_opened = true;
    Event_Open();
}

void ContainerBRX::setVisible(bool visible)
{
    if (visible) EnsureOpenBRX();
    QWidget::setVisible(visible);
}

void ContainerBRX::Event_Open()
{
    const QList<QWidget*> controls = ControlsBRX();
    // Embedded containers open before the one that holds them.
    for (QWidget* c : controls)
        if (auto* inner = qobject_cast<ContainerBRX*>(c)) inner->EnsureOpenBRX();
    for (QWidget* c : controls) {
        WindowBRX::AdjustControlHeightForWin32BRX(c);
        WindowBRX::DebugCheckControlHeightsMacBRX(c);
    }
    if (events.Open) events.Open();
    // Opening counts as activation whatever the window's state. Activate runs after Open, so it
    // finds what Open has set up.
    isActive = true;
    if (events.Activate) events.Activate();
    ActivateDeactivate();
}

void ContainerBRX::Event_Activate()
{
    isActive = true;
    ActivateDeactivate();
    if (events.Activate) events.Activate();
}

void ContainerBRX::Event_Deactivate()
{
    isActive = false;
    ActivateDeactivate();
    if (events.Deactivate) events.Deactivate();
}

void ContainerBRX::Event_Resized()
{
    if (events.Resized) events.Resized();
}

void ContainerBRX::Event_Resizing()
{
    if (events.Resizing) events.Resizing();
}

void ContainerBRX::Event_Close()
{
    // Inner containers close first, so their handlers run before the outer one's Close.
    for (QWidget* c : ControlsBRX())
        if (auto* inner = qobject_cast<ContainerBRX*>(c)) inner->Event_Close();
    if (events.Close) events.Close();
}

void ContainerBRX::ResetUndo()
{
    ResetUndoOf(ControlsBRX());
}

void ContainerBRX::ActivateDeactivate()
{
    RepaintForActivation(ControlsBRX());
}

void ContainerBRX::PerformActivation()
{
    isActive = true;
}

void ContainerBRX::RepaintForActivation(const QList<QWidget*>& controls)
{
    for (qsizetype i = controls.size() - 1; i >= 0; --i) {
        QWidget* c = controls[i];
        if (c->inherits("CanvasBRX")) {
            c->update();
        } else if (auto* list = qobject_cast<QAbstractScrollArea*>(c)) {
            // A scroll area draws its content on the viewport, a separate child widget, so
            // updating the area alone would not redraw the cells.
            list->viewport()->update();
        } else if (qobject_cast<QToolButton*>(c)) {
            c->repaint();
        }
    }
}

void ContainerBRX::ResetUndoOf(const QList<QWidget*>& controls)
{
    for (QWidget* c : controls) {
        if (auto* undo = dynamic_cast<UndoCapableControlBRX*>(c)) {
            undo->ResetHistory();
            undo->ForceCheckTextChanged();
        }
    }
}

bool ContainerBRX::event(QEvent* e)
{
    // The window's activation reaches every widget in it.
    if (e->type() == QEvent::WindowActivate)
        Event_Activate();
    else if (e->type() == QEvent::WindowDeactivate)
        Event_Deactivate();
    return QWidget::event(e);
}

void ContainerBRX::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Event_Resized();
}
