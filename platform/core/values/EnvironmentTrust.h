#pragma once
#include <sys/types.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Our own PURGELANE_* variables point the program at other bundles, tools, system
// folders and authorization back ends, for tests and demos. A program running as
// root must not follow them: whoever started it (sudo keeps much of a user's
// environment, and secure_getenv filters only set-id programs) could otherwise have
// it run their programs or erase in their chosen folders with root's rights.
namespace EnvironmentTrust {

// True when the variables may be followed: not when we run as root or were started
// set-id, unless a test program of ours asked for it (TrustForTesting). Every
// PURGELANE_* variable is read through Variable; a program that is not trusted also
// hands its tools none of them (NSTaskBRX gives them a clean environment), and
// starts no program of the desktop's (PlatformHooks::OpenURL, FoundFileActions).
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
// TMPDIR SystemPaths::TemporaryPath and PATH the system's own folders. The X
// library gets the cookie of XCookieFileOf, read by ReadXCookieFile with the rights
// of the file's owner, from a private copy that root alone can read, or none (see
// XAUTHORITY below). A trusted start (an ordinary user's, or a test program's) keeps
// everything.
void ScrubEnvironment();

// The environment ScrubEnvironment leaves of environment ("NAME=value" entries),
// with home and temporary as the process's home and temporary folder, and
// xauthority as the one file the X library reads its cookie from ("" for none).
QList<QByteArray> KeptAtUntrustedStart(const QList<QByteArray>& environment, const QString& home,
                                       const QString& temporary, const QByteArray& xauthority = {});

// The file an untrusted start's X cookie may come from, and the user who must own
// it; the file is read with that user's rights, never with root's for another.
struct XCookieFile {
    QByteArray path;
    uid_t owner = 0;
    bool operator==(const XCookieFile&) const = default;
};

// Which file that is for environment: when sudo (SUDO_UID) or pkexec (PKEXEC_UID)
// names a user other than root who started us, his own, the one XAUTHORITY names or
// else .Xauthority in his home of the password database (accountHome; "" when he has
// none). When nobody else did, root's own: XAUTHORITY, else .Xauthority in rootHome.
// nullopt when there is none to be had: an invoker we cannot name, or no home.
std::optional<XCookieFile> XCookieFileOf(const QList<QByteArray>& environment, const QString& rootHome,
                                         const std::function<QByteArray(uid_t)>& accountHome);

// The largest cookie file read; an X authority file holds a few entries of some
// dozens of bytes each.
constexpr qsizetype kMaxXCookieFileBytes = 1 << 20;

// The bytes of the file at path when it is a regular file that owner owns, of at
// most kMaxXCookieFileBytes; nullopt otherwise. Read with the rights the process has
// now; never waits on a FIFO or a device and never follows a link in the file's
// place.
std::optional<QByteArray> ReadXCookieFile(const QByteArray& path, uid_t owner);

}  // namespace EnvironmentTrust
