#pragma once
// Where the system knows applications and preference panes to be installed, and the
// one walk that finds them: the profile tool's lists and the program's Launch
// Services index are both made of it, so that neither knows an application the other
// does not. Qt-free: the profile tool compiles it in.
//
// Applications: every folder named ".app" below the application folders
// (Applications, System/Applications, Network/Applications and Developer/Applications
// of the system root, and the home's Applications), below the system root's Library
// and System, and below the home's Library, at any depth and inside other bundles (an
// application's login items and helpers, a framework's updater), as the system
// registers them. In the application folders, outside any bundle, also a bundle of
// another name whose Info.plist says it is an application (package type "APPL"), or
// whose Info.plist stands but cannot be read (nobody can tell it is none), and a file
// that is an application (a Classic executable, or a Mach-O or universal one that may
// be run), as the program's own lists show them.
// Preference panes: every folder named ".prefPane" below the three pane folders
// (System/Library/PreferencePanes and Library/PreferencePanes of the system root,
// and the home's Library/PreferencePanes) that is not inside another bundle.
// Other bundles, where wanted: every other bundle of the application folders, outside
// any bundle.
//
// Each of those folders is the folder the kernel reaches for its path, a link at its
// name followed (a folder moved to another disk and linked back), unless it leads to
// the file system's root, or to a folder that holds the place of its own name, the
// home or the system root: such a folder would have the whole machine, or the whole
// home, walked for where bundles lie, and it holds nothing for the walk. Those are
// known by their identity (device and inode), never by a path's text: a second mount
// of one (a bind mount) is it. But the root's Applications is the folder the Apps pane
// lists: where it leads too high, what that list shows through it is installed all
// the same (an application in a folder of no hidden name, not through a link, not
// inside an application). Hidden names are looked at as any other: a bundle is
// installed whatever its name. Below those folders a link is never
// followed, but for one that stands in an application or pane folder, outside any
// bundle, and leads to a bundle of that folder's kind (in a pane folder its own
// name or that of the folder it leads to says ".prefPane"; in an application folder
// either says ".app", or the bundle is one as above): package tools install
// applications so, and the bundle is then installed where the link leads. A link that
// leads to the file system's root or to a folder that holds the link makes nothing
// installed. Each folder is walked once, however many ways lead to it, and each
// bundle is reported once. Where bundles may lie, outside any bundle, a name the
// walk listed but cannot look at or open, whatever the error (no right to, or gone
// since it was listed, as a folder an updater moves aside), leaves the lists not
// whole, as a folder that cannot be listed does.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/values/InfoPlistFile.h"

namespace KnownBundles {

enum class Kind { Application, PreferencePane, OtherBundle };

struct Bundle {
    // As the kernel reaches it: a bundle met through a link is named by the path the
    // link leads to, every link on the way resolved.
    std::string path;
    Kind kind = Kind::Application;
    // A pane of the system's own pane folder, System/Library/PreferencePanes.
    bool systemPane = false;
    // When the bundle's folder last changed (seconds since 1970), as the walk found it.
    int64_t modified = 0;
    // Its identity as the walk found it.
    dev_t device = 0;
    ino_t inode = 0;
};

struct Places {
    std::string systemRoot;  // "" for "/", else an absolute path
    std::string home;        // "" for none
};

struct Wanted {
    bool applications = true;
    bool preferencePanes = true;
    // The application folders' other bundles (a plug-in, a bundle of resources).
    bool otherBundles = false;
};

// Calls found for every bundle wanted: the application folders' first, then the
// pane folders', then those of the rest of the Libraries and System, each folder's in
// the order of their paths' bytes. step is called at every entry and between the
// bundles (a worker's yield point); it may throw to end the walk, which then leaves
// nothing open. Without step the folders are read on up to threads threads at once.
// With preference panes alone wanted, only the pane folders are walked, and no bundle
// is entered. unread (optional) is left empty when the walk read every folder it
// needs; else it names one that could not be read or looked at: an application or
// pane folder, a folder of one outside any bundle (a name listed there and gone, or
// out of reach, when it was looked at), or what a link there leads to (the first of
// them in the order bundles are reported). What such a folder holds is unknown, not
// absent.
void Walk(const Places& places, Wanted wanted, const std::function<void(const Bundle&)>& found,
          const std::function<void()>& step = {}, int threads = 1, std::string* unread = nullptr);

// The folder of a bundle the walk reported, opened (O_PATH, closed on exec) where its
// path still names that very folder; -1 where it names another or none (it moved, or
// was moved back, since): what is read of it by its path afterwards is then not
// known to be its own.
int OpenReported(const Bundle& bundle);

// Whether a reading of the bundle's Contents/Info.plist by its path after the walk
// that gave status (Missing or Unreadable; with identifier, one that gave no
// identifier) spoke of the bundle the walk reported: that very folder still stands at
// its path, and its Info.plist read through it gives the same. A bundle moved aside
// while it was read has read as gone; what it is is then unknown.
bool ReadAsItsOwn(const Bundle& bundle, InfoPlistFile::Status status, bool identifier = false);

// How the profile tool says on standard error that the lists it was asked for are not
// whole, before the folder that could not be read (its bytes as
// standin::PrintableName shows them); the program reads it to name that folder.
constexpr char kUnreadFolderLine[] = "system_profiler: a folder could not be read: ";

// The bundle extensions the walk tells a bundle by in an application or pane folder
// (beside a folder that holds Contents/Info.plist): what is inside one is no longer
// such a folder, and its links are not followed.
bool HasBundleExtension(const std::string& name);

}  // namespace KnownBundles
