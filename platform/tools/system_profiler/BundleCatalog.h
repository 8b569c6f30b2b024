#pragma once
// Lists the installed applications and preference panes as the entries of the
// profiler's "SPApplicationsDataType" and "SPPrefPaneDataType" reports.
//
// The bundles are those the system knows (KnownBundles: the application folders, the
// system's Library and System and the home's Library at any depth, inside other
// bundles too, and the pane folders), found in one walk for both lists. Each entry's
// facts come from the bundle's own Info.plist, read by the program's rule
// (InfoPlistFile: a link followed, a regular file of at most 16 MiB), and the header
// of its executable.
#include <string>
#include <vector>

#include "platform/tools/system_profiler/PlistNode.h"

namespace standin {

class BundleCatalog {
public:
    // systemRoot: "" for "/", else an absolute folder without trailing "/".
    BundleCatalog(std::string systemRoot, std::string home);

    // The entry dictionaries of the lists:
    //   application: "_name", "has64BitIntelCode" ("yes"/"no"), "lastModified" (date),
    //     "obtained_from" ("mac_app_store" or "unknown"), "path", "runtime_environment"
    //     ("arch_x86", "arch_ppc", "arch_arm" or "classic"; absent when the executable
    //     cannot be read), "version" (CFBundleShortVersionString, when present)
    //   preference pane: "_name", "spprefpane_bundlePath", "spprefpane_has64BitIntelCode",
    //     "spprefpane_identifier", "spprefpane_kind", "spprefpane_version"
    //   both, beyond the system's own report: "CFBundleIdentifier" and "CFBundleName"
    //     exactly as the Info.plist holds them ("" when it lacks the key or the
    //     identifier is no text, and both "" when the bundle has no Info.plist), so
    //     that a reader that finds them need not read the Info.plist itself; left out
    //     when the value is no fit text (a name that is no text too), and both left
    //     out when an Info.plist stands there but no dictionary could be read from it:
    //     then nobody can learn the bundle's identifier
    //   "_name" is the Info.plist's CFBundleName, else the folder's name without its
    //     extension, each byte that is no fit text shown as U+FFFD. Every bundle found
    //     is listed, whatever bytes its path holds; "path" and "spprefpane_bundlePath"
    //     are left out where the path is no fit text (bytes that are not UTF-8,
    //     control characters), since no text states it without naming another item;
    //     such an entry states the path's bytes as data under "path_bytes" instead
    struct Lists {
        PlistNode applications;
        PlistNode prefPanes;
    };
    // Both lists of one walk, each an array (empty where not wanted). unread is set to a
    // folder the walk could not read (KnownBundles::Walk), "" when it read them all:
    // where it is set, what that folder holds is missing from the lists.
    Lists lists(bool applications, bool prefPanes, std::string* unread) const;

private:
    std::string m_root;
    std::string m_home;
};

}  // namespace standin
