#pragma once
#include <QString>

#include <cstdint>

// The macOS version this program behaves as if it ran on. One setting feeds every
// place that asks for the running system's version: the Gestalt-style version code
// (IsAtLeastOS) and the dotted version text (minimum-system checks, reports).
//
// The setting is the environment variable PURGELANE_MACOS_VERSION ("10.8.5",
// "10.7", "11.2.1"), read at every call; missing or unreadable text means 10.8.5.
// Not followed as root (EnvironmentTrust), as none of our variables is.
namespace EmulatedSystemVersion {

inline constexpr const char* kEnvironmentVariable = "PURGELANE_MACOS_VERSION";
inline constexpr const char* kDefaultVersion = "10.8.5";

struct Version {
    int32_t Major = 10;
    int32_t Minor = 8;
    int32_t BugFix = 5;
};

Version Current();

// "major.minor.bugfix" in plain decimal, as the system-information calls give it.
QString VersionText();

// The Gestalt "sysv" code: binary-coded decimal 0x10MB for 10.M.B. Like the real
// service, the minor and bug-fix digits stop at 9 and every later system answers
// 0x1099; systems before 10 answer their own BCD form (0x0922 for 9.2.2).
int32_t GestaltSystemVersion();

}  // namespace EmulatedSystemVersion
