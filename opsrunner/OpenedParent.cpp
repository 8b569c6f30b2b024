/*
 * Walks from the root to an item's parent folder one component at a time, refusing symbolic links,
 * and keeps that folder open. The constructor leaves either a descriptor or an errno value. The
 * tool then gets the item as a name under /proc/self/fd, so swapping a folder on the path later
 * cannot redirect it; the descriptor must be open under the same number in the tool. ShowRealPaths
 * reverses the substitution in the tool's output.
 */
#include "opsrunner/OpenedParent.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QList>

OpenedParent::OpenedParent(const QByteArray& absolutePath) : m_path(absolutePath)
{
    if (!absolutePath.startsWith('/')) {
        m_errno = EINVAL;
        return;
    }
    QList<QByteArray> parts;
    for (const QByteArray& part : absolutePath.split('/')) {
        if (part.isEmpty())
            continue;  // "//" and a trailing "/"
        if (part == "." || part == "..") {
            m_errno = EINVAL;  // never let the tool's view and ours differ
            return;
        }
        parts.append(part);
    }
    if (parts.isEmpty()) {
        m_errno = EINVAL;  // the root itself is no item
        return;
    }
    // "/a/b/c" gives the name c and the parent "/a/b". For "/c" no parts remain, so the parent is
    // "/" and the loop below opens nothing more.
    m_name = parts.takeLast();
    m_parentPath = "/" + parts.join('/');

    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        m_errno = errno;
        return;
    }
    for (const QByteArray& part : parts) {
        const int next = ::openat(fd, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Saved before close(), which may overwrite errno.
        const int err = errno;
        ::close(fd);
        if (next < 0) {
            m_errno = err;
            return;
        }
        // With O_PATH a link can come back as itself; only a real folder will do.
        struct stat st;
        if (::fstat(next, &st) != 0 || !S_ISDIR(st.st_mode)) {
            ::close(next);
            m_errno = ENOTDIR;
            return;
        }
        fd = next;
    }
    m_fd = fd;
}

OpenedParent::~OpenedParent()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

OpenedParent::OpenedParent(OpenedParent&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_parentPath(std::move(other.m_parentPath)),
      m_name(std::move(other.m_name)),
      m_fd(other.m_fd),
      m_errno(other.m_errno)
{
    // Leaves one owner: the destructor skips -1, so the descriptor is not closed twice.
    other.m_fd = -1;
}

QByteArray OpenedParent::ProcPrefix() const
{
    return "/proc/self/fd/" + QByteArray::number(m_fd) + "/";
}

QByteArray OpenedParent::ToolArgument() const
{
    return ProcPrefix() + m_name;
}

QByteArray OpenedParent::ShowRealPaths(const QByteArray& toolOutput) const
{
    if (m_fd < 0)
        return toolOutput;
    QByteArray real = m_parentPath;
    // A parent of "/" already ends in a slash.
    if (!real.endsWith('/'))
        real += '/';
    QByteArray shown = toolOutput;
    return shown.replace(ProcPrefix(), real);
}

bool OpenedParent::Available()
{
    struct stat st;
    return ::stat("/proc/self/fd", &st) == 0 && S_ISDIR(st.st_mode);
}
