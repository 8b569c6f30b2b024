#pragma once
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QString>

#include <cstdint>
#include <functional>

#include "platform/core/fs/FolderItem.h"
#include "platform/gui/MenuCommandTarget.h"
#include "ui/window/WindowDimensionsBRX.h"

class QPainter;
class TimerWindowResizeWait;
class TimerWindowResizeRefresh;
class WindowToolbarBRX;

// The base of every window of the application. It stands on QMainWindow (the
// content area is the central widget, a toolbar can attach) and gives each
// window the framework's events, the standard Window and File menu commands,
// hiding of floating windows while it is shown within another window, frame
// placement with a settle wait, and the native style flags.
//
// Events: a subclass overrides the virtual Event_* handlers (calling the base)
// or an owner fills `events`; the base does its own work first and then raises
// the event of the same name. Open runs once, at the end of construction: on the
// first show, or on the next pass of the event loop, whichever comes first.
//
// Windows delete themselves when they close (WA_DeleteOnClose): create them with
// new and hold them through QPointer.
class WindowBRX : public QMainWindow, public MenuCommandTarget {
    Q_OBJECT
public:
    // The framework's frame types.
    enum FrameType : int32_t {
        DocumentWindow = 0,
        MovableModal = 1,
        ModalDialog = 2,
        FloatingWindow = 3,
        PlainBox = 4,
        ShadowedBox = 5,
        RoundedWindow = 6,
        GlobalFloatingWindow = 7,
        SheetWindow = 8,
        TexturedWindow = 9,
        DrawerWindow = 10,
        ModelessDialog = 11,
    };

    explicit WindowBRX(FrameType frame = DocumentWindow, QWidget* parent = nullptr);
    ~WindowBRX() override;

    struct Events {
        std::function<void()> Activate;
        std::function<void()> Deactivate;
        std::function<void()> Open;
        std::function<void()> Moved;
        std::function<void()> Restore;
        std::function<void()> EnableMenuItems;
        std::function<void()> Maximize;
        std::function<void()> Close;
        std::function<void()> Resized;
        std::function<void()> Resizing;
        std::function<void()> PositioningComplete;
        std::function<void(QPainter& g)> Paint;
        // True keeps the window open; no handler lets it close.
        std::function<bool(bool appQuitting)> CancelClose;
    } events;

    // --- fields of the base window
    bool IsMaximizedBRX = false;
    bool IncludeInWindowMenu = true;
    bool ClosedForSureBRX = false;
    bool HideFloatersWhenShowWithin = true;
    // The framework's document-changed flag; the quit sequence clears it before
    // it closes a window a second time.
    bool ContentsChanged = false;

    FrameType Frame() const { return m_frame; }
    // The window's number for the Window menu; unique for the run, never reused.
    int32_t HandleBRX() const { return m_handle; }
    bool HasOpenedBRX() const { return m_opened; }

    // The application's open windows, front to back (index 0 in front). A window
    // is open from its construction until its Close event has run.
    static QList<WindowBRX*> WindowsFrontToBack();
    static WindowBRX* WindowWithHandle(int32_t handle);
    // Set by the quit sequence; CancelClose receives it.
    static void SetApplicationQuitting(bool quitting);
    static bool ApplicationQuitting();

    // Runs Open now if it has not run yet.
    void EnsureOpenBRX();
    // Closes the window without asking CancelClose: the quit sequence's second
    // close of a window that refused the first. False when it was closed already.
    bool ForceCloseBRX();

    // --- framework event handlers
    virtual void Event_Deactivate();
    virtual void Event_Open();
    virtual void Event_Maximize();
    virtual void Event_Restore();
    virtual void Event_EnableMenuItems();
    virtual void Event_Close();
    virtual void Event_Resized();
    virtual void Event_Resizing();
    virtual void Event_Moved();
    virtual void Event_Activate();
    virtual void Event_Paint(QPainter& g);
    virtual bool Event_CancelClose(bool appQuitting);

    // --- menu handlers; each returns true (handled)
    virtual bool WindowMinimize();
    virtual bool WindowZoom();
    virtual bool FileClose();
    virtual bool ViewHideShowToolbar();
    virtual bool ViewCustomizeToolbar();
    // Binds the five items "WindowMinimize", "WindowZoom", "FileClose",
    // "ViewHideShowToolbar" and "ViewCustomizeToolbar" to the handlers above.
    // The constructor does it; a subclass may replace single handlers after.
    void AddBaseMenuHandlers();

    // --- frame placement
    virtual void PositioningComplete();
    virtual void PositionWindowStrBRX(const QString& top, const QString& left, const QString& width,
                                      const QString& height);
    // Keep a wanted frame on the screens / within the size limits (flags ignored).
    void FixTopLeftBRX(WindowDimensionsBRX& dims);
    void FixWidthHeightBRX(WindowDimensionsBRX& dims);
    virtual void SetWindowCenterBRX();
    // Centres the window on a screen's available area: the preferred screen when one
    // is given, else the screen of the visible window in front of the others, else
    // its own. Dialogs call it when they are first shown.
    void CenterOnFrontScreenBRX(QScreen* preferred = nullptr);
    virtual int32_t ScreenIndexBRX();
    virtual void GetWindowRect(int32_t& top, int32_t& left, int32_t& width, int32_t& height);
    virtual int32_t GetWindowFrameHeight();
    virtual int32_t GetWindowMenuBarHeightBRX();

