#include "platform/core/fs/KnownBundles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/core/fs/ExecutableHead.h"
#include "platform/core/values/InfoPlistFile.h"
#include "platform/core/values/ReachedFolder.h"

namespace KnownBundles {

namespace {

// Letter case of ASCII letters ignored by ASCII rules, never by the C library's
// tables, which follow a locale.
bool EndsWithNoCase(const std::string& name, const std::string& suffix)
{
    if (name.size() <= suffix.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::equal(suffix.rbegin(), suffix.rend(), name.rbegin(),
                      [&](char a, char b) { return lower(a) == lower(b); });
}

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::string BaseName(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The path the kernel names for path, every link resolved; "" when it has none.
std::string RealPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string real(resolved);
    std::free(resolved);
    return real;
}

// Whether a look that failed so leaves what stands there unknown: a place that is
// missing, no folder, or a loop of links holds nothing; one that cannot be looked at
// (no right to, a read that failed) may hold anything.
bool Unknowable(int error)
{
    return error != ENOENT && error != ENOTDIR && error != ELOOP;
}

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
};

using Identity = std::pair<dev_t, ino_t>;

Identity IdentityOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino};
}

// The folder open at fd and every folder that holds it, by identity: each one's ".."
// as the kernel takes it, up to the file system's root. A folder mounted a second
// time elsewhere (a bind mount) is the same folder, whatever its path says; a path's
// text would call it another.
void AddFoldersHolding(int fd, std::set<Identity>& into)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    Identity at = IdentityOf(st);
    into.insert(at);
    Fd current{-1};
    for (int depth = 0; depth < 4096; ++depth) {
        Fd up{::openat(current.fd >= 0 ? current.fd : fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC)};
        if (up.fd < 0 || ::fstat(up.fd, &st) != 0) return;
        if (IdentityOf(st) == at) return;  // the root is its own ".."
        at = IdentityOf(st);
        into.insert(at);
        std::swap(current.fd, up.fd);
    }
}

// The same for the folder the kernel reaches at path; false where it reaches none.
bool AddFoldersHolding(const std::string& path, std::set<Identity>& into)
{
    const Fd folder{::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd < 0) return false;
    AddFoldersHolding(folder.fd, into);
    return true;
}

// What a bundle of the application folders that is not named as an application is:
// one when its Info.plist's package type says "APPL" (letter case aside, as the
// program's own lists tell it), and when its Info.plist stands but cannot be read,
// since nobody can tell it is none; else another bundle. The bundle is the folder
// open at folderFd, or at path from there.
Kind KindOfBundle(int folderFd, const std::string& path = ".")
{
    InfoPlistFile::Status status = InfoPlistFile::Status::Missing;
    const plist_t info = InfoPlistFile::ReadDictionaryAt(folderFd, (path + "/Contents/Info.plist").c_str(), &status);
    if (status == InfoPlistFile::Status::Unreadable) return Kind::Application;
    bool application = false;
    if (info) {
        const plist_t type = plist_dict_get_item(info, "CFBundlePackageType");
        uint64_t length = 0;
        const char* text =
            type && plist_get_node_type(type) == PLIST_STRING ? plist_get_string_ptr(type, &length) : nullptr;
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
        application = text && length == 4 && upper(text[0]) == 'A' && upper(text[1]) == 'P' && upper(text[2]) == 'P' &&
                      upper(text[3]) == 'L';
        plist_free(info);
    }
    return application ? Kind::Application : Kind::OtherBundle;
}

// What a folder of the walk is to the system: where a bundle of which kind is
// installed, or a folder where only applications are. Listed: a folder that the
// program's lists of applications read through a starting folder that leads too high
// to be walked as an application folder; only what they show there is installed: an
// application not inside one, names not hidden, no link followed.
enum class Place { Applications, Panes, SystemPanes, Listed, Elsewhere };

struct Folder {
    std::string path;
    Place place = Place::Elsewhere;
    bool insideBundle = false;
    // Its file system, where the stat that found it told; 0 when it did not look.
    dev_t device = 0;
    size_t root = 0;  // which of the walk's roots it was found from
    // A root is the folder the kernel reaches for its path, a link at its end
    // followed: a folder moved to another disk and linked back holds what it held.
    bool followed = false;
};

