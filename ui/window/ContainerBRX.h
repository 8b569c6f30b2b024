#pragma once
#include <QWidget>

#include <functional>

// The base of the panes and embedded containers. It keeps `isActive` in step
// with its window's activation, repaints its self-drawn controls and lists when
// that changes, runs the control size check when it opens, and restarts the
// undo histories of its text controls on request.
//
// Open runs once: when its window opens, on its own first show, or on the next
// pass of the event loop, whichever comes first.
class ContainerBRX : public QWidget {
    Q_OBJECT
public:
    explicit ContainerBRX(QWidget* parent = nullptr);
    ~ContainerBRX() override;

    struct Events {
        std::function<void()> Open;
        std::function<void()> Activate;
        std::function<void()> Deactivate;
        std::function<void()> Resizing;
        std::function<void()> Resized;
        // The window that holds the container is closing.
        std::function<void()> Close;
    } events;

    bool isActive = false;

    virtual void Event_Deactivate();
    virtual void Event_Activate();
    virtual void Event_Resized();
    virtual void Event_Resizing();
    virtual void Event_Open();
    virtual void Event_Close();
    virtual void ResetUndo();
    virtual void ActivateDeactivate();
    virtual void PerformActivation();

    // Runs Open now if it has not run yet (nested containers first).
    void EnsureOpenBRX();
    bool HasOpenedBRX() const { return m_opened; }
    // The container's own controls, as WindowBRX::ControlsOf lists them.
    QList<QWidget*> ControlsBRX() const;

    // The activation repaint shared with the window: from the last control to the
    // first, canvases are invalidated, lists have every cell invalidated, bevel
    // buttons are refreshed at once; nothing else is touched.
    static void RepaintForActivation(const QList<QWidget*>& controls);
    // The undo restart shared with the window.
    static void ResetUndoOf(const QList<QWidget*>& controls);

    void setVisible(bool visible) override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool m_opened = false;
};
