/*
 * Runs a top-level window on QMainWindow: its opening and closing, its place in the front-to-back
 * list, its frame limits and the modal ways of showing it. Qt's events arrive in the overridden
 * handlers, which pass them to the Event_ methods, and these call the matching function in events
 * if one is set. Opening happens once, before the first show. A frame given as text goes through
 * the two Fix methods to the resize-wait timer, which reports back through PositioningComplete.
 * Closing sets ClosedForSureBRX, which keeps the close events from running twice and takes the
 * window out of the lists handed to callers.
 */
#include "ui/window/WindowBRX.h"

#include "core/files/FolderItemExtension.h"

#include "core/convert/CoreFoundationExtension.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/core/values/CLocale.h"
#include "platform/core/values/InfoPlistFile.h"
#include "platform/gui/MenuBarBRX.h"
#include "platform/gui/ScreenList.h"
#include "ui/window/ContainerBRX.h"
#include "ui/window/CoreBasicUI.h"
#include "ui/window/ExtensionRectControl.h"
#include "ui/window/LabelHeightKeeper.h"
#include "ui/window/TimerWindowResizeRefresh.h"
#include "ui/window/TimerWindowResizeWait.h"
#include "ui/window/UndoCapableControlBRX.h"
#include "ui/window/WindowDebugLog.h"
#include "ui/window/WindowToolbarBRX.h"

