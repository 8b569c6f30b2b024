#pragma once
#include <QByteArray>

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

}  // namespace EnvironmentTrust
