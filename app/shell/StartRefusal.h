#pragma once
#include <QByteArray>
#include <QString>

// A start that stops before the application is made (SystemPaths::WhyNoPlaceToWork)
// says why on standard error, in the system log and, where a display can be used, in
// a message box too: started from a desktop's menu, the program would otherwise only
// not appear.
namespace StartRefusal {

// The box's headline; the reason is its explanation.
inline constexpr const char* kHeadline = "Purgelane could not be launched.";

// The Qt platforms the box may be shown on, in the order to try ("xcb;wayland"), for
// the environment's QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY: those of a display
// a user sees, and only where the variables name one. Empty when there is none, as
// under the offscreen platform, where a box would wait for a user who never sees it.
QByteArray PlatformsForBox(const QByteArray& platform, const QByteArray& display, const QByteArray& waylandDisplay);

// The line on standard error ("Purgelane: " and why) and why in the system log, then,
// where a display can be used, the box, until the user closes it. The box is shown
// by a process of its own, which is given up when the display does not answer for a
// few seconds, so that the start always ends. The box reads nothing of the
// program's own folder (its path may be the very fault told of: Qt would load
// plug-ins from it, or from a neighbour whose name reads the same), reads and makes
// nothing in the home told of (it takes the account's home of the password database,
// or none, and the display's cookie from there where XAUTHORITY names no file: a user
// who starts X with startx keeps it there without naming it) and takes no option of
// the command line: only the system's Qt plug-ins, on the environment's display, which
// a start as root has already made its user's own (EnvironmentTrust). Only while no
// other thread runs: the box's process is a copy of this one.
void Tell(const QString& why);

}  // namespace StartRefusal
