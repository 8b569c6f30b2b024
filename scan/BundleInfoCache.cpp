#include "scan/BundleInfoCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/files/FolderItemExtension.h"
#include "platform/core/process/UniqueFd.h"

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
    // Only a regular file of a sensible size: never a device, a pipe or a huge file.
    if (::stat(infoPath.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxInfoPlistBytes) return id;
    id.present = true;
    id.device = uint64_t(st.st_dev);
    id.inode = uint64_t(st.st_ino);
    id.size = int64_t(st.st_size);
    id.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

CFObject BundleInfoCache::Read(const QByteArray& openPath)
{
    // One open, checked on the descriptor (a file swapped for a pipe after the look
    // at its path cannot hold the scan up), and one read of the whole file.
    const UniqueFd fd(::open(openPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) return {};
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxInfoPlistBytes) return {};
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size));
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) break;
        got += n;
    }
    bytes.truncate(got);
    return FolderItemExtension::CFDictionaryFromFileBytes(bytes);
}

CFObject BundleInfoCache::InfoDictionary(const FolderItem& bundle)
{
    if (BundleInfoCache* cache = Current()) return cache->Lookup(bundle);
    const FolderItem info = infoPlistOf(bundle);
    if (info.isNull() || !IdentityOf(info.nativePath()).present) return {};
    // By the path's bytes, as its identity was taken: a path that is not UTF-8 made
    // text again would name a neighbour spelt with U+FFFD, whose Info.plist this is not.
    return Read(info.nativePath());
}

CFObject BundleInfoCache::Lookup(const FolderItem& bundle)
{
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
    if (entry->known && entry->identity == now) return entry->info;
    entry->identity = now;
    entry->known = true;
    entry->info = now.present ? Read(key) : CFObject();
    if (now.present) {
        const std::lock_guard lock(m_mutex);
        ++m_reads;
    }
    return entry->info;
}

int BundleInfoCache::Reads() const
{
    const std::lock_guard lock(m_mutex);
    return m_reads;
}
