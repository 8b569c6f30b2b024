#pragma once
#include <QByteArray>

#include <cstdint>
#include <functional>

// The folder-size counter: the total logical size of everything below a folder,
// hidden or not. Each file counts its data plus its resource fork, which lives
// here in the extended attribute "user.com.apple.ResourceFork"; a symbolic link
// counts its own length and is never followed; folders themselves count nothing.
//
// The walk works on open directory descriptors (getdents64 + fstatat), never on
// path strings, so it stays fast on large trees and cannot be redirected by a
// folder that is swapped for a link while it runs. A sub-folder that cannot be
// opened or read is left out; only an unusable start folder fails the walk.
class DirectorySize {
public:
    enum class Status { Ok, Failed, Stopped };

    struct Result {
        Status status = Status::Failed;
        uint64_t logicalTotalSize = 0;  // bytes counted so far (partial when stopped)
        uint64_t fileCount = 0;         // files and links counted
        uint64_t folderCount = 0;       // sub-folders below the measured folder
        uint64_t skippedFolders = 0;    // sub-folders that could not be read
    };

    // Asked at every folder and every few hundred entries; returning true ends the
    // walk with Status::Stopped. It may also throw: every descriptor is released.
    using ShouldStop = std::function<bool()>;

    static Result Measure(const QByteArray& folderPath, const ShouldStop& shouldStop = {});

    // The logical size of a single item (file data plus resource fork, or a link's
    // own length), without following a link; -1 when it cannot be had.
    static int64_t ItemLogicalSize(const QByteArray& path);

    // The size of a file's resource fork alone (0 when it has none), without
    // following a link: for a caller that has read the file's own size already.
    static uint64_t ResourceForkSize(const QByteArray& path);

    static constexpr const char* kResourceForkAttribute = "user.com.apple.ResourceFork";
};