    // The content area's frame (without the title bar), in points.
    int32_t Top() const;
    int32_t Left() const;
    int32_t Width() const;
    int32_t Height() const;
    virtual void SetTop(int32_t value);
    virtual void SetLeft(int32_t value);
    virtual void SetWidth(int32_t value);
    virtual void SetHeight(int32_t value);
    // The designed size limits; they hold whether or not the user may resize.
    int32_t MinWidth() const { return m_minWidth; }
    int32_t MinHeight() const { return m_minHeight; }
    int32_t MaxWidth() const { return m_maxWidth; }
    int32_t MaxHeight() const { return m_maxHeight; }
    void SetMinimumSizeBRX(int32_t width, int32_t height);
    void SetMaximumSizeBRX(int32_t width, int32_t height);

    // --- native style and state
    // The file the window stands for. Title bars show no file here: the window
    // keeps it and gives it back, whichever way it is asked.
    virtual FolderItem GetWindowFileBRX();
    virtual void SetWindowFileBRX(const FolderItem& file);
    virtual void MinimizeBRX();
    virtual void MaximizeBRX();
    virtual bool IsMinimizedBRX();
    virtual void Win32BringSelfForemostBRX() {}
    virtual bool ResizeableBRX() const;
    virtual void SetResizeableBRX(bool value);
    virtual bool HasCloseBoxBRX() const;
    virtual void SetHasCloseBoxBRX(bool value);
    virtual bool HasMinimizeBoxBRX() const;
    virtual void SetHasMinimizeBoxBRX(bool value);
    virtual bool HasMaximizeBoxBRX() const;
    virtual void SetHasMaximizeBoxBRX(bool value);
    // The native style mask built from the flags (2 close, 4 minimise, 8 resize,
    // 1 titled), for code that compares whole masks.
    int32_t StyleMaskBRX() const;
    // 1 utility window, 2 alert panel, 3 document window; read back as the native
    // value (4, 5, 3; 0 before any). There are no open and close animations here:
    // the value is kept and nothing else happens.
    int32_t AnimationStyle() const { return m_animationBehavior; }
    void SetAnimationStyle(int32_t style);
    static bool GetBestControlRectBRX(QWidget* control, int32_t& width, int32_t& height);

    // --- control size check (debug output only)
    static void AdjustControlHeightForWin32BRX(QWidget* control);
    static void DebugCheckControlHeightsMacBRX(QWidget* control);

    // --- toolbar
    virtual WindowToolbarBRX* GetToolbarBRX();

    // --- showing
    // Shows the window in front; with activateApp, an agent application (its
    // Info.plist says "NSUIElement") is brought to the front as well.
    void Show(bool activateApp);
    // Application-modal show; returns when the window has closed.
    void ShowModal();
    // A sheet of the parent's window, modal to that window; returns when closed.
    // Floating windows are hidden until this window closes.
    void ShowModalWithin(QWidget* parent);
    // A sheet of the parent's window; returns at once.
    void ShowWithin(QWidget* parent, int32_t facing);
    // Restarts the undo history of every undo-capable text control on the window.
    void ResetUndo();

    // The controls on the window as the framework lists them: depth first, in
    // creation order, through plain grouping widgets but not into embedded
    // containers (a ContainerBRX is listed itself; its controls are its own).
    QList<QWidget*> ControlsBRX() const;
    static QList<QWidget*> ControlsOf(const QWidget* root);

    // How modal shows wait. The real one shows the window and runs an event loop
    // until it closes; tests replace it so nothing blocks. Returns the previous one.
    using ModalRunner = std::function<void(WindowBRX& window)>;
    static ModalRunner SetModalRunner(ModalRunner runner);
    static void RunModalLoop(WindowBRX& window);

    // How a window is made the active one, which also brings the application to the
    // front: only Show(true) of an agent application and ActivateApplication do it.
    // Tests replace it to see when that happens. Returns the previous one.
    using WindowActivator = std::function<void(QWidget& window)>;
    static WindowActivator SetWindowActivator(WindowActivator activator);
    static void ActivateWindowBRX(QWidget& window);

    // MenuCommandTarget
    void EnableMenuItemsBRX() override { Event_EnableMenuItems(); }

signals:
    // After the Close event has run.
    void WindowClosedBRX();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

public:
    void setVisible(bool visible) override;

private:
    void InitializeWindow();
    void ActivateDeactivate();
    void hideFloatingWindows();
    void showWithinParent(QWidget* parent);
    void applyGeometry(const QRect& r);
    void applyFlags();
    void moveToFront();
    void takeFocusWithinApplication();

    FrameType m_frame;
    int32_t m_handle;
    bool m_opened = false;
    bool m_forcing = false;
    bool m_initialized = false;
    bool m_resizable = true;
    bool m_closeBox = true;
    bool m_minimizeBox = true;
    bool m_maximizeBox = true;
    int32_t m_animationBehavior = 0;
    int32_t m_minWidth = 0;
    int32_t m_minHeight = 0;
    int32_t m_maxWidth = 32000;
    int32_t m_maxHeight = 32000;
    FolderItem xAssociatedFileWin32;
    QList<QPointer<QWidget>> m_hiddenWindows;  // weak: a window closed meanwhile stays gone
    QPointer<TimerWindowResizeWait> tmrWindowResizeWait;
    QPointer<TimerWindowResizeRefresh> tmrWindowResizeRefresh;
};
