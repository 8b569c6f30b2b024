/*
 * Gives App the maker of the main window and starts the three helpers that options or the
 * environment ask for.
 */
#include "app/ServicesWiring.h"

#include "app/ScreenshotDriver.h"
#include "app/ScriptDriver.h"
#include "app/StartupProbe.h"
#include "app/shell/App.h"
#include "app/shell/ShellServices.h"
#include "app/shell/wndMain.h"

namespace ServicesWiring {

void Install()
{
    // Only stored here; App calls it when CreateMainWindow needs a window.
    App::SetMainWindowFactory([] {
        auto* w = new wndMain();
        w->ConfigureControls();
        return static_cast<WindowBRX*>(w);
    });
}

void StartProgramExtras(int argc, char** argv)
{
    ScreenshotDriver::StartFromArguments(argc, argv);
    ScriptDriver::StartFromEnvironment();
    StartupProbe::StartFromArguments(argc, argv);
}

}  // namespace ServicesWiring
