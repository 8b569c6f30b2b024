#include "platform/core/fs/KnownBundles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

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

// What a folder of the walk is to the system: where a bundle of which kind is
// installed, or a folder where only applications are.
enum class Place { Applications, Panes, SystemPanes, Elsewhere };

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

using Identity = std::pair<dev_t, ino_t>;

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
    Walker(Wanted wanted, const std::function<void()>& step) : m_wanted(wanted), m_step(step) {}

    // A folder to walk as the given place, wherever a link at its name leads. Its
    // identity is known before any folder is read, so that the walk of another root
    // that holds it passes it by.
    void AddRoot(const std::string& path, Place place)
    {
        const size_t root = m_roots.size();
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
        if (!m_walked.insert({st.st_dev, st.st_ino}).second) return;
        m_roots.push_back(Folder{path, place, false, st.st_dev, root, true});
    }

    bool Complete() const { return m_complete; }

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
        if (!m_reported.insert({st.st_dev, st.st_ino, kind == Kind::Application}).second) return false;
        Bundle bundle;
        bundle.path = path;
        bundle.kind = kind;
        bundle.systemPane = kind == Kind::PreferencePane && folder.place == Place::SystemPanes;
        bundle.modified = int64_t(st.st_mtime);
        m_found.push_back(Found{folder.root, std::move(bundle)});
        return true;
    }

    // What an application or pane folder holds, outside any bundle, is unknown when it
    // cannot be read, not absent; elsewhere only what may lie there is missed.
    void Unread(const Folder& folder)
    {
        if (!folder.insideBundle && folder.place != Place::Elsewhere) m_complete = false;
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

    // A folder is a bundle when its extension says so or when it carries the
    // Contents/Info.plist of one, whatever stands at that name (a link too, as the
    // program tells a bundle).
    static bool IsBundleFolder(int folderFd, const std::string& name)
    {
        if (HasBundleExtension(name)) return true;
        struct stat st {};
        return ::fstatat(folderFd, (name + "/Contents/Info.plist").c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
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
    // their type alone. A hidden name is as installed as any: the system registers
    // what lies there too.
    bool List(int fd, std::vector<char>& buffer, std::vector<std::pair<std::string, unsigned char>>& entries)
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
                if (e->d_type == DT_DIR || e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)
                    entries.emplace_back(e->d_name, e->d_type);
            }
        }

        return true;
    }

    struct Fd {
        int fd;
        ~Fd()
        {
            if (fd >= 0) ::close(fd);
        }
    };

    void Read(const Folder& folder, std::vector<char>& buffer, std::vector<Folder>& children)
    {
        // A folder swapped for a link after it was queued is not entered; a root is
        // where its link leads.
        const Fd open{
            ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder.followed ? 0 : O_NOFOLLOW))};
        if (open.fd < 0) {
            // Gone since it was seen, or no longer a folder: it holds nothing now.
            if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) Unread(folder);
            return;
        }
        dev_t device = folder.device;
        if (device == 0) {
            // Not looked at on the way here (a folder of an application or pane folder,
            // or one the listing gave no type): it may be a root, walked as what it is.
            struct stat self {};
            if (::fstat(open.fd, &self) != 0 || !FirstWalk(self)) return;
            device = self.st_dev;
        }
        std::vector<std::pair<std::string, unsigned char>> entries;
        if (!List(open.fd, buffer, entries)) {
            Unread(folder);
            return;
        }
        // Where no link is followed (inside a bundle, outside the application and pane
        // folders), a folder without sub-folders can lead to nothing: most of a bundle
        // (its resources) is passed by without being read.
        const bool leavesKnown = CountsSubfoldersOn(device, open.fd);
        const bool noLinks = folder.insideBundle || folder.place == Place::Elsewhere;
        for (auto& [name, type] : entries) {
            Step();
            struct stat st {};
            bool looked = false;
            if (type == DT_UNKNOWN || (type == DT_DIR && leavesKnown && noLinks)) {
                if (::fstatat(open.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                looked = true;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
            }
            const std::string path = folder.path + "/" + name;
            if (type == DT_DIR)
                TakeFolder(folder, open.fd, name, path, looked ? &st : nullptr, device, leavesKnown, children);
            else if (type == DT_LNK)
                TakeLink(folder, open.fd, name, path, children);
        }
    }

    // st: the folder as the walk looked at it, when it did.
    void TakeFolder(const Folder& folder, int at, const std::string& name, const std::string& path,
                    const struct stat* st, dev_t device, bool leavesKnown, std::vector<Folder>& children)
    {
        const bool application = EndsWithNoCase(name, ".app");
        const bool pane = !folder.insideBundle && IsPaneFolder(folder.place) && EndsWithNoCase(name, ".prefPane");
        struct stat looked {};
        if (st) {
            looked = *st;
        } else if (application || pane) {
            // Gone or no longer a folder since it was listed: nothing to report.
            if (::fstatat(at, name.c_str(), &looked, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(looked.st_mode)) return;
            st = &looked;
        }
        // A root (a pane folder in a Library) is walked as what it is, not again here.
        if (st && Walked(*st)) return;
        if ((application && m_wanted.applications) || (pane && m_wanted.preferencePanes))
            if (!Report(path, application ? Kind::Application : Kind::PreferencePane, folder, *st)) return;
        bool bundle = application || pane || folder.insideBundle;
        // Outside the application and pane folders no link is followed and no pane
        // is reported: there, whether a folder is a bundle changes nothing.
        if (!bundle && folder.place != Place::Elsewhere) bundle = IsBundleFolder(at, name);
        // Panes alone never lie inside another bundle.
        if (bundle && !m_wanted.applications) return;
        // On the same file system: a folder mounted there may count otherwise. Only a
        // bundle, or a folder where no link is followed, can be passed by for want of
        // sub-folders: a plain folder of an application folder may hold links.
        const bool sameDevice = st && st->st_dev == device;
        if (leavesKnown && sameDevice && (bundle || folder.place == Place::Elsewhere)) {
            if (st->st_nlink == 2) return;
            // An application whose one folder is its Contents needs no listing of its
            // own to find it, nor its Contents where its folders are the usual ones.
            struct stat contents {};
            if (application && st->st_nlink == 3 &&
                ::fstatat(at, (name + "/Contents").c_str(), &contents, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(contents.st_mode) && contents.st_dev == device) {
                EnterContents(folder, at, name + "/Contents", path + "/Contents", contents, device, children);
                return;
            }
        }
        children.push_back(Folder{path, folder.place, bundle, sameDevice ? device : dev_t(0), folder.root});
    }

    // A bundle's Contents (looked at as contents): its folders found by their usual
    // names where its link count says that they are all of them, else by its listing.
    // Where a name is missing the guessing ends: one look too many at the most.
    void EnterContents(const Folder& folder, int at, const std::string& name, const std::string& path,
                       const struct stat& contents, dev_t device, std::vector<Folder>& children)
    {
        if (contents.st_nlink == 2) return;
        static const char* const kUsual[] = {"MacOS",   "Resources", "_CodeSignature", "Frameworks", "PlugIns",
                                             "Library", "Helpers",   "SharedSupport",  "XPCServices"};
        const nlink_t wanted = contents.st_nlink - 2;
        std::vector<Folder> found;
        for (const char* usual : kUsual) {
            if (found.size() == wanted) break;
            struct stat st {};
            if (::fstatat(at, (name + "/" + usual).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
                st.st_dev != device)
                break;
            found.push_back(
                Folder{st.st_nlink == 2 ? std::string() : path + "/" + usual, folder.place, true, device, folder.root});
        }
        if (found.size() != wanted) {
            children.push_back(Folder{path, folder.place, true, device, folder.root});
            return;
        }
        for (Folder& sub : found)
            if (!sub.path.empty()) children.push_back(std::move(sub));
    }

    void TakeLink(const Folder& folder, int at, const std::string& name, const std::string& path,
                  std::vector<Folder>& children)
    {
        if (folder.insideBundle || folder.place == Place::Elsewhere) return;
        const bool paneFolder = IsPaneFolder(folder.place);
        const Kind kind = paneFolder ? Kind::PreferencePane : Kind::Application;
        if (kind == Kind::Application ? !m_wanted.applications : !m_wanted.preferencePanes) return;
        struct stat st {};
        if (::fstatat(at, name.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode)) return;
        const std::string target = RealPath(path);
        if (target.empty()) return;
        const char* extension = paneFolder ? ".prefPane" : ".app";
        if (!EndsWithNoCase(name, extension) && !EndsWithNoCase(BaseName(target), extension)) return;
        // Only a bundle is installed so: a link named like one that leads to the file
        // system's root, or back to a folder that holds the link, would make every
        // folder below it installed, other users' among them.
        if (target == "/" || Holds(target, RealPath(folder.path))) return;
        struct stat info {};
        if (::lstat((target + "/Contents/Info.plist").c_str(), &info) != 0) return;
        // The folder the link led to, looked at again by the path that names it now.
        struct stat there {};
        if (::lstat(target.c_str(), &there) != 0 || !S_ISDIR(there.st_mode)) return;
        if (!Report(target, kind, folder, there) || !m_wanted.applications) return;
        // Not met by the walk, which must not enter it again when it is.
        if (FirstWalk(there)) children.push_back(Folder{target, folder.place, true, there.st_dev, folder.root});
    }

    // The path the kernel names for path, every link resolved; "" when it has none.
    static std::string RealPath(const std::string& path)
    {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved) return {};
        std::string real(resolved);
        std::free(resolved);
        return real;
    }

    // Whether the folder at outer is inner or holds it (both as RealPath names them).
    static bool Holds(const std::string& outer, const std::string& inner)
    {
        if (inner.empty()) return true;  // where the link lies is unknown: assume the worst
        return inner == outer || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                                  inner[outer.size()] == '/');
    }

    const Wanted m_wanted;
    const std::function<void()>& m_step;
    std::vector<Folder> m_roots;
    std::mutex m_mutex;
    // The roots and the bundles links led to, which another way may reach.
    std::set<Identity> m_walked;
    std::set<std::tuple<dev_t, ino_t, bool>> m_reported;
    std::map<dev_t, bool> m_counting;
    std::vector<Found> m_found;
    std::atomic<bool> m_complete{true};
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

void Walk(const Places& places, Wanted wanted, const std::function<void(const Bundle&)>& found,
          const std::function<void()>& step, int threads, bool* complete)
{
    std::string root = places.systemRoot;
    while (!root.empty() && root.back() == '/') root.pop_back();
    std::string home = places.home;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (home == "/") home.clear();  // no home is the machine's own folders

    Walker walker(wanted, step);
    if (wanted.applications) {
        for (const char* folder : {"/Applications", "/Network/Applications", "/Developer/Applications"})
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
    if (complete) *complete = walker.Complete();
}

}  // namespace KnownBundles
