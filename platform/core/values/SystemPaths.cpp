#include "platform/core/values/SystemPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace SystemPaths {

namespace {

QString AccountHome(uid_t uid)
{
    passwd pw{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return QFile::decodeName(found->pw_dir);
    return {};
}

// True when nobody but root can change the folder path names, or put another in its
// place: it and every folder on the way to it are folders (no link), owned by root
// and not writable by group or others. A folder on the way may be writable by all
// when it is sticky (/tmp): there nobody else may rename or remove what root made.
bool IsRootsOwnFolder(const QByteArray& path)
{
    const auto rootAlone = [](const QByteArray& folder, bool onTheWay) {
        struct stat st {};
        if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != 0) return false;
        return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (onTheWay && (st.st_mode & S_ISVTX) != 0);
    };
    if (!path.startsWith('/')) return false;
    QByteArray folder = "/";
    for (const QByteArray& name : path.split('/')) {
        if (name.isEmpty()) continue;
        if (!rootAlone(folder, true)) return false;
        if (!folder.endsWith('/')) folder += '/';
        folder += name;
    }
    return rootAlone(folder, false);
}

}  // namespace

QString HomePath()
{
    const QByteArray home = qgetenv("HOME");
    if (::geteuid() == 0 && !EnvironmentTrust::Trusted())
        return IsRootsOwnFolder(home) ? QFile::decodeName(home) : AccountHome(0);
    if (home.startsWith('/')) return QFile::decodeName(home);
    return AccountHome(::geteuid());
}

}  // namespace SystemPaths
