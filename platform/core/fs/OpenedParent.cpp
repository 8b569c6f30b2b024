#include "platform/core/fs/OpenedParent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <climits>
#include <cstring>

#include <QList>

#include "platform/core/values/CLocale.h"
#include "platform/core/values/ReachedFolder.h"

OpenedParent::OpenedParent(const QByteArray& absolutePath) : m_path(absolutePath)
{
    QList<QByteArray> parts;
    if (!Parse(parts)) return;
    m_fd = WalkFromRoot(parts, m_errno, m_kernelFileSystem);
    RefuseAKernelItem();
}

OpenedParent::OpenedParent(const QByteArray& absolutePath, const OpenedParent& sibling) : m_path(absolutePath)
{
    QList<QByteArray> parts;
    if (!Parse(parts)) return;
    // The sibling's descriptor came from a safe walk; it is taken again only while
    // its folder is still linked and still the one its path names, so that a folder
    // erased or moved since is walked to afresh, exactly as if nothing were kept.
    struct stat opened;
    struct stat named;
    if (sibling.Ok() && sibling.m_parentPath == m_parentPath && ::fstat(sibling.m_fd, &opened) == 0 &&
        opened.st_nlink > 0 && ::stat(m_parentPath.constData(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
        m_fd = ::fcntl(sibling.m_fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (m_fd >= 0) {
            RefuseAKernelItem();
            return;
        }
    }
    m_fd = WalkFromRoot(parts, m_errno, m_kernelFileSystem);
    RefuseAKernelItem();
}

bool OpenedParent::Parse(QList<QByteArray>& parts)
{
    if (!m_path.startsWith('/')) {
        m_errno = EINVAL;
        return false;
    }
    for (const QByteArray& part : m_path.split('/')) {
        if (part.isEmpty()) continue;  // "//" and a trailing "/"
        if (part == "." || part == "..") {
            m_errno = EINVAL;  // never let the tool's view and ours differ
            return false;
        }
        parts.append(part);
    }
    if (parts.isEmpty()) {
        m_errno = EINVAL;  // the root itself is no item
        return false;
    }
    m_name = parts.takeLast();
    m_parentPath = "/" + parts.join('/');
    return true;
}

namespace {

// A descriptor that closes itself unless released.
class Held {
public:
    explicit Held(int fd = -1) : m_fd(fd) {}
    ~Held()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    int get() const { return m_fd; }
    void reset(int fd)
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

constexpr int kMaxLinkHops = 40;

QList<QByteArray> Components(const QByteArray& path)
{
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('/'))
        if (!part.isEmpty()) parts.append(part);
    return parts;
}

// Only root or we ourselves can have put this link here, and only root or we can
// change it: the link belongs to one of us and so does its folder, which nobody
// else may write to. Following such a link reaches nothing we could not reach by
// hand. With administrator rights "we" is root, so a link of the user whose items
// are erased is never followed; as the ordinary user, the user's own links (a
// Documents folder moved to another disk) lead where the user may go anyway.
bool TrustedLink(int folderFd, const struct stat& link)
{
    const uid_t self = ::geteuid();
    auto ours = [self](uid_t owner) { return owner == 0 || owner == self; };
    struct stat folder;
    return ours(link.st_uid) && ::fstat(folderFd, &folder) == 0 && ours(folder.st_uid) &&
           (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

int OpenedParent::WalkFromRoot(const QList<QByteArray>& components, int& error, const char*& kernelFileSystem)
{
    kernelFileSystem = nullptr;
    // Past a folder of the kernel's own file systems nothing is erased, whether the
    // rest of the way is there or not: the failure says so.
    const auto failed = [&](int why) {
        error = kernelFileSystem ? EPERM : why;
        return -1;
    };
    // Nothing on the way may lie on /proc: its self, thread-self, cwd, root and fd
    // (and /dev/fd, a link to them) are the helper's own, and /proc/self/cwd/x would
    // be x in the folder the helper runs in, not in the one the scan saw. A folder on
    // another of the kernel's own file systems is walked through, so that the item
    // is refused in the name of the one it lies on (cgroup2 below /sys).
    const auto onProc = [&](int folder) {
        if (ReachedFolder::OnProcFileSystem(folder)) return true;
        if (const char* kernel = ReachedFolder::KernelFileSystem(folder)) kernelFileSystem = kernel;
        return false;
    };
    const auto throughProc = [&] {
        kernelFileSystem = nullptr;
        error = EXDEV;
        return -1;
    };
    Held fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return failed(errno);
    if (onProc(fd.get())) return throughProc();
    QList<QByteArray> queue = components;
    int hops = 0;
    while (!queue.isEmpty()) {
        const QByteArray part = queue.takeFirst();
        // O_PATH with O_NOFOLLOW hands back a link as itself, never what it points to.
        Held next(::openat(fd.get(), part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) return failed(errno);
        if (onProc(next.get())) return throughProc();
        struct stat st;
        if (::fstat(next.get(), &st) != 0) return failed(errno);
        if (S_ISDIR(st.st_mode)) {
            fd.reset(next.release());
            continue;
        }
        if (!S_ISLNK(st.st_mode)) return failed(ENOTDIR);
        // A link on the way is followed only when nobody but root (or we) can have
        // made it (such as a home folder moved to another disk by the administrator);
        // any other link may have been swapped in after the scan.
        if (++hops > kMaxLinkHops || !TrustedLink(fd.get(), st)) return failed(ELOOP);
        char target[PATH_MAX];
        const ssize_t n = ::readlinkat(next.get(), "", target, sizeof target);
        if (n <= 0 || n >= static_cast<ssize_t>(sizeof target)) return failed(n < 0 ? errno : ENAMETOOLONG);
        const QByteArray link(target, static_cast<qsizetype>(n));
        if (link.startsWith('/')) {
            fd.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (fd.get() < 0) return failed(errno);
            if (onProc(fd.get())) return throughProc();
        }
        queue = Components(link) + queue;
    }
    // The tool's standard streams take descriptors 0 to 2; a folder that got one of
    // those numbers (we were started without it) moves above them, or the tool would
    // be handed its own stream in the folder's place.
    if (fd.get() <= STDERR_FILENO) {
        fd.reset(::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
        if (fd.get() < 0) return failed(errno);
    }
    return fd.release();
}

void OpenedParent::RefuseAKernelItem()
{
    if (m_fd < 0) return;
    // The item is looked at too: "/proc" and "/sys" lie in "/", which is on none of
    // the kernel's file systems. A link is itself, where it lies; an item that cannot
    // be opened (a missing one) is left to the tool, which meets the same.
    Held item(::openat(m_fd, m_name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (item.get() >= 0) {
        if (const char* kernel = ReachedFolder::KernelFileSystem(item.get())) m_kernelFileSystem = kernel;
    }
    if (!m_kernelFileSystem) return;
    ::close(m_fd);
    m_fd = -1;
    m_errno = EPERM;
}

OpenedParent::~OpenedParent()
{
    if (m_fd >= 0) ::close(m_fd);
}

OpenedParent::OpenedParent(OpenedParent&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_parentPath(std::move(other.m_parentPath)),
      m_name(std::move(other.m_name)),
      m_fd(other.m_fd),
      m_errno(other.m_errno),
      m_kernelFileSystem(other.m_kernelFileSystem)
{
    other.m_fd = -1;
}

QByteArray OpenedParent::ProcPrefix() const
{
    return "/proc/self/fd/" + QByteArray::number(m_fd) + "/";
}

QByteArray OpenedParent::ProcPrefixOutsideUs() const
{
    return "/proc/" + QByteArray::number(::getpid()) + "/fd/" + QByteArray::number(m_fd) + "/";
}

QByteArray OpenedParent::ToolArgument() const
{
    return ProcPrefix() + m_name;
}

QByteArray OpenedParent::ToolArgumentOutsideUs() const
{
    return ProcPrefixOutsideUs() + m_name;
}

QByteArray OpenedParent::ShowRealPaths(const QByteArray& toolOutput) const
{
    if (m_fd < 0) return toolOutput;
    QByteArray real = m_parentPath;
    if (!real.endsWith('/')) real += '/';
    QByteArray shown = toolOutput;
    return shown.replace(ProcPrefix(), real).replace(ProcPrefixOutsideUs(), real);
}

QByteArray OpenedParent::NotReachedSafely() const
{
    if (m_fd >= 0) return "Not erased: '" + m_path + "' cannot be reached safely on this system.";
    if (m_errno == EPERM && m_kernelFileSystem)
        return "Not erased: '" + m_path + "' lies on a file system of the kernel's own (" + m_kernelFileSystem +
               "), whose files are its settings.";
    switch (m_errno) {
        case ELOOP:
        case ENOTDIR:
            return "Not erased: a folder on the path of '" + m_path + "' is a symbolic link or not a folder.";
        case EINVAL:
            return "Not erased: '" + m_path + "' is not the full path of an item.";
        case EXDEV:
            return "Not erased: a folder on the path of '" + m_path +
                   "' lies on /proc, which names another folder in every process.";
        default:
            // In the C locale's words: the erase reads "Permission denied" in it to
            // ask for administrator rights.
            return "Not erased: the folder holding '" + m_path + "' could not be opened (" +
                   QByteArray::fromStdString(CLocale::ErrorText(m_errno)) + ").";
    }
}

bool OpenedParent::Available()
{
    static const bool available = [] {
        struct stat st;
        return ::stat("/proc/self/fd", &st) == 0 && S_ISDIR(st.st_mode);
    }();
    return available;
}
