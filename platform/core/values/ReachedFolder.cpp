#include "platform/core/values/ReachedFolder.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <string_view>
#include <vector>

namespace ReachedFolder {

namespace {

// The working folder as the kernel names it; "" (and errno in error) when it cannot
// be learnt, as for one removed or outside the process's root.
std::string WorkingFolder(int* error)
{
    std::vector<char> buffer(PATH_MAX);
    // A folder deeper than PATH_MAX is named in a larger buffer; past this, none.
    constexpr size_t kLargest = size_t(1) << 20;
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) break;
        if (errno != ERANGE || buffer.size() >= kLargest) {
            *error = errno;
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    const std::string folder(buffer.data());
    if (folder.empty() || folder[0] != '/') {
        *error = ENOENT;
        return {};
    }
    return folder;
}

std::vector<std::string_view> NamesOf(std::string_view path)
{
    std::vector<std::string_view> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// The given text up to and including its last ".." name; "" when it has none.
std::string UpToLastUp(std::string_view path)
{
    size_t end = 0;
    size_t start = 0;
    while (start <= path.size()) {
        size_t next = path.find('/', start);
        if (next == std::string_view::npos) next = path.size();
        if (path.substr(start, next - start) == "..") end = next;
        start = next + 1;
    }
    return std::string(path.substr(0, end));
}

// A descriptor that closes itself: UniqueFd lies in a folder above this one.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd)
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// The kernel's own bound on the links of one path.
constexpr int kMaxLinks = 40;

// Whether the kernel, resolving the absolute path (for stat or open, its last name's
// link followed too), passes through the proc file system. Each name is taken as
// the kernel takes it: ".." from the folder reached, a link by its text. The walk
// stops at the first place on /proc, before any of its links is read: the text of
// /proc/self/cwd is not where the kernel goes for another process. Where it cannot go
// on (a name missing, a folder it may not search, a file, too many links), the kernel
// goes no further either, and no /proc was passed on the way.
bool PassesThroughProc(const std::string& absolute)
{
    Descriptor at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (at.Get() < 0) return false;
    if (OnProcFileSystem(at.Get())) return true;
    std::deque<std::string> names;
    for (const std::string_view name : NamesOf(absolute)) names.emplace_back(name);
    int links = 0;
    while (!names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        if (name.empty() || name == ".") continue;
        Descriptor next(::openat(at.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (next.Get() < 0) return false;
        if (OnProcFileSystem(next.Get())) return true;
        struct stat st {};
        if (::fstat(next.Get(), &st) != 0) return false;
        if (S_ISDIR(st.st_mode)) {
            at.Reset(next.Release());
            continue;
        }
        if (!S_ISLNK(st.st_mode) || ++links > kMaxLinks) return false;
        char target[PATH_MAX];
        const ssize_t n = ::readlinkat(next.Get(), "", target, sizeof target);
        if (n <= 0 || size_t(n) >= sizeof target) return false;
        const std::string_view text(target, size_t(n));
        if (text[0] == '/') {
            at.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (at.Get() < 0) return false;
        }
        const std::vector<std::string_view> more = NamesOf(text);
        for (auto name = more.rbegin(); name != more.rend(); ++name) names.emplace_front(*name);
    }
    return false;
}

// The folder this process reaches for the absolute path, which goes through /proc:
// the kernel opens it, and realpath names it (the text of /proc/self/cwd is our own
// working folder's path). Refused where it is no folder, where that name reaches
// another (a folder removed since: its link's text ends in " (deleted)") and where
// it lies on /proc: its path would again be another folder for every other process.
Reached InThisProcess(const std::string& given, const std::string& absolute)
{
    Reached reached;
    reached.throughProc = true;
    const auto refused = [&](int error) {
        reached.error = error;
        reached.failedAt = given;
        return reached;
    };
    const Descriptor folder(::open(absolute.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) return refused(errno);
    char* real = ::realpath(absolute.c_str(), nullptr);
    if (!real) return refused(errno);
    const std::string path(real);
    std::free(real);
    struct stat opened {};
    struct stat named {};
    if (::fstat(folder.Get(), &opened) != 0) return refused(errno);
    if (::stat(path.c_str(), &named) != 0) return refused(errno);
    if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) return refused(ENOENT);
    if (OnProcFileSystem(folder.Get()) || PassesThroughProc(path)) return refused(0);
    reached.path = path;
    return reached;
}

}  // namespace

bool OnProcFileSystem(int fd)
{
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 && static_cast<unsigned long>(fs.f_type) == PROC_SUPER_MAGIC;
}

const char* KernelFileSystem(int fd)
{
    // Two of them have their numbers only in the kernel's sources (fs/configfs/mount.c,
    // fs/fuse/control.c), not in every <linux/magic.h>.
    constexpr unsigned long kConfigFs = 0x62656570;
    constexpr unsigned long kFuseControl = 0x65735543;
    static constexpr struct {
        unsigned long magic;
        const char* name;
    } kKernels[] = {
        // Processes, and the kernel's settings in /proc/sys.
        {PROC_SUPER_MAGIC, "proc"},
        // Devices, drivers and the kernel's settings: every attribute is a file of
        // 4096 bytes, which an overwrite writes into the setting.
        {SYSFS_MAGIC, "sysfs"},
        // Control groups: a folder removed is a group gone, a file written moves
        // processes or sets their limits.
        {CGROUP_SUPER_MAGIC, "cgroup"},
        {CGROUP2_SUPER_MAGIC, "cgroup2"},
        // The firmware's variables: one written or removed changes what the machine
        // boots, or whether it boots.
        {EFIVARFS_MAGIC, "efivarfs"},
        // The kernel's debugging and tracing switches.
        {DEBUGFS_MAGIC, "debugfs"},
        {TRACEFS_MAGIC, "tracefs"},
        // The security modules' policies and switches.
        {SECURITYFS_MAGIC, "securityfs"},
        {SELINUX_MAGIC, "selinuxfs"},
        {SMACK_MAGIC, "smackfs"},
        // Records of earlier crashes, kept by the firmware until removed.
        {PSTOREFS_MAGIC, "pstore"},
        // Programs and maps the kernel runs and keeps for as long as they are here.
        {BPF_FS_MAGIC, "bpf"},
        // Kernel objects made and set through folders (USB gadgets, storage targets).
        {kConfigFs, "configfs"},
        // Switches of FUSE connections: a file written aborts a mounted file system.
        {kFuseControl, "fusectl"},
        // The interpreters the kernel starts for formats of programs.
        {BINFMTFS_MAGIC, "binfmt_misc"},
    };
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return nullptr;
    const auto type = static_cast<unsigned long>(fs.f_type);
    for (const auto& kernel : kKernels)
        if (kernel.magic == type) return kernel.name;
    return nullptr;
}

Reached Of(const std::string& path)
{
    Reached reached;
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        const std::string working = WorkingFolder(&reached.error);
        if (working.empty()) return reached;
        absolute = working + '/' + path;
    }
    if (PassesThroughProc(absolute)) return InThisProcess(path, absolute);
    const std::vector<std::string_view> names = NamesOf(absolute);
    size_t lastUp = names.size();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == "..") lastUp = i;

    std::string result;
    size_t rest = 0;
    if (lastUp < names.size()) {
        std::string prefix;
        for (size_t i = 0; i <= lastUp; ++i) {
            if (names[i].empty()) continue;
            prefix += '/';
            prefix += names[i];
        }
        char* real = ::realpath(prefix.c_str(), nullptr);
        if (!real) {
            reached.error = errno;
            reached.failedAt = UpToLastUp(path);
            return reached;
        }
        result = real;
        std::free(real);
        if (result == "/") result.clear();
        rest = lastUp + 1;
    }
    for (size_t i = rest; i < names.size(); ++i) {
        if (names[i].empty() || names[i] == ".") continue;
        result += '/';
        result += names[i];
    }
    reached.path = result.empty() ? std::string("/") : result;
    return reached;
}

int FolderError(const std::string& reached)
{
    struct stat st {};
    if (::stat(reached.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    // Asked of the kernel, with the ids the process acts with: its own checks (an ACL,
    // a capability) beyond what the mode says.
    if (::faccessat(AT_FDCWD, reached.c_str(), X_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

}  // namespace ReachedFolder
