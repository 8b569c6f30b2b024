#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>

#include <exception>

#include "animation/AKCore.h"
#include "app/ServicesWiring.h"
#include "app/shell/App.h"
#include "app/shell/MainMenubar.h"
#include "app/shell/PurgelaneApplication.h"
#include "app/shell/wndMain.h"
#include "platform/gui/GuiPlatformHooks.h"
#include "rules/gui/RemovalRulesGui.h"
#include "ui/controls/DeferredIconsStyle.h"
#include "ui/graphics/ProjectPictures.h"

int main(int argc, char** argv)
{
    PurgelaneApplication application(argc, argv);
    PurgelaneApplication::setApplicationName(QStringLiteral("Purgelane"));
    PurgelaneApplication::setOrganizationDomain(QStringLiteral("brellix.com"));
    PurgelaneApplication::setDesktopFileName(QStringLiteral("com.brellix.Purgelane"));
    // Before the first widget, so that every tool bar is made with it; over the style
    // the application chose (the desktop's, or one asked for with -style).
    PurgelaneApplication::setStyle(new DeferredIconsStyle(PurgelaneApplication::style()->name()));
    // The main window's first pictures are read while the start-up stages run.
    ProjectPictures::PrefetchPairs(wndMain::PicturesOfFirstView());
    // So are the system's fonts, which the first window needs to measure its texts.
    QThreadPool::globalInstance()->start([] {
        QFontDatabase::families();
        QFontMetrics(QGuiApplication::font()).height();
    });

    GuiPlatformHooks::Install();
    RemovalRulesGui::InstallHooks();
    ServicesWiring::Install();

    MainMenubar menuBar;
    App app(&menuBar);
    // Exceptions that leave the animation engine's frame loop reach the crash handling
    // as those of the event handlers do (the workers' go there through the handlers
    // the crash handling installs at start-up).
    AKCore::SetUnhandledExceptionHandler([&app](std::exception_ptr error) { app.Event_UnhandledException(error); });
    ServicesWiring::StartProgramExtras(argc, argv);

    QTimer::singleShot(0, &app, [&app] { app.Event_Open(); });
    return PurgelaneApplication::exec();
}
