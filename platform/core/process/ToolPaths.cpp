#include "platform/core/process/ToolPaths.h"

#include "platform/core/values/EnvironmentTrust.h"
#include "platform/core/values/SystemPaths.h"
#include "platform/core/values/Utf8Name.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <array>
#include <cstring>
#include <mutex>

extern char** environ;

namespace ToolPaths {

namespace {

enum class Kind { StandIn, Local };

struct Entry {
    const char* macPath;
    Kind kind;
    const char* here;  // tool name below Tools/ for a stand-in, else the local program
};

// macOS paths are compared as written: the system names each tool by one literal path.
constexpr std::array<Entry, 10> kTable{{
    {"/usr/bin/file", Kind::StandIn, "file"},
    {"/usr/sbin/system_profiler", Kind::StandIn, "system_profiler"},
    {"/usr/bin/srm", Kind::StandIn, "srm"},
    {"/bin/rm", Kind::Local, "/bin/rm"},
    {"/usr/bin/uname", Kind::Local, "/usr/bin/uname"},
    {"/usr/bin/whoami", Kind::Local, "/usr/bin/whoami"},
    {"/bin/sh", Kind::Local, "/bin/sh"},
    {"/usr/bin/touch", Kind::Local, "/usr/bin/touch"},
    {"/bin/chmod", Kind::Local, "/bin/chmod"},
    {"/usr/sbin/chown", Kind::Local, "/bin/chown"},
}};

bool IsDirectory(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::mutex g_overrideMutex;
QHash<QString, QString>& Overrides()
{
    static QHash<QString, QString> overrides;
    return overrides;
}

QString ExecutablePath()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return {};
    // A path that is not text names no bundle here: read as text it would be the
    // folder whose name has U+FFFD in place of its bytes, and another bundle's
    // helper and tools would run.
    const QByteArray path(buf, int(n));
    return IsUtf8Name(path) ? QFile::decodeName(path) : QString();
}

}  // namespace

namespace {
std::mutex g_bundleOverrideMutex;
QString& BundleOverride()
{
    static QString path;
    return path;
}
}  // namespace

void SetApplicationBundleOverride(const QString& bundlePath)
{
    std::lock_guard lock(g_bundleOverrideMutex);
    BundleOverride() = bundlePath.isEmpty() ? QString() : QDir::cleanPath(bundlePath);
}

QString ApplicationBundlePath()
{
    {
        std::lock_guard lock(g_bundleOverrideMutex);
        if (!BundleOverride().isEmpty()) return BundleOverride();
    }
    // Neither a set-id process nor one running as root lets whoever started it point
    // it at other tools.
    if (const QByteArray forced = EnvironmentTrust::Variable("PURGELANE_APP_DIR"); !forced.isEmpty())
        return IsUtf8Name(forced) ? QDir::cleanPath(QFile::decodeName(forced)) : QString();

    return BundlePathContaining(ExecutablePath());
}

QString BundlePathContaining(const QString& executablePath)
{
    if (executablePath.isEmpty()) return {};
    QString dir = QFileInfo(executablePath).absolutePath();
    while (!dir.isEmpty() && dir != "/") {
        if (dir.endsWith(".app", Qt::CaseInsensitive) && IsDirectory(dir + "/Contents")) return dir;
        const QString parent = QFileInfo(dir).absolutePath();
        if (parent == dir) break;
        dir = parent;
    }
    return {};
}

QString BundledToolsFolder()
{
    const QString bundle = ApplicationBundlePath();
    return bundle.isEmpty() ? QString() : bundle + "/Contents/Resources/Tools";
}

QStringList BundledToolNames()
{
    QStringList names;
    for (const Entry& e : kTable)
        if (e.kind == Kind::StandIn) names << QString::fromLatin1(e.here);
    return names;
}

void SetOverrideForTesting(const QString& toolPath, const QString& program)
{
    std::lock_guard lock(g_overrideMutex);
    if (program.isEmpty())
        Overrides().remove(toolPath);
    else
        Overrides().insert(toolPath, program);
}

QString LocalToolPath(const QString& toolPath)
{
    {
        std::lock_guard lock(g_overrideMutex);
        const auto it = Overrides().constFind(toolPath);
        if (it != Overrides().constEnd()) return *it;
    }
    for (const Entry& e : kTable) {
        if (toolPath != QLatin1String(e.macPath)) continue;
        if (e.kind == Kind::Local) return QString::fromLatin1(e.here);
        const QString tools = BundledToolsFolder();
        return tools.isEmpty() ? QString() : tools + "/" + QLatin1String(e.here);
    }
    return toolPath;
}

QList<QByteArray> ToolEnvironment()
{
    QList<QByteArray> environment;
    if (!EnvironmentTrust::Trusted()) {
        environment.append(QByteArrayLiteral("PATH=/usr/sbin:/usr/bin:/sbin:/bin"));
    } else {
        for (char** variable = environ; variable && *variable; ++variable) {
            const char* entry = *variable;
            if (std::strncmp(entry, "LANGUAGE=", 9) == 0 || std::strncmp(entry, "LC_ALL=", 7) == 0 ||
                std::strncmp(entry, "HOME=", 5) == 0 || std::strncmp(entry, "PURGELANE_SYSTEM_ROOT=", 22) == 0)
                continue;
            environment.append(QByteArray(entry));
        }
        // The system root the program works in, not the variable as it came: a tool
        // that read its text would take another folder where it is relative or holds
        // a ".." after a link, or where the program refused it.
        const QString root = SystemPaths::SystemRoot();
        if (!root.isEmpty()) environment.append("PURGELANE_SYSTEM_ROOT=" + QFile::encodeName(root));
    }
    // The home the program works in, not HOME as it came: one that is not text is not
    // followed, and a tool that followed it would list another home's files.
    const QString home = SystemPaths::HomePath();
    if (!home.isEmpty()) environment.append("HOME=" + QFile::encodeName(home));
    environment.append(QByteArrayLiteral("LC_ALL=C.UTF-8"));
    return environment;
}

}  // namespace ToolPaths
