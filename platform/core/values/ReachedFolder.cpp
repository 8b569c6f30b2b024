#include "platform/core/values/ReachedFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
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

}  // namespace

Reached Of(const std::string& path)
{
    Reached reached;
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        const std::string working = WorkingFolder(&reached.error);
        if (working.empty()) return reached;
        absolute = working + '/' + path;
    }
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
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace ReachedFolder
