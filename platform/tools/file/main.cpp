// Stand-in for the macOS file-type tool. It prints the line formats the
// architecture reader parses:
//
//   <path>: Mach-O executable i386
//   <path>: Mach-O 64-bit executable x86_64
//   <path>: Mach-O universal binary with 2 architectures
//   <path> (for architecture i386):\tMach-O executable i386
//   <path> (for architecture ppc7400):\tMach-O executable ppc7400
//   <path>: header for PowerPC PEF executable
//
// and plain descriptions for everything else ("empty", "ASCII text", "directory",
// "symbolic link to <target>", ...). Options: -h (default) does not follow a
// symbolic link, -L follows it. Like the macOS tool it exits 0 even when a file
// cannot be opened, and says so on the file's line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/fs/PrintableName.h"
#include "platform/tools/file/BinaryHeader.h"

namespace {

constexpr size_t kSniffBytes = 64 * 1024;

bool IsValidUtf8(const std::string& s, bool* sawMultibyte)
{
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
            extra = 1;
        else if ((c & 0xF0) == 0xE0)
            extra = 2;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        // A sequence cut off by the end of our sample still counts as text.
        for (size_t k = 1; k <= extra; ++k)
            if (i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        if (extra) *sawMultibyte = true;
        i += extra + 1;
    }
    return true;
}

std::string Printable(const std::string& s)
{
    return standin::PrintableName(s);
}

bool IsTextByte(unsigned char c)
{
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\b' || c == 0x1B;
}

std::string DescribeText(const std::string& sample)
{
    bool ascii = true;
    for (unsigned char c : sample) {
        if (c >= 0x80) {
            ascii = false;
        } else if (!IsTextByte(c) || c == 0x7F) {
            return "data";
        }
    }
    if (ascii) return "ASCII text";
    bool multibyte = false;
    if (IsValidUtf8(sample, &multibyte)) return "UTF-8 Unicode text";
    return "data";
}

std::string DescribeScript(const std::string& sample)
{
    std::string line =
        sample.substr(2, sample.find('\n') == std::string::npos ? std::string::npos : sample.find('\n') - 2);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.erase(line.begin());
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
    std::string interpreter = line.substr(0, line.find_first_of(" \t"));
    std::string program =
        interpreter.substr(interpreter.rfind('/') == std::string::npos ? 0 : interpreter.rfind('/') + 1);
    if (program == "env") {
        const size_t at = line.find_first_not_of(" \t", interpreter.size());
        program = at == std::string::npos ? "" : line.substr(at, line.find_first_of(" \t", at) - at);
    }
    if (program == "sh") return "POSIX shell script text executable";
    if (program == "bash") return "Bourne-Again shell script text executable";
    if (line.empty()) return "script text executable";
    return "a " + Printable(line) + " script text executable";
}

// One file's lines, each without its trailing newline.
std::vector<std::string> Describe(const std::string& realPath, bool follow)
{
    // Names come from outside: a newline in one must not start a line of its own.
    const std::string path = Printable(realPath);
    struct stat st {};
    const int statResult = follow ? stat(realPath.c_str(), &st) : lstat(realPath.c_str(), &st);
    if (statResult != 0) return {path + ": cannot open `" + path + "' (" + std::strerror(errno) + ")"};

    switch (st.st_mode & S_IFMT) {
        case S_IFDIR:
            return {path + ": directory"};
        case S_IFCHR:
            return {path + ": character special"};
        case S_IFBLK:
            return {path + ": block special"};
        case S_IFIFO:
            return {path + ": fifo (named pipe)"};
        case S_IFSOCK:
            return {path + ": socket"};
        case S_IFLNK: {
            std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
            const ssize_t n = readlink(realPath.c_str(), target.data(), target.size());
            if (n < 0) return {path + ": cannot open `" + path + "' (" + std::strerror(errno) + ")"};
            target.resize(static_cast<size_t>(n));
            return {path + ": symbolic link to " + Printable(target)};
        }
        default:
            break;
    }

    // Opening a regular file: refuse to follow a symbolic link that replaced it
    // after the lstat above, and never block on a FIFO swapped in.
    const int fd = open(realPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) return {path + ": cannot open `" + path + "' (" + std::strerror(errno) + ")"};
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        return {path + ": cannot open `" + path + "' (file changed while being read)"};
    }
    const uint64_t size = static_cast<uint64_t>(opened.st_size);
    if (size == 0) {
        close(fd);
        return {path + ": empty"};
    }

    const standin::BinaryHeader header = standin::BinaryHeader::Read(fd, size);
    if (header.format() == standin::BinaryHeader::Format::Universal) {
        close(fd);
        std::vector<std::string> lines{path + ": " + header.description()};
        for (const auto& slice : header.slices())
            lines.push_back(path + " (for architecture " + slice.arch + "):\t" + slice.description);
        return lines;
    }
    if (header.format() != standin::BinaryHeader::Format::Unknown) {
        close(fd);
        return {path + ": " + header.description()};
    }

    std::string sample(static_cast<size_t>(size < kSniffBytes ? size : kSniffBytes), '\0');
    size_t got = 0;
    while (got < sample.size()) {
        const ssize_t n = pread(fd, sample.data() + got, sample.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    sample.resize(got);
    if (sample.compare(0, 2, "#!") == 0 && DescribeText(sample) != "data")
        return {path + ": " + DescribeScript(sample)};
    return {path + ": " + DescribeText(sample)};
}

int Usage()
{
    std::fputs("usage: file [-hL] file ...\n", stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    bool follow = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') break;
        for (size_t k = 1; k < arg.size(); ++k) {
            if (arg[k] == 'h') {
                follow = false;
            } else if (arg[k] == 'L') {
                follow = true;
            } else {
                std::fprintf(stderr, "file: illegal option -- %c\n", arg[k]);
                return Usage();
            }
        }
    }
    if (i >= argc) return Usage();
    for (; i < argc; ++i)
        for (const std::string& line : Describe(argv[i], follow)) std::printf("%s\n", line.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}
