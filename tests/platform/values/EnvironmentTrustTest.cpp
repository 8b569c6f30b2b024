// What a start that is not trusted (root, set-id) keeps of its environment: the
// display connection, the platform's name if it shows the window on that display,
// the language and the settings that name neither code nor a place; its home and
// temporary folder are the ones SystemPaths allows it, its search path the system's
// folders, and its X cookie one it read itself from the invoking user's own file.
#include "platform/core/values/EnvironmentTrust.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>

#include "tests/fixtures/ScopedEnv.h"

namespace {

using EnvironmentTrust::XCookieFile;

TEST(EnvironmentTrust, AnUntrustedStartKeepsOnlyTheDisplayThePlatformsNameTheLanguageAndPlainSettings)
{
    const struct {
        const char* entry;
        bool kept;
    } cases[] = {
        {"DISPLAY=:0", true},
        {"WAYLAND_DISPLAY=wayland-0", true},
        // The cookie comes from a file the start read itself, never as named.
        {"XAUTHORITY=/home/user/.Xauthority", false},
        {"QT_QPA_PLATFORM=offscreen", true},
        {"QT_QPA_PLATFORM=xcb", true},
        {"QT_QPA_PLATFORM=wayland", true},
        {"QT_QPA_PLATFORM=wayland;xcb", true},
        // Platforms that show the window elsewhere than on the invoker's display:
        // on a network port, on the machine's own screen.
        {"QT_QPA_PLATFORM=vnc", false},
        {"QT_QPA_PLATFORM=linuxfb", false},
        {"QT_QPA_PLATFORM=eglfs", false},
        {"QT_QPA_PLATFORM=minimal", false},
        {"QT_QPA_PLATFORM=vkkhrdisplay", false},
        {"QT_QPA_PLATFORM=xcb;vnc", false},
        {"QT_QPA_PLATFORM=wayland;", false},
        {"QT_QPA_PLATFORM=Offscreen", false},
        {"QT_QPA_PLATFORM=offscreen:configfile=/home/user/screens.json", false},
        {"QT_QPA_PLATFORM=vnc:port=5901", false},
        {"QT_QPA_PLATFORM=", false},
        {"QT_SCALE_FACTOR=2", true},
        {"QT_SCALE_FACTOR=1.5", true},
        {"QT_SCREEN_SCALE_FACTORS=DP-1=1.5;HDMI-1=2", true},
        {"QT_SCREEN_SCALE_FACTORS=1;2", true},
        {"QT_FONT_DPI=96", true},
        {"XCURSOR_SIZE=24", true},
        {"QT_SCALE_FACTOR=", false},
        {"QT_SCALE_FACTOR=/home/user/scale", false},
        {"QT_SCREEN_SCALE_FACTORS=DP-1=1.5;../x=2", false},
        {"QT_FONT_DPI=96 dpi", false},
        {"XCURSOR_SIZE=$(id)", false},
        {"TZ=Europe/Berlin", true},
        {"TZ=:Europe/Berlin", true},
        {"TZ=UTC", true},
        {"TZ=CET-1CEST,M3.5.0,M10.5.0/3", true},
        {"TZ=:/etc/localtime", false},
        {"TZ=/home/user/zone", false},
        {"TZ=../../../home/user/zone", false},
        {"TZ=:Europe/../../../../home/user/zone", false},
        {"TZ=:", false},
        {"TZ=", false},
        {"LANG=de_DE.UTF-8", true},
        {"LANGUAGE=de:en", true},
        {"LC_ALL=C", true},
        {"LC_MESSAGES=/home/user/locale", false},
        {"LANG=/home/user/locale", false},
        {"QT_PLUGIN_PATH=/home/user/plugins", false},
        {"QT_QPA_PLATFORM_PLUGIN_PATH=/home/user/platforms", false},
        {"QT_QPA_FONTDIR=/home/user/fonts", false},
        {"QT_QPA_PLATFORMTHEME=gtk3", false},
        {"QT_LOGGING_CONF=/home/user/logging.ini", false},
        {"QT_STYLE_OVERRIDE=fusion", false},
        {"XDG_CONFIG_HOME=/home/user/.config", false},
        {"XDG_DATA_DIRS=/home/user/share", false},
        {"XDG_RUNTIME_DIR=/run/user/1000", false},
        {"FONTCONFIG_FILE=/home/user/fonts.conf", false},
        {"FONTCONFIG_PATH=/home/user/fontconfig", false},
        {"FONTCONFIG_SYSROOT=/home/user", false},
        {"LD_LIBRARY_PATH=/home/user/lib", false},
        {"LD_PRELOAD=/home/user/lib/hook.so", false},
        {"GCONV_PATH=/home/user/gconv", false},
        {"TZDIR=/home/user/zoneinfo", false},
        {"LIBGL_DRIVERS_PATH=/home/user/dri", false},
        {"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus", false},
        {"SESSION_MANAGER=local/host:@/tmp/.ICE-unix/1", false},
        {"XCURSOR_PATH=/home/user/.icons", false},
        {"XCURSOR_THEME=../../home/user/.icons/mine", false},
        {"OPENSSL_CONF=/home/user/openssl.cnf", false},
        {"PURGELANE_SYSTEM_ROOT=/home/user/system", false},
        {"SUDO_UID=1000", false},
        {"USER=user", false},
        {"not an entry", false},
    };
    for (const auto& c : cases) {
        const QList<QByteArray> kept = EnvironmentTrust::KeptAtUntrustedStart({c.entry}, {}, {});
        EXPECT_EQ(kept.contains(c.entry), c.kept) << c.entry;
        EXPECT_EQ(kept.size(), c.kept ? 2 : 1) << c.entry;
    }

    // Whatever it had, the start gets its home, temporary folder, search path and
    // the cookie file it was given.
    const QList<QByteArray> given = EnvironmentTrust::KeptAtUntrustedStart(
        {"HOME=/home/user", "TMPDIR=/home/user/tmp", "PATH=/home/user/bin:/usr/bin", "DISPLAY=:1",
         "XAUTHORITY=/home/user/.Xauthority"},
        "/root", "/tmp", "/proc/self/fd/7");
    EXPECT_EQ(given, (QList<QByteArray>{"DISPLAY=:1", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root", "TMPDIR=/tmp",
                                        "XAUTHORITY=/proc/self/fd/7"}));
}

// The invoking user names the cookie file; it is only ever his own (read with his
// rights), or root's own when nobody else started us.
TEST(EnvironmentTrust, TheXCookieComesFromTheInvokersOwnFileOrRootsWhenNobodyElseStartedUs)
{
    const auto accountHome = [](uid_t uid) -> QByteArray {
        if (uid == 1000) return "/home/ann";
        if (uid == 1002) return "/home/bob";
        return {};  // no account, or none with a home
    };
    const struct {
        const char* name;
        QList<QByteArray> environment;
        std::optional<XCookieFile> file;
    } cases[] = {
        {"nobody else, no XAUTHORITY: root's home's file", {}, XCookieFile{"/root/.Xauthority", 0}},
        {"nobody else, XAUTHORITY", {"XAUTHORITY=/root/.xauth"}, XCookieFile{"/root/.xauth", 0}},
        {"nobody else, an empty XAUTHORITY", {"XAUTHORITY="}, XCookieFile{"/root/.Xauthority", 0}},
        {"sudo's invoker and his XAUTHORITY",
         {"SUDO_UID=1000", "XAUTHORITY=/run/user/1000/gdm/Xauthority"},
         XCookieFile{"/run/user/1000/gdm/Xauthority", 1000}},
        {"sudo's invoker names another user's file",
         {"SUDO_UID=1000", "XAUTHORITY=/home/bob/.Xauthority"},
         XCookieFile{"/home/bob/.Xauthority", 1000}},
        {"sudo's invoker without XAUTHORITY: his home's file, not root's",
         {"SUDO_UID=1000", "HOME=/root"},
         XCookieFile{"/home/ann/.Xauthority", 1000}},
        {"pkexec's invoker",
         {"PKEXEC_UID=1002", "XAUTHORITY=/home/bob/.Xauthority"},
         XCookieFile{"/home/bob/.Xauthority", 1002}},
        {"sudo's invoker before an older pkexec's",
         {"PKEXEC_UID=1002", "SUDO_UID=1000"},
         XCookieFile{"/home/ann/.Xauthority", 1000}},
        {"root who used sudo is nobody else",
         {"SUDO_UID=0", "XAUTHORITY=/root/.xauth"},
         XCookieFile{"/root/.xauth", 0}},
        {"an invoker without an account or home, no XAUTHORITY", {"SUDO_UID=1001"}, std::nullopt},
        {"an invoker without an account, XAUTHORITY",
         {"SUDO_UID=1001", "XAUTHORITY=/tmp/x"},
         XCookieFile{"/tmp/x", 1001}},
        {"an invoker we cannot name", {"SUDO_UID=ann", "XAUTHORITY=/root/.xauth"}, std::nullopt},
        {"a negative invoker", {"SUDO_UID=-1"}, std::nullopt},
        {"the id that names no user", {"SUDO_UID=4294967295"}, std::nullopt},
        {"an invoker past the ids", {"SUDO_UID=99999999999"}, std::nullopt},
        {"an invoker with a sign", {"PKEXEC_UID=+1000"}, std::nullopt},
        {"an invoker with a space", {"SUDO_UID= 1000"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EnvironmentTrust::XCookieFileOf(c.environment, "/root", accountHome), c.file);
    }
    EXPECT_EQ(EnvironmentTrust::XCookieFileOf({}, {}, accountHome), std::nullopt) << "root without a home";
}

// The file is read only when it is a regular file of its owner's of bounded size,
// and without waiting: a FIFO or a device in its place must not hold the start.
TEST(EnvironmentTrust, TheCookieFileIsReadOnlyAsABoundedRegularFileOfItsOwner)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray base = QFile::encodeName(dir.path());
    const uid_t us = ::geteuid();
    const auto write = [](const QByteArray& path, const QByteArray& bytes) {
        QFile f(QFile::decodeName(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.constData();
        EXPECT_EQ(f.write(bytes), bytes.size());
        return path;
    };
    const QByteArray cookie(
        "\xff\xff\x00\x00\x00\x01"
        "7\x00\x12MIT-MAGIC-COOKIE-1\x00\x10"
        "0123456789abcdef",
        45);
    const QByteArray full(EnvironmentTrust::kMaxXCookieFileBytes, 'x');
    const struct {
        const char* name;
        std::function<QByteArray()> make;  // the path
        uid_t owner;
        std::optional<QByteArray> read;
    } cases[] = {
        {"a regular file of its owner's", [&] { return write(base + "/cookie", cookie); }, us, cookie},
        {"an empty file", [&] { return write(base + "/empty", {}); }, us, QByteArray()},
        {"a file as large as the bound", [&] { return write(base + "/full", full); }, us, full},
        {"a file past the bound", [&] { return write(base + "/over", full + 'x'); }, us, std::nullopt},
        {"a file of someone else's", [&] { return write(base + "/theirs", cookie); }, us + 1, std::nullopt},
        {"a link to a file of its owner's",
         [&] {
             write(base + "/target", cookie);
             EXPECT_EQ(::symlink((base + "/target").constData(), (base + "/link").constData()), 0);
             return base + "/link";
         },
         us, std::nullopt},
        {"a FIFO",
         [&] {
             EXPECT_EQ(::mkfifo((base + "/fifo").constData(), 0600), 0);
             return base + "/fifo";
         },
         us, std::nullopt},
        {"a device that never ends", [] { return QByteArray("/dev/zero"); }, 0, std::nullopt},
        {"a folder", [&] { return base; }, us, std::nullopt},
        {"a file that is not there", [&] { return base + "/missing"; }, us, std::nullopt},
        {"no name", [] { return QByteArray(); }, us, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EnvironmentTrust::ReadXCookieFile(c.make(), c.owner), c.read);
    }
}

// Test programs trust their environment: it stays as it was, HOME and the
// variables of Qt and fontconfig among it.
TEST(EnvironmentTrust, ATrustedStartKeepsItsEnvironment)
{
    const fixtures::ScopedEnv plugins("QT_PLUGIN_PATH", "/nonexistent/plugins");
    const fixtures::ScopedEnv fonts("FONTCONFIG_FILE", "/nonexistent/fonts.conf");
    const fixtures::ScopedEnv cookie("XAUTHORITY", "/nonexistent/.Xauthority");
    const QStringList before = QProcessEnvironment::systemEnvironment().toStringList();
    EnvironmentTrust::ScrubEnvironment();
    EXPECT_EQ(QProcessEnvironment::systemEnvironment().toStringList(), before);
}

}  // namespace
