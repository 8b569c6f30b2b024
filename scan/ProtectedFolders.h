#pragma once
#include <QString>
#include <QStringList>

#include "platform/core/fs/FolderItem.h"

// What no scan and no drop may ever offer for erasing: the folders that hold the
// things of many applications, of the user or of the system, at once.
//
//  - "/" and the system's own top folders ("/Applications", "/Library", "/System",
//    "/Users", "/usr", "/etc", ...), both on the real system and below the system
//    root the program reads its system folders from;
//  - the home folder, its standard folders ("Library", "Documents", ...) and every
//    folder the system keeps in a Library ("Application Support", "Keychains",
//    "Fonts", "Mobile Documents", ...), in the user's Library and in the system's;
//  - the shared folders of the system ("/Users/Shared", "/System/Library", ...);
//  - any folder that holds one of the above (a folder holding the home, say).
//
// An application whose name happens to begin a shared folder's name ("Key" and
// "Keychains") would otherwise have that whole folder checked for erasing, and a
// dropped folder holding the home would take the home with it.
//
// Paths are compared without regard to letter case, as the file system of the
// original platform does. Every scan tests what it offers here.
namespace ProtectedFolders {

// The folders directly in the home folder ("Library", "Documents", ...).
const QStringList& HomeStandardFolderNames();
// The folders the system itself keeps in a Library, the user's or the system's
// ("Application Support", "Keychains", ...): one table for both.
const QStringList& LibraryStandardFolderNames();
// The system's top folders, as paths below "/" ("/Applications", "/usr", ...).
const QStringList& SystemTopFolderPaths();

// The full paths of every protected folder below the given home, the home first.
QStringList ProtectedPaths(const QString& homePath);

// True when the path names the home folder or one of the protected folders in it
// (letter case ignored; a trailing "/" is ignored). homePath empty: the current
// user's home folder.
bool IsProtectedPath(const QString& path, const QString& homePath = {});
bool IsProtectedItem(const FolderItem& item, const QString& homePath = {});

// The guard every offered item passes: true when the path is "/", a protected
// folder of the home, a system top or shared folder (on the real system or below
// the system root), or a folder that holds any of these. homePath empty: the
// current user's home folder.
bool IsNeverOffered(const QString& path, const QString& homePath = {});

// True when the item's folder, with every link on its way resolved, is one of the
// given folders (each also resolved) or lies inside one. The item's own last
// component is not resolved: erasing a link removes the link, not its target. An
// item whose folder cannot be resolved lies nowhere.
bool LiesWithin(const FolderItem& item, const QStringList& folders);

// For a scan that tests many items of one folder: the folder with every link on its
// way resolved (empty when it cannot be), once; then the two tests above for an item
// named `nativeName` in it, with no further look at the disk. Each gives what the
// test above gives while the folder stays as it was resolved.
QByteArray ResolvedFolder(const FolderItem& folder);
bool IsNeverOfferedIn(const QByteArray& resolvedFolder, const QString& path, const QByteArray& nativeName,
                      const QString& homePath);
bool FolderLiesWithin(const QByteArray& resolvedFolder, const QStringList& folders);
// The same test as IsNeverOfferedIn for every entry of one folder at once: the names
// (case-folded) whose entries in the folder at folderPath (as written; resolved as
// resolvedFolder) it refuses. complete is false, and the list empty, where names
// alone cannot say (the resolved folder is not held in UTF-8): then ask
// IsNeverOfferedIn of each entry.
QStringList NeverOfferedNamesIn(const QByteArray& resolvedFolder, const QString& folderPath, const QString& homePath,
                                bool& complete);

}  // namespace ProtectedFolders
