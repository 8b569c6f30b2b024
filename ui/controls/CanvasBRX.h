#pragma once
#include "ui/graphics/PictureBRX.h"

#include <QWidget>

#include <functional>

class Graphics;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

// Base class of every custom-drawn control: a canvas with a backdrop held at two
// resolutions, drawn centred at the window's backing scale factor, and two flags
// saying whether the pointer is over the control and whether the button is held
// on it. Each framework event updates the flags first and is then raised to the
// owner through `events`. A subclass handles those events by overriding the
// Event_ methods (whose defaults raise the event to the owner) and raises its own
// events of the same names through the same `events` struct.
class CanvasBRX : public QWidget {
    Q_OBJECT
public:
    explicit CanvasBRX(QWidget* parent = nullptr);
    ~CanvasBRX() override;

    struct Events {
        std::function<void(Graphics& g)> Paint;
        // The answer is ignored: the canvas claims every press.
        std::function<bool(int x, int y)> MouseDown;
        std::function<void(int x, int y)> MouseUp;
        std::function<void(int x, int y)> MouseDrag;
        std::function<void()> MouseEnter;
        std::function<void()> MouseExit;
        std::function<void(int x, int y)> MouseMove;
        std::function<void()> Deactivate;
        std::function<void()> Activate;
        // Framework events the base passes on untouched.
        std::function<void()> Open;
        std::function<void(int x, int y)> DoubleClick;
        // Drops, for canvases that accept them (setAcceptDrops). DragEnter and
        // DragOver answer true to refuse the drag; without a handler it is taken.
        std::function<bool(QDragEnterEvent& event)> DragEnter;
        std::function<bool(QDragMoveEvent& event)> DragOver;
        std::function<void()> DragExit;
        std::function<void(QDropEvent& event)> DropObject;
    } events;

    bool MouseIsWithin = false;
    bool MouseIsDown = false;

    PictureBRXPtr BackdropBRX() const { return mBackdropBRX; }
    // Stores the pair itself (nullptr removes the backdrop) and invalidates the
    // control with its EraseBackground setting, also when the pair is the same.
    void SetBackdropBRX(PictureBRXPtr backdrop);

    // Whether the control is erased to its window's background before it paints.
    bool EraseBackground() const { return m_eraseBackground; }
    void SetEraseBackground(bool erase);
    // Marks the whole control for repainting.
    void Invalidate(bool erase);

    // Runs the framework's Open of the control once: the window calls it while it
    // opens; otherwise it runs at the control's first show.
    void Open();
    bool IsOpen() const { return m_opened; }

    // The backing scale factor of the window that finally holds the widget: its
    // device-pixel ratio as 1 or 2; 1 for a widget that is in no window.
    static int BackingScaleFactorOf(const QWidget* widget);

protected:
    // Handlers of the canvas's events; each default raises the event to the owner.
    virtual void Event_Paint(Graphics& g);
    virtual bool Event_MouseDown(int x, int y);
    virtual void Event_MouseUp(int x, int y);
    virtual void Event_MouseDrag(int x, int y);
    virtual void Event_MouseEnter();
    virtual void Event_MouseExit();
    virtual void Event_MouseMove(int x, int y);
    virtual void Event_Deactivate();
    virtual void Event_Activate();
    virtual void Event_Open();
    virtual void Event_DoubleClick(int x, int y);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool CheckMouseWithin(int x, int y) const;
    void handlePress(int x, int y);

    PictureBRXPtr mBackdropBRX;
    bool m_eraseBackground = true;
    bool m_opened = false;
};
