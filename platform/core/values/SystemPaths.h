#pragma once
#include <QDir>
#include <QFile>
#include <QString>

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
// as; "" when there is neither. A program running as root follows $HOME only to a
// folder of root's own (it and every folder on the way to it owned by root, no link,
// not writable by group or others; a sticky folder on the way may be writable by
// all), and otherwise works in root's home of the password database: sudo -E keeps
// the invoking user's HOME, and our own files (preferences, logs) written with
// root's rights must never land where that user points. A test program that trusts
// its environment (EnvironmentTrust::TrustForTesting) follows $HOME as it stands.
QString HomePath();

}  // namespace SystemPaths
