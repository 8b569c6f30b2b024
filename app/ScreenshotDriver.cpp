#include "app/ScreenshotDriver.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "app/DriverSupport.h"
#include "app/shell/App.h"
#include "app/shell/PreferencesOpener.h"
#include "app/shell/wndMain.h"
#include "app/shell/wndPreferences.h"
#include "core/files/SystemFolders.h"
#include "panes/ccUninstall.h"
#include "panes/ccUnsupported.h"
#include "platform/core/values/CLocale.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "platform/gui/MenuBarBRX.h"
#include "ui/window/CoreBasicUI.h"

namespace ScreenshotDriver {

namespace {

struct Plan {
    // Where the picture goes, as the command line's bytes: a path that is no UTF-8
    // would be read as a neighbour's path, with U+FFFD in place of each such byte.
    QByteArray file;
    QByteArray shot;
    QElapsedTimer clock;
    int step = 0;
    // The window the shot opened, kept in front of the main window.
    QPointer<WindowBRX> opened;
};

void openMenu(wndMain* w, const QString& name)
{
    MenuBarBRX* bar = MenuBarBRX::Instance();
    QMenuBar* widget = w->menuBar();
    if (!bar || !widget) return;
    if (QMenu* menu = bar->Menu(name)) widget->setActiveAction(menu->menuAction());
}

// The whole of bytes written to path (made or truncated), checked through the close;
// false, and why, when the picture is not there. Only a regular file is written: a
// FIFO with no reader would hold the program in its open for ever, and a device
// (/dev/null, /dev/full) takes the bytes or refuses them without keeping a picture.
// What stands at the path is looked at before it is opened, and the file opened is
// looked at again.
bool WriteFile(const QByteArray& path, const QByteArray& bytes, QByteArray* why)
{
    const auto failWith = [why](int error) {
        *why = QByteArray::fromStdString(CLocale::ErrorText(error));
        return false;
    };
    const QByteArray notRegular = QByteArrayLiteral("it is not a regular file");
    struct stat seen {};
    if (::stat(path.constData(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
        *why = notRegular;
        return false;
    }
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) return failWith(errno);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        *why = notRegular;
        return false;
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            return failWith(error);
        }
        written += n;
    }
    if (::close(fd) != 0) return failWith(errno);
    return true;
}

// The windows on the screen from the rearmost to the frontmost, as the user sees them
// stacked: the main window, the program's other windows, the one the shot opened,
// then every other window (dialogs), and the menus and tool tips over them all.
QList<QWidget*> WindowsBackToFront(const Plan& plan)
{
    QList<QWidget*> windows;
    const QList<WindowBRX*> ours = WindowBRX::WindowsFrontToBack();
    for (auto it = ours.crbegin(); it != ours.crend(); ++it)
        if ((*it)->isVisible() && *it != plan.opened) windows << *it;
    if (plan.opened && plan.opened->isVisible()) windows << plan.opened.data();
    QList<QWidget*> others, over;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || qobject_cast<WindowBRX*>(w)) continue;
        const Qt::WindowType type = w->windowType();
        (type == Qt::Popup || type == Qt::ToolTip ? over : others) << w;
    }
    return windows + others + over;
}

// What the windows drew, each where it stands on the screen, on a black ground. The
// screen itself is not read: under the offscreen platform the rows no window covers
// held whatever memory its picture was given, other at every run.
QImage Picture(const Plan& plan, QScreen* screen)
{
    const qreal ratio = screen->devicePixelRatio();
    const QRect area = screen->geometry();
    QImage picture((QSizeF(area.size()) * ratio).toSize(), QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    for (QWidget* window : WindowsBackToFront(plan)) {
        const QRect frame = window->geometry().translated(-area.topLeft());
        painter.drawPixmap(frame.topLeft(), window->grab());
        // Without a window manager nothing frames a window in front of the main one.
        if (window == plan.opened) {
            painter.setPen(QColor(0x80, 0x80, 0x80));
            painter.drawRect(frame.adjusted(-1, -1, 0, 0));
        }
    }
    return picture;
}

// Saves the picture and quits: with 0 once it is written, else with 1 and a line on
// standard error that says why, so that whoever asked for it does not take a picture
// that is not there for one that is.
void save(const Plan& plan)
{
    if (!EnvironmentTrust::Variable("PURGELANE_SHOT_DEBUG").isEmpty())
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                qWarning("visible %s %s %d,%d %dx%d%s", w->metaObject()->className(), qPrintable(w->windowTitle()),
                         w->x(), w->y(), w->width(), w->height(), w->isActiveWindow() ? " active" : "");
    QByteArray why = QByteArrayLiteral("there is no screen");
    bool saved = false;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QByteArray png;
        QBuffer buffer(&png);
        if (buffer.open(QIODevice::WriteOnly) && Picture(plan, screen).save(&buffer, "PNG"))
            saved = WriteFile(plan.file, png, &why);
        else
            why = QByteArrayLiteral("it could not be made");
    }
    if (!saved)
        std::fprintf(stderr, "Purgelane: the screenshot could not be saved to %s: %s\n", plan.file.constData(),
                     why.constData());
    if (App* app = App::Instance())
        app->Quit();
    else
        QCoreApplication::quit();
    if (!saved) QCoreApplication::exit(1);
}

