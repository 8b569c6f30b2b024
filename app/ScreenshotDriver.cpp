#include "app/ScreenshotDriver.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <fcntl.h>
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

// The whole of bytes written to path (made or truncated), checked through the close.
bool WriteFile(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            errno = error;
            return false;
        }
        written += n;
    }
    return ::close(fd) == 0;
}

void save(const Plan& plan)
{
    if (!EnvironmentTrust::Variable("PURGELANE_SHOT_DEBUG").isEmpty())
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                qWarning("visible %s %s %d,%d %dx%d%s", w->metaObject()->className(), qPrintable(w->windowTitle()),
                         w->x(), w->y(), w->width(), w->height(), w->isActiveWindow() ? " active" : "");
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        QPixmap shot = screen->grabWindow(0);
        // Without a window manager the X server may keep the new window under the main
        // one; draw it where it stands, as the user sees it.
        if (plan.opened && plan.opened->isVisible()) {
            QPainter painter(&shot);
            const QRect frame = plan.opened->geometry();
            painter.drawPixmap(frame.topLeft(), plan.opened->grab());
            painter.setPen(QColor(0x80, 0x80, 0x80));
            painter.drawRect(frame.adjusted(-1, -1, 0, 0));
        }
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !shot.save(&buffer, "PNG") || !WriteFile(plan.file, png))
            std::fprintf(stderr, "Purgelane: the screenshot could not be saved to %s: %s\n", plan.file.constData(),
                         png.isEmpty() ? "it could not be made" : CLocale::ErrorText(errno).c_str());
    }
    if (App* app = App::Instance())
        app->Quit();
    else
        QCoreApplication::quit();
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
