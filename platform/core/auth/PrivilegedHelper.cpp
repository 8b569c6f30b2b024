/*
 * Settles which file may be run with root rights. It supplies one helper path, fixed at build time
 * unless a test replaces it under a mutex, and it examines the ownership and write permissions of
 * a given path. The check looks at the file first and then at its folders, and the first condition
 * that fails ends it with a message passed through Fail. The check does not compare its path with
 * the installed one, so a caller has to combine the two.
 */
#include "platform/core/auth/PrivilegedHelper.h"

#include <sys/stat.h>

#include <QFile>
#include <mutex>

#ifndef PURGELANE_INSTALLED_HELPER
#define PURGELANE_INSTALLED_HELPER "/usr/local/lib/purgelane/Purgelane.app/Contents/Resources/Tools/opsrunner/opsrunner"
#endif

namespace PrivilegedHelper {

namespace {

std::mutex g_mutex;
QString g_testPath;

bool Fail(QString* why, const QString& text)
{
    if (why) *why = text;
    return false;
}

}  // namespace

QString InstalledHelperPath()
{
    std::lock_guard lock(g_mutex);
    return g_testPath.isEmpty() ? QStringLiteral(PURGELANE_INSTALLED_HELPER) : g_testPath;
}

void SetInstalledHelperPathForTesting(const QString& path)
{
    std::lock_guard lock(g_mutex);
    g_testPath = path;
}

bool IsTrustedForAdministrator(const QString& path, QString* why)
{
    if (!path.startsWith('/')) return Fail(why, "'" + path + "' is not an absolute path.");
    // The walk below finds parents by cutting the text at slashes, and a ".." part would make that
    // differ from the real parent.
    QByteArray native = QFile::encodeName(path);
    if (native.contains("/./") || native.contains("/../") || native.endsWith("/.") || native.endsWith("/.."))
        return Fail(why, "'" + path + "' is not a plain path.");
    while (native.size() > 1 && native.endsWith('/')) native.chop(1);

    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) return Fail(why, "'" + path + "' does not exist.");
    if (!S_ISREG(st.st_mode)) return Fail(why, "'" + path + "' is not a regular file.");
    if (st.st_uid != 0) return Fail(why, "'" + path + "' is not owned by root.");
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return Fail(why, "'" + path + "' may be changed by other users.");

    QByteArray folder = native;
    // "/usr/lib/x" is followed by "/usr/lib", "/usr" and "/"; the root itself is examined before
    // the condition ends the loop.
    while (folder != "/") {
        const qsizetype slash = folder.lastIndexOf('/');
        folder = slash <= 0 ? QByteArray("/") : folder.left(slash);
        const QString shown = QFile::decodeName(folder);
        if (::lstat(folder.constData(), &st) != 0) return Fail(why, "'" + shown + "' cannot be examined.");
        if (!S_ISDIR(st.st_mode)) return Fail(why, "'" + shown + "' is not a real folder.");
        if (st.st_uid != 0) return Fail(why, "'" + shown + "' is not owned by root.");
        if (st.st_mode & (S_IWGRP | S_IWOTH)) return Fail(why, "'" + shown + "' may be changed by other users.");
    }
    return true;
}

}  // namespace PrivilegedHelper
