#include "ui/controls/CanvasBRX.h"

#include <QEvent>

#include "ui/graphics/ExtensionGraphics.h"
#include "ui/graphics/Graphics.h"
#include "ui/window/ExtensionRectControl.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

int whole(double v)
{
    return static_cast<int>(v);
}

}  // namespace

CanvasBRX::CanvasBRX(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAutoFillBackground(m_eraseBackground);
}

CanvasBRX::~CanvasBRX() = default;

void CanvasBRX::SetBackdropBRX(PictureBRXPtr backdrop)
{
    mBackdropBRX = std::move(backdrop);
    Invalidate(m_eraseBackground);
}

void CanvasBRX::SetEraseBackground(bool erase)
{
    m_eraseBackground = erase;
    setAutoFillBackground(erase);
}

void CanvasBRX::Invalidate(bool /*erase*/)
{
    // Qt repaints whole widgets; erasing follows the control's own setting.
    update();
}

void CanvasBRX::Open()
{
    if (m_opened) return;
    m_opened = true;
    Event_Open();
}

int CanvasBRX::BackingScaleFactorOf(const QWidget* widget)
{
    return static_cast<int>(ExtensionRectControl::BackingScaleFactorBRX(widget));
}

bool CanvasBRX::CheckMouseWithin(int x, int y) const
{
    return x >= 0 && x <= width() - 1 && y >= 0 && y <= height() - 1;
}

void CanvasBRX::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    Graphics g(painter, width(), height());
    if (mBackdropBRX && mBackdropBRX->Pic) {
        const int w1 = mBackdropBRX->Pic->Width();
        const int h1 = mBackdropBRX->Pic->Height();
        const int x = whole((width() - w1) / 2.0);
        const int y = whole((height() - h1) / 2.0);
        // A control that is not placed in a window yet draws at scale 1.
        const int scale = parentWidget() ? BackingScaleFactorOf(this) : 1;
        ExtensionGraphics::DrawPictureBRX(g, mBackdropBRX, x, y, scale);
    }
    Event_Paint(g);
}

void CanvasBRX::handlePress(int x, int y)
{
    MouseIsWithin = CheckMouseWithin(x, y);
    MouseIsDown = true;
    Event_MouseDown(x, y);  // the press is claimed whatever the answer
}

// Every button's press is the framework's MouseDown, claimed whatever the owner
// answers, and its release the MouseUp.
void CanvasBRX::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint p = event->position().toPoint();
    handlePress(p.x(), p.y());
}

void CanvasBRX::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt reports the second press of a double click here instead of as a press;
    // it is still a press and runs the whole press path first.
    event->accept();
    const QPoint p = event->position().toPoint();
    handlePress(p.x(), p.y());
    Event_DoubleClick(p.x(), p.y());
}

void CanvasBRX::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint p = event->position().toPoint();
    MouseIsWithin = CheckMouseWithin(p.x(), p.y());
    MouseIsDown = false;
    Event_MouseUp(p.x(), p.y());
}

void CanvasBRX::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint p = event->position().toPoint();
    MouseIsWithin = CheckMouseWithin(p.x(), p.y());
    if (MouseIsDown && event->buttons() != Qt::NoButton)
        Event_MouseDrag(p.x(), p.y());
    else
        Event_MouseMove(p.x(), p.y());
}

void CanvasBRX::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    MouseIsWithin = true;
    Event_MouseEnter();
}

void CanvasBRX::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    MouseIsWithin = false;
    Event_MouseExit();
}

bool CanvasBRX::event(QEvent* event)
{
    // Qt passes a window's activation down to its children as these two events (a
    // child never sees ActivationChange). Canvases draw dimmed in a window that is not
    // active, and Qt repaints on activation only when the palette differs, so without
    // this a window activated after its first paint would keep its dimmed controls.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        update();
        if (event->type() == QEvent::WindowActivate)
            Event_Activate();
        else
            Event_Deactivate();
    }
    return handled;
}

void CanvasBRX::showEvent(QShowEvent* event)
{
    Open();
    QWidget::showEvent(event);
}

void CanvasBRX::dragEnterEvent(QDragEnterEvent* event)
{
    const bool refused = events.DragEnter ? events.DragEnter(*event) : false;
    if (refused)
        event->ignore();
    else
        event->acceptProposedAction();
}

void CanvasBRX::dragMoveEvent(QDragMoveEvent* event)
{
    const bool refused = events.DragOver ? events.DragOver(*event) : false;
    if (refused)
        event->ignore();
    else
        event->acceptProposedAction();
}

void CanvasBRX::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
    if (events.DragExit) events.DragExit();
}

void CanvasBRX::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    if (events.DropObject) events.DropObject(*event);
}

void CanvasBRX::Event_Paint(Graphics& g)
{
    if (events.Paint) events.Paint(g);
}

bool CanvasBRX::Event_MouseDown(int x, int y)
{
    return events.MouseDown ? events.MouseDown(x, y) : false;
}

void CanvasBRX::Event_MouseUp(int x, int y)
{
    if (events.MouseUp) events.MouseUp(x, y);
}

void CanvasBRX::Event_MouseDrag(int x, int y)
{
    if (events.MouseDrag) events.MouseDrag(x, y);
}

void CanvasBRX::Event_MouseEnter()
{
    if (events.MouseEnter) events.MouseEnter();
}

void CanvasBRX::Event_MouseExit()
{
    if (events.MouseExit) events.MouseExit();
}

void CanvasBRX::Event_MouseMove(int x, int y)
{
    if (events.MouseMove) events.MouseMove(x, y);
}

void CanvasBRX::Event_Deactivate()
{
    if (events.Deactivate) events.Deactivate();
}

void CanvasBRX::Event_Activate()
{
    if (events.Activate) events.Activate();
}

void CanvasBRX::Event_Open()
{
    if (events.Open) events.Open();
}

void CanvasBRX::Event_DoubleClick(int x, int y)
{
    if (events.DoubleClick) events.DoubleClick(x, y);
}
