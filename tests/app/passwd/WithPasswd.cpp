// Runs a program in a mount namespace of its own in which the password database
// (/etc/passwd) is another file: tests start the application as an account whose home
// of the password database is a fixture, and never touch the machine's own.
//
//   with_passwd FILE PROGRAM [ARGUMENTS...]
//
// Root makes the namespace; an ordinary user makes it in a user namespace of his own,
// in which he stays himself (his user and group ids mapped to themselves), so that
// the program runs with his rights and ids. Becomes the program, with the environment
// it was given; exits 125 with the reason on standard error when there is no such
// namespace to be had here.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool WriteFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written;
}

int Unavailable(const char* what)
{
    std::fprintf(stderr, "with_passwd: %s: %s\n", what, std::strerror(errno));
    return 125;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: with_passwd FILE PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    if (user != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return Unavailable("no user namespace of our own");
        if (!WriteFile("/proc/self/setgroups", "deny") ||
            !WriteFile("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1\n") ||
            !WriteFile("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1\n"))
            return Unavailable("cannot stay ourselves in a user namespace");
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return Unavailable("no mount namespace of our own");
    }
    // Private first, so that the file put over the database never shows outside.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(argv[1], "/etc/passwd", nullptr, MS_BIND, nullptr) != 0)
        return Unavailable("cannot put the file over /etc/passwd");
    // An ordinary user's program loses the namespace's capabilities here, as it runs
    // with his own id.
    ::execv(argv[2], argv + 2);
    std::fprintf(stderr, "with_passwd: %s: %s\n", argv[2], std::strerror(errno));
    return 127;
}
