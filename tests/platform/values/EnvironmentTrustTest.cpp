// What a start that is not trusted (root, set-id) keeps of its environment: the
// display connection, the platform's name and the language, nothing that names code
// or places; its home and temporary folder are the ones SystemPaths allows it, its
// search path the system's folders.
#include "platform/core/values/EnvironmentTrust.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include "tests/fixtures/ScopedEnv.h"

namespace {

TEST(EnvironmentTrust, AnUntrustedStartKeepsOnlyTheDisplayThePlatformsNameAndTheLanguage)
{
    const struct {
        const char* entry;
        bool kept;
    } cases[] = {
        {"DISPLAY=:0", true},
        {"WAYLAND_DISPLAY=wayland-0", true},
        {"XAUTHORITY=/home/user/.Xauthority", true},
        {"QT_QPA_PLATFORM=offscreen", true},
        {"QT_QPA_PLATFORM=wayland;xcb", true},
        {"QT_QPA_PLATFORM=offscreen:configfile=/home/user/screens.json", false},
        {"QT_QPA_PLATFORM=", false},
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
        {"LIBGL_DRIVERS_PATH=/home/user/dri", false},
        {"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus", false},
        {"SESSION_MANAGER=local/host:@/tmp/.ICE-unix/1", false},
        {"XCURSOR_PATH=/home/user/.icons", false},
        {"OPENSSL_CONF=/home/user/openssl.cnf", false},
        {"PURGELANE_SYSTEM_ROOT=/home/user/system", false},
        {"USER=user", false},
        {"not an entry", false},
    };
    for (const auto& c : cases) {
        const QList<QByteArray> kept = EnvironmentTrust::KeptAtUntrustedStart({c.entry}, {}, {});
        EXPECT_EQ(kept.contains(c.entry), c.kept) << c.entry;
        EXPECT_EQ(kept.size(), c.kept ? 2 : 1) << c.entry;
    }

    // Whatever it had, the start gets its home, temporary folder and search path.
    const QList<QByteArray> given = EnvironmentTrust::KeptAtUntrustedStart(
        {"HOME=/home/user", "TMPDIR=/home/user/tmp", "PATH=/home/user/bin:/usr/bin", "DISPLAY=:1"}, "/root", "/tmp");
    EXPECT_EQ(given,
              (QList<QByteArray>{"DISPLAY=:1", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root", "TMPDIR=/tmp"}));
}

// Test programs trust their environment: it stays as it was, HOME and the
// variables of Qt and fontconfig among it.
TEST(EnvironmentTrust, ATrustedStartKeepsItsEnvironment)
{
    const fixtures::ScopedEnv plugins("QT_PLUGIN_PATH", "/nonexistent/plugins");
    const fixtures::ScopedEnv fonts("FONTCONFIG_FILE", "/nonexistent/fonts.conf");
    const QStringList before = QProcessEnvironment::systemEnvironment().toStringList();
    EnvironmentTrust::ScrubEnvironment();
    EXPECT_EQ(QProcessEnvironment::systemEnvironment().toStringList(), before);
}

}  // namespace
