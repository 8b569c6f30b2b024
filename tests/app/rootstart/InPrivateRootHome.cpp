// Runs a program as root in a mount namespace of its own in which root's home (of
// the password database) is another folder: tests start the application with
// administrator rights and a user's environment, and what such a start writes in
// root's home must land in a fixture, never in the machine's own root home.
//
//   in_private_root_home FOLDER PROGRAM [ARGUMENTS...]
//
// Becomes the program, with the environment it was given; exits 125 with the reason
// on standard error when there is no such namespace to be had here.
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: in_private_root_home FOLDER PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const passwd* root = ::getpwuid(0);
    if (!root || !root->pw_dir || root->pw_dir[0] != '/' || std::strcmp(root->pw_dir, "/") == 0) {
        std::fprintf(stderr, "in_private_root_home: root has no home of its own to replace\n");
        return 125;
    }
    // Private first, so that the folder put over root's home never shows outside.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(argv[1], root->pw_dir, nullptr, MS_BIND, nullptr) != 0) {
        std::fprintf(stderr, "in_private_root_home: no mount namespace of our own: %s\n", std::strerror(errno));
        return 125;
    }
    ::execv(argv[2], argv + 2);
    std::fprintf(stderr, "in_private_root_home: %s: %s\n", argv[2], std::strerror(errno));
    return 127;
}
