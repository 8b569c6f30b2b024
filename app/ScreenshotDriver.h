#pragma once

// For scripts/screenshot: with "--screenshot FILE" the program waits until its
// main window is up, shows what "--shot NAME" asks for (a pane with its results,
// the preferences or About window, the Window or Help menu open), saves the screen
// to FILE and quits. Without "--screenshot" it does nothing.
namespace ScreenshotDriver {

void StartFromArguments(int argc, char** argv);

}  // namespace ScreenshotDriver
