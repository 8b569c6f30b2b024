#include "platform/core/values/EnvironmentTrust.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/core/values/SystemPaths.h"

extern char** environ;

namespace EnvironmentTrust {

namespace {
// 0: as a production program; 1: trusted; 2: not trusted (as when running as root).
std::atomic<int> g_testChoice{0};
}  // namespace

bool Trusted()
{
    const int choice = g_testChoice.load();
    if (choice == 1) return true;
    if (choice == 2) return false;
    // A set-id start (AT_SECURE, what secure_getenv asks) is refused as well.
    return ::getauxval(AT_SECURE) == 0 && ::geteuid() != 0 && ::getuid() != 0;
}

QByteArray Variable(const char* name)
{
    return Trusted() ? qgetenv(name) : QByteArray();
}

void TrustForTesting(bool trusted)
{
    g_testChoice.store(trusted ? 1 : 2);
}

namespace {

// The platform plugins that show the window on the invoking user's display (his X
// server or compositor) or nowhere ("offscreen", for tests), alone or as a list to
// try in turn. The others serve it on a network port (vnc) or take over the
// machine's own screen and input devices (linuxfb, eglfs), which root's rights
// would open to whoever can reach them.
bool IsPlatformOfTheInvokersDisplay(const QByteArray& value)
{
    if (value.isEmpty()) return false;
    for (const QByteArray& platform : value.split(';'))
        if (platform != "xcb" && platform != "wayland" && platform != "offscreen") return false;
    return true;
}

// Numbers and plain names, alone or in a list ("2", "1.5", "DP-1=1.5;HDMI-1=2"):
// nothing that could name a file.
bool IsNumbersAndNames(const QByteArray& value)
{
    if (value.isEmpty()) return false;
    for (const char c : value) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '.' && c != '-' && c != '_' && c != ';' && c != '=') return false;
    }
    return true;
}

// A time zone by name ("Europe/Berlin", ":Europe/Berlin", "CET-1CEST,M3.5.0"),
// which the C library looks up in the system's zone folder; a path (":/etc/localtime",
// "/home/user/zone") or a way out of that folder ("..") would have it read any file.
bool IsZoneName(const QByteArray& value)
{
    const QByteArray name = value.startsWith(':') ? value.mid(1) : value;
    return !name.isEmpty() && !name.startsWith('/') && !name.contains("..");
}

// Kept by name: the libraries below Qt (the loader, fontconfig, the X, GL and input
// stacks, D-Bus, the C library's locale and character-set modules) each honour
// variables of their own, many of which name code to load or folders to use, so a
// list of what to drop could never be complete.
bool KeptVariable(const QByteArray& name, const QByteArray& value)
{
    // The connection to the display the window shows on, the invoking user's X
    // server or compositor: talked to, never written to as a file. Its cookie
    // (XAUTHORITY) is not kept as it came: ScrubEnvironment hands the X library one
    // it read itself.
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY") return true;
    if (name == "QT_QPA_PLATFORM") return IsPlatformOfTheInvokersDisplay(value);
    // How large the user has his window and its text and pointer drawn, and the time
    // of his zone: settings, not places.
    if (name == "QT_SCALE_FACTOR" || name == "QT_SCREEN_SCALE_FACTORS" || name == "QT_FONT_DPI" ||
        name == "XCURSOR_SIZE")
        return IsNumbersAndNames(value);
    if (name == "TZ") return IsZoneName(value);
    // The language and locale names; a value with a slash names a folder of locale
    // data instead, which the C library would read.
    if (name == "LANG" || name == "LANGUAGE" || name.startsWith("LC_")) return !value.isEmpty() && !value.contains('/');
    return false;
}

QByteArray ValueIn(const QList<QByteArray>& environment, const QByteArray& name)
{
    const QByteArray prefix = name + '=';
    for (const QByteArray& entry : environment)
        if (entry.startsWith(prefix)) return entry.mid(prefix.size());
    return {};
}

