// Stand-in for the macOS secure-remove tool, with the flags the erase commands use:
//
//   srm [-f] [-rR] [-s | -m] file ...
//
//   -r, -R  remove folders and their contents
//   -f      no message and no failure for a path that does not exist
//   -s      overwrite each file once with random data before removing it
//   -m      overwrite seven times (0xF6, 0x00, 0xFF, random, 0x00, 0xFF, random)
//           (without -s or -m the seven passes of -m are used as well)
//
// Messages and exit status follow rm: "srm: <path>: <reason>" on standard error,
// status 1 when any path could not be removed, 64 for a usage error.
//
// The erase may run with administrator rights on folders the user controls, so the
// walk never follows a symbolic link: every step opens the next name relative to
// the already opened parent folder with O_NOFOLLOW, a link is removed as itself,
// and only regular files are overwritten. A file with further hard links is
// unlinked without overwriting, because its data belongs to the other names too. A
// file of the kernel's own file systems (a sysfs mounted somewhere in the tree) is
// never overwritten: its bytes are a setting of the running kernel.
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/values/ReachedFolder.h"

namespace {

struct Options {
    bool recursive = false;
    bool force = false;
    std::vector<int> passes;  // fill byte per pass; -1 = random
};

const std::vector<int> kSimplePasses{-1};
const std::vector<int> kMediumPasses{0xF6, 0x00, 0xFF, -1, 0x00, 0xFF, -1};

bool g_failed = false;

void Complain(const std::string& path, int error)
{
    std::fprintf(stderr, "srm: %s: %s\n", path.c_str(), std::strerror(error));
    g_failed = true;
}

void Complain(const std::string& path, const char* text)
{
    std::fprintf(stderr, "srm: %s: %s\n", path.c_str(), text);
    g_failed = true;
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0) close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd;
};

