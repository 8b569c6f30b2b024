#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// Our own PURGELANE_* variables point the program at other bundles, tools, system
// folders and authorization back ends, for tests and demos. A program running as
// root must not follow them: whoever started it (sudo keeps much of a user's
// environment, and secure_getenv filters only set-id programs) could otherwise have
// it run their programs or erase in their chosen folders with root's rights.
namespace EnvironmentTrust {

// True when the variables may be followed: not when we run as root or were started
// set-id, unless a test program of ours asked for it (TrustForTesting). Every
// PURGELANE_* variable is read through Variable; a program that is not trusted also
// hands its tools none of them (NSTaskBRX gives them a clean environment).
bool Trusted();

// The variable's value, or empty when it is not set or not to be followed.
QByteArray Variable(const char* name);

// For test programs only, which run as root in CI and point the code at fixture
// folders and homes: true trusts the variables (and HOME, see SystemPaths::HomePath)
// whoever we are, false distrusts them as a program running as root does. Never
// called by a program we ship.
void TrustForTesting(bool trusted);

// For the program we ship, first thing in main, before the application object and
// before any thread: a start that is not trusted keeps nothing of its environment
// that names code to load or places to read and write. Whoever started us as root
// (sudo -E keeps HOME, TMPDIR and every QT_* and XDG_* variable) would otherwise
// have Qt load his plugins, fontconfig follow his configuration and write its cache
// where that names, and our files go below his folders, all with root's rights.
// What stays is listed in KeptAtUntrustedStart; HOME becomes SystemPaths::HomePath,
// TMPDIR SystemPaths::TemporaryPath and PATH the system's own folders. A trusted
// start (an ordinary user's, or a test program's) keeps everything.
void ScrubEnvironment();

// The environment ScrubEnvironment leaves of environment ("NAME=value" entries),
// with home and temporary as the process's home and temporary folder.
QList<QByteArray> KeptAtUntrustedStart(const QList<QByteArray>& environment, const QString& home,
                                       const QString& temporary);

}  // namespace EnvironmentTrust