namespace {

// Open windows, front to back.
QList<QPointer<WindowBRX>>& windowOrder()
{
    // The entries are QPointers, so a destroyed window leaves a null entry, not a dangling one;
    // pruneOrder drops these before the list is read.
    static QList<QPointer<WindowBRX>> order;
    return order;
}

void pruneOrder()
{
    windowOrder().removeIf([](const QPointer<WindowBRX>& w) { return w.isNull(); });
}

int32_t& handleCounter()
{
    // The constructor increments before it reads, so the first window gets handle 1.
    static int32_t counter = 0;
    return counter;
}

bool& quittingFlag()
{
    static bool quitting = false;
    return quitting;
}

WindowBRX::ModalRunner& modalRunner()
{
    static WindowBRX::ModalRunner runner;
    return runner;
}

WindowBRX::WindowActivator& windowActivator()
{
    static WindowBRX::WindowActivator activator;
    return activator;
}

// The framework's reading of a number from text: leading blanks skipped, the
// longest number at the start taken, anything else 0; with a decimal point in every
// locale.
int32_t numberFromText(const QString& text)
{
    // "12.9px" gives 12, "-3.7" gives -3 and "abc" gives 0. "1e999" reads as infinity and so gives
    // 0 too, while "1e12" is finite and ends at the largest int32_t.
    const QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.isEmpty()) return 0;
    char* end = nullptr;
    const double v = ::strtod_l(bytes.constData(), &end, CLocale::Handle());
    if (end == bytes.constData() || !std::isfinite(v)) return 0;
    const double t = std::trunc(v);
    // The limits are tested before the cast, because converting a double outside the range of
    // int32_t is undefined behaviour.
    if (t >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (t <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(t);
}

// A plain grouping widget whose children count as the window's own controls.
bool isGroupingWidget(const QWidget* w)
{
    // The exact class name is compared, so a subclass with its own Q_OBJECT counts as one control
    // and is not searched. A subclass without Q_OBJECT reports its base's name and is searched
    // like the base.
    const char* name = w->metaObject()->className();
    return qstrcmp(name, "QWidget") == 0 || qstrcmp(name, "QGroupBox") == 0 || qstrcmp(name, "QFrame") == 0 ||
           qstrcmp(name, "QStackedWidget") == 0 || qstrcmp(name, "QTabWidget") == 0 || qstrcmp(name, "QSplitter") == 0;
}

void collectControls(const QWidget* root, QList<QWidget*>& out)
{
    // Depth first: a grouping widget is listed itself, followed by what it holds. A ContainerBRX
    // is listed but not entered, and child windows are left out with all their contents.
    for (QObject* o : root->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow()) continue;
        out.append(w);
        if (!qobject_cast<ContainerBRX*>(w) && isGroupingWidget(w)) collectControls(w, out);
    }
}

bool readAgentFlag()
{
    // The bundle's Info.plist sits beside the executable's folder (Contents/MacOS).
    // By the one rule of every reader of an Info.plist: a regular file of at most
    // 16 MiB, a pipe in its place never waited for.
    const CFObject root = CFObject::AdoptNode(InfoPlistFile::ReadDictionary(
        QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/../Info.plist")).constData()));
    const CFObject flag = root.Value(QStringLiteral("NSUIElement"));
    // Without the key the application counts as an ordinary one, not as an agent.
    if (flag.IsNil()) return false;
    return CoreFoundationExtension::ToBooleanBRX(flag, QStringLiteral("NSUIElement"), false);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and the window list

WindowBRX::WindowBRX(FrameType frame, QWidget* parent)
    : QMainWindow(parent), m_frame(frame), m_handle(++handleCounter())
{
    InitializeWindow();
    // An accepted close also deletes the window, so code that keeps a pointer beyond that needs a
    // QPointer, as RunModalLoop has.
    setAttribute(Qt::WA_DeleteOnClose, true);
    // Modal, sheet and box frames start without the three title bar buttons; the other frames keep
    // the members' defaults. This must come before applyFlags, which turns the members into window
    // flags.
    switch (frame) {
        case MovableModal:
        case ModalDialog:
            m_minimizeBox = false;
            m_maximizeBox = false;
            m_closeBox = false;
            break;
        case SheetWindow:
        case PlainBox:
        case ShadowedBox:
            m_minimizeBox = false;
            m_maximizeBox = false;
            m_closeBox = false;
            break;
        default:
            break;
    }
    applyFlags();
    windowOrder().append(this);  // behind the windows already open until shown
    // The static's initialiser runs once, with the first window made. The provider it installs
    // answers with the front window at the time of asking, or null when none is open.
    static const bool providerSet = [] {
        MenuBarBRX::SetFrontWindowProvider([]() -> QWidget* { return WindowBRX::WindowsFrontToBack().value(0); });
        return true;
    }();
    (void)providerSet;
    if (MenuBarBRX* bar = MenuBarBRX::Instance()) bar->AttachShortcuts(this);
    AddBaseMenuHandlers();
    LabelHeightKeeper::Keep(this);
    // Open once construction has finished, unless the first show comes sooner.
    QTimer::singleShot(0, this, [this] { EnsureOpenBRX(); });
}

WindowBRX::~WindowBRX()
{
    // QPointers to this window are cleared only by a base class destructor, which runs after this
    // one, so the window takes its own entry out here.
    windowOrder().removeAll(QPointer<WindowBRX>(this));
    pruneOrder();
}

QList<WindowBRX*> WindowBRX::WindowsFrontToBack()
{
    // A closed window stays in the internal list until it is deleted; the ClosedForSureBRX test
    // below keeps it out of the result in the meantime.
    pruneOrder();
    QList<WindowBRX*> result;
    for (const QPointer<WindowBRX>& w : windowOrder())
        if (w && !w->ClosedForSureBRX) result.append(w.data());
    return result;
}

WindowBRX* WindowBRX::WindowWithHandle(int32_t handle)
{
    // Searches only windows that are not closed, so the handle of a closed window gives null even
    // while its object still exists.
    for (WindowBRX* w : WindowsFrontToBack())
        if (w->HandleBRX() == handle) return w;
    return nullptr;
}

void WindowBRX::SetApplicationQuitting(bool quitting)
{
    // closeEvent hands this flag to the CancelClose handler, so it has to be set before the
    // windows are asked to close.
    quittingFlag() = quitting;
}

bool WindowBRX::ApplicationQuitting()
{
    return quittingFlag();
}

void WindowBRX::moveToFront()
{
    auto& order = windowOrder();
    // Removed before it is put in front, so that a window stands in the list only once.
    order.removeAll(QPointer<WindowBRX>(this));
    order.prepend(this);
}

void WindowBRX::InitializeWindow()
{
    // Called from several places, some of them event handlers, so it has to be harmless when
    // repeated: the timers are made once and belong to the window as children.
    if (m_initialized) return;
    m_initialized = true;
    tmrWindowResizeWait = new TimerWindowResizeWait(this);
    tmrWindowResizeRefresh = new TimerWindowResizeRefresh(this);
}

void WindowBRX::EnsureOpenBRX()
{
    if (m_opened) return;
    // Set before the event runs, so an Open handler that shows the window, and so comes back here
    // through setVisible, does not open it a second time.
    m_opened = true;
    Event_Open();
}

QList<QWidget*> WindowBRX::ControlsOf(const QWidget* root)
{
    QList<QWidget*> out;
    // A null root gives an empty list; the root itself is not part of the result.
    if (root) collectControls(root, out);
    return out;
}

QList<QWidget*> WindowBRX::ControlsBRX() const
{
    // The central widget is replaced by its contents, while toolbars and dock widgets are listed
    // without being entered, so controls inside those do not appear.
    QList<QWidget*> out;
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow()) continue;
        if (w == centralWidget()) {
            collectControls(w, out);  // the content area itself is no control
            continue;
        }
        // Menu bar, status bar and layout helpers of the main window are not
        // controls of the design; toolbars and dock widgets are.
        if (w->inherits("QMenuBar") || w->inherits("QStatusBar") || w->inherits("QMainWindowLayoutSeparatorHelper") ||
            qstrcmp(w->metaObject()->className(), "QWidget") == 0)
            continue;
        out.append(w);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Framework events

void WindowBRX::Event_Activate()
{
    // Controls are repainted before the handler runs; Event_Deactivate keeps the same order.
    ActivateDeactivate();
    if (events.Activate) events.Activate();
}

void WindowBRX::Event_Deactivate()
{
    ActivateDeactivate();
    if (events.Deactivate) events.Deactivate();
}

void WindowBRX::Event_Open()
{
    // Collected once for both loops. Controls that the Open handler makes come too late for the
    // height check, since that handler runs last.
    const QList<QWidget*> controls = ControlsBRX();
    // Embedded containers open with the window, before it.
    for (QWidget* c : controls)
        if (auto* container = qobject_cast<ContainerBRX*>(c)) container->EnsureOpenBRX();
    for (QWidget* c : controls) {
        AdjustControlHeightForWin32BRX(c);
        DebugCheckControlHeightsMacBRX(c);
    }
    if (events.Open) events.Open();
}

void WindowBRX::Event_Maximize()
{
    // Set before the handler is called, so the handler already reads the new state; Event_Restore
    // does the same.
    IsMaximizedBRX = true;
    if (events.Maximize) events.Maximize();
}

void WindowBRX::Event_Restore()
{
    IsMaximizedBRX = false;
    if (events.Restore) events.Restore();
}

void WindowBRX::Event_Moved()
{
    if (events.Moved) events.Moved();
}

void WindowBRX::Event_Resized()
{
    if (events.Resized) events.Resized();
    InitializeWindow();
    // Starting a running single-shot timer begins its interval again, so it stays active while
    // resize steps keep following each other closely.
    if (tmrWindowResizeRefresh) tmrWindowResizeRefresh->start();
}

void WindowBRX::Event_Resizing()
{
    if (events.Resizing) events.Resizing();
    InitializeWindow();
    if (tmrWindowResizeRefresh) tmrWindowResizeRefresh->start();
}

void WindowBRX::Event_Paint(QPainter& g)
{
    if (events.Paint) events.Paint(g);
}

bool WindowBRX::Event_CancelClose(bool appQuitting)
{
    // The result true refuses the close; without a handler the close goes ahead.
    return events.CancelClose ? events.CancelClose(appQuitting) : false;
}

void WindowBRX::Event_EnableMenuItems()
{
    MenuBarBRX* bar = MenuBarBRX::Instance();
    // Gives null when there is no menu bar, so each use below tests the action before touching it.
    auto item = [bar](const char* name) -> QAction* { return bar ? bar->Item(QLatin1String(name)) : nullptr; };
    // Items are only switched on here: one whose button or toolbar is absent keeps the state it
    // had before. The window's own handler runs last and can change what was set.
    if (HasMinimizeBoxBRX())
        if (QAction* a = item("WindowMinimize")) a->setEnabled(true);
    if (HasMaximizeBoxBRX())
        if (QAction* a = item("WindowZoom")) a->setEnabled(true);
    if (HasCloseBoxBRX())
        if (QAction* a = item("FileClose")) a->setEnabled(true);
    if (WindowToolbarBRX* toolbar = GetToolbarBRX()) {
        if (QAction* a = item("ViewHideShowToolbar")) {
            // The text names what the command will do, not the present state: a visible toolbar
            // gives "Hide Toolbar".
            a->setText(toolbar->ToolbarVisibleBRX() ? QStringLiteral("Hide Toolbar") : QStringLiteral("Show Toolbar"));
            a->setEnabled(true);
        }
        if (toolbar->ToolbarIsCustomizableBRX())
            if (QAction* a = item("ViewCustomizeToolbar")) {
                a->setVisible(true);
                a->setEnabled(true);
            }
    }
    if (events.EnableMenuItems) events.EnableMenuItems();
}

void WindowBRX::Event_Close()
{
    // Floating windows this window hid come back, unless they closed meanwhile.
    for (const QPointer<QWidget>& w : m_hiddenWindows) {
        // The QPointer is null for a window deleted meanwhile; one that somebody has already shown
        // again is left as it is.
        if (!w || w->isVisible()) continue;
        if (auto* bw = qobject_cast<WindowBRX*>(w.data()); bw && bw->ClosedForSureBRX) continue;
        w->show();
    }
    // Set before the containers and the Close handler run, so a close requested from there is
    // accepted by closeEvent without running these events again.
    ClosedForSureBRX = true;
    InitializeWindow();
    if (tmrWindowResizeRefresh) {
        // Both timers are stopped and lose their link to the window, so nothing reports a finished
        // positioning to a window that is closed but not yet deleted.
        tmrWindowResizeRefresh->stop();
        tmrWindowResizeRefresh->wParent = nullptr;
    }
    if (tmrWindowResizeWait) {
        tmrWindowResizeWait->stop();
        tmrWindowResizeWait->wParent = nullptr;
    }
    // Embedded containers close before the window's own handler, as they also open before it.
    for (QWidget* c : ControlsBRX())
        if (auto* container = qobject_cast<ContainerBRX*>(c)) container->Event_Close();
    if (events.Close) events.Close();
}

void WindowBRX::ActivateDeactivate()
{
    ContainerBRX::RepaintForActivation(ControlsBRX());
}

bool WindowBRX::event(QEvent* e)
{
    switch (e->type()) {
        case QEvent::WindowActivate:
            // The list is updated first, so a handler that asks for WindowsFrontToBack already
            // finds this window in front.
            moveToFront();
            Event_Activate();
            break;
        case QEvent::WindowDeactivate:
            Event_Deactivate();
            break;
        default:
            break;
    }
    return QMainWindow::event(e);
}

void WindowBRX::setVisible(bool visible)
{
    if (visible) {
        // show() and hide() both end here, so a window opens before it first appears, even when it
        // is shown ahead of the queued call from the constructor.
        EnsureOpenBRX();
        if (!isVisible()) moveToFront();  // a window that appears comes up in front
        // A window made before the menu bar still gets its shortcuts.
        if (MenuBarBRX* bar = MenuBarBRX::Instance()) bar->AttachShortcuts(this);
    } else if (isVisible()) {
        // A window that is hidden goes behind the ones still on screen.
        auto& order = windowOrder();
        order.removeAll(QPointer<WindowBRX>(this));
        order.append(this);
    }
    // Comes last, so the list already has its new order when the show or hide events go out.
    QMainWindow::setVisible(visible);
}

bool WindowBRX::ForceCloseBRX()
{
    // A window already closed gives false: this call closed nothing.
    if (ClosedForSureBRX) return false;
    // While this is set, closeEvent does not ask the CancelClose handler, so the handler cannot
    // refuse. Close events run as usual.
    m_forcing = true;
    const bool closed = close();
    // Qt defers the deletion that follows a close to the event loop, so the member can still be
    // written here.
    m_forcing = false;
    return closed;
}

void WindowBRX::closeEvent(QCloseEvent* e)
{
    // A repeated close is accepted without running the handlers or emitting the signal again.
    if (ClosedForSureBRX) {
        e->accept();
        return;
    }
    // The handler is told whether the whole application is quitting; if it refuses, the window
    // stays open and nothing has been changed.
    if (!m_forcing && Event_CancelClose(ApplicationQuitting())) {
        e->ignore();
        return;
    }
    Event_Close();
    e->accept();
    // Emitted after the close events have run; this signal ends the loop in RunModalLoop.
    emit WindowClosedBRX();
}

void WindowBRX::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    Event_Resized();
}

void WindowBRX::moveEvent(QMoveEvent* e)
{
    QMainWindow::moveEvent(e);
    Event_Moved();
}

void WindowBRX::paintEvent(QPaintEvent* e)
{
    QMainWindow::paintEvent(e);
    // The painter opens after the base class has painted, so what the handler draws lies over it.
    // It ends with this method, so a handler must not keep it.
    QPainter g(this);
    Event_Paint(g);
}

void WindowBRX::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange) return;
    const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(e)->oldState();
    const Qt::WindowStates now = windowState();
    // Only changes count. Minimising a maximised window and bringing it back raises neither event,
    // because the maximised flag is set before and after both steps. A plain window brought back
    // from minimised does raise Restore, as it ends with none of the three states.
    if ((now & Qt::WindowMaximized) && !(old & Qt::WindowMaximized) && !(now & Qt::WindowMinimized))
        Event_Maximize();
    else if (!(now & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) &&
             (old & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        Event_Restore();
}

// ---------------------------------------------------------------------------
// Menu handlers

bool WindowBRX::WindowMinimize()
{
    // The handler always reports true; the menu handlers below do the same, even where there is no
    // toolbar to act on.
    MinimizeBRX();
    return true;
}

bool WindowBRX::WindowZoom()
{
    // Toggles by the window's own flag, which MaximizeBRX sets at once and Event_Restore clears
    // when the state change arrives.
    if (IsMaximizedBRX)
        setWindowState(windowState() & ~Qt::WindowMaximized);
    else
        MaximizeBRX();
    return true;
}

bool WindowBRX::FileClose()
{
    // An ordinary close, so the CancelClose handler can refuse it, unlike in ForceCloseBRX.
    close();
    return true;
}

bool WindowBRX::ViewHideShowToolbar()
{
    if (WindowToolbarBRX* toolbar = GetToolbarBRX()) toolbar->SetToolbarVisibleBRX(!toolbar->ToolbarVisibleBRX());
    return true;
}

bool WindowBRX::ViewCustomizeToolbar()
{
    if (WindowToolbarBRX* toolbar = GetToolbarBRX()) toolbar->ShowToolbarCustomizationBRX();
    return true;
}

void WindowBRX::AddBaseMenuHandlers()
{
    // The names must be the ones Event_EnableMenuItems looks up, or an item would be enabled
    // without its handler here. The functions capture this, so they must not be called once the
    // window is gone.
    AddMenuHandler(QStringLiteral("WindowMinimize"), std::function<bool()>([this] { return WindowMinimize(); }));
    AddMenuHandler(QStringLiteral("WindowZoom"), std::function<bool()>([this] { return WindowZoom(); }));
    AddMenuHandler(QStringLiteral("FileClose"), std::function<bool()>([this] { return FileClose(); }));
    AddMenuHandler(QStringLiteral("ViewHideShowToolbar"),
                   std::function<bool()>([this] { return ViewHideShowToolbar(); }));
    AddMenuHandler(QStringLiteral("ViewCustomizeToolbar"),
                   std::function<bool()>([this] { return ViewCustomizeToolbar(); }));
}

WindowToolbarBRX* WindowBRX::GetToolbarBRX()
{
    // Direct children come first, where a main window's toolbars are; only then the controls,
    // which include those inside the content area. The first match wins.
    for (QObject* o : children())
        if (auto* t = dynamic_cast<WindowToolbarBRX*>(o)) return t;
    for (QWidget* c : ControlsBRX())
        if (auto* t = dynamic_cast<WindowToolbarBRX*>(c)) return t;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Frame placement

void WindowBRX::PositioningComplete()
{
    WindowDebugLog::Write(QStringLiteral("WindowBRX.PositioningComplete"));
    if (events.PositioningComplete) events.PositioningComplete();
}

void WindowBRX::PositionWindowStrBRX(const QString& top, const QString& left, const QString& width,
                                     const QString& height)
{
    WindowDimensionsBRX dims;
    // Empty text reads as 0 and still goes through the corrections below; the Set flags then mark
    // it as not asked for. An empty width thus usually becomes the minimum width, which the wait
    // applies only to a window narrower than that.
    dims.Top = numberFromText(top);
    dims.Left = numberFromText(left);
    dims.Width = numberFromText(width);
    dims.Height = numberFromText(height);
    FixTopLeftBRX(dims);
    // The flags look at the text, not the number: "0" is a wanted position, an empty string is
    // none.
    dims.TopSet = !top.isEmpty();
    dims.LeftSet = !left.isEmpty();
    FixWidthHeightBRX(dims);
    dims.WidthSet = !width.isEmpty();
    dims.HeightSet = !height.isEmpty();
    InitializeWindow();
    if (tmrWindowResizeWait) tmrWindowResizeWait->BeginWaitForSize(dims);
}

void WindowBRX::FixTopLeftBRX(WindowDimensionsBRX& dims)
{
    // Sums over all screens, a loose limit that holds however they are arranged: two screens of
    // 1920 by 1080 give 3840 and 2160. The sums and comparisons use 64 bits, so extreme input does
    // not overflow.
    int64_t H = 0, W = 0;
    for (const ScreenList::Screen& s : ScreenList::Screens()) {
        H += s.Height;
        W += s.Width;
    }
    const int64_t frame = GetWindowFrameHeight();
    int64_t t = dims.Top;
    int64_t l = dims.Left;
    // Keeps the title bar below the menu bar: with a menu bar of 24 and a frame of 28, a wanted
    // top of 0 becomes 52.
    if (t < ScreenList::MenuBarHeight() + frame) t = ScreenList::MenuBarHeight() + frame;
    // A window wholly beyond the left edge is brought back until 10 pixels show: at width 400, a
    // left of -500 becomes -390. The right edge is treated alike below, where W - 10 is used.
    if (l < -static_cast<int64_t>(Width())) l = 10 - static_cast<int64_t>(Width());
    if (H - frame < t) t = H - frame;
    dims.Top = static_cast<int32_t>(t);
    dims.Left = static_cast<int32_t>(W < l ? W - 10 : l);
}

void WindowBRX::FixWidthHeightBRX(WindowDimensionsBRX& dims)
{
    int64_t H = 0, W = 0;
    for (const ScreenList::Screen& s : ScreenList::Screens()) {
        H += s.Height;
        W += s.Width;
    }
    // std::clamp requires its lower bound not to exceed the upper, so a maximum below the minimum
    // is raised to the minimum.
    int64_t w = std::clamp<int64_t>(dims.Width, MinWidth(), std::max(MinWidth(), MaxWidth()));
    int64_t h = std::clamp<int64_t>(dims.Height, MinHeight(), std::max(MinHeight(), MaxHeight()));
    // A height beyond all screens together is cut to leave room for frame and menu bar: with H
    // 1080, frame 28 and menu bar 24, a height of 1200 becomes 1028.
    if (H < h) h = H - GetWindowFrameHeight() - ScreenList::MenuBarHeight();
    if (W < w) w = W;
    // Looks at the window's present left, not the wanted one, and moves the window at once, before
    // the wait begins. At the new width, 10 pixels then show at the left edge.
    if (Left() < -w) SetLeft(static_cast<int32_t>(10 - w));
    dims.Width = static_cast<int32_t>(w);
    dims.Height = static_cast<int32_t>(h);
}

void WindowBRX::SetWindowCenterBRX()
{
    const QList<ScreenList::Screen> screens = ScreenList::Screens();
    if (screens.isEmpty()) return;
    const ScreenList::Screen& s = screens.first();
    const double frame = GetWindowFrameHeight();
    // A third of the spare height goes above the window. With 1000 available, height 640, frame 30
    // and menu bar 24, the spare 330 gives 110, and the top becomes 164.
    const auto t =
        static_cast<int32_t>((s.AvailableHeight - Height() - frame) / 3.0 + ScreenList::MenuBarHeight() + frame);
    // The highest allowed top. It takes over when the window is taller than the available area and
    // the spare height turns negative.
    const auto m = static_cast<int32_t>(s.AvailableTop + frame);
    SetTop(t < m ? m : t);
    // Centred on the full screen width: 1920 and a window of 800 give 560.
    SetLeft(static_cast<int32_t>(s.Width / 2.0 - Width() / 2.0));
}

void WindowBRX::CenterOnFrontScreenBRX(QScreen* preferred)
{
    QScreen* screen = preferred;
    // Without a preferred screen, the frontmost other visible window decides, and failing that the
    // window's own screen.
    if (!screen)
        for (WindowBRX* w : WindowsFrontToBack())
            if (w != this && w->isVisible()) {
                screen = w->screen();
                break;
            }
    if (!screen) screen = this->screen();
    if (!screen) return;
    QRect r = geometry();
    // Moves the rectangle without changing its size. SetLeft and SetTop then apply it, so a window
    // of fixed size keeps its limits.
    r.moveCenter(screen->availableGeometry().center());
    SetLeft(r.left());
    SetTop(r.top());
}

int32_t WindowBRX::ScreenIndexBRX()
{
    const QList<ScreenList::Screen> screens = ScreenList::Screens();
    const int64_t area = static_cast<int64_t>(Height()) * Width();
    QList<std::pair<double, int32_t>> shares;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const ScreenList::Screen& s = screens[i];
        // The overlap is worked out in the screen's own coordinates. A window at left 1720 with
        // width 400 covers 1720 to 1920 of a first screen 1920 wide, and 0 to 200 of a second one
        // to its right.
        const int64_t x0 = std::max<int64_t>(0, Left() - s.Left);
        const int64_t x1 = std::min<int64_t>(s.Width, static_cast<int64_t>(Left()) - s.Left + Width());
        const int64_t y0 = std::max<int64_t>(0, Top() - s.Top);
        const int64_t y1 = std::min<int64_t>(s.Height, static_cast<int64_t>(Top()) - s.Top + Height());
        const int64_t shared = (x1 < x0 || y1 < y0) ? 0 : (x1 - x0) * (y1 - y0);
        // A window lying wholly on one screen needs no comparison. One without area has 0 on both
        // sides, so it gets the first screen, and the division below never sees an area of 0.
        if (shared == area) return static_cast<int32_t>(i);
        shares.append({area > 0 ? static_cast<double>(shared) / area : 0.0, static_cast<int32_t>(i)});
    }
    if (shares.isEmpty()) return -1;
    // Ascending and stable, so of equal shares the later screen comes last and wins: a window
    // split evenly between screens 0 and 1 gives 1.
    std::stable_sort(shares.begin(), shares.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // A largest share of 0 means that the window touches no screen.
    return shares.last().first == 0 ? -1 : shares.last().second;
}

void WindowBRX::GetWindowRect(int32_t& top, int32_t& left, int32_t& width, int32_t& height)
{
    top = Top();
    left = Left();
    width = Width();
    height = Height();
}

int32_t WindowBRX::GetWindowFrameHeight()
{
    // The whole height the frame adds, top and bottom together. It is 0 as long as Qt reports no
    // frame around the window.
    const int32_t h = frameGeometry().height() - geometry().height();
    return h > 0 ? h : 0;
}

int32_t WindowBRX::GetWindowMenuBarHeightBRX()
{
    return 0;
}

int32_t WindowBRX::Top() const
{
    // Top, Left, Width and Height all describe the content area without the frame, and the setters
    // use the same measure, so a value set can be compared with the one read back.
    return geometry().top();
}

int32_t WindowBRX::Left() const
{
    return geometry().left();
}

int32_t WindowBRX::Width() const
{
    return geometry().width();
}

int32_t WindowBRX::Height() const
{
    return geometry().height();
}

void WindowBRX::applyGeometry(const QRect& r)
{
    if (!m_resizable) {
        // A window the user cannot resize still takes the sizes code gives it.
        setMinimumSize(r.size());
        // Both limits change before setGeometry, which would otherwise hold the window to its old
        // fixed size.
        setMaximumSize(r.size());
    }
    setGeometry(r);
}

void WindowBRX::SetTop(int32_t value)
{
    QRect r = geometry();
    // moveTop keeps the height, whereas setTop would stretch the rectangle.
    r.moveTop(value);
    applyGeometry(r);
}

void WindowBRX::SetLeft(int32_t value)
{
    QRect r = geometry();
    r.moveLeft(value);
    applyGeometry(r);
}

void WindowBRX::SetWidth(int32_t value)
{
    QRect r = geometry();
    // Clamped to the stored limits and not to Qt's, since those are pinned to the current size
    // while the window is not resizable.
    r.setWidth(std::clamp(value, m_minWidth, std::max(m_minWidth, m_maxWidth)));
    applyGeometry(r);
}

void WindowBRX::SetHeight(int32_t value)
{
    QRect r = geometry();
    r.setHeight(std::clamp(value, m_minHeight, std::max(m_minHeight, m_maxHeight)));
    applyGeometry(r);
}

void WindowBRX::SetMinimumSizeBRX(int32_t width, int32_t height)
{
    // Always recorded, but handed to Qt only for a resizable window; otherwise it would loosen the
    // fixed size. SetResizeableBRX applies the stored limits later.
    m_minWidth = std::max(0, width);
    m_minHeight = std::max(0, height);
    if (m_resizable) setMinimumSize(m_minWidth, m_minHeight);
}

void WindowBRX::SetMaximumSizeBRX(int32_t width, int32_t height)
{
    // Capped at QWIDGETSIZE_MAX, the largest size Qt accepts for a widget.
    m_maxWidth = std::min(width, int32_t(QWIDGETSIZE_MAX));
    m_maxHeight = std::min(height, int32_t(QWIDGETSIZE_MAX));
    if (m_resizable) setMaximumSize(m_maxWidth, m_maxHeight);
}

// ---------------------------------------------------------------------------
// Native style and state

FolderItem WindowBRX::GetWindowFileBRX()
{
    // The title bar shows no file here, so the window's own record is the answer
    // whichever way the file is asked for.
    return xAssociatedFileWin32;
}

void WindowBRX::SetWindowFileBRX(const FolderItem& file)
{
    xAssociatedFileWin32 = file;
}

void WindowBRX::MinimizeBRX()
{
    // Adds the minimised state and keeps the others, so a maximised window comes back maximised.
    setWindowState(windowState() | Qt::WindowMinimized);
}

void WindowBRX::MaximizeBRX()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    // Set at once and not left to changeEvent, so code that asks right after this call gets the
    // new answer.
    IsMaximizedBRX = true;
}

bool WindowBRX::IsMinimizedBRX()
{
    return windowState().testFlag(Qt::WindowMinimized);
}

bool WindowBRX::ResizeableBRX() const
{
    return m_resizable;
}

void WindowBRX::SetResizeableBRX(bool value)
{
    if (m_resizable == value) return;
    m_resizable = value;
    // Qt has no switch of its own for this here: equal minimum and maximum sizes fix the window,
    // and the stored limits free it again.
    if (value) {
        setMinimumSize(m_minWidth, m_minHeight);
        setMaximumSize(m_maxWidth, m_maxHeight);
    } else {
        setMinimumSize(size());
        setMaximumSize(size());
    }
}

bool WindowBRX::HasCloseBoxBRX() const
{
    return m_closeBox;
}

void WindowBRX::SetHasCloseBoxBRX(bool value)
{
    m_closeBox = value;
    // The member alone changes nothing on screen; applyFlags passes it on. The two setters for the
    // other boxes work the same way.
    applyFlags();
}

bool WindowBRX::HasMinimizeBoxBRX() const
{
    return m_minimizeBox;
}

void WindowBRX::SetHasMinimizeBoxBRX(bool value)
{
    m_minimizeBox = value;
    applyFlags();
}

bool WindowBRX::HasMaximizeBoxBRX() const
{
    return m_maximizeBox;
}

void WindowBRX::SetHasMaximizeBoxBRX(bool value)
{
    m_maximizeBox = value;
    applyFlags();
}

int32_t WindowBRX::StyleMaskBRX() const
{
    // Bit 1 is always set: a window that has a close box and is resizable, but has no minimise
    // box, gives 1 + 2 + 8 = 11. The maximise box has no bit.
    int32_t mask = 1;
    if (m_closeBox) mask |= 2;
    if (m_minimizeBox) mask |= 4;
    if (m_resizable) mask |= 8;
    return mask;
}

void WindowBRX::applyFlags()
{
    // The flags are built afresh from the frame type and the box members, so a flag set elsewhere
    // on the window does not survive a change here.
    Qt::WindowFlags flags = Qt::Window;
    switch (m_frame) {
        case FloatingWindow:
            flags = Qt::Tool;
            break;
        case GlobalFloatingWindow:
            flags = Qt::Tool | Qt::WindowStaysOnTopHint;
            break;
        case MovableModal:
        case ModalDialog:
        case SheetWindow:
            flags = Qt::Dialog;
            break;
        default:
            break;
    }
    // CustomizeWindowHint turns off Qt's default title bar hints, so only the buttons added below
    // are asked for.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (m_closeBox) flags |= Qt::WindowCloseButtonHint;
    if (m_minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    if (m_maximizeBox) flags |= Qt::WindowMaximizeButtonHint;
    // Leaves early when nothing changes, which spares a visible window from being hidden and shown
    // again.
    if (flags == windowFlags()) return;
    // Changing the flags of a shown window hides it; bring it back as it was.
    const bool wasVisible = isVisible();
    setWindowFlags(flags);
    // Calls the base class directly, so the opening and list steps of this class's setVisible are
    // not run for it.
    if (wasVisible) QMainWindow::setVisible(true);
}

void WindowBRX::SetAnimationStyle(int32_t style)
{
    // Style 1 is stored as 4, style 2 as 5 and style 3 as 3; any other style leaves the stored
    // value alone.
    switch (style) {
        case 1:
            m_animationBehavior = 4;
            break;
        case 2:
            m_animationBehavior = 5;
            break;
        case 3:
            m_animationBehavior = 3;
            break;
        default:
            break;
    }
}

bool WindowBRX::GetBestControlRectBRX(QWidget*, int32_t&, int32_t&)
{
    // False tells the height check that no size is known here, so it uses its own rules by kind of
    // control.
    return false;
}

// ---------------------------------------------------------------------------
// Control size check

void WindowBRX::AdjustControlHeightForWin32BRX(QWidget*) {}

void WindowBRX::DebugCheckControlHeightsMacBRX(QWidget* control)
{
    // Only reports to the debug log and does not change the control, so without the log there is
    // nothing to do.
    if (!WindowDebugLog::Enabled() || !control) return;
    if (control->inherits("CanvasBRX") || control->inherits("ImageWellBRX")) return;
    int32_t width = control->width();
    int32_t height = control->height();
    // Starts as the present height, so a control of a kind without a rule below is not reported.
    int32_t expected = height;
    const QString fontName = ExtensionRectControl::ControlFontNameBRX(control);
    const bool small = fontName.compare(QLatin1String("SmallSystem"), Qt::CaseInsensitive) == 0;
    if (!GetBestControlRectBRX(control, width, height)) {
        if (qobject_cast<QPushButton*>(control)) {
            if (small) expected = 19;
        } else if (auto* bevel = qobject_cast<QToolButton*>(control)) {
            if (small && !bevel->text().isEmpty()) expected = 20;
        } else if (qobject_cast<QComboBox*>(control) && static_cast<QComboBox*>(control)->isEditable()) {
            // Editable combo boxes pass at 19 and at 20. They are tested before the plain combo
            // box branch further down, which would otherwise catch them too.
            if (control->height() != 20) expected = 19;
        } else if (qobject_cast<QSlider*>(control)) {
            expected = 23;
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            expected = ExtensionRectControl::GetBestHeightBRX(label);
        } else if (qobject_cast<QCheckBox*>(control)) {
            expected = 20;
        } else if (qobject_cast<QComboBox*>(control)) {
            expected = small ? 19 : 20;  // a pop-up menu
        } else if (qobject_cast<QRadioButton*>(control)) {
            expected = 20;
        }
    }
    QString suffix;
    bool allowance = false;
    if (auto* label = qobject_cast<QLabel*>(control)) {
        suffix = QStringLiteral("; Contents: ") + label->text();
        const bool standardSize = ExtensionRectControl::ControlTextSizeBRX(control) == 0;
        const int32_t h = control->height();
        // Labels of standard text size also pass at any multiple of 17 in the System font, such as
        // 34 or 51, and of 14 in SmallSystem, such as 28, whatever best height was measured.
        if (standardSize && fontName.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0)
            allowance = h % 17 == 0;
        else if (standardSize && small)
            allowance = h % 14 == 0;
    }
    if (control->height() != expected && !allowance)
        WindowDebugLog::Write(QStringLiteral("Invalid Control Height (is: %1; should be: %2) on %3%4")
                                  .arg(control->height())
                                  .arg(expected)
                                  .arg(ExtensionRectControl::PathToControlBRX(control), suffix));
}

// ---------------------------------------------------------------------------
// Showing

void WindowBRX::Show(bool activateApp)
{
    // Showing a window never takes the focus from another application by itself;
    // only an agent application asked to come forward does.
    show();
    raise();
    // setVisible moves only a window that was hidden; this also brings one that was already
    // visible to the front of the list.
    moveToFront();
    takeFocusWithinApplication();
    if (activateApp) {
        // Read once per run, at the first show that asks for activation.
        static const bool agent = readAgentFlag();
        if (agent) CoreBasicUI::ActivateApplication();
    }
}

void WindowBRX::takeFocusWithinApplication()
{
    // A window that comes up over one of ours while the user works with us takes the
    // keyboard, so that what is typed next (Ctrl+W above all) acts on it. A window
    // manager may refuse a newly mapped window the focus, and without one nobody
    // gives it; a window shown while another application is in front takes nothing,
    // and none takes it from a modal window that it does not belong to.
    QWidget* active = QApplication::activeWindow();
    // Qt reports no active window while another application is in front, so nothing is taken then.
    if (!active || active == this) return;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this && !modal->isAncestorOf(this))
        return;
    activateWindow();
}

WindowBRX::WindowActivator WindowBRX::SetWindowActivator(WindowActivator activator)
{
    // The previous function goes back to the caller, who can put it in place again later; an empty
    // one restores the default behaviour. SetModalRunner works the same way.
    WindowActivator previous = std::move(windowActivator());
    windowActivator() = std::move(activator);
    return previous;
}

void WindowBRX::ActivateWindowBRX(QWidget& window)
{
    if (windowActivator())
        windowActivator()(window);
    else
        window.activateWindow();
}

WindowBRX::ModalRunner WindowBRX::SetModalRunner(ModalRunner runner)
{
    ModalRunner previous = std::move(modalRunner());
    modalRunner() = std::move(runner);
    return previous;
}

void WindowBRX::RunModalLoop(WindowBRX& window)
{
    // Showing runs handlers that may close or even delete the window, so it is looked at only
    // through this guard afterwards.
    QPointer<WindowBRX> guard(&window);
    QEventLoop loop;
    connect(&window, &WindowBRX::WindowClosedBRX, &loop, &QEventLoop::quit);
    // Covers a window deleted without being closed, which would otherwise leave the loop running.
    connect(&window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window.Show(false);
    // Quitting a loop that has not started has no effect, so a window that closed while being
    // shown must not enter it: no further signal would end the wait.
    if (guard && !guard->ClosedForSureBRX) loop.exec(QEventLoop::DialogExec);
}

void WindowBRX::ShowModal()
{
    // Set before the window is shown, because Qt ignores a change of modality on a visible window.
    setWindowModality(Qt::ApplicationModal);
    if (modalRunner())
        modalRunner()(*this);
    else
        RunModalLoop(*this);
}

void WindowBRX::hideFloatingWindows()
{
    // A separate list, since every hide() below reorders the internal one.
    const QList<WindowBRX*> open = WindowsFrontToBack();
    // From back to front, the order in which Event_Close shows them again. With A in front of B, B
    // is hidden first and comes back first, and A then lands in front of it.
    for (qsizetype i = open.size() - 1; i >= 0; --i) {
        WindowBRX* w = open[i];
        if (w->Frame() == FloatingWindow || w->Frame() == GlobalFloatingWindow) {
            m_hiddenWindows.append(QPointer<QWidget>(w));
            w->hide();
        }
    }
    // Tool windows that are not framework windows float as well.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Framework windows were dealt with above; leaving them out here keeps them from being
        // recorded twice.
        if (qobject_cast<WindowBRX*>(w) || w->windowType() != Qt::Tool) continue;
        m_hiddenWindows.append(QPointer<QWidget>(w));
        w->hide();
    }
}

void WindowBRX::showWithinParent(QWidget* parent)
{
    // The parent may be any control; its top-level window becomes the owner.
    QWidget* top = parent ? parent->window() : nullptr;
    if (top && top != this && parentWidget() != top) {
        // The flags are handed over with the new parent, because setParent without them would turn
        // the window into an embedded child.
        const Qt::WindowFlags flags = windowFlags();
        setParent(top, flags);  // stays a window of its own, kept above its parent
    }
}

void WindowBRX::ShowModalWithin(QWidget* parent)
{
    hideFloatingWindows();
    showWithinParent(parent);
    // With a parent only that window and those above it are blocked; without one the whole
    // application is.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (modalRunner())
        modalRunner()(*this);
    else
        RunModalLoop(*this);
}

void WindowBRX::ShowWithin(QWidget* parent, int32_t facing)
{
    (void)facing;  // sheets have no facing here
    // The hidden windows are recorded and come back in Event_Close.
    if (HideFloatersWhenShowWithin) hideFloatingWindows();
    showWithinParent(parent);
    setWindowModality(parent ? Qt::WindowModal : Qt::NonModal);
    // Returns right after showing, unlike ShowModalWithin: the parent is blocked by the modality
    // alone, and no loop waits for the close.
    Show(false);
}

void WindowBRX::ResetUndo()
{
    // Covers the controls that ControlsBRX lists, so it is to be called after code has filled
    // them.
    ContainerBRX::ResetUndoOf(ControlsBRX());
}
