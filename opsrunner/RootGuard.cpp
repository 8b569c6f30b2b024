/*
 * Holds the checks made around administrator rights: who asked for them, whether somebody else
 * could have written the command file, and which arguments an erase tool may get. The file is
 * judged through its descriptor, not its path, so the answer concerns the very file the caller
 * holds open.
 */
#include "opsrunner/RootGuard.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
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
        // The all-ones uid_t means "no user", so the largest value taken is one below it. Text
        // that is no number, or a larger one, falls through to the real user id.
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
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return false;
    if (st.st_nlink != 1) return false;
    // The descriptor may be an O_PATH one, which the xattr calls refuse: ask through
    // its /proc name, which leads to this very file.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    // Size 0 asks only for the attribute's length, so any result from zero up means an ACL exists.
    // Of the failures, only "no such attribute" and "not supported" show there is none; any other
    // refuses the file.
    const ssize_t acl = ::getxattr(self.constData(), "system.posix_acl_access", nullptr, 0);
    if (acl >= 0) return false;
    return errno == ENODATA || errno == ENOTSUP;
}

bool VetEraseArguments(bool secureTool, const QStringList& arguments, QStringList& vetted, QByteArray& why)
{
    QStringList options{QStringLiteral("-r"), QStringLiteral("-R"), QStringLiteral("-f")};
    if (secureTool) options << QStringLiteral("-s") << QStringLiteral("-m");
    vetted.clear();
    QStringList items;
    bool inOptions = true;
    for (const QString& argument : arguments) {
        // Options count only before "--" or the first item: "-r /a" becomes "-r -- /a", while "/a
        // -r" is refused.
        if (inOptions && options.contains(argument)) {
            vetted.append(argument);
            continue;
        }
        if (inOptions && argument == QLatin1String("--")) {
            inOptions = false;
            continue;
        }
        if (!argument.startsWith(QLatin1Char('/'))) {
            vetted.clear();
            why = "Refused: '" + argument.toUtf8() +
                  "' is neither an option of the erase tool nor the full path of an item; nothing of this command "
                  "was erased.";
            return false;
        }
        inOptions = false;
        items.append(argument);
    }
    vetted.append(QStringLiteral("--"));
    vetted.append(items);
    return true;
}

}  // namespace RootGuard