// A user id as sudo and pkexec write it: decimal digits only.
std::optional<uid_t> UserIdOf(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 10) return std::nullopt;
    qulonglong id = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        id = id * 10 + static_cast<qulonglong>(c - '0');
    }
    // (uid_t)-1 is no user: it means "unchanged" to the calls that set ids.
    if (id >= static_cast<qulonglong>(static_cast<uid_t>(-1))) return std::nullopt;
    return static_cast<uid_t>(id);
}

// The kernel's bound on a process's supplementary groups.
constexpr size_t kMostGroups = 65536;

struct Account {
    QByteArray name;
    QByteArray home;
    gid_t group = 0;
};

std::optional<Account> AccountOf(uid_t uid)
{
    passwd pw{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return std::nullopt;
    return Account{found->pw_name, found->pw_dir ? QByteArray(found->pw_dir) : QByteArray(), found->pw_gid};
}

QByteArray AccountHome(uid_t uid)
{
    const std::optional<Account> account = AccountOf(uid);
    return account ? account->home : QByteArray();
}

// Back to the rights we had; a process that cannot return to them must not go on
// with another user's.
void ReturnTo(uid_t user, gid_t group, const std::vector<gid_t>& groups)
{
    if (::seteuid(user) != 0 || ::setegid(group) != 0 || ::setgroups(groups.size(), groups.data()) != 0) {
        std::fputs("Purgelane: could not return to its own rights\n", stderr);
        std::abort();
    }
}

// The cookie file read with the rights of its owner (his user id, his group and the
// groups the group database gives him), so that root reads nothing for him that he
// could not read himself. Only while no other thread exists: the switch holds for
// the whole process.
std::optional<QByteArray> ReadWithRightsOf(const XCookieFile& file)
{
    const uid_t ourUser = ::geteuid();
    if (file.owner == ourUser) return ReadXCookieFile(file.path, file.owner);
    const std::optional<Account> account = AccountOf(file.owner);
    if (!account) return std::nullopt;
    std::vector<gid_t> groups(32);
    int count = static_cast<int>(groups.size());
    while (::getgrouplist(account->name.constData(), account->group, groups.data(), &count) < 0) {
        if (groups.size() >= kMostGroups) return std::nullopt;
        groups.resize(std::min(kMostGroups, std::max<size_t>(static_cast<size_t>(count), groups.size() * 2)));
        count = static_cast<int>(groups.size());
    }
    groups.resize(static_cast<size_t>(count));

    const gid_t ourGroup = ::getegid();
    const int ourCount = ::getgroups(0, nullptr);
    if (ourCount < 0) return std::nullopt;
    std::vector<gid_t> ourGroups(static_cast<size_t>(ourCount));
    if (::getgroups(ourCount, ourGroups.data()) != ourCount) return std::nullopt;
    // A change of the effective ids makes the process undumpable; it is put back.
    const int dumpable = ::prctl(PR_GET_DUMPABLE);

    // Without the right to change groups (not root) nothing changes and nothing is
    // read.
    if (::setgroups(groups.size(), groups.data()) != 0) return std::nullopt;
    std::optional<QByteArray> bytes;
    if (::setegid(account->group) == 0 && ::seteuid(file.owner) == 0) bytes = ReadXCookieFile(file.path, file.owner);
    ReturnTo(ourUser, ourGroup, ourGroups);
    if (dumpable >= 0) ::prctl(PR_SET_DUMPABLE, dumpable);
    return bytes;
}

// What the X library reads instead of the user's file: the bytes in a file of our
// own that no other process can open (a process's descriptors are reached through
// /proc only by itself and root), kept open for the life of the program because the
// library reads it again for every connection it makes. With no cookie, the null
// device: XAUTHORITY must stay set, or the library falls back to the home's file.
QByteArray PrivateCopy(const std::optional<QByteArray>& bytes)
{
    const QByteArray none = QByteArrayLiteral("/dev/null");
    if (!bytes || bytes->isEmpty()) return none;
    const int fd = ::memfd_create("purgelane-xauthority", MFD_CLOEXEC);
    if (fd < 0) return none;
    qsizetype written = 0;
    while (written < bytes->size()) {
        const ssize_t n = ::write(fd, bytes->constData() + written, static_cast<size_t>(bytes->size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return none;
        }
        written += n;
    }
    return "/proc/self/fd/" + QByteArray::number(fd);
}

}  // namespace

QList<QByteArray> KeptAtUntrustedStart(const QList<QByteArray>& environment, const QString& home,
                                       const QString& temporary, const QByteArray& xauthority)
{
    QList<QByteArray> kept;
    for (const QByteArray& entry : environment) {
        const qsizetype equals = entry.indexOf('=');
        if (equals <= 0) continue;
        if (KeptVariable(entry.left(equals), entry.mid(equals + 1))) kept.append(entry);
    }
    // Programs started by name come from the system's folders, as our tools' do.
    kept.append(QByteArrayLiteral("PATH=/usr/sbin:/usr/bin:/sbin:/bin"));
    // Root's own home and temporary folder, which the libraries below Qt follow too.
    if (!home.isEmpty()) kept.append("HOME=" + QFile::encodeName(home));
    if (!temporary.isEmpty()) kept.append("TMPDIR=" + QFile::encodeName(temporary));
    if (!xauthority.isEmpty()) kept.append("XAUTHORITY=" + xauthority);
    return kept;
}

std::optional<XCookieFile> XCookieFileOf(const QList<QByteArray>& environment, const QString& rootHome,
                                         const std::function<QByteArray(uid_t)>& accountHome)
{
    // sudo names its invoker in SUDO_UID and pkexec in PKEXEC_UID; pkexec passes no
    // SUDO_UID on, while sudo -E keeps an older PKEXEC_UID, so sudo's comes first.
    std::optional<uid_t> invoker;
    for (const char* name : {"SUDO_UID", "PKEXEC_UID"}) {
        const QByteArray value = ValueIn(environment, name);
        if (value.isEmpty()) continue;
        invoker = UserIdOf(value);
        if (!invoker) return std::nullopt;  // someone started us whom we cannot name
        break;
    }
    const QByteArray named = ValueIn(environment, "XAUTHORITY");
    if (invoker && *invoker != 0) {
        if (!named.isEmpty()) return XCookieFile{named, *invoker};
        const QByteArray home = accountHome(*invoker);
        if (home.isEmpty()) return std::nullopt;
        return XCookieFile{home + "/.Xauthority", *invoker};
    }
    if (!named.isEmpty()) return XCookieFile{named, 0};
    if (rootHome.isEmpty()) return std::nullopt;
    return XCookieFile{QFile::encodeName(rootHome) + "/.Xauthority", 0};
}

std::optional<QByteArray> ReadXCookieFile(const QByteArray& path, uid_t owner)
{
    if (path.isEmpty()) return std::nullopt;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != owner || st.st_size > kMaxXCookieFileBytes)
        return std::nullopt;
    // Read to its end, which a file that grew since it was measured may have moved
    // past the bound.
    QByteArray bytes;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        bytes.append(chunk, n);
        if (bytes.size() > kMaxXCookieFileBytes) return std::nullopt;
    }
}

void ScrubEnvironment()
{
    if (Trusted()) return;
    // Asked before anything goes: both read the variables they replace.
    const QString home = SystemPaths::HomePath();
    const QString temporary = SystemPaths::TemporaryPath();
    QList<QByteArray> environment;
    for (char** variable = environ; variable && *variable; ++variable) environment.append(QByteArray(*variable));
    // The invoking user names the cookie file and the display it is sent to: read as
    // it came, root's rights would hand him any other user's cookie, or root's own,
    // and a FIFO or a device in the file's place would hold the start for ever.
    const std::optional<XCookieFile> cookieFile = XCookieFileOf(environment, home, AccountHome);
    const QByteArray xauthority = PrivateCopy(cookieFile ? ReadWithRightsOf(*cookieFile) : std::optional<QByteArray>());
    const QList<QByteArray> kept = KeptAtUntrustedStart(environment, home, temporary, xauthority);
    ::clearenv();
    for (const QByteArray& entry : kept) {
        const qsizetype equals = entry.indexOf('=');
        ::setenv(entry.left(equals).constData(), entry.constData() + equals + 1, 1);
    }
}

}  // namespace EnvironmentTrust