// Whether the file system's folders count their sub-folders in their link count (two
// when there is none), as the walk relies on to pass a folder of files by without
// reading it: a bundle is a folder, and none can lie in a folder without one. Others
// (one that counts every folder once, a network's that may not say) are read whole.
bool CountsSubfolders(int folderFd)
{
    struct statfs fs {};
    if (::fstatfs(folderFd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0xEF53UL:      // ext2, ext3, ext4
        case 0x58465342UL:  // xfs
        case 0x01021994UL:  // tmpfs
            return true;
        default:
            return false;
    }
}

class Walker {
public:
    // root and home: the system root and the home as given ("" for "/" and for no home).
    Walker(Wanted wanted, const std::function<void()>& step, const std::string& root, const std::string& home)
        : m_wanted(wanted), m_step(step)
    {
        AddFoldersHolding("/", m_tooHigh);
        AddFoldersHolding(root.empty() ? "/" : root, m_tooHigh);
        if (!home.empty()) AddFoldersHolding(home, m_tooHigh);
    }

    // A folder to walk as the given place, wherever a link at its name leads. Its
    // identity is known before any folder is read, so that the walk of another root
    // that holds it passes it by. Where it leads too high, it is not walked; where the
    // program's lists read it (listed), what they show through it is still installed.
    void AddRoot(const std::string& path, Place place, bool listed = false)
    {
        const size_t root = m_roots.size();
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            if (place != Place::Elsewhere && Unknowable(errno)) Unknown(root, path);
            return;
        }
        if (!S_ISDIR(st.st_mode)) return;
        if (LeadsTooHigh(path, st)) {
            if (!listed || !(m_wanted.applications || m_wanted.otherBundles)) return;
            place = Place::Listed;
        }
        if (!m_walked.insert(IdentityOf(st)).second) return;
        m_roots.push_back(Folder{path, place, false, st.st_dev, root, true});
    }

    // The first folder, in the order bundles are reported, whose content is unknown;
    // "" when there is none.
    std::string Unread() const
    {
        const std::lock_guard lock(m_mutex);
        return m_unread ? m_unread->second : std::string();
    }

    // The bundles found, in the order of the roots they were found from, then of the
    // bytes of their paths: the same whatever order the folders were read in.
    std::vector<Bundle> Run(int threads)
    {
        if (threads <= 1) {
            std::deque<Folder> queue(m_roots.begin(), m_roots.end());
            std::vector<char> buffer(kBufferSize);
            std::vector<Folder> children;
            while (!queue.empty()) {
                const Folder folder = std::move(queue.front());
                queue.pop_front();
                children.clear();
                Read(folder, buffer, children);
                for (Folder& child : children) queue.push_back(std::move(child));
                Step();
            }
        } else {
            RunOnThreads(threads);
        }
        std::sort(m_found.begin(), m_found.end(), [](const Found& a, const Found& b) {
            return std::tie(a.root, a.bundle.path) < std::tie(b.root, b.bundle.path);
        });
        std::vector<Bundle> bundles;
        bundles.reserve(m_found.size());
        for (Found& found : m_found) bundles.push_back(std::move(found.bundle));
        return bundles;
    }

private:
    static constexpr size_t kBufferSize = 64 * 1024;

    struct Found {
        size_t root;
        Bundle bundle;
    };

    void Step() const
    {
        if (m_step) m_step();
    }

    // Folders are read on several threads at once, each taking the next from one
    // queue; the walk ends when the queue is empty and no thread reads any more.
    void RunOnThreads(int threads)
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Folder> queue(m_roots.begin(), m_roots.end());
        int reading = 0;
        const auto work = [&] {
            std::vector<char> buffer(kBufferSize);
            std::vector<Folder> children;
            std::unique_lock lock(mutex);
            for (;;) {
                changed.wait(lock, [&] { return !queue.empty() || reading == 0; });
                if (queue.empty()) break;
                const Folder folder = std::move(queue.front());
                queue.pop_front();
                ++reading;
                lock.unlock();
                children.clear();
                Read(folder, buffer, children);
                lock.lock();
                for (Folder& child : children) queue.push_back(std::move(child));
                --reading;
                // A thread waits for a folder to read, or for the end of the walk.
                if (queue.empty() && reading == 0)
                    changed.notify_all();
                else
                    for (size_t i = 1; i < children.size() && i < size_t(threads); ++i) changed.notify_one();
            }
        };
        std::vector<std::thread> helpers;
        for (int i = 1; i < threads; ++i) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // the threads there are do the walk
            }
        }
        work();
        for (std::thread& helper : helpers) helper.join();
    }

    static bool IsPaneFolder(Place place) { return place == Place::Panes || place == Place::SystemPanes; }

    // Whether the bundle is new to the walk (and then reported): once, however many
    // ways lead to it. A bundle met again is not entered again either.
    bool Report(const std::string& path, Kind kind, const Folder& folder, const struct stat& st)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_reported.insert({st.st_dev, st.st_ino, kind != Kind::PreferencePane}).second) return false;
        Bundle bundle;
        bundle.path = path;
        bundle.kind = kind;
        bundle.systemPane = kind == Kind::PreferencePane && folder.place == Place::SystemPanes;
        bundle.modified = int64_t(st.st_mtime);
        bundle.device = st.st_dev;
        bundle.inode = st.st_ino;
        m_found.push_back(Found{folder.root, std::move(bundle)});
        return true;
    }

    // What an application or pane folder holds, outside any bundle, is unknown when it
    // cannot be read, not absent; elsewhere only what may lie there is missed.
    void Unread(const Folder& folder) { Unread(folder, folder.path); }
    // The same for a place in the folder (a folder, a link, a file) that could not be
    // looked at.
    void Unread(const Folder& folder, const std::string& path)
    {
        if (!folder.insideBundle && folder.place != Place::Elsewhere) Unknown(folder.root, path);
    }

    void Unknown(size_t root, const std::string& path)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_unread || std::tie(root, path) < std::tie(m_unread->first, m_unread->second))
            m_unread.emplace(root, path);
    }

    // Whether a starting folder that leads to the folder st would have the walk take in
    // far more than a place where bundles lie: the file system's root, a folder that
    // holds the place of the starting folder's own name (a link back up), the home or
    // the system root. Each is known by its identity: a second mount of one is it.
    bool LeadsTooHigh(const std::string& path, const struct stat& st) const
    {
        if (m_tooHigh.count(IdentityOf(st))) return true;
        std::set<Identity> holdingItsName;
        // Where its name lies is unknown: the worst is assumed.
        if (!AddFoldersHolding(ParentOf(path), holdingItsName)) return true;
        return holdingItsName.count(IdentityOf(st)) > 0;
    }

    bool Wants(Kind kind) const
    {
        switch (kind) {
            case Kind::Application:
                return m_wanted.applications;
            case Kind::PreferencePane:
                return m_wanted.preferencePanes;
            case Kind::OtherBundle:
                return m_wanted.otherBundles;
        }
        return false;
    }

    bool Walked(const struct stat& st)
    {
        const std::lock_guard lock(m_mutex);
        return m_walked.count({st.st_dev, st.st_ino}) > 0;
    }

    bool FirstWalk(const struct stat& st)
    {
        const std::lock_guard lock(m_mutex);
        return m_walked.insert({st.st_dev, st.st_ino}).second;
    }

    // A folder (named name, open at folderFd) is a bundle when its extension says so or
    // when it carries the Contents/Info.plist of one, whatever stands at that name (a
    // link too, as the program tells a bundle); nullopt where that cannot be looked at.
    static std::optional<bool> IsBundleFolder(int folderFd, const std::string& name)
    {
        if (HasBundleExtension(name)) return true;
        struct stat st {};
        if (::fstatat(folderFd, "Contents/Info.plist", &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
        if (Unknowable(errno)) return std::nullopt;
        return false;
    }

    bool CountsSubfoldersOn(dev_t device, int folderFd)
    {
        {
            const std::lock_guard lock(m_mutex);
            const auto known = m_counting.find(device);
            if (known != m_counting.end()) return known->second;
        }
        const bool counts = CountsSubfolders(folderFd);
        const std::lock_guard lock(m_mutex);
        return m_counting.emplace(device, counts).first->second;
    }

    // The folder's names, with the types the listing gives; files are passed over by
    // their type alone, unless files is set (an application folder's, where a file
    // may be an application). A hidden name is as installed as any: the system
    // registers what lies there too.
    bool List(int fd, std::vector<char>& buffer, std::vector<std::pair<std::string, unsigned char>>& entries,
              bool files)
    {
        size_t seen = 0;
        for (;;) {
            const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
            if (got < 0) return false;
            if (got == 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const dirent64*>(buffer.data() + at);
                at += e->d_reclen;
                if (++seen % 256 == 0) Step();
                if (IsDotOrDotDot(e->d_name)) continue;
                if (e->d_type == DT_DIR || e->d_type == DT_LNK || e->d_type == DT_UNKNOWN ||
                    (files && e->d_type == DT_REG))
                    entries.emplace_back(e->d_name, e->d_type);
            }
        }

        return true;
    }

    // Where bundles may lie, outside any bundle: what the walk could not look at there
    // is unknown.
    static bool Needed(const Folder& folder) { return !folder.insideBundle && folder.place != Place::Elsewhere; }

    void Read(const Folder& folder, std::vector<char>& buffer, std::vector<Folder>& children)
    {
        // A folder swapped for a link after it was queued is not entered; a root is
        // where its link leads.
        const Fd open{
            ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder.followed ? 0 : O_NOFOLLOW))};
        if (open.fd < 0) {
            // Gone since the listing that gave it, or no longer a folder: what it held
            // may have moved, and is unknown where bundles may lie.
            Unread(folder);
            return;
        }
        dev_t device = folder.device;
        if (device == 0) {
            // Not looked at on the way here (a folder the listing gave no type, inside
            // a bundle or in a Library): it may be a root, walked as what it is.
            struct stat self {};
            if (::fstat(open.fd, &self) != 0) {
                Unread(folder);
                return;
            }
            if (!FirstWalk(self)) return;
            device = self.st_dev;
        }
        // Nothing can be installed on the kernel's own file systems (/proc, /sys), which
        // a folder the lists read may hold.
        if (folder.place == Place::Listed && ReachedFolder::KernelFileSystem(open.fd)) return;
        std::vector<std::pair<std::string, unsigned char>> entries;
        const bool applicationFiles = m_wanted.applications && !folder.insideBundle &&
                                      (folder.place == Place::Applications || folder.place == Place::Listed);
        if (!List(open.fd, buffer, entries, applicationFiles)) {
            Unread(folder);
            return;
        }
        // Where no link is followed (inside a bundle, outside the application and pane
        // folders), a folder without sub-folders can lead to nothing: most of a bundle
        // (its resources) is passed by without being read.
        const bool leavesKnown = CountsSubfoldersOn(device, open.fd);
        const bool noLinks = folder.insideBundle || folder.place == Place::Elsewhere;
        LinkChecks links;
        for (auto& [name, type] : entries) {
            Step();
            // The lists pass hidden names by.
            if (folder.place == Place::Listed && name[0] == '.') continue;
            struct stat st {};
            bool looked = false;
            const std::string path = folder.path + "/" + name;
            if (type == DT_UNKNOWN || (type == DT_DIR && leavesKnown && noLinks)) {
                if (::fstatat(open.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    // Listed, then gone or out of reach: whatever its error, what it is
                    // is unknown.
                    Unread(folder, path);
                    continue;
                }
                looked = true;
                type = S_ISDIR(st.st_mode)   ? DT_DIR
                       : S_ISLNK(st.st_mode) ? DT_LNK
                       : S_ISREG(st.st_mode) ? DT_REG
                                             : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                if (Needed(folder))
                    TakeFolderWhereBundlesLie(folder, open.fd, name, path, device, leavesKnown, children);
                else
                    TakeFolder(folder, open.fd, name, path, looked ? &st : nullptr, device, leavesKnown, children);
            } else if (type == DT_LNK) {
                TakeLink(folder, open.fd, name, path, links, children);
            } else if (type == DT_REG && applicationFiles) {
                TakeFile(folder, open.fd, name, path);
            }
        }
    }

    // A folder inside a bundle or in a Library (st: as the walk looked at it, when it
    // did). There only a folder named ".app" is installed; one gone meanwhile is
    // passed by.
    void TakeFolder(const Folder& folder, int at, const std::string& name, const std::string& path,
                    const struct stat* st, dev_t device, bool leavesKnown, std::vector<Folder>& children)
    {
        const bool application = EndsWithNoCase(name, ".app");
        const bool bundle = application || folder.insideBundle;
        const bool wanted = application && m_wanted.applications;
        struct stat looked {};
        if (st) {
            looked = *st;
        } else if (wanted) {
            // Gone or no longer a folder since it was listed: nothing to report.
            if (::fstatat(at, name.c_str(), &looked, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(looked.st_mode)) return;
            st = &looked;
        }
        // A root (a pane folder in a Library) is walked as what it is, not again here.
        if (st && Walked(*st)) return;
        if (wanted && !Report(path, Kind::Application, folder, *st)) return;
        if (!m_wanted.applications) return;
        // On the same file system: a folder mounted there may count otherwise.
        const bool sameDevice = st && st->st_dev == device;
        if (leavesKnown && sameDevice) {
            if (st->st_nlink == 2) return;
            // An application whose one folder is its Contents needs no listing of its
            // own to find it, nor its Contents where its folders are the usual ones.
            if (application && st->st_nlink == 3 && EnterContents(folder, at, name, path, device, children)) return;
        }
        children.push_back(Folder{path, folder.place, bundle, sameDevice ? device : dev_t(0), folder.root});
    }

    // A folder of an application, pane or listed folder, outside any bundle: it is
    // opened once, and all that tells what it is (its identity, its Info.plist) is
    // read through that, so that a rename of it or of a folder above it meanwhile
    // changes nothing read. Where it cannot be opened, whatever the error (gone since
    // it was listed, no right to look), what it holds is unknown.
    void TakeFolderWhereBundlesLie(const Folder& folder, int at, const std::string& name, const std::string& path,
                                   dev_t device, bool leavesKnown, std::vector<Folder>& children)
    {
        const Fd opened{::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
        struct stat st {};
        if (opened.fd < 0 || ::fstat(opened.fd, &st) != 0) {
            Unread(folder, path);
            return;
        }
        // A root is walked as what it is; any other folder once, however many mounts
        // of it there are.
        if (!FirstWalk(st)) return;
        const bool listed = folder.place == Place::Listed;
        const bool application = EndsWithNoCase(name, ".app");
        const bool pane = IsPaneFolder(folder.place) && EndsWithNoCase(name, ".prefPane");
        bool bundle = application || pane;
        if (!bundle) {
            const std::optional<bool> carries = IsBundleFolder(opened.fd, name);
            if (!carries) {
                Unread(folder, path);
                return;
            }
            bundle = *carries;
        }
        // An application folder's bundle of another name is installed as what its
        // Info.plist says it is.
        std::optional<Kind> kind;
        if (application)
            kind = Kind::Application;
        else if (pane)
            kind = Kind::PreferencePane;
        else if (bundle && !IsPaneFolder(folder.place) && (m_wanted.applications || m_wanted.otherBundles))
            kind = KindOfBundle(opened.fd);
        const bool wanted = kind && Wants(*kind);
        if (wanted && !Report(path, *kind, folder, st)) return;
        // Panes alone never lie inside another bundle.
        if (bundle && !m_wanted.applications) return;
        // The lists show an application, never what it holds; any other folder they read
        // through.
        if (listed && application) return;
        const bool inside = bundle && !listed;
        const bool sameDevice = st.st_dev == device;
        // Only a bundle can be passed by for want of sub-folders: a plain folder of an
        // application folder may hold links.
        if (leavesKnown && sameDevice && inside) {
            if (st.st_nlink == 2) return;
            if (application && st.st_nlink == 3 && EnterContents(folder, opened.fd, ".", path, device, children))
                return;
        }
        // Its device is known: the folder has been counted as walked.
        children.push_back(Folder{path, folder.place, inside, st.st_dev, folder.root});
    }

    // An application's Contents, where the application's one folder is its Contents:
    // its folders found by their usual names where its link count says that they are
    // all of them, else by its listing. Where a name is missing the guessing ends: one
    // look too many at the most. False where it is no such Contents.
    bool EnterContents(const Folder& folder, int at, const std::string& name, const std::string& path, dev_t device,
                       std::vector<Folder>& children)
    {
        struct stat contents {};
        if (::fstatat(at, (name + "/Contents").c_str(), &contents, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(contents.st_mode) || contents.st_dev != device)
            return false;
        if (contents.st_nlink == 2) return true;
        static const char* const kUsual[] = {"MacOS",   "Resources", "_CodeSignature", "Frameworks", "PlugIns",
                                             "Library", "Helpers",   "SharedSupport",  "XPCServices"};
        const nlink_t wanted = contents.st_nlink - 2;
        std::vector<Folder> found;
        for (const char* usual : kUsual) {
            if (found.size() == wanted) break;
            struct stat st {};
            if (::fstatat(at, (name + "/Contents/" + usual).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISDIR(st.st_mode) || st.st_dev != device)
                break;
            found.push_back(Folder{st.st_nlink == 2 ? std::string() : path + "/Contents/" + usual, folder.place, true,
                                   device, folder.root});
        }
        if (found.size() != wanted) {
            children.push_back(Folder{path + "/Contents", folder.place, true, device, folder.root});
            return true;
        }
        for (Folder& sub : found)
            if (!sub.path.empty()) children.push_back(std::move(sub));
        return true;
    }

    // The folders that hold the folder being read, by identity, found once it has a
    // link to look at.
    struct LinkChecks {
        bool known = false;
        std::set<Identity> holding;
    };

    void TakeLink(const Folder& folder, int at, const std::string& name, const std::string& path, LinkChecks& checks,
                  std::vector<Folder>& children)
    {
        if (!Needed(folder) || folder.place == Place::Listed) return;
        const bool paneFolder = IsPaneFolder(folder.place);
        if (paneFolder ? !m_wanted.preferencePanes : !m_wanted.applications && !m_wanted.otherBundles) return;
        struct stat st {};
        if (::fstatat(at, name.c_str(), &st, 0) != 0) {
            // Where a link leads that cannot be looked at may be a bundle; a link that
            // leads nowhere makes nothing installed, one gone since it was listed is
            // unknown.
            if (Unknowable(errno) || !StillALink(at, name)) Unread(folder, path);
            return;
        }
        if (!S_ISDIR(st.st_mode)) return;
        const std::string target = RealPath(path);
        if (target.empty()) {
            if (Unknowable(errno) || !StillALink(at, name)) Unread(folder, path);
            return;
        }
        // Only a bundle is installed so: a link that leads to the file system's root,
        // or back to a folder that holds the link, would make every folder below it
        // installed, other users' among them.
        if (!checks.known) {
            AddFoldersHolding(at, checks.holding);
            checks.known = true;
        }
        if (checks.holding.count(IdentityOf(st))) return;
        struct stat info {};
        if (::lstat((target + "/Contents/Info.plist").c_str(), &info) != 0) {
            if (Unknowable(errno)) Unread(folder, path);
            return;
        }
        const char* extension = paneFolder ? ".prefPane" : ".app";
        const bool named = EndsWithNoCase(name, extension) || EndsWithNoCase(BaseName(target), extension);
        Kind kind = paneFolder ? Kind::PreferencePane : Kind::Application;
        if (!named) {
            if (paneFolder) return;
            kind = KindOfBundle(AT_FDCWD, target);
        }
        if (!Wants(kind)) return;
        // The folder the link led to, looked at again by the path that names it now.
        struct stat there {};
        if (::lstat(target.c_str(), &there) != 0 || !S_ISDIR(there.st_mode)) {
            Unread(folder, path);
            return;
        }
        if (!Report(target, kind, folder, there) || !m_wanted.applications) return;
        // Not met by the walk, which must not enter it again when it is.
        if (FirstWalk(there)) children.push_back(Folder{target, folder.place, true, there.st_dev, folder.root});
    }

    // Whether the name a listing gave as a link still is one (one that leads nowhere),
    // not gone or replaced since.
    static bool StillALink(int at, const std::string& name)
    {
        struct stat st {};
        return ::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    }

    // A file of an application folder, outside any bundle: installed when it is an
    // application. One that cannot be read may be one: what it is is unknown, and it
    // is taken for one rather than for none. One that cannot be looked at, or is gone
    // or no longer a file since it was listed, leaves the folder unknown.
    void TakeFile(const Folder& folder, int at, const std::string& name, const std::string& path)
    {
        struct stat st {};
        const Fd file{::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
        if (file.fd < 0) {
            if ((errno != EACCES && errno != EPERM) || ::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(st.st_mode)) {
                Unread(folder, path);
                return;
            }
        } else {
            unsigned char head[ExecutableHead::kSize] = {};
            if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                Unread(folder, path);
                return;
            }
            const ssize_t got = ::pread(file.fd, head, sizeof head, 0);
            if (got < 0) {
                Unread(folder, path);
                return;
            }
            if (!ExecutableHead::IsApplication(ExecutableHead::Of(head, size_t(got)), st.st_mode)) return;
        }
        Report(path, Kind::Application, folder, st);
    }

    const Wanted m_wanted;
    const std::function<void()>& m_step;
    // The file system's root, the system root, the home and every folder that holds
    // them, by identity: a starting folder that is one of them leads too high.
    std::set<Identity> m_tooHigh;
    std::vector<Folder> m_roots;
    mutable std::mutex m_mutex;
    // The roots and the bundles links led to, which another way may reach.
    std::set<Identity> m_walked;
    std::set<std::tuple<dev_t, ino_t, bool>> m_reported;
    std::map<dev_t, bool> m_counting;
    std::vector<Found> m_found;
    // The first place (by root, then path) whose content is unknown.
    std::optional<std::pair<size_t, std::string>> m_unread;
};

}  // namespace

bool HasBundleExtension(const std::string& name)
{
    static const char* const kBundleExtensions[] = {
        ".app",   ".bundle", ".framework", ".plugin",      ".prefPane",   ".kext",
        ".appex", ".xpc",    ".component", ".qlgenerator", ".mdimporter", ".saver",
        ".wdgt",  ".docset", ".service",   ".action",      ".workflow"};
    for (const char* extension : kBundleExtensions)
        if (EndsWithNoCase(name, extension)) return true;
    return false;
}

int OpenReported(const Bundle& bundle)
{
    const int fd = ::open(bundle.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_dev == bundle.device && st.st_ino == bundle.inode) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

bool ReadAsItsOwn(const Bundle& bundle, InfoPlistFile::Status status, bool identifier)
{
    const Fd folder{OpenReported(bundle)};
    if (folder.fd < 0) return false;
    InfoPlistFile::Status own = InfoPlistFile::Status::Missing;
    const plist_t info = InfoPlistFile::ReadDictionaryAt(folder.fd, "Contents/Info.plist", &own);
    const plist_t stated = info ? plist_dict_get_item(info, "CFBundleIdentifier") : nullptr;
    uint64_t length = 0;
    const bool none =
        !stated || plist_get_node_type(stated) != PLIST_STRING || (plist_get_string_ptr(stated, &length), length == 0);
    if (info) plist_free(info);
    if (identifier) return own != InfoPlistFile::Status::Unreadable && none;
    return own == status;
}

void Walk(const Places& places, Wanted wanted, const std::function<void(const Bundle&)>& found,
          const std::function<void()>& step, int threads, std::string* unread)
{
    std::string root = places.systemRoot;
    while (!root.empty() && root.back() == '/') root.pop_back();
    std::string home = places.home;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (home == "/") home.clear();  // no home is the machine's own folders

    Walker walker(wanted, step, root, home);
    if (wanted.applications || wanted.otherBundles) {
        // The Apps pane lists the applications of the root's Applications, and the
        // Unsupported pane's search folder is most often it: what they show there is
        // installed, wherever it leads.
        walker.AddRoot(root + "/Applications", Place::Applications, true);
        for (const char* folder : {"/System/Applications", "/Network/Applications", "/Developer/Applications"})
            walker.AddRoot(root + folder, Place::Applications);
        if (!home.empty()) walker.AddRoot(home + "/Applications", Place::Applications);
    }
    // The pane folders lie in the Libraries: they are walked as what they are, not as
    // part of those.
    walker.AddRoot(root + "/System/Library/PreferencePanes", Place::SystemPanes);
    walker.AddRoot(root + "/Library/PreferencePanes", Place::Panes);
    if (!home.empty()) walker.AddRoot(home + "/Library/PreferencePanes", Place::Panes);
    if (wanted.applications) {
        walker.AddRoot(root + "/Library", Place::Elsewhere);
        walker.AddRoot(root + "/System", Place::Elsewhere);
        if (!home.empty()) walker.AddRoot(home + "/Library", Place::Elsewhere);
    }
    for (const Bundle& bundle : walker.Run(step ? 1 : threads)) {
        found(bundle);
        if (step) step();
    }
    if (unread) *unread = walker.Unread();
}

}  // namespace KnownBundles
