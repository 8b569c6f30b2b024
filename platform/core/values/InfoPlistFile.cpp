#include "platform/core/values/InfoPlistFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

}  // namespace

bool Stands(const char* path)
{
    struct stat st {};
    if (::lstat(path, &st) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR;
}

plist_t ReadDictionary(const char* path, Status* status)
{
    const auto give = [status](Status s, plist_t node) {
        if (status) *status = s;
        return node;
    };
    // What is no regular file by its path is not even opened: opening a device may
    // do something. What the path names may change before the open, so the open does
    // not wait (a pipe opens at once) and the descriptor is asked again.
    struct stat st {};
    if (::stat(path, &st) != 0) return give(Stands(path) ? Status::Unreadable : Status::Missing, nullptr);
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxBytes) return give(Status::Unreadable, nullptr);
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return give(Stands(path) ? Status::Unreadable : Status::Missing, nullptr);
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

}  // namespace InfoPlistFile