// A window manager gives a newly mapped window the input focus, and the window then
// draws as active. Xvfb runs none, so nobody would: every window stayed inactive and
// its buttons and selections were drawn dimmed. Do what the window manager does for
// the window in front; without one, Qt sets the X input focus itself.
void activateFront(wndMain* w, const Plan& plan)
{
    QWidget* front = plan.opened && plan.opened->isVisible() ? static_cast<QWidget*>(plan.opened.data()) : w;
    if (!front->isActiveWindow()) front->activateWindow();
}

// One tick of the plan: act once the window is up, then wait for the panes'
// work to end and for the screen to settle before saving.
void tick(const std::shared_ptr<Plan>& plan, QTimer* timer)
{
    wndMain* w = DriverSupport::MainWindow();
    if (!w || !w->isVisible()) {
        if (plan->clock.elapsed() > 30000) save(*plan);
        return;
    }
    if (plan->step == 0) {
        plan->step = 1;
        const QByteArray& shot = plan->shot;
        if (shot == "pane-uninstall") {
            const QString app = SystemFolders::SystemFolder(QStringLiteral("/Applications")).path() + "/Inkwell.app";
            w->ctnUninstall()->DropFiles({app});
        } else if (shot == "pane-apps") {
            w->ChangeTitle(1, true, false);
        } else if (shot == "pane-leftovers") {
            w->ChangeTitle(2, true, false);
        } else if (shot == "pane-unsupported") {
            w->ChangeTitle(3, true, false);
            w->ctnUnsupported()->btnScan_Action();
        } else if (shot == "preferences") {
            plan->opened = PreferencesOpener::ShowPreferencesWindow();
        } else if (shot == "version-history") {
            // As the user opens it: Help > Version History.
            if (MenuBarBRX* bar = MenuBarBRX::Instance()) {
                bar->RunEnablingPass();
                if (QAction* item = bar->Item(QStringLiteral("HelpReleaseNotes"))) bar->Dispatch(item);
            }
            const QList<WindowBRX*> windows = WindowBRX::WindowsFrontToBack();
            for (WindowBRX* window : windows)
                if (window->inherits("wndVersionHistory")) plan->opened = window;
        } else if (shot == "about") {
            CoreBasicUI::ShowAboutWindow();
            const QList<WindowBRX*> windows = WindowBRX::WindowsFrontToBack();
            for (WindowBRX* window : windows)
                if (window->objectName() == QLatin1String("wndAbout")) plan->opened = window;
        }
        plan->clock.restart();
        return;
    }
    if (DriverSupport::PanesBusy(w) && plan->clock.elapsed() < 60000) return;
    if (plan->step == 1) {
        plan->step = 2;
        activateFront(w, *plan);
        plan->clock.restart();
        return;
    }
    if (plan->step == 2) {
        // A menu opens once the window has taken the focus: it is a popup of the
        // active window.
        if (!QApplication::activeWindow() && plan->clock.elapsed() < 2000) return;
        plan->step = 3;
        if (plan->shot == "menu-window") openMenu(w, QStringLiteral("WindowMenu"));
        if (plan->shot == "menu-help") openMenu(w, QStringLiteral("HelpMenu"));
        plan->clock.restart();
        return;
    }
    if (plan->opened) plan->opened->Show(false);
    if (plan->clock.elapsed() < 800) return;
    timer->stop();
    save(*plan);
}

}  // namespace

void StartFromArguments(int argc, char** argv)
{
    auto plan = std::make_shared<Plan>();
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0) plan->file = argv[i + 1];
        if (std::strcmp(argv[i], "--shot") == 0) plan->shot = argv[i + 1];
    }
    if (plan->file.isEmpty()) return;
    plan->clock.start();
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, timer, [plan, timer] { tick(plan, timer); });
    timer->start();
}

}  // namespace ScreenshotDriver
