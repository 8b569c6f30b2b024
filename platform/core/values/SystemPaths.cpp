#include "platform/core/values/SystemPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QList>
#include <cerrno>
#include <vector>

#include "platform/core/values/EnvironmentTrust.h"
#include "platform/core/values/Utf8Name.h"

namespace SystemPaths {

namespace {

// A folder's path as text, or "" when its bytes are not text: read as text it would
// be the folder whose name has U+FFFD in place of its bytes, and the program would
// work in another folder.
QString TextPath(const QByteArray& path)
{
    return IsUtf8Name(path) ? QFile::decodeName(path) : QString();
}

QString AccountHome(uid_t uid)
{
    passwd pw{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return TextPath(found->pw_dir);
    return {};
}

// Whether the folder is root's own: a folder (no link), owned by root and not
// writable by group or others; a folder on the way may be writable by all when it
// is sticky (/tmp): there nobody else may rename or remove what root made.
bool RootAlone(const struct stat& st, bool onTheWay)
{
    if (!S_ISDIR(st.st_mode) || st.st_uid != 0) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (onTheWay && (st.st_mode & S_ISVTX) != 0);
}

// True when nobody but root can change the folder path names, or put another in its
// place: it and every folder on the way to it are root's own. With missingAllowed,
// the path may end in folders that do not exist yet when the last one that exists
// is writable by root alone (not merely sticky), so that what root makes there
// stays its own.
bool IsRootsOwnPath(const QByteArray& path, bool missingAllowed)
{
    if (!path.startsWith('/')) return false;
    QList<QByteArray> names = path.split('/');
    names.removeAll(QByteArray());
    QByteArray folder = "/";
    for (qsizetype i = 0; i <= names.size(); ++i) {
        struct stat st {};
        if (::lstat(folder.constData(), &st) != 0) {
            if (!missingAllowed || errno != ENOENT || i == 0) return false;
            struct stat parent {};
            const QByteArray above = folder.left(qMax(qsizetype(1), folder.lastIndexOf('/')));
            return ::lstat(above.constData(), &parent) == 0 && RootAlone(parent, false);
        }
        if (!RootAlone(st, i < names.size())) return false;
        if (i == names.size()) break;
        if (!folder.endsWith('/')) folder += '/';
        folder += names.at(i);
    }
    return true;
}

bool UntrustedRoot()
{
    return ::geteuid() == 0 && !EnvironmentTrust::Trusted();
}

}  // namespace

QString SystemRoot()
{
    const QByteArray root = EnvironmentTrust::Variable("PURGELANE_SYSTEM_ROOT");
    if (root.isEmpty() || !IsUtf8Name(root)) return {};
    const QString cleaned = QDir::cleanPath(QFile::decodeName(root));
    return cleaned == QLatin1String("/") ? QString() : cleaned;
}

bool SystemRootRefused()
{
    return !IsUtf8Name(EnvironmentTrust::Variable("PURGELANE_SYSTEM_ROOT"));
}

QString WhyNoPlaceToWork()
{
    // The bundle is found from the program's own path: the helper, the tools, the
    // network module and the pictures of a bundle whose path reads the same with
    // U+FFFD in place of its bytes would be taken instead.
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
    if (n > 0 && !IsUtf8Name(QByteArray(exe, qsizetype(n))))
        return QStringLiteral(
            "The path of the folder Purgelane is in is not valid UTF-8 text, so it could be read as another folder "
            "whose name reads the same. Move Purgelane to a folder whose path is UTF-8 text and start again.");
    if (SystemRootRefused())
        return QStringLiteral(
            "PURGELANE_SYSTEM_ROOT is not valid UTF-8 text, so it could be read as another folder whose name reads "
            "the same. Set it to a folder whose path is UTF-8 text, or unset it, and start again.");
    if (HomePath().isEmpty())
        return QStringLiteral(
            "No home folder can be used: HOME is not an absolute path of valid UTF-8 text, and the account has no "
            "home folder whose path is. Set HOME to your home folder and start again.");
    return {};
}

QString HomePath()
{
    const QByteArray home = qgetenv("HOME");
    if (UntrustedRoot()) return IsRootsOwnPath(home, false) && IsUtf8Name(home) ? TextPath(home) : AccountHome(0);
    if (home.startsWith('/') && IsUtf8Name(home)) return TextPath(home);
    return AccountHome(::geteuid());
}

QString TemporaryPath()
{
    const QByteArray temporary = qgetenv("TMPDIR");
    const bool followed = UntrustedRoot() ? IsRootsOwnPath(temporary, false) : temporary.startsWith('/');
    return followed && IsUtf8Name(temporary) ? TextPath(temporary) : QStringLiteral("/tmp");
}

bool MayWriteIn(const QString& folder)
{
    return !UntrustedRoot() || IsRootsOwnPath(QFile::encodeName(folder), true);
}

}  // namespace SystemPaths
