#pragma once

// The process-wide switch that the console helper (opsrunner) turns on first thing
// in main. The shared conversions then behave as the helper's own build does:
// failure alerts go to the system log instead of a message box, Doubles become text
// with up to four decimals, and property-list dates become native dates in the local
// time zone (showing the same GMT fields). Off in the GUI.
namespace ConsoleMode {

void SetConsoleMode(bool on);
bool IsConsoleMode();

}  // namespace ConsoleMode
