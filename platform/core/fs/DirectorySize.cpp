#include "platform/core/fs/DirectorySize.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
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
// `unsupported` is set when the file's file system holds no such attributes at all.
uint64_t resourceForkSize(int dirFd, const char* name, const std::string& dirPath, bool& unsupported)
{
#ifdef SYS_getxattrat
    if (g_haveGetxattrat.load(std::memory_order_relaxed)) {
        XattrArgs args{0, 0, 0};
        const long r = ::syscall(SYS_getxattrat, dirFd, name, AT_SYMLINK_NOFOLLOW,
                                 DirectorySize::kResourceForkAttribute, &args, sizeof args);
        if (r >= 0) return uint64_t(r);
        if (errno == ENOTSUP) unsupported = true;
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
    if (r < 0 && errno == ENOTSUP) unsupported = true;
    return r > 0 ? uint64_t(r) : 0;
}

// One open folder of a worker's depth-first walk. Sub-folders are opened one at a
// time after the folder has been listed, so a worker holds at most one
// descriptor per level, plus the few folders it hands to the shared queue.
struct Frame {
    Fd fd;
    std::string path;
    std::vector<std::string> subfolders;
    size_t next = 0;
};

struct Totals {
    uint64_t bytes = 0;
    uint64_t files = 0;
    uint64_t folders = 0;
    uint64_t skipped = 0;
    // The last file system met that holds no extended attributes: its files are
    // not asked for a resource fork again. A file system answers alike for all of
    // its files, so the total stays the same.
    bool haveNoForkDevice = false;
    dev_t noForkDevice = 0;
};

// The walk of one measurement. The calling thread walks, and once the tree turns
// out to be large a few helper threads join in, taking folders from a small
// shared queue of opened folders. Only the calling thread asks ShouldStop (a
// worker's kill check may throw, and must do so on its own thread); the helpers
// follow the shared stop flag.
class Walk {
public:
    explicit Walk(const DirectorySize::ShouldStop& stop) : m_shouldStop(stop) {}
    ~Walk() { joinHelpers(); }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // Returns false when stopped. May throw what ShouldStop throws.
    bool run(Fd rootFd, std::string rootPath, DirectorySize::Result& res)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back({std::move(rootFd), std::move(rootPath), {}, 0});
        }
        try {
            work(true);
        } catch (...) {
            m_stop.store(true);
            joinHelpers();
            throw;
        }
        joinHelpers();
        res.logicalTotalSize = m_totals.bytes;
        res.fileCount = m_totals.files;
        res.folderCount = m_totals.folders;
        res.skippedFolders = m_totals.skipped;
        return !m_stop.load();
    }

