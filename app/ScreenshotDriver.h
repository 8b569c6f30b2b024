#pragma once

// For scripts/screenshot: with "--screenshot FILE" the program waits until its
// main window is up, shows what "--shot NAME" asks for (a pane with its results,
// the preferences or About window, the Window or Help menu open), saves a picture of
// the screen as its windows drew it to FILE and quits. FILE must be, or become, a
// regular file; where the picture is not written there the program says why on
// standard error and exits with 1. Without "--screenshot" it does nothing.
//
// A start as root never sees the options: main leaves them out of the command line
// (EnvironmentTrust::ScrubArguments), so that nobody can have a root process write
// a picture where he names, through a link of his, over a file of root's.
namespace ScreenshotDriver {

void StartFromArguments(int argc, char** argv);

}  // namespace ScreenshotDriver
