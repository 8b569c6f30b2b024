#pragma once
// Where the system knows applications and preference panes to be installed, and the
// one walk that finds them: the profile tool's lists and the program's Launch
// Services index are both made of it, so that neither knows an application the other
// does not. Qt-free: the profile tool compiles it in.
//
// Applications: every folder named ".app" below the application folders
// (Applications, Network/Applications and Developer/Applications of the system root,
// and the home's Applications), below the system root's Library and System, and below
// the home's Library, at any depth and inside other bundles (an application's login
// items and helpers, a framework's updater), as the system registers them.
// Preference panes: every folder named ".prefPane" below the three pane folders
// (System/Library/PreferencePanes and Library/PreferencePanes of the system root,
// and the home's Library/PreferencePanes) that is not inside another bundle.
//
// Each of those folders is the folder the kernel reaches for its path, a link at its
// name followed (a folder moved to another disk and linked back). Hidden names are
// looked at as any other: a bundle is installed whatever its name. Below those
// folders a link is never followed, but for one that stands in an application or
// pane folder, outside any bundle, and leads to a bundle of that folder's kind (its
// own name or that of the folder it leads to says so, and the folder holds
// Contents/Info.plist): package tools install applications so, and the bundle is
// then installed where the link leads. A link that leads to the file system's root or
// to a folder that holds the link makes nothing installed. Each folder is walked
// once, however many ways lead to it, and each bundle is reported once.
#include <cstdint>
#include <functional>
#include <string>

namespace KnownBundles {

enum class Kind { Application, PreferencePane };

struct Bundle {
    // As the kernel reaches it: a bundle met through a link is named by the path the
    // link leads to, every link on the way resolved.
    std::string path;
    Kind kind = Kind::Application;
    // A pane of the system's own pane folder, System/Library/PreferencePanes.
    bool systemPane = false;
    // When the bundle's folder last changed (seconds since 1970), as the walk found it.
    int64_t modified = 0;
};

struct Places {
    std::string systemRoot;  // "" for "/", else an absolute path
    std::string home;        // "" for none
};

struct Wanted {
    bool applications = true;
    bool preferencePanes = true;
};

// Calls found for every bundle wanted: the application folders' first, then the
// pane folders', then those of the rest of the Libraries and System, each folder's in
// the order of their paths' bytes. step is called at every entry and between the
// bundles (a worker's yield point); it may throw to end the walk, which then leaves
// nothing open. Without step the folders are read on up to threads threads at once.
// With preference panes alone wanted, only the pane folders are walked, and no bundle
// is entered. complete (optional) is set to false when an application or pane folder,
// or a folder of one outside any bundle, could not be read: what it holds is unknown,
// not absent.
void Walk(const Places& places, Wanted wanted, const std::function<void(const Bundle&)>& found,
          const std::function<void()>& step = {}, int threads = 1, bool* complete = nullptr);

// The bundle extensions the walk tells a bundle by in an application or pane folder
// (beside a folder that holds Contents/Info.plist): what is inside one is no longer
// such a folder, and its links are not followed.
bool HasBundleExtension(const std::string& name);

}  // namespace KnownBundles