private:
    static constexpr size_t kMaxQueued = 64;
    static constexpr uint64_t kEntriesBeforeHelpers = 4096;
    static constexpr unsigned kMaxThreads = 4;
    static constexpr size_t kListingBufferBytes = 64 * 1024;

    bool stopNow(bool caller)
    {
        if (m_stop.load(std::memory_order_relaxed)) return true;
        if (caller && m_shouldStop && m_shouldStop()) {
            m_stop.store(true);
            m_wake.notify_all();
            return true;
        }
        return false;
    }

    void joinHelpers()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_helpers) t.join();
        m_helpers.clear();
    }

    // The processors this process may run on, not the machine's: a walk confined to
    // one processor gains nothing from helpers and would pay for their hand-offs.
    static unsigned usableProcessors()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) return unsigned(CPU_COUNT(&allowed));
        return std::max(1u, std::thread::hardware_concurrency());
    }

    void startHelpers(unsigned threads)
    {
        for (unsigned i = 1; i < threads; ++i) {
            try {
                m_helpers.emplace_back([this] { helperMain(); });
            } catch (...) {
                break;  // fewer helpers, same result
            }
        }
    }

    void helperMain()
    {
        try {
            work(false);
        } catch (...) {
            // Out of memory in a helper: stop the whole walk rather than give a
            // total that silently misses part of the tree.
            m_stop.store(true);
            m_failed.store(true);
            m_wake.notify_all();
        }
    }

    // Takes folders from the queue until the walk is done.
    void work(bool caller)
    {
        Totals local;
        // One listing buffer per thread, kept for its next walk: a scan measures
        // thousands of small folders, and a fresh 64 KiB buffer each time cost more
        // (allocation, page faults) than listing the folder.
        thread_local std::vector<char> buffer;
        if (buffer.size() < kListingBufferBytes) buffer.resize(kListingBufferBytes);
        for (;;) {
            Frame task;
            {
                std::unique_lock lock(m_mutex);
                for (;;) {
                    if (m_stop.load() || (m_queue.empty() && m_busy == 0) || (!caller && m_closing && m_queue.empty()))
                        break;
                    if (!m_queue.empty()) break;
                    if (caller) {
                        lock.unlock();
                        if (stopNow(true)) {
                            lock.lock();
                            break;
                        }
                        lock.lock();
                        m_wake.wait_for(lock, std::chrono::milliseconds(5));
                    } else {
                        m_wake.wait(lock);
                    }
                }
                if (m_stop.load() || m_queue.empty()) {
                    m_totals.bytes += local.bytes;
                    m_totals.files += local.files;
                    m_totals.folders += local.folders;
                    m_totals.skipped += local.skipped;
                    m_wake.notify_all();
                    return;
                }
                task = std::move(m_queue.front());
                m_queue.pop_front();
                ++m_busy;
            }
            struct BusyGuard {
                Walk* w;
                ~BusyGuard()
                {
                    std::lock_guard lock(w->m_mutex);
                    --w->m_busy;
                    w->m_wake.notify_all();
                }
            } guard{this};
            walkFrom(std::move(task), caller, buffer, local);
        }
    }

    void walkFrom(Frame root, bool caller, std::vector<char>& buffer, Totals& t)
    {
        std::vector<Frame> stack;
        stack.push_back(std::move(root));
        if (stopNow(caller) || !listOne(stack.back(), caller, buffer, t)) return;
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next >= top.subfolders.size()) {
                stack.pop_back();
                continue;
            }
            const std::string& name = top.subfolders[top.next++];
            Fd sub = openFolder(top.fd.get(), name);
            if (sub.get() < 0) {
                ++t.skipped;
                continue;
            }
            std::string subPath = join(top.path, name);
            stack.push_back({std::move(sub), std::move(subPath), {}, 0});
            if (stopNow(caller) || !listOne(stack.back(), caller, buffer, t)) return;
        }
    }

    static Fd openFolder(int parentFd, const std::string& name)
    {
        return Fd(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    }

    static std::string join(const std::string& folder, const char* name)
    {
        std::string p = folder;
        if (p != "/") p += '/';
        p += name;
        return p;
    }
    static std::string join(const std::string& folder, const std::string& name) { return join(folder, name.c_str()); }

    // Hands a sub-folder to the shared queue when there is room; false when the
    // caller should walk it itself.
    bool share(int parentFd, const std::string& parentPath, const char* name, Totals& t)
    {
        if (m_queuedHint.load(std::memory_order_relaxed) >= kMaxQueued || !m_sharing.load(std::memory_order_relaxed))
            return false;
        Fd sub = openFolder(parentFd, name);
        if (sub.get() < 0) {
            if (errno == EMFILE || errno == ENFILE)
                return false;  // short of descriptors: walk it later, one level at a time
            ++t.skipped;
            return true;
        }
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back({std::move(sub), join(parentPath, name), {}, 0});
            m_queuedHint.store(m_queue.size(), std::memory_order_relaxed);
        }
        m_wake.notify_one();
        return true;
    }

    bool listOne(Frame& frame, bool caller, std::vector<char>& buffer, Totals& t)
    {
        const int dfd = frame.fd.get();
        unsigned sinceCheck = 0;
        uint64_t entries = 0;
        for (;;) {
            const long n = ::syscall(SYS_getdents64, dfd, buffer.data(), buffer.size());
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                ++t.skipped;
                break;
            }
            for (long off = 0; off < n;) {
                auto* e = reinterpret_cast<LinuxDirent64*>(buffer.data() + off);
                off += e->d_reclen;
                const char* name = e->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                ++entries;
                if (++sinceCheck >= 256) {
                    sinceCheck = 0;
                    if (stopNow(caller)) return false;
                }
                bool isFolder = e->d_type == DT_DIR;
                struct stat st;
                if (!isFolder) {
                    if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                    isFolder = S_ISDIR(st.st_mode);
                }
                if (isFolder) {
                    ++t.folders;
                    if (!share(dfd, frame.path, name, t)) frame.subfolders.emplace_back(name);
                    continue;
                }
                if (S_ISREG(st.st_mode)) {
                    t.bytes += uint64_t(st.st_size);
                    if (!t.haveNoForkDevice || st.st_dev != t.noForkDevice) {
                        bool unsupported = false;
                        t.bytes += resourceForkSize(dfd, name, frame.path, unsupported);
                        if (unsupported) {
                            t.haveNoForkDevice = true;
                            t.noForkDevice = st.st_dev;
                        }
                    }
                    ++t.files;
                } else if (S_ISLNK(st.st_mode)) {
                    t.bytes += uint64_t(st.st_size);
                    ++t.files;
                }
            }
        }
        if (caller && !m_helpersDecided) {
            m_seen += entries;
            if (m_seen >= kEntriesBeforeHelpers) {
                // A large tree: let helpers share it from here on, where there is a
                // processor for them.
                m_helpersDecided = true;
                const unsigned threads = std::min(usableProcessors(), kMaxThreads);
                if (threads > 1) {
                    m_sharing.store(true);
                    startHelpers(threads);
                }
            }
        }
        {
            std::lock_guard lock(m_mutex);
            m_queuedHint.store(m_queue.size(), std::memory_order_relaxed);
        }
        return true;
    }

    const DirectorySize::ShouldStop& m_shouldStop;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Frame> m_queue;
    unsigned m_busy = 0;
    bool m_closing = false;
    Totals m_totals;
    std::vector<std::thread> m_helpers;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_sharing{false};
    std::atomic<size_t> m_queuedHint{0};
    uint64_t m_seen = 0;
    bool m_helpersDecided = false;

public:
    bool failed() const { return m_failed.load(); }
};

}  // namespace

DirectorySize::Result DirectorySize::Measure(const QByteArray& folderPath, const ShouldStop& shouldStop)
{
    Result res;
    if (folderPath.isEmpty()) return res;
    Fd root(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (root.get() < 0) return res;
    Walk walk(shouldStop);
    const bool finished = walk.run(std::move(root), folderPath.toStdString(), res);
    res.status = walk.failed() ? Status::Failed : finished ? Status::Ok : Status::Stopped;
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

uint64_t DirectorySize::ResourceForkSize(const QByteArray& path)
{
    if (path.isEmpty()) return 0;
    const ssize_t fork = ::lgetxattr(path.constData(), kResourceForkAttribute, nullptr, 0);
    return fork > 0 ? uint64_t(fork) : 0;
}
