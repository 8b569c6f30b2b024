#include "scan/BundleInfoCache.h"

#include <sys/stat.h>

namespace {

thread_local BundleInfoCache* t_current = nullptr;

FolderItem infoPlistOf(const FolderItem& bundle)
{
    if (bundle.isNull() || !bundle.isFolder()) return {};
    return bundle.child("Contents").child("Info.plist");
}

}  // namespace

BundleInfoCache::Scope::Scope(BundleInfoCache* cache) : m_previous(t_current)
{
    t_current = cache;
}

BundleInfoCache::Scope::~Scope()
{
    t_current = m_previous;
}

BundleInfoCache* BundleInfoCache::Current()
{
    return t_current;
}

BundleInfoCache::Identity BundleInfoCache::IdentityOf(const QByteArray& infoPath)
{
    Identity id;
    struct stat st {};
    // Only a regular file of a sensible size is read: never a device, a pipe or a
    // huge file. What stands there all the same is remembered as standing.
    if (::stat(infoPath.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxInfoPlistBytes) {
        id.stands = InfoPlistFile::Stands(infoPath.constData());
        return id;
    }
    id.present = true;
    id.stands = true;
    id.device = uint64_t(st.st_dev);
    id.inode = uint64_t(st.st_ino);
    id.size = int64_t(st.st_size);
    id.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

CFObject BundleInfoCache::InfoDictionary(const FolderItem& bundle, InfoPlistFile::Status* status)
{
    if (BundleInfoCache* cache = Current()) return cache->Lookup(bundle, status);
    if (status) *status = InfoPlistFile::Status::Missing;
    const FolderItem info = infoPlistOf(bundle);
    if (info.isNull()) return {};
    // By the path's bytes: a path that is not UTF-8 made text again would name a
    // neighbour spelt with U+FFFD, whose Info.plist this is not.
    return CFObject::AdoptNode(InfoPlistFile::ReadDictionary(info.nativePath().constData(), status));
}

CFObject BundleInfoCache::Lookup(const FolderItem& bundle, InfoPlistFile::Status* status)
{
    if (status) *status = InfoPlistFile::Status::Missing;
    const FolderItem info = infoPlistOf(bundle);
    if (info.isNull()) return {};
    const QByteArray key = info.nativePath();
    std::shared_ptr<Entry> entry;
    {
        const std::lock_guard lock(m_mutex);
        std::shared_ptr<Entry>& slot = m_entries[key];
        if (!slot) slot = std::make_shared<Entry>();
        entry = slot;
    }
    // The identity first: what is kept stands only while the file is the one read.
    const Identity now = IdentityOf(key);
    const std::lock_guard reading(entry->reading);
    if (!entry->known || entry->identity != now) {
        entry->identity = now;
        entry->known = true;
        if (now.present) {
            // One open, checked on the descriptor: a file swapped for a pipe after the
            // look at its path cannot hold the scan up.
            entry->info = CFObject::AdoptNode(InfoPlistFile::ReadDictionary(key.constData(), &entry->status));
            const std::lock_guard lock(m_mutex);
            ++m_reads;
        } else {
            entry->info = CFObject();
            entry->status = now.stands ? InfoPlistFile::Status::Unreadable : InfoPlistFile::Status::Missing;
        }
    }
    if (status) *status = entry->status;
    return entry->info;
}

int BundleInfoCache::Reads() const
{
    const std::lock_guard lock(m_mutex);
    return m_reads;
}
