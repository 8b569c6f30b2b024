#pragma once
#include <QByteArray>
#include <QHash>

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/core/fs/FolderItem.h"
#include "platform/core/values/CFObject.h"
#include "platform/core/values/InfoPlistFile.h"

// The Info.plists of one scan: each bundle's Contents/Info.plist is read and parsed
// once, and every reader of the scan shares the result (the bundle facts of the
// installed-application records, the package-type test of the walk, the Launch
// Services index), on the scan's worker and on its prefetch helpers alike.
//
// Keyed by the bundle's path. Every look-up checks the file's identity (device,
// inode, size, modification and change times) against the one it had when it was
// read, so an Info.plist replaced or edited while the scan runs is read again, as
// a fresh read would have seen it. Nothing is kept beyond the cache's life: a new
// scan makes a new cache.
class BundleInfoCache {
public:
    // An Info.plist is a few kilobytes; anything larger than this is not read.
    static constexpr int64_t kMaxInfoPlistBytes = InfoPlistFile::kMaxBytes;

    BundleInfoCache() = default;
    BundleInfoCache(const BundleInfoCache&) = delete;
    BundleInfoCache& operator=(const BundleInfoCache&) = delete;

    // Makes the cache the current one of the calling thread while it lives (a scan's
    // run); the prefetch queues that thread makes lend it to their helpers.
    class Scope {
    public:
        explicit Scope(BundleInfoCache* cache);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        BundleInfoCache* m_previous;
    };
    // The calling thread's cache; nullptr outside a scan.
    static BundleInfoCache* Current();

    // The bundle folder's Contents/Info.plist when it is a regular file (links
    // followed) of at most kMaxInfoPlistBytes holding a property-list dictionary
    // (InfoPlistFile, the rule the profile tool reads by too); nil otherwise. status
    // (optional) tells a bundle without an Info.plist (Missing) from one whose
    // Info.plist gave no dictionary (Unreadable). Through the current cache when
    // there is one, else read now.
    static CFObject InfoDictionary(const FolderItem& bundle, InfoPlistFile::Status* status = nullptr);

    // The same through this cache.
    CFObject Lookup(const FolderItem& bundle, InfoPlistFile::Status* status = nullptr);
    // How many times this cache has read and parsed a file.
    int Reads() const;

private:
    struct Identity {
        bool present = false;  // a regular file of a readable size
        bool stands = false;   // anything at that name (InfoPlistFile::Stands)
        uint64_t device = 0, inode = 0;
        int64_t size = 0;
        int64_t modified = 0, changed = 0;  // nanoseconds
        bool operator==(const Identity&) const = default;
    };
    struct Entry {
        std::mutex reading;  // held while the file is read, so it is read once
        Identity identity;
        bool known = false;
        CFObject info;
        InfoPlistFile::Status status = InfoPlistFile::Status::Missing;
    };
    static Identity IdentityOf(const QByteArray& infoPath);

    mutable std::mutex m_mutex;
    QHash<QByteArray, std::shared_ptr<Entry>> m_entries;
    int m_reads = 0;
};
