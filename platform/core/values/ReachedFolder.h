#pragma once
// The folder a path from the environment names (the system root, the home): the one
// the kernel reaches for its text, from the working folder when it is relative. A
// ".." is the kernel's, never the text's: "lnk/../root" with lnk a link to
// "sub/deeper" is "sub/root", where a cleaning of the text gives "root", and the
// program would read one folder while the tools it starts read another.
//
// A path that goes through the proc file system (/proc/self/..., /proc/thread-self/...,
// /proc/<pid>/cwd, /dev/fd/N, /dev/stdin, or a link that leads to one of them) names
// another folder in every process that reads it: there it is the folder this process
// reaches, by the path that names it anywhere, or none.
//
// Only the C and C++ libraries: the small tools compile it in, so that they take the
// folder the program takes.
#include <string>

namespace ReachedFolder {

struct Reached {
    // Absolute, with no empty, "." or ".." name and no "/" at its end ("/" itself for
    // the root); "" when the folder could not be reached.
    std::string path;
    // Why not: the error of the step that failed, and the part of the given path that
    // could not be reached ("" when it was the working folder).
    int error = 0;
    std::string failedAt;
    // The path goes through the proc file system. With a path, the one this process
    // reached there; without, none outside /proc was reached: error is why (0 where
    // the folder reached lies on /proc itself), failedAt the path as given.
    bool throughProc = false;
};

// The path the kernel reaches for path: a relative one is taken from the working
// folder; the part up to and including the last ".." is resolved by the kernel (it
// must be a folder that can be reached, links in it followed), and the rest is
// appended as it is named, links kept, its empty and "." names left out, what it
// names not looked at. A path without ".." is only tidied: the home of a user whose
// /home is a link stays /home/user. A path whose resolution by the kernel passes
// through the proc file system is instead the folder it leads to in this process,
// named by its real path (no link, no "..", no /proc in it), so that every process
// handed that path reaches the same folder; where it leads to no folder, or to one on
// /proc or whose real path names another, it is refused (throughProc).
Reached Of(const std::string& path);

// Whether reached (a path Of gave) is a folder the kernel reaches now, links followed:
// 0, or why not (ENOENT for one that is missing or a link that leads nowhere, ENOTDIR
// for a file, ELOOP, ...). A folder the process (by its effective ids) may not enter
// is none either (EACCES): everything in it would read as missing, and a scan of it
// find nothing. A root or home that is none stops a start: its misspelt text would
// have the program find nothing installed, and make the folder anew where it writes.
int FolderError(const std::string& reached);

// Whether fd (an O_PATH descriptor too) lies on the proc file system, whose folders
// and links (self, thread-self, a process's cwd, root and fd) are other ones in every
// process.
bool OnProcFileSystem(int fd);

// The name (as /proc/filesystems gives it: "sysfs", "proc", "cgroup2", ...) of the
// kernel's own file system fd (an O_PATH descriptor too) lies on, or nullptr where it
// lies on none. Their files are no one's data but the kernel's settings and records:
// a file overwritten sets what it names, one removed takes a firmware variable or a
// control group with it. Told by the file system's type, never by a path: a bind
// mount of /sys anywhere is sysfs all the same.
const char* KernelFileSystem(int fd);

}  // namespace ReachedFolder