bool FillRandom(unsigned char* buf, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = getrandom(buf + done, length - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Overwrites the whole length of an opened regular file once per pass and forces
// every pass to the disk before the next one starts. Returns 0 or an errno value.
int Overwrite(int fd, off_t length, const std::vector<int>& passes)
{
    constexpr size_t kChunk = 64 * 1024;
    std::vector<unsigned char> buf(kChunk);
    for (int pattern : passes) {
        if (pattern >= 0) std::fill(buf.begin(), buf.end(), static_cast<unsigned char>(pattern));
        off_t at = 0;
        while (at < length) {
            const size_t want = static_cast<size_t>(std::min<off_t>(length - at, static_cast<off_t>(kChunk)));
            if (pattern < 0 && !FillRandom(buf.data(), want)) return errno;
            const ssize_t n = pwrite(fd, buf.data(), want, at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            if (n == 0) return EIO;
            at += n;
        }
        if (fsync(fd) != 0 && errno != EINVAL) return errno;
    }
    return 0;
}

// Opens `name` in `dirFd` for writing without following a link. A read-only file
// of our own is made writable first (rm would remove it without asking, so the
// secure variant must be able to overwrite it).
int OpenForOverwrite(int dirFd, const char* name, const struct stat& known, int* error)
{
    int fd = openat(dirFd, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES && known.st_uid == geteuid()) {
        Fd handle(openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (handle.ok() && fstat(handle.get(), &st) == 0 && st.st_dev == known.st_dev && st.st_ino == known.st_ino &&
            S_ISREG(st.st_mode)) {
            // chmod through the descriptor's own link changes exactly the file we hold.
            const std::string self = "/proc/self/fd/" + std::to_string(handle.get());
            if (chmod(self.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0)
                fd = openat(dirFd, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        }
        if (fd < 0) errno = EACCES;
    }
    *error = fd < 0 ? errno : 0;
    return fd;
}

// Whether the folder would refuse to let the entry go. Asked before anything is
// overwritten: data destroyed under a name that then stays, reported as "Permission
// denied", is neither kept nor erased.
int UnlinkRefused(int dirFd, const struct stat& st)
{
    struct stat folder {};
    if (fstat(dirFd, &folder) != 0) return errno;
    if (faccessat(dirFd, ".", W_OK | X_OK, AT_EACCESS) != 0) return errno;
    const uid_t us = geteuid();
    if ((folder.st_mode & S_ISVTX) && us != 0 && st.st_uid != us && folder.st_uid != us) return EPERM;
    return 0;
}

// Whether the entry (the one fstatat found) may be overwritten: not where it lies
// on a file system of the kernel's own, whose bytes are the kernel's settings. Told
// before the file is opened for writing, which on some of them acts already.
bool MayOverwrite(int dirFd, const char* name, const std::string& path, const struct stat& known)
{
    Fd handle(openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!handle.ok() || fstat(handle.get(), &st) != 0) {
        Complain(path, errno);
        return false;
    }
    if (st.st_dev != known.st_dev || st.st_ino != known.st_ino) {
        Complain(path, "file changed while being removed");
        return false;
    }
    if (const char* kernel = ReachedFolder::KernelFileSystem(handle.get())) {
        const std::string why =
            "lies on a file system of the kernel's own (" + std::string(kernel) + "), whose files are its settings";
        Complain(path, why.c_str());
        return false;
    }
    return true;
}

// Overwrites and unlinks one non-folder entry of an opened folder.
void RemoveFile(int dirFd, const char* name, const std::string& path, const struct stat& st, const Options& opt)
{
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        // Kept, as a file that cannot be overwritten is; and told before a refusal
        // by the folder, which would only ask for rights that change nothing here.
        if (!MayOverwrite(dirFd, name, path, st)) return;
        if (const int refused = UnlinkRefused(dirFd, st)) {
            Complain(path, refused);
            return;
        }
        if (st.st_nlink > 1) {
            std::fprintf(stderr, "srm: %s: file has %lu other links, removed without overwriting\n", path.c_str(),
                         static_cast<unsigned long>(st.st_nlink - 1));
        } else {
            int error = 0;
            Fd fd(OpenForOverwrite(dirFd, name, st, &error));
            if (!fd.ok()) {
                Complain(path, error);
                return;
            }
            struct stat opened {};
            if (fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != st.st_dev ||
                opened.st_ino != st.st_ino) {
                Complain(path, "file changed while being removed");
                return;
            }
            if (opened.st_nlink == 1) {
                if (const int e = Overwrite(fd.get(), opened.st_size, opt.passes)) {
                    // Data could not be overwritten: keep the file so nobody takes it
                    // for securely erased.
                    Complain(path, e);
                    return;
                }
            }
        }
    }
    if (unlinkat(dirFd, name, 0) != 0) Complain(path, errno);
}

void RemoveEntry(int dirFd, const char* name, const std::string& path, const Options& opt);

// Empties an opened folder, entry by entry, relative to its own descriptor.
void RemoveContents(int folderFd, const std::string& path, const Options& opt)
{
    const int listFd = dup(folderFd);
    if (listFd < 0) {
        Complain(path, errno);
        return;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(listFd), closedir);
    if (!dir) {
        Complain(path, errno);
        close(listFd);
        return;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* e = readdir(dir.get())) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
    if (errno != 0) Complain(path, errno);
    dir.reset();
    for (const std::string& n : names) RemoveEntry(folderFd, n.c_str(), path + "/" + n, opt);
}

void RemoveEntry(int dirFd, const char* name, const std::string& path, const Options& opt)
{
    struct stat st {};
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (!(opt.force && errno == ENOENT)) Complain(path, errno);
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        RemoveFile(dirFd, name, path, st, opt);
        return;
    }
    if (!opt.recursive) {
        Complain(path, "is a directory");
        return;
    }
    {
        Fd folder(openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.ok()) {
            // An empty folder we may not list can still be removed below.
            if (errno != EACCES) {
                Complain(path, errno);
                return;
            }
        } else {
            struct stat opened {};
            if (fstat(folder.get(), &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
                Complain(path, "directory changed while being removed");
                return;
            }
            RemoveContents(folder.get(), path, opt);
        }
    }
    if (unlinkat(dirFd, name, AT_REMOVEDIR) != 0) Complain(path, errno);
}

void RemoveOperand(const std::string& operand, const Options& opt)
{
    std::string path = operand;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (operand.empty()) {
        if (!opt.force) Complain(operand, ENOENT);
        return;
    }
    if (base.empty() || path == "/") {
        Complain(operand, "refusing to remove the root directory");
        return;
    }
    if (base == "." || base == "..") {
        std::fprintf(stderr, "srm: \".\" and \"..\" may not be removed\n");
        g_failed = true;
        return;
    }
    Fd parentFd(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd.ok()) {
        if (!(opt.force && errno == ENOENT)) Complain(operand, errno);
        return;
    }
    RemoveEntry(parentFd.get(), base.c_str(), operand, opt);
}

int Usage()
{
    std::fputs("usage: srm [-f] [-mrRs] file ...\n", stderr);
    return 64;
}

}  // namespace

int main(int argc, char** argv)
{
    Options opt;
    opt.passes = kMediumPasses;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') break;
        for (size_t k = 1; k < arg.size(); ++k) {
            switch (arg[k]) {
                case 'r':
                case 'R':
                    opt.recursive = true;
                    break;
                case 'f':
                    opt.force = true;
                    break;
                case 's':
                    opt.passes = kSimplePasses;
                    break;
                case 'm':
                    opt.passes = kMediumPasses;
                    break;
                default:
                    std::fprintf(stderr, "srm: illegal option -- %c\n", arg[k]);
                    return Usage();
            }
        }
    }
    if (i >= argc) return opt.force ? 0 : Usage();
    // The walk holds one descriptor per folder level; allow deep trees.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    for (; i < argc; ++i) RemoveOperand(argv[i], opt);
    return g_failed ? 1 : 0;
}
