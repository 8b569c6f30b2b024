#include "platform/core/values/InfoPlistFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/core/values/PlistGuard.h"

namespace InfoPlistFile {

namespace {

constexpr size_t kLimit = size_t(kMaxBytes);

// The whole file behind the descriptor, or false when it is no regular file, cannot
// be read or holds more than kMaxBytes. The size the file states is only where the
// reading starts: a file that grows meanwhile is read to its end or to one byte past
// the limit, never further.
bool ReadRegularFile(int fd, std::string& bytes)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || st.st_size > kMaxBytes) return false;
    bytes.resize(size_t(st.st_size) + 1);
    size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > kLimit) return false;
            bytes.resize(std::min(got * 2, kLimit + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += size_t(n);
    }
    if (got > kLimit) return false;
    bytes.resize(got);
    return true;
}

std::atomic<BetweenLookAndOpen>& betweenLookAndOpen()
{
    static std::atomic<BetweenLookAndOpen> hook{nullptr};
    return hook;
}

// The file the descriptor looked at (O_PATH), opened for reading without waiting, or
// -1. The kernel reaches it through the descriptor's own entry in /proc, not by a
// path. Where /proc is not there no other way reaches that very file: a name opened
// again may name something else by then, so the file counts as unreadable.
int OpenLookedAt(int look, const struct stat& seen)
{
    char entry[40];
    std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", look);
    const int fd = ::open(entry, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool StandsAt(int folderFd, const char* path)
{
    struct stat st {};
    if (::fstatat(folderFd, path, &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR;
}

}  // namespace

bool Stands(const char* path)
{
    return StandsAt(AT_FDCWD, path);
}

plist_t ReadDictionary(const char* path, Status* status)
{
    return ReadDictionaryAt(AT_FDCWD, path, status);
}

plist_t ReadDictionaryAt(int folderFd, const char* path, Status* status)
{
    const auto give = [status](Status s, plist_t node) {
        if (status) *status = s;
        return node;
    };
    // The look is at the file itself, on a descriptor that opens nothing (no driver's
    // open runs, no pipe's writer is woken), and what is read is that very file: what
    // the path names by the time it is read, a link to a device or a pipe put in its
    // place, is never opened.
    const int look = ::openat(folderFd, path, O_PATH | O_CLOEXEC);
    if (look < 0) return give(StandsAt(folderFd, path) ? Status::Unreadable : Status::Missing, nullptr);
    struct stat seen {};
    int fd = -1;
    if (::fstat(look, &seen) == 0 && S_ISREG(seen.st_mode) && seen.st_size <= kMaxBytes) {
        if (const BetweenLookAndOpen hook = betweenLookAndOpen().load()) hook(path);
        fd = OpenLookedAt(look, seen);
    }
    ::close(look);
    if (fd < 0) return give(Status::Unreadable, nullptr);
    std::string bytes;
    const bool read = ReadRegularFile(fd, bytes);
    ::close(fd);
    if (!read) return give(Status::Unreadable, nullptr);
    // Bundles are outside input: the guard refuses what libplist would abort on.
    plist_t root = PlistGuard::Parse(bytes.data(), bytes.size(), true);
    if (!root || plist_get_node_type(root) != PLIST_DICT) {
        if (root) plist_free(root);
        return give(Status::Unreadable, nullptr);
    }
    return give(Status::Read, root);
}

void SetBetweenLookAndOpenForTesting(BetweenLookAndOpen hook)
{
    betweenLookAndOpen().store(hook);
}

}  // namespace InfoPlistFile
