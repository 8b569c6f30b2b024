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
#include <QSet>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/core/values/CLocale.h"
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

// How large Qt draws: the scale factors multiply, and QT_FONT_DPI scales as well, by
// its ratio to the standard 96 (192 draws twice as large). Past ten times the
// window's backing store alone takes hundreds of megabytes, and far past it (40,
// 1e300, inf) Qt shows no window at all; below a tenth nothing can be read.
constexpr double kLeastScale = 0.1;
constexpr double kMostScale = 10;
constexpr int kStandardDpi = 96;
// A pointer of a pixel up to the largest an X cursor theme draws (its images are
// square, 512 at most), which the cursor library reads as a whole number.
constexpr int kLeastCursorSize = 1;
constexpr int kMostCursorSize = 512;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A plain decimal number as a user writes one ("2", "1.5"), with the point whatever
// his locale's: no sign, exponent, hexadecimal, "inf" or "nan", all of which Qt's own
// reading of the variable would take.
std::optional<double> DecimalOf(const QByteArray& text)
{
    // More digits than a double holds say nothing more about a scale.
    if (text.isEmpty() || text.size() > 17) return std::nullopt;
    const qsizetype point = text.indexOf('.');
    const QByteArray whole = point < 0 ? text : text.left(point);
    const QByteArray fraction = point < 0 ? QByteArray() : text.mid(point + 1);
    if (whole.isEmpty() || (point >= 0 && fraction.isEmpty())) return std::nullopt;
    if (!std::all_of(whole.begin(), whole.end(), IsDigit) || !std::all_of(fraction.begin(), fraction.end(), IsDigit))
        return std::nullopt;
    // QByteArray reads numbers in the C locale's form, whatever the process's.
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Decimal digits only: the C library's and Qt's readings would take a sign, leading
// blanks and hexadecimal.
std::optional<int> WholeNumberOf(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 6 || !std::all_of(text.begin(), text.end(), IsDigit)) return std::nullopt;
    return text.toInt();
}

std::optional<double> ScaleOf(const QByteArray& text)
{
    const std::optional<double> value = DecimalOf(text);
    if (!value || *value < kLeastScale || *value > kMostScale) return std::nullopt;
    return value;
}

// A screen's name as the platform gives it ("DP-1", "HDMI-A-1", "eDP1"): nothing
// that could name a file.
bool IsScreenName(const QByteArray& name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '.' || c == '-' || c == '_';
    });
}

// QT_SCREEN_SCALE_FACTORS: factors for the screens in turn ("1;2") or by name
// ("DP-1=1.5;HDMI-1=2"); the least and the largest of them, nullopt for anything
// else.
std::optional<std::pair<double, double>> ScreenScalesOf(const QByteArray& value)
{
    if (value.isEmpty()) return std::nullopt;
    double least = kMostScale;
    double most = kLeastScale;
    for (const QByteArray& entry : value.split(';')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals >= 0 && !IsScreenName(entry.left(equals))) return std::nullopt;
        const std::optional<double> scale = ScaleOf(equals < 0 ? entry : entry.mid(equals + 1));
        if (!scale) return std::nullopt;
        least = std::min(least, *scale);
        most = std::max(most, *scale);
    }
    return std::make_pair(least, most);
}

// QT_FONT_DPI as the same scale as the factors, by its ratio to the standard.
std::optional<double> FontDpiScaleOf(const QByteArray& text)
{
    const std::optional<int> dpi = WholeNumberOf(text);
    if (!dpi) return std::nullopt;
    const double scale = static_cast<double>(*dpi) / kStandardDpi;
    if (scale < kLeastScale || scale > kMostScale) return std::nullopt;
    return scale;
}

