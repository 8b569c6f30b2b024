#pragma once

class wndMain;

// What the program's drivers (the screenshot script's and the test script's) ask of
// the running program before they act.
namespace DriverSupport {

// The main window, or nullptr before it exists.
wndMain* MainWindow();
// A pane of the main window still runs a scan or an erase.
bool PanesBusy(wndMain* window);

}  // namespace DriverSupport
