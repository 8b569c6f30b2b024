// What a start that is not trusted (root, set-id) keeps of its environment and its
// command line: the display connection, the platform's name if it shows the window
// on that display, the language and the display sizes Qt can draw, and of its
// arguments only the harmless ones it is told of; its home and temporary folder are
// the ones SystemPaths allows it, its search path the system's folders, a session
// bus address that connects nowhere, and its X cookie one it read itself from the
// own file of the user the kernel's login uid names.
#include "platform/core/values/EnvironmentTrust.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>

#include "tests/fixtures/OpenCounter.h"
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
        // Display sizes within what Qt can draw: a tenth to ten times, read as a
        // plain decimal number in every locale.
        {"QT_SCALE_FACTOR=2", true},
        {"QT_SCALE_FACTOR=1.5", true},
        {"QT_SCALE_FACTOR=0.1", true},
        {"QT_SCALE_FACTOR=10", true},
        {"QT_SCALE_FACTOR=10.0", true},
        {"QT_SCALE_FACTOR=10.01", false},
        {"QT_SCALE_FACTOR=0.09", false},
        {"QT_SCALE_FACTOR=40", false},
        {"QT_SCALE_FACTOR=0", false},
        {"QT_SCALE_FACTOR=inf", false},
        {"QT_SCALE_FACTOR=nan", false},
        {"QT_SCALE_FACTOR=1e300", false},
        {"QT_SCALE_FACTOR=1e0", false},
        {"QT_SCALE_FACTOR=-2", false},
        {"QT_SCALE_FACTOR=+2", false},
        {"QT_SCALE_FACTOR=0x2", false},
        {"QT_SCALE_FACTOR= 2", false},
        {"QT_SCALE_FACTOR=2 ", false},
        {"QT_SCALE_FACTOR=1,5", false},
        {"QT_SCALE_FACTOR=1.", false},
        {"QT_SCALE_FACTOR=.5", false},
        {"QT_SCALE_FACTOR=1.2.3", false},
        {"QT_SCALE_FACTOR=1.000000000000000000001", false},
        {"QT_SCREEN_SCALE_FACTORS=DP-1=1.5;HDMI-1=2", true},
        {"QT_SCREEN_SCALE_FACTORS=1;2", true},
        {"QT_SCREEN_SCALE_FACTORS=eDP_1.2=10", true},
        {"QT_SCREEN_SCALE_FACTORS=1;40", false},
        {"QT_SCREEN_SCALE_FACTORS=DP-1=inf", false},
        {"QT_SCREEN_SCALE_FACTORS=DP-1=0", false},
        {"QT_SCREEN_SCALE_FACTORS=DP-1=", false},
        {"QT_SCREEN_SCALE_FACTORS==2", false},
        {"QT_SCREEN_SCALE_FACTORS=DP-1=a=2", false},
        {"QT_SCREEN_SCALE_FACTORS=1;;2", false},
        {"QT_SCREEN_SCALE_FACTORS=1;2;", false},
        {"QT_SCREEN_SCALE_FACTORS=DP 1=2", false},
        {"QT_FONT_DPI=96", true},
        {"QT_FONT_DPI=10", true},
        {"QT_FONT_DPI=960", true},
        {"QT_FONT_DPI=9", false},
        {"QT_FONT_DPI=961", false},
        {"QT_FONT_DPI=0", false},
        {"QT_FONT_DPI=2147483647", false},
        {"QT_FONT_DPI=0x60", false},
        {"QT_FONT_DPI=-96", false},
        {"QT_FONT_DPI=96.5", false},
        {"XCURSOR_SIZE=24", true},
        {"XCURSOR_SIZE=1", true},
        {"XCURSOR_SIZE=512", true},
        {"XCURSOR_SIZE=0", false},
        {"XCURSOR_SIZE=513", false},
        {"XCURSOR_SIZE=2147483648", false},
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
        EXPECT_EQ(kept.size(), c.kept ? 3 : 2) << c.entry;
    }

    // A name given twice counts once, as the C library reads it: the first.
    EXPECT_EQ(EnvironmentTrust::KeptAtUntrustedStart(
                  {"QT_SCALE_FACTOR=2", "QT_FONT_DPI=192", "QT_SCALE_FACTOR=10", "DISPLAY=:0", "DISPLAY=:1"}, {}, {}),
              (QList<QByteArray>{"QT_SCALE_FACTOR=2", "QT_FONT_DPI=192", "DISPLAY=:0",
                                 "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "DBUS_SESSION_BUS_ADDRESS=disabled:"}));

    // Whatever it had, the start gets its home, temporary folder, search path, a
    // session bus that is none, and the cookie file it was given.
    const QList<QByteArray> given = EnvironmentTrust::KeptAtUntrustedStart(
        {"HOME=/home/user", "TMPDIR=/home/user/tmp", "PATH=/home/user/bin:/usr/bin", "DISPLAY=:1",
         "XAUTHORITY=/home/user/.Xauthority", "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus"},
        "/root", "/tmp", "/proc/self/fd/7");
    EXPECT_EQ(given, (QList<QByteArray>{"DISPLAY=:1", "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                        "DBUS_SESSION_BUS_ADDRESS=disabled:", "HOME=/root", "TMPDIR=/tmp",
                                        "XAUTHORITY=/proc/self/fd/7"}));
}

// Without an address libdbus looks for the session bus through the display: it
// starts dbus-launch --autolaunch, as root. The start always has an address, one
// of no transport at all, whatever it came with.
TEST(EnvironmentTrust, AnUntrustedStartsSessionBusAddressConnectsNowhere)
{
    const struct {
        const char* name;
        QList<QByteArray> environment;
    } cases[] = {
        {"none", {"DISPLAY=:0"}},
        {"the invoker's session", {"DISPLAY=:0", "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus"}},
        {"autolaunch", {"DISPLAY=:0", "DBUS_SESSION_BUS_ADDRESS=autolaunch:"}},
        {"empty", {"DISPLAY=:0", "DBUS_SESSION_BUS_ADDRESS="}},
        {"a second, later one",
         {"DBUS_SESSION_BUS_ADDRESS=unix:path=/a", "DISPLAY=:0", "DBUS_SESSION_BUS_ADDRESS=unix:path=/b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QByteArray> addresses;
        for (const QByteArray& entry : EnvironmentTrust::KeptAtUntrustedStart(c.environment, "/root", "/tmp"))
            if (entry.startsWith("DBUS_")) addresses.append(entry);
        EXPECT_EQ(addresses, QList<QByteArray>{"DBUS_SESSION_BUS_ADDRESS=disabled:"});
    }
}

// Qt multiplies the scale factors, and scales by QT_FONT_DPI's ratio to 96 on top:
// settings each within bounds can make a window far past them together. Then none
// of them is kept.
TEST(EnvironmentTrust, TheDisplaySizesAreKeptOnlyWhenTogetherQtCanDrawThem)
{
    const struct {
        QList<QByteArray> environment;
        bool kept;
    } cases[] = {
        {{"QT_SCALE_FACTOR=5", "QT_FONT_DPI=192"}, true},
        {{"QT_SCALE_FACTOR=10", "QT_FONT_DPI=192"}, false},
        {{"QT_SCALE_FACTOR=2", "QT_SCREEN_SCALE_FACTORS=DP-1=5;HDMI-1=1"}, true},
        {{"QT_SCALE_FACTOR=4", "QT_SCREEN_SCALE_FACTORS=1;3"}, false},
        {{"QT_SCREEN_SCALE_FACTORS=10", "QT_FONT_DPI=960"}, false},
        {{"QT_SCALE_FACTOR=0.2", "QT_SCREEN_SCALE_FACTORS=0.5"}, true},
        {{"QT_SCALE_FACTOR=0.1", "QT_SCREEN_SCALE_FACTORS=1;0.5"}, false},
        {{"QT_FONT_DPI=10", "QT_SCALE_FACTOR=0.5"}, false},
        {{"QT_SCALE_FACTOR=10", "QT_SCREEN_SCALE_FACTORS=1", "QT_FONT_DPI=96"}, true},
        {{"QT_SCALE_FACTOR=3", "QT_SCREEN_SCALE_FACTORS=2", "QT_FONT_DPI=192"}, false},
    };
    for (const auto& c : cases) {
        const QList<QByteArray> kept = EnvironmentTrust::KeptAtUntrustedStart(c.environment, {}, {});
        for (const QByteArray& entry : c.environment)
            EXPECT_EQ(kept.contains(entry), c.kept)
                << entry.constData() << " of " << c.environment.join(' ').constData();
    }
}

// Qt takes options of its own from the command line before the program sees it,
// in forms that vary by option: a start that is not trusted hands on nothing but
// its name and the harmless options it is told of, whole and exactly as given.
TEST(EnvironmentTrust, AnUntrustedStartKeepsOnlyTheHarmlessOptionsOfItsCommandLine)
{
    const QList<QByteArray> taken{"--startup-probe"};
    const struct {
        const char* name;
        QList<QByteArray> arguments;
        QList<QByteArray> kept;
    } cases[] = {
        {"the name alone", {"Purgelane"}, {"Purgelane"}},
        {"nothing at all", {}, {}},
        {"a harmless option", {"Purgelane", "--startup-probe"}, {"Purgelane", "--startup-probe"}},
        {"a platform", {"Purgelane", "-platform", "vnc"}, {"Purgelane"}},
        {"a platform, two dashes", {"Purgelane", "--platform", "vnc"}, {"Purgelane"}},
        {"a platform after an equals sign", {"Purgelane", "-platform=vnc"}, {"Purgelane"}},
        {"a platform, two dashes, equals sign", {"Purgelane", "--platform=vnc:port=5901"}, {"Purgelane"}},
        {"a platform plug-in of the invoker's",
         {"Purgelane", "-platformpluginpath", "/home/user/plugins", "-platform", "mine"},
         {"Purgelane"}},
        {"a theme", {"Purgelane", "-platformtheme", "gtk3"}, {"Purgelane"}},
        {"a generic plug-in", {"Purgelane", "-plugin", "evdevtouch:/dev/input/event0"}, {"Purgelane"}},
        {"a style", {"Purgelane", "-style", "fusion"}, {"Purgelane"}},
        {"a style after an equals sign", {"Purgelane", "-style=fusion"}, {"Purgelane"}},
        {"a style, two dashes", {"Purgelane", "--style=fusion"}, {"Purgelane"}},
        {"a style sheet", {"Purgelane", "-stylesheet", "/root/secret"}, {"Purgelane"}},
        {"a style sheet after an equals sign", {"Purgelane", "-stylesheet=/root/secret"}, {"Purgelane"}},
        {"a style sheet, two dashes", {"Purgelane", "--stylesheet", "/root/secret"}, {"Purgelane"}},
        {"a session", {"Purgelane", "-session", "1234_5678"}, {"Purgelane"}},
        {"a display", {"Purgelane", "-display", "remote:0"}, {"Purgelane"}},
        {"a window geometry and title",
         {"Purgelane", "-qwindowgeometry", "10x10", "-geometry", "1x1", "-qwindowtitle", "t", "-title", "t"},
         {"Purgelane"}},
        {"a window icon", {"Purgelane", "-qwindowicon", "/root/secret.png", "-icon", "x"}, {"Purgelane"}},
        {"switches", {"Purgelane", "-reverse", "-testability", "-widgetcount", "-sync", "-nograb"}, {"Purgelane"}},
        {"a debugger port", {"Purgelane", "-qmljsdebugger=port:1234,block"}, {"Purgelane"}},
        {"the X library's", {"Purgelane", "-name", "n", "-visual", "0x21", "-im", "ibus"}, {"Purgelane"}},
        {"the screenshot driver's", {"Purgelane", "--screenshot", "/etc/shadow", "--shot", "about"}, {"Purgelane"}},
        {"the harmless option in another form",
         {"Purgelane", "-startup-probe", "--startup-probe=1", "--STARTUP-PROBE", "--startup-probe "},
         {"Purgelane"}},
        {"the harmless option as another option's value",
         {"Purgelane", "-platform", "--startup-probe"},
         {"Purgelane", "--startup-probe"}},
        {"mixed",
         {"Purgelane", "-platform", "vnc", "--startup-probe", "-style", "fusion", "--screenshot", "/x"},
         {"Purgelane", "--startup-probe"}},
        {"a name that looks like an option", {"-platform", "vnc"}, {"-platform"}},
        {"a stray argument", {"Purgelane", "file.app"}, {"Purgelane"}},
        {"an empty one", {"Purgelane", ""}, {"Purgelane"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EnvironmentTrust::CommandLine line = EnvironmentTrust::ArgumentsKeptAtUntrustedStart(c.arguments, taken);
        EXPECT_EQ(line.kept, c.kept);
        // Every other argument is left out, in its order.
        QList<QByteArray> leftOut = c.arguments.mid(1);
        leftOut.removeAll(QByteArray("--startup-probe"));
        EXPECT_EQ(line.leftOut, leftOut);
    }
}

// The program's command line itself, as main hands it to Qt: changed in place, and
// what was left out named on standard error, on one line that no control character
// in an argument can rewrite.
TEST(EnvironmentTrust, AnUntrustedStartSaysWhatItLeftOutOfItsCommandLine)
{
    const struct {
        const char* name;
        bool trusted;
        QList<QByteArray> arguments;
        QList<QByteArray> handedOn;
        QByteArray said;  // empty: nothing
    } cases[] = {
        {"untrusted, Qt's and the screenshot's options",
         false,
         {"Purgelane", "-platform", "vnc", "--startup-probe", "--screenshot", "/root/x.png"},
         {"Purgelane", "--startup-probe"},
         "Purgelane: started as root, it uses no option of its command line but --startup-probe; left out: -platform "
         "vnc --screenshot /root/x.png\n"},
        {"untrusted, control characters",
         false,
         {"Purgelane", "-style=\x1b[2Kx\ny\x7f"},
         {"Purgelane"},
         "Purgelane: started as root, it uses no option of its command line but --startup-probe; left out: "
         "-style=?[2Kx?y?\n"},
        {"untrusted, nothing to leave out",
         false,
         {"Purgelane", "--startup-probe"},
         {"Purgelane", "--startup-probe"},
         {}},
        {"trusted",
         true,
         {"Purgelane", "-platform", "offscreen", "--screenshot", "/tmp/x.png"},
         {"Purgelane", "-platform", "offscreen", "--screenshot", "/tmp/x.png"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QByteArray> storage = c.arguments;
        std::vector<char*> argv;
        for (QByteArray& argument : storage) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(storage.size());
        testing::internal::CaptureStderr();
        EnvironmentTrust::TrustForTesting(c.trusted);
        EnvironmentTrust::ScrubArguments(argc, argv.data(), {"--startup-probe"});
        EnvironmentTrust::TrustForTesting(true);
        const std::string said = testing::internal::GetCapturedStderr();
        QList<QByteArray> handedOn;
        for (int i = 0; i < argc; ++i) handedOn.append(argv[static_cast<size_t>(i)]);
        EXPECT_EQ(handedOn, c.handedOn);
        EXPECT_EQ(argv[static_cast<size_t>(argc)], nullptr);
        EXPECT_EQ(said, c.said.toStdString());
    }
}

// The invoker is the user of the kernel's login uid, which su, sudo, doas and
// pkexec keep and no variable can change; sudo's and pkexec's variables name him
// only where no login uid is set, and never as root.
TEST(EnvironmentTrust, TheInvokerIsTheUserOfTheLoginUidAndOnlyWithoutOneOfTheVariables)
{
    const QByteArray unset = "4294967295";
    const struct {
        const char* name;
        QByteArray loginUid;
        QList<QByteArray> environment;
        std::optional<uid_t> invoker;
    } cases[] = {
        {"no login, no variables: root itself", unset, {}, 0},
        {"no login uid kept by the kernel", "", {}, 0},
        {"su from a user's login", "1000", {}, 1000},
        {"a login uid with its line's end", "1000\n", {}, 1000},
        {"su -m keeping a SUDO_UID of root", "1000", {"SUDO_UID=0"}, 1000},
        {"su -m keeping a PKEXEC_UID of root", "1000", {"PKEXEC_UID=0"}, 1000},
        {"su -m keeping another user's SUDO_UID", "1000", {"SUDO_UID=1002"}, 1000},
        {"su -m keeping SUDO_UID and PKEXEC_UID", "1000", {"PKEXEC_UID=1002", "SUDO_UID=1003"}, 1000},
        {"sudo from a login", "1000", {"SUDO_UID=1000"}, 1000},
        {"root's own login", "0", {"SUDO_UID=1000"}, 0},
        {"sudo without a login", unset, {"SUDO_UID=1000"}, 1000},
        {"pkexec without a login", unset, {"PKEXEC_UID=1002"}, 1002},
        {"both naming the same user", unset, {"PKEXEC_UID=1000", "SUDO_UID=1000"}, 1000},
        {"an empty SUDO_UID", unset, {"SUDO_UID="}, 0},
        {"a login uid that is no number", "abc", {"SUDO_UID=1000"}, 1000},
        {"SUDO_UID naming root", unset, {"SUDO_UID=0"}, std::nullopt},
        {"PKEXEC_UID naming root", unset, {"PKEXEC_UID=0"}, std::nullopt},
        {"SUDO_UID over another PKEXEC_UID", unset, {"PKEXEC_UID=1002", "SUDO_UID=1000"}, std::nullopt},
        {"an invoker we cannot name", unset, {"SUDO_UID=ann"}, std::nullopt},
        {"a negative invoker", unset, {"SUDO_UID=-1"}, std::nullopt},
        {"the id that names no user", unset, {"SUDO_UID=4294967295"}, std::nullopt},
        {"an invoker past the ids", unset, {"SUDO_UID=99999999999"}, std::nullopt},
        {"an invoker with a sign", unset, {"PKEXEC_UID=+1000"}, std::nullopt},
        {"an invoker with a space", unset, {"SUDO_UID= 1000"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray why;
        EXPECT_EQ(EnvironmentTrust::InvokerOf(c.loginUid, c.environment, &why), c.invoker);
        // An invoker who cannot be told leaves a reason for the start to give.
        EXPECT_EQ(why.isEmpty(), c.invoker.has_value()) << why.constData();
    }
}

// The invoking user names the cookie file; it is only ever his own (read with his
// rights), or root's own when root itself started us.
TEST(EnvironmentTrust, TheXCookieComesFromTheInvokersOwnFileOrRootsWhenRootItselfStartedUs)
{
    const auto accountHome = [](uid_t uid) -> QByteArray {
        if (uid == 1000) return "/home/ann";
        if (uid == 1002) return "/home/bob";
        return {};  // no account, or none with a home
    };
    const QByteArray unset = "4294967295";
    const struct {
        const char* name;
        QByteArray loginUid;
        QList<QByteArray> environment;
        std::optional<XCookieFile> file;
    } cases[] = {
        {"nobody else, no XAUTHORITY: root's home's file", unset, {}, XCookieFile{"/root/.Xauthority", 0}},
        {"nobody else, XAUTHORITY", unset, {"XAUTHORITY=/root/.xauth"}, XCookieFile{"/root/.xauth", 0}},
        {"nobody else, an empty XAUTHORITY", unset, {"XAUTHORITY="}, XCookieFile{"/root/.Xauthority", 0}},
        {"root's own login, XAUTHORITY", "0", {"XAUTHORITY=/root/.xauth"}, XCookieFile{"/root/.xauth", 0}},
        {"sudo's invoker and his XAUTHORITY",
         unset,
         {"SUDO_UID=1000", "XAUTHORITY=/run/user/1000/gdm/Xauthority"},
         XCookieFile{"/run/user/1000/gdm/Xauthority", 1000}},
        {"sudo's invoker names another user's file",
         unset,
         {"SUDO_UID=1000", "XAUTHORITY=/home/bob/.Xauthority"},
         XCookieFile{"/home/bob/.Xauthority", 1000}},
        {"sudo's invoker without XAUTHORITY: his home's file, not root's",
         unset,
         {"SUDO_UID=1000", "HOME=/root"},
         XCookieFile{"/home/ann/.Xauthority", 1000}},
        {"pkexec's invoker",
         unset,
         {"PKEXEC_UID=1002", "XAUTHORITY=/home/bob/.Xauthority"},
         XCookieFile{"/home/bob/.Xauthority", 1002}},
        // su, doas and run0 name nobody; the login uid does.
        {"su from a login, her XAUTHORITY",
         "1000",
         {"XAUTHORITY=/run/user/1000/gdm/Xauthority"},
         XCookieFile{"/run/user/1000/gdm/Xauthority", 1000}},
        {"su from a login, no XAUTHORITY", "1000", {"HOME=/root"}, XCookieFile{"/home/ann/.Xauthority", 1000}},
        {"su from a login, root's XAUTHORITY: hers to own",
         "1000",
         {"XAUTHORITY=/root/.Xauthority"},
         XCookieFile{"/root/.Xauthority", 1000}},
        {"su -m keeping a SUDO_UID of root", "1000", {"SUDO_UID=0"}, XCookieFile{"/home/ann/.Xauthority", 1000}},
        {"su -m keeping another user's SUDO_UID",
         "1000",
         {"SUDO_UID=1002", "XAUTHORITY=/home/bob/.Xauthority"},
         XCookieFile{"/home/bob/.Xauthority", 1000}},
        {"a variable naming root, without a login", unset, {"SUDO_UID=0", "XAUTHORITY=/root/.xauth"}, std::nullopt},
        {"the variables disagreeing", unset, {"PKEXEC_UID=1002", "SUDO_UID=1000"}, std::nullopt},
        {"a login without an account or home, no XAUTHORITY", "1001", {}, std::nullopt},
        {"an invoker without an account or home, no XAUTHORITY", unset, {"SUDO_UID=1001"}, std::nullopt},
        {"an invoker without an account, XAUTHORITY",
         unset,
         {"SUDO_UID=1001", "XAUTHORITY=/tmp/x"},
         XCookieFile{"/tmp/x", 1001}},
        {"an invoker we cannot name", unset, {"SUDO_UID=ann", "XAUTHORITY=/root/.xauth"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray why;
        EXPECT_EQ(EnvironmentTrust::XCookieFileOf(c.environment, c.loginUid, "/root", accountHome, &why), c.file);
        EXPECT_EQ(why.isEmpty(), c.file.has_value()) << why.constData();
    }
    QByteArray why;
    EXPECT_EQ(EnvironmentTrust::XCookieFileOf({}, unset, {}, accountHome, &why), std::nullopt) << "root without a home";
    EXPECT_FALSE(why.isEmpty());
}

// The file is read only when it is a regular file of its owner's of bounded size,
// and without waiting: a FIFO or a device in its place must not hold the start. What
// was wrong is told.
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
        const char* why;  // what the reason says when nothing is read
    } cases[] = {
        {"a regular file of its owner's", [&] { return write(base + "/cookie", cookie); }, us, cookie, ""},
        {"an empty file", [&] { return write(base + "/empty", {}); }, us, QByteArray(), ""},
        {"a file as large as the bound", [&] { return write(base + "/full", full); }, us, full, ""},
        {"a file past the bound", [&] { return write(base + "/over", full + 'x'); }, us, std::nullopt,
         "/over is larger than 1048576 bytes"},
        {"a file of someone else's", [&] { return write(base + "/theirs", cookie); }, us + 1, std::nullopt,
         "/theirs is not the own file of user"},
        {"a link to a file of its owner's",
         [&] {
             write(base + "/target", cookie);
             EXPECT_EQ(::symlink((base + "/target").constData(), (base + "/link").constData()), 0);
             return base + "/link";
         },
         us, std::nullopt, "/link is a symbolic link"},
        {"a FIFO",
         [&] {
             EXPECT_EQ(::mkfifo((base + "/fifo").constData(), 0600), 0);
             return base + "/fifo";
         },
         us, std::nullopt, "/fifo is not a regular file"},
        {"a device that never ends", [] { return QByteArray("/dev/zero"); }, 0, std::nullopt,
         "/dev/zero is not a regular file"},
        {"a folder", [&] { return base; }, us, std::nullopt, " is not a regular file"},
        {"a file that is not there", [&] { return base + "/missing"; }, us, std::nullopt,
         "/missing: No such file or directory"},
        {"no name", [] { return QByteArray(); }, us, std::nullopt, "no file named"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray why;
        EXPECT_EQ(EnvironmentTrust::ReadXCookieFile(c.make(), c.owner, &why), c.read);
        EXPECT_TRUE(why.contains(c.why)) << why.constData();
        EXPECT_EQ(why.isEmpty(), c.read.has_value()) << why.constData();
    }
}

// Opening is already an act for a device (a tape rewinds, a watchdog arms) and wakes
// a FIFO's writer: what stands at the path is looked at first, and only a regular
// file is ever opened. The opens are counted by the kernel's notices on the folder.
TEST(EnvironmentTrust, TheCookieFileIsNeverOpenedUnlessItIsARegularFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray base = QFile::encodeName(dir.path());
    const uid_t us = ::geteuid();
    ASSERT_EQ(::mkfifo((base + "/fifo").constData(), 0600), 0);
    ASSERT_EQ(::symlink((base + "/fifo").constData(), (base + "/link-to-fifo").constData()), 0);
    {
        QFile regular(dir.path() + "/regular");
        ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    }
    // A device of our own, as the null device is; only root may make one.
    const bool device = ::mknod((base + "/device").constData(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
    if (!device) std::printf("(no device of our own to watch without root: the FIFO and the link stand in)\n");

    const struct {
        const char* name;
        const char* watched;  // what an open of the path would open
        bool opened;
    } cases[] = {
        {"regular", "regular", true},  // the notices come, so their absence below counts
        {"fifo", "fifo", false},
        {"link-to-fifo", "fifo", false},
        {"device", "device", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (QByteArray(c.name) == "device" && !device) continue;
        fixtures::OpenCounter opens(dir.path());
        EnvironmentTrust::ReadXCookieFile(base + "/" + c.name, us);
        EXPECT_EQ(opens.Opens(QString::fromLatin1(c.watched)) > 0, c.opened);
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
