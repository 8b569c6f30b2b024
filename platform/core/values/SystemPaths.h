#pragma once
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <vector>

#include "platform/core/values/EnvironmentTrust.h"

// Where the macOS layout lies on this machine: the one place that reads the system
// root and the home folder from the environment.
namespace SystemPaths {

// $PURGELANE_SYSTEM_ROOT, cleaned and without a trailing slash; "" when it is unset,
// "/" or not to be followed (as root). The system's own folders (/Applications, /Library, ...) lie below it.
inline QString SystemRoot()
{
    const QByteArray root = EnvironmentTrust::Variable("PURGELANE_SYSTEM_ROOT");
    if (root.isEmpty()) return {};
    const QString cleaned = QDir::cleanPath(QFile::decodeName(root));
    return cleaned == QLatin1String("/") ? QString() : cleaned;
}

// $HOME when it is an absolute path, else the home folder of the account we run
// as; "" when there is neither.
inline QString HomePath()
{
    const QString home = QFile::decodeName(qgetenv("HOME"));
    if (home.startsWith(QLatin1Char('/'))) return home;
    passwd pw{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return QFile::decodeName(found->pw_dir);
    return {};
}

}  // namespace SystemPaths
