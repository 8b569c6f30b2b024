/*
 * Tells the drivers' timers which window to act on and whether one of its four panes still has a
 * thread at work; PanesBusy needs a window, so callers test MainWindow's result first.
 */
#include "app/DriverSupport.h"

#include "app/shell/App.h"
#include "app/shell/wndMain.h"
#include "panes/ccApps.h"
#include "panes/ccLeftovers.h"
#include "panes/ccUninstall.h"
#include "panes/ccUnsupported.h"

namespace DriverSupport {

wndMain* MainWindow()
{
    App* app = App::Instance();
    return app ? qobject_cast<wndMain*>(app->MainWindow()) : nullptr;
}

bool PanesBusy(wndMain* window)
{
    return window->ctnUninstall()->HasActiveThread() || window->ctnApps()->HasActiveThread() ||
           window->ctnLeftovers()->HasActiveThread() || window->ctnUnsupported()->HasActiveThread();
}

}  // namespace DriverSupport
