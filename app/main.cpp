#include <QTimer>

#include <exception>

#include "animation/AKCore.h"
#include "app/ServicesWiring.h"
#include "app/shell/App.h"
#include "app/shell/MainMenubar.h"
#include "app/shell/PurgelaneApplication.h"
#include "platform/gui/GuiPlatformHooks.h"
#include "rules/gui/RemovalRulesGui.h"

int main(int argc, char** argv)
{
    PurgelaneApplication application(argc, argv);
    PurgelaneApplication::setApplicationName(QStringLiteral("Purgelane"));
    PurgelaneApplication::setOrganizationDomain(QStringLiteral("brellix.com"));
    PurgelaneApplication::setDesktopFileName(QStringLiteral("com.brellix.Purgelane"));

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
