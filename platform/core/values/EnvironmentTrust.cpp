#include "platform/core/values/EnvironmentTrust.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <QFile>
#include <QtGlobal>
#include <atomic>
#include <cctype>
#include <cstdlib>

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

// A list of names only: letters, digits, "-", "_" and the ";" between them.
bool IsPlainNameList(const QByteArray& value)
{
    if (value.isEmpty()) return false;
    for (const char c : value)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != ';') return false;
    return true;
}

// Kept by name: the libraries below Qt (the loader, fontconfig, the X, GL and input
// stacks, D-Bus, the C library's locale and character-set modules) each honour
// variables of their own, many of which name code to load or folders to use, so a
// list of what to drop could never be complete.
bool KeptVariable(const QByteArray& name, const QByteArray& value)
{
    // The connection to the display the window shows on, the invoking user's X
    // server or compositor: talked to, never written to as a file.
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY") return true;
    // The cookie of that X server, without which root cannot open the user's
    // display. A place, but the X library only reads it.
    if (name == "XAUTHORITY") return true;
    // The name of the platform plugin ("offscreen" for tests, "xcb"), loaded from
    // Qt's own plugin folder. Its options may name files ("offscreen:configfile="),
    // so only plain names stay.
    if (name == "QT_QPA_PLATFORM") return IsPlainNameList(value);
    // The language and locale names; a value with a slash names a folder of locale
    // data instead, which the C library would read.
    if (name == "LANG" || name == "LANGUAGE" || name.startsWith("LC_")) return !value.isEmpty() && !value.contains('/');
    return false;
}

}  // namespace

QList<QByteArray> KeptAtUntrustedStart(const QList<QByteArray>& environment, const QString& home,
                                       const QString& temporary)
{
    QList<QByteArray> kept;
    for (const QByteArray& entry : environment) {
        const qsizetype equals = entry.indexOf('=');
        if (equals <= 0) continue;
        if (KeptVariable(entry.left(equals), entry.mid(equals + 1))) kept.append(entry);
    }
    // Programs Qt starts by name (the desktop's opener for a link) come from the
    // system's folders, as our tools' do.
    kept.append(QByteArrayLiteral("PATH=/usr/sbin:/usr/bin:/sbin:/bin"));
    // Root's own home and temporary folder, which the libraries below Qt follow too.
    if (!home.isEmpty()) kept.append("HOME=" + QFile::encodeName(home));
    if (!temporary.isEmpty()) kept.append("TMPDIR=" + QFile::encodeName(temporary));
    return kept;
}

void ScrubEnvironment()
{
    if (Trusted()) return;
    // Asked before anything goes: both read the variables they replace.
    const QString home = SystemPaths::HomePath();
    const QString temporary = SystemPaths::TemporaryPath();
    QList<QByteArray> environment;
    for (char** variable = environ; variable && *variable; ++variable) environment.append(QByteArray(*variable));
    const QList<QByteArray> kept = KeptAtUntrustedStart(environment, home, temporary);
    ::clearenv();
    for (const QByteArray& entry : kept) {
        const qsizetype equals = entry.indexOf('=');
        ::setenv(entry.left(equals).constData(), entry.constData() + equals + 1, 1);
    }
}

}  // namespace EnvironmentTrust
