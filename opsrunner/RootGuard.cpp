#include "opsrunner/RootGuard.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

namespace RootGuard {

bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

uid_t InvokingUser()
{
    const char* fromPkexec = std::getenv("PKEXEC_UID");
    if (fromPkexec && *fromPkexec) {
        bool ok = false;
        const qulonglong value = QByteArray(fromPkexec).toULongLong(&ok, 10);
        if (ok && value <= static_cast<qulonglong>(static_cast<uid_t>(-1) - 1)) return static_cast<uid_t>(value);
    }
    return ::getuid();
}

bool CommandFileAcceptable(int fd, uid_t invokingUser)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) return false;
    if (st.st_uid != invokingUser && st.st_uid != 0) return false;
    return (st.st_mode & S_IWOTH) == 0;
}

}  // namespace RootGuard
