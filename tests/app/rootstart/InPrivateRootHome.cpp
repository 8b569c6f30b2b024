// Runs a program as root in a mount namespace of its own in which root's home (of
// the password database) is another folder: tests start the application with
// administrator rights and a user's environment, and what such a start writes in
// root's home must land in a fixture, never in the machine's own root home.
//
//   in_private_root_home [--loginuid UID] FOLDER PROGRAM [ARGUMENTS...]
//
// Becomes the program, with the environment it was given; exits 125 with the reason
// on standard error when there is no such namespace to be had here. With --loginuid
// the program runs with that login uid of the kernel's (4294967295: none), as after
// a login of that user and su, sudo or pkexec; 125 as well when it cannot be set.
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool SetLoginUid(const char* uid)
{
    const int fd = ::open("/proc/self/loginuid", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const size_t length = std::strlen(uid);
    const bool written = ::write(fd, uid, length) == static_cast<ssize_t>(length);
    return ::close(fd) == 0 && written;
}

}  // namespace

int main(int argc, char** argv)
{
    int first = 1;
    const char* loginUid = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--loginuid") == 0) {
        loginUid = argv[2];
        first = 3;
    }
    if (argc - first < 2) {
        std::fprintf(stderr, "usage: in_private_root_home [--loginuid UID] FOLDER PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const passwd* root = ::getpwuid(0);
    if (!root || !root->pw_dir || root->pw_dir[0] != '/' || std::strcmp(root->pw_dir, "/") == 0) {
        std::fprintf(stderr, "in_private_root_home: root has no home of its own to replace\n");
        return 125;
    }
    // Private first, so that the folder put over root's home never shows outside.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(argv[first], root->pw_dir, nullptr, MS_BIND, nullptr) != 0) {
        std::fprintf(stderr, "in_private_root_home: no mount namespace of our own: %s\n", std::strerror(errno));
        return 125;
    }
    // A kernel without audit keeps no login uid; one that keeps it fixed once set
    // lets no process change it again.
    if (loginUid && !SetLoginUid(loginUid)) {
        std::fprintf(stderr, "in_private_root_home: cannot set the login uid to %s: %s\n", loginUid,
                     std::strerror(errno));
        return 125;
    }
    ::execv(argv[first + 1], argv + first + 1);
    std::fprintf(stderr, "in_private_root_home: %s: %s\n", argv[first + 1], std::strerror(errno));
    return 127;
}
