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
// XAUTHORITY below); a start on an X display without one says why on standard
// error. A trusted start (an ordinary user's, or a test program's) keeps
// everything.
void ScrubEnvironment();

// The session bus address an untrusted start is given: one of a transport that
// libdbus (and GLib's D-Bus) does not know, so that a connection fails at once,
// quietly, and nothing looks for a bus another way. Without an address libdbus
// starts dbus-launch --autolaunch as root on the display the invoker names; with
// his own, root would talk to his session's services.
constexpr const char* kNoSessionBus = "disabled:";

// The environment ScrubEnvironment leaves of environment ("NAME=value" entries),
// with home and temporary as the process's home and temporary folder, and
// xauthority as the one file the X library reads its cookie from ("" for none).
QList<QByteArray> KeptAtUntrustedStart(const QList<QByteArray>& environment, const QString& home,
                                       const QString& temporary, const QByteArray& xauthority = {});

// The command line of a start that is not trusted. Qt takes options of its own from
// it before the program sees it: a platform plug-in and a folder to load it from
// (-platform vnc serves the window to the network, -platformpluginpath runs the
// invoker's code as root), a theme, a style, a style sheet file, a session and a
// display, in forms that vary by option (-opt value, --opt value, -opt=value). The
// program's own drivers write files and act on the window. Every argument but the
// program's name and the ones of taken (whole arguments, compared byte for byte) is
// left out, so no form and no option of a later Qt can slip through.
struct CommandLine {
    QList<QByteArray> kept;     // the program's name first
    QList<QByteArray> leftOut;  // in the order given
    bool operator==(const CommandLine&) const = default;
};
CommandLine ArgumentsKeptAtUntrustedStart(const QList<QByteArray>& arguments, const QList<QByteArray>& taken);

// The line an untrusted start writes on standard error about what it left out of
// its command line, taking only taken; "" when it left out nothing.
QByteArray LeftOutMessage(const QList<QByteArray>& leftOut, const QList<QByteArray>& taken);

// For the program we ship, before the application object: a start that is not
// trusted hands Qt and the program only what ArgumentsKeptAtUntrustedStart keeps of
// argc/argv (changed in place), and says what it left out on standard error. A
// trusted start keeps its command line.
void ScrubArguments(int& argc, char** argv, const QList<QByteArray>& taken);

// The user who started us: the one the kernel's login uid names (loginUid, the text
// of /proc/self/loginuid). The kernel sets it at login and keeps it across su, sudo,
// doas, run0 and pkexec, which leave no variable or none we could believe: su -m
// and sudo -E pass on whatever SUDO_UID or PKEXEC_UID the invoker set. Only where
// it is unset ("4294967295", or "" when the kernel keeps none) do those variables
// name him, and never as root: they are his word. With neither, no login stands
// behind us and root itself started us. nullopt, and why in why, when the variables
// name no user or disagree.
std::optional<uid_t> InvokerOf(const QByteArray& loginUid, const QList<QByteArray>& environment,
                               QByteArray* why = nullptr);

// The file an untrusted start's X cookie may come from, and the user who must own
// it; the file is read with that user's rights, never with root's for another.
struct XCookieFile {
    QByteArray path;
    uid_t owner = 0;
    bool operator==(const XCookieFile&) const = default;
};

// Which file that is, for the invoker InvokerOf names: a user other than root, his
// own, the one XAUTHORITY names or else .Xauthority in his home of the password
// database (accountHome; "" when he has none). Root, root's own: XAUTHORITY, else
// .Xauthority in rootHome. nullopt, and why in why, when there is none to be had:
// an invoker we cannot name, or no home.
std::optional<XCookieFile> XCookieFileOf(const QList<QByteArray>& environment, const QByteArray& loginUid,
                                         const QString& rootHome, const std::function<QByteArray(uid_t)>& accountHome,
                                         QByteArray* why = nullptr);

// The largest cookie file read; an X authority file holds a few entries of some
// dozens of bytes each.
constexpr qsizetype kMaxXCookieFileBytes = 1 << 20;

// The bytes of the file at path when it is a regular file that owner owns, of at
// most kMaxXCookieFileBytes; nullopt, and why in why, otherwise. Read with the
// rights the process has now. What stands at path is looked at before it is
// opened: a link, a FIFO or a device is never opened (a tape rewinds, a watchdog
// arms, a FIFO's writer wakes), and the file opened must be the one looked at.
std::optional<QByteArray> ReadXCookieFile(const QByteArray& path, uid_t owner, QByteArray* why = nullptr);

}  // namespace EnvironmentTrust