bool IsCursorSize(const QByteArray& text)
{
    const std::optional<int> size = WholeNumberOf(text);
    return size && *size >= kLeastCursorSize && *size <= kMostCursorSize;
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
    // of his zone: settings, not places, within what Qt can draw (together as well:
    // see KeptAtUntrustedStart).
    if (name == "QT_SCALE_FACTOR") return ScaleOf(value).has_value();
    if (name == "QT_SCREEN_SCALE_FACTORS") return ScreenScalesOf(value).has_value();
    if (name == "QT_FONT_DPI") return FontDpiScaleOf(value).has_value();
    if (name == "XCURSOR_SIZE") return IsCursorSize(value);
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
std::optional<QByteArray> ReadWithRightsOf(const XCookieFile& file, QByteArray* why)
{
    const uid_t ourUser = ::geteuid();
    if (file.owner == ourUser) return ReadXCookieFile(file.path, file.owner, why);
    const QByteArray user = "user " + QByteArray::number(file.owner);
    const auto fail = [why](const QByteArray& reason) -> std::optional<QByteArray> {
        if (why) *why = reason;
        return std::nullopt;
    };
    const std::optional<Account> account = AccountOf(file.owner);
    if (!account) return fail(user + " has no account to read " + file.path + " with");
    std::vector<gid_t> groups(32);
    int count = static_cast<int>(groups.size());
    while (::getgrouplist(account->name.constData(), account->group, groups.data(), &count) < 0) {
        if (groups.size() >= kMostGroups) return fail(user + " is in more groups than a process can be");
        groups.resize(std::min(kMostGroups, std::max<size_t>(static_cast<size_t>(count), groups.size() * 2)));
        count = static_cast<int>(groups.size());
    }
    groups.resize(static_cast<size_t>(count));

    const gid_t ourGroup = ::getegid();
    const int ourCount = ::getgroups(0, nullptr);
    const QByteArray noRights = "could not take the rights of " + user + " to read " + file.path;
    if (ourCount < 0) return fail(noRights);
    std::vector<gid_t> ourGroups(static_cast<size_t>(ourCount));
    if (::getgroups(ourCount, ourGroups.data()) != ourCount) return fail(noRights);
    // A change of the effective ids makes the process undumpable; it is put back.
    const int dumpable = ::prctl(PR_GET_DUMPABLE);

    // Without the right to change groups (not root) nothing changes and nothing is
    // read.
    if (::setgroups(groups.size(), groups.data()) != 0) return fail(noRights);
    std::optional<QByteArray> bytes;
    if (::setegid(account->group) == 0 && ::seteuid(file.owner) == 0)
        bytes = ReadXCookieFile(file.path, file.owner, why);
    else if (why)
        *why = noRights;
    ReturnTo(ourUser, ourGroup, ourGroups);
    if (dumpable >= 0) ::prctl(PR_SET_DUMPABLE, dumpable);
    return bytes;
}

// The login uid the kernel keeps for us ("" where it keeps none).
QByteArray LoginUid()
{
    const int fd = ::open("/proc/self/loginuid", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char text[32];
    ssize_t n;
    do n = ::read(fd, text, sizeof text);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    return n > 0 ? QByteArray(text, n) : QByteArray();
}

// Text that came from outside, for a line on a terminal: no control characters,
// which could move the cursor or rewrite what the line says.
QByteArray Printable(QByteArray text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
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
    // Only the first entry of a name counts, as for getenv and for what is read of
    // it below: a later one would otherwise replace it unchecked.
    QSet<QByteArray> seen;
    for (const QByteArray& entry : environment) {
        const qsizetype equals = entry.indexOf('=');
        if (equals <= 0) continue;
        const QByteArray name = entry.left(equals);
        if (seen.contains(name)) continue;
        seen.insert(name);
        if (KeptVariable(name, entry.mid(equals + 1))) kept.append(entry);
    }
    // Qt multiplies the scales: each within its bounds can still make a window far
    // past them together. Then none is kept, and the start draws at the screen's own.
    const std::optional<double> scale = ScaleOf(ValueIn(kept, "QT_SCALE_FACTOR"));
    const std::optional<std::pair<double, double>> screens = ScreenScalesOf(ValueIn(kept, "QT_SCREEN_SCALE_FACTORS"));
    const std::optional<double> fontDpi = FontDpiScaleOf(ValueIn(kept, "QT_FONT_DPI"));
    const double common = scale.value_or(1) * fontDpi.value_or(1);
    const double least = common * (screens ? screens->first : 1);
    const double most = common * (screens ? screens->second : 1);
    if (least < kLeastScale || most > kMostScale)
        kept.removeIf([](const QByteArray& entry) {
            return entry.startsWith("QT_SCALE_FACTOR=") || entry.startsWith("QT_SCREEN_SCALE_FACTORS=") ||
                   entry.startsWith("QT_FONT_DPI=");
        });
    // Programs started by name come from the system's folders, as our tools' do.
    kept.append(QByteArrayLiteral("PATH=/usr/sbin:/usr/bin:/sbin:/bin"));
    kept.append(QByteArrayLiteral("DBUS_SESSION_BUS_ADDRESS=") + kNoSessionBus);
    // Root's own home and temporary folder, which the libraries below Qt follow too.
    if (!home.isEmpty()) kept.append("HOME=" + QFile::encodeName(home));
    if (!temporary.isEmpty()) kept.append("TMPDIR=" + QFile::encodeName(temporary));
    if (!xauthority.isEmpty()) kept.append("XAUTHORITY=" + xauthority);
    return kept;
}

CommandLine ArgumentsKeptAtUntrustedStart(const QList<QByteArray>& arguments, const QList<QByteArray>& taken)
{
    CommandLine line;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (i == 0 || taken.contains(arguments[i]))
            line.kept.append(arguments[i]);
        else
            line.leftOut.append(arguments[i]);
    }
    return line;
}

QByteArray LeftOutMessage(const QList<QByteArray>& leftOut, const QList<QByteArray>& taken)
{
    if (leftOut.isEmpty()) return {};
    QList<QByteArray> shown;
    for (const QByteArray& argument : leftOut) shown.append(Printable(argument));
    const QByteArray but = taken.isEmpty() ? QByteArray() : " but " + taken.join(' ');
    return "Purgelane: started as root, it uses no option of its command line" + but +
           "; left out: " + shown.join(' ') + '\n';
}

void ScrubArguments(int& argc, char** argv, const QList<QByteArray>& taken)
{
    if (Trusted() || argc <= 0 || !argv) return;
    QList<QByteArray> arguments;
    for (int i = 0; i < argc; ++i) arguments.append(argv[i] ? QByteArray(argv[i]) : QByteArray());
    const CommandLine line = ArgumentsKeptAtUntrustedStart(arguments, taken);
    // What is kept is a part of argv in its order: the pointers move down in place.
    int next = 0;
    for (int i = 0; i < argc && next < line.kept.size(); ++i)
        if (argv[i] && line.kept[next] == argv[i]) argv[next++] = argv[i];
    argc = next;
    argv[argc] = nullptr;
    const QByteArray message = LeftOutMessage(line.leftOut, taken);
    if (!message.isEmpty()) std::fputs(message.constData(), stderr);
}

std::optional<uid_t> InvokerOf(const QByteArray& loginUid, const QList<QByteArray>& environment, QByteArray* why)
{
    // "4294967295", the kernel's mark for unset, is no user id (see UserIdOf).
    if (const std::optional<uid_t> login = UserIdOf(loginUid.trimmed())) return login;
    const auto fail = [why](const QByteArray& reason) -> std::optional<uid_t> {
        if (why) *why = reason;
        return std::nullopt;
    };
    std::optional<uid_t> named;
    for (const char* name : {"SUDO_UID", "PKEXEC_UID"}) {
        const QByteArray value = ValueIn(environment, name);
        if (value.isEmpty()) continue;
        const std::optional<uid_t> user = UserIdOf(value);
        if (!user) return fail(QByteArray(name) + " is not a user id, and the kernel names no login");
        if (*user == 0) return fail(QByteArray(name) + " names root, which only the kernel's login uid may");
        if (named && *named != *user) return fail("SUDO_UID and PKEXEC_UID name different users");
        named = user;
    }
    return named.value_or(0);
}

std::optional<XCookieFile> XCookieFileOf(const QList<QByteArray>& environment, const QByteArray& loginUid,
                                         const QString& rootHome, const std::function<QByteArray(uid_t)>& accountHome,
                                         QByteArray* why)
{
    const std::optional<uid_t> invoker = InvokerOf(loginUid, environment, why);
    if (!invoker) return std::nullopt;
    const QByteArray named = ValueIn(environment, "XAUTHORITY");
    if (!named.isEmpty()) return XCookieFile{named, *invoker};
    const QByteArray home = *invoker == 0 ? QFile::encodeName(rootHome) : accountHome(*invoker);
    if (home.isEmpty()) {
        if (why) *why = "user " + QByteArray::number(*invoker) + " has no home, and XAUTHORITY names no file";
        return std::nullopt;
    }
    return XCookieFile{home + "/.Xauthority", *invoker};
}

std::optional<QByteArray> ReadXCookieFile(const QByteArray& path, uid_t owner, QByteArray* why)
{
    const auto fail = [&](const QByteArray& reason) -> std::optional<QByteArray> {
        if (why) *why = path + reason;
        return std::nullopt;
    };
    const auto failWithError = [&](int error) {
        return fail(": " + QByteArray::fromStdString(CLocale::ErrorText(error)));
    };
    if (path.isEmpty()) return fail("no file named");
    // Looked at before it is opened: opening is already an act for a device or a
    // FIFO, whatever is read afterwards.
    struct stat seen {};
    if (::lstat(path.constData(), &seen) != 0) return failWithError(errno);
    if (S_ISLNK(seen.st_mode)) return fail(" is a symbolic link");
    if (!S_ISREG(seen.st_mode)) return fail(" is not a regular file");
    const QByteArray notOwn = " is not the own file of user " + QByteArray::number(owner);
    if (seen.st_uid != owner) return fail(notOwn);
    const QByteArray tooLarge = " is larger than " + QByteArray::number(kMaxXCookieFileBytes) + " bytes";
    if (seen.st_size > kMaxXCookieFileBytes) return fail(tooLarge);

    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failWithError(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The name may have been given to another file since it was looked at.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) return failWithError(errno);
    if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino || !S_ISREG(opened.st_mode))
        return fail(" was replaced while it was opened");
    if (opened.st_uid != owner) return fail(notOwn);
    if (opened.st_size > kMaxXCookieFileBytes) return fail(tooLarge);
    // Read to its end, which a file that grew since it was measured may have moved
    // past the bound.
    QByteArray bytes;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failWithError(errno);
        if (n == 0) return bytes;
        bytes.append(chunk, n);
        if (bytes.size() > kMaxXCookieFileBytes) return fail(tooLarge);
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
    QByteArray why;
    const std::optional<XCookieFile> cookieFile = XCookieFileOf(environment, LoginUid(), home, AccountHome, &why);
    std::optional<QByteArray> cookie = cookieFile ? ReadWithRightsOf(*cookieFile, &why) : std::nullopt;
    if (cookie && cookie->isEmpty()) {
        why = cookieFile->path + " is empty";
        cookie.reset();
    }
    // Without a word the X library would only say it could not connect.
    if (!cookie && !ValueIn(environment, "DISPLAY").isEmpty())
        std::fputs(
            ("Purgelane: started as root, it offers the X display no cookie: " + Printable(why) + '\n').constData(),
            stderr);
    const QByteArray xauthority = PrivateCopy(cookie);
    const QList<QByteArray> kept = KeptAtUntrustedStart(environment, home, temporary, xauthority);
    ::clearenv();
    for (const QByteArray& entry : kept) {
        const qsizetype equals = entry.indexOf('=');
        ::setenv(entry.left(equals).constData(), entry.constData() + equals + 1, 1);
    }
}

}  // namespace EnvironmentTrust
