#include "platform/core/fs/DirectorySize.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// getxattrat(2) (Linux 6.13) reads an attribute relative to a directory
// descriptor without following a link, which saves a path walk per file. Older
// kernels answer ENOSYS once and the walk falls back to lgetxattr on a path.
#ifndef SYS_getxattrat
#if defined(__x86_64__) || defined(__aarch64__) || defined(__i386__) || defined(__arm__)
#define SYS_getxattrat 464
#endif
#endif

struct XattrArgs {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};

std::atomic<bool> g_haveGetxattrat{true};

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(Fd&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
    Fd& operator=(Fd&& o) noexcept
    {
        if (this != &o) {
            if (m_fd >= 0) ::close(m_fd);
            m_fd = o.m_fd;
            o.m_fd = -1;
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Size of the resource-fork attribute of a regular file, 0 when it has none.
uint64_t resourceForkSize(int dirFd, const char* name, const std::string& dirPath)
{
#ifdef SYS_getxattrat
    if (g_haveGetxattrat.load(std::memory_order_relaxed)) {
        XattrArgs args{0, 0, 0};
        const long r = ::syscall(SYS_getxattrat, dirFd, name, AT_SYMLINK_NOFOLLOW,
                                 DirectorySize::kResourceForkAttribute, &args, sizeof args);
        if (r >= 0) return uint64_t(r);
        if (errno != ENOSYS && errno != EINVAL) return 0;
        if (errno == ENOSYS) g_haveGetxattrat.store(false, std::memory_order_relaxed);
    }
#else
    (void)dirFd;
#endif
    std::string full = dirPath;
    full += '/';
    full += name;
    const ssize_t r = ::lgetxattr(full.c_str(), DirectorySize::kResourceForkAttribute, nullptr, 0);
    return r > 0 ? uint64_t(r) : 0;
}

// One open folder of the walk. Sub-folders are opened one at a time after the
// folder has been listed, so the walk holds at most one descriptor per level.
struct Frame {
    Fd fd;
    std::string path;
    std::vector<std::string> subfolders;
    size_t next = 0;
};

class Walker {
public:
    explicit Walker(const DirectorySize::ShouldStop& stop) : m_stop(stop), m_buffer(64 * 1024) {}

    bool stopRequested() { return m_stop && m_stop(); }

    // Returns false when stopped.
    bool walk(Fd rootFd, std::string rootPath, DirectorySize::Result& res)
    {
        std::vector<Frame> stack;
        stack.push_back({std::move(rootFd), std::move(rootPath), {}, 0});
        if (stopRequested() || !listOne(stack.back(), res)) return false;
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next >= top.subfolders.size()) {
                stack.pop_back();
                continue;
            }
            const std::string& name = top.subfolders[top.next++];
            const int sub =
                ::openat(top.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (sub < 0) {
                ++res.skippedFolders;
                continue;
            }
            std::string subPath = top.path;
            if (subPath != "/") subPath += '/';
            subPath += name;
            stack.push_back({Fd(sub), std::move(subPath), {}, 0});
            if (stopRequested() || !listOne(stack.back(), res)) return false;
        }
        return true;
    }

private:
    bool listOne(Frame& frame, DirectorySize::Result& res)
    {
        const int dfd = frame.fd.get();
        unsigned sinceCheck = 0;
        for (;;) {
            const long n = ::syscall(SYS_getdents64, dfd, m_buffer.data(), m_buffer.size());
            if (n == 0) return true;
            if (n < 0) {
                if (errno == EINTR) continue;
                ++res.skippedFolders;
                return true;
            }
            for (long off = 0; off < n;) {
                auto* e = reinterpret_cast<LinuxDirent64*>(m_buffer.data() + off);
                off += e->d_reclen;
                const char* name = e->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                if (++sinceCheck >= 256) {
                    sinceCheck = 0;
                    if (stopRequested()) return false;
                }
                struct stat st;
                if (e->d_type == DT_DIR) {
                    frame.subfolders.emplace_back(name);
                    continue;
                }
                if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                if (S_ISDIR(st.st_mode)) {
                    frame.subfolders.emplace_back(name);
                } else if (S_ISREG(st.st_mode)) {
                    res.logicalTotalSize += uint64_t(st.st_size) + resourceForkSize(dfd, name, frame.path);
                    ++res.fileCount;
                } else if (S_ISLNK(st.st_mode)) {
                    res.logicalTotalSize += uint64_t(st.st_size);
                    ++res.fileCount;
                }
            }
        }
    }

    const DirectorySize::ShouldStop& m_stop;
    std::vector<char> m_buffer;
};

}  // namespace

DirectorySize::Result DirectorySize::Measure(const QByteArray& folderPath, const ShouldStop& shouldStop)
{
    Result res;
    if (folderPath.isEmpty()) return res;
    Fd root(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (root.get() < 0) return res;
    Walker walker(shouldStop);
    const bool finished = walker.walk(std::move(root), folderPath.toStdString(), res);
    res.status = finished ? Status::Ok : Status::Stopped;
    return res;
}

int64_t DirectorySize::ItemLogicalSize(const QByteArray& path)
{
    struct stat st;
    if (path.isEmpty() || ::lstat(path.constData(), &st) != 0) return -1;
    if (S_ISLNK(st.st_mode)) return st.st_size;
    if (!S_ISREG(st.st_mode)) return 0;
    const ssize_t fork = ::lgetxattr(path.constData(), kResourceForkAttribute, nullptr, 0);
    return int64_t(st.st_size) + (fork > 0 ? fork : 0);
}
