#pragma once
#include <QString>
#include <QStringList>

#include "platform/core/fs/FolderItem.h"

// The folders of the user's account that no scan may ever offer for erasing: the
// home folder itself, its standard folders, and the folders of its Library that
// hold the items of many applications at once. An application whose name happens to
// begin a standard folder's name ("App" and "Application Support") would otherwise
// have a whole shared folder checked for erasing.
//
// Paths are compared without regard to letter case, as the file system of the
// original platform does. Every scan that offers items tests them here.
namespace ProtectedFolders {

// The folders directly in the home folder ("Library", "Documents", ...).
const QStringList& HomeStandardFolderNames();
// The shared folders directly in the user's Library ("Application Support", ...).
const QStringList& LibraryStandardFolderNames();

// The full paths of every protected folder below the given home, the home first.
QStringList ProtectedPaths(const QString& homePath);

// True when the path names the home folder or one of the protected folders in it
// (letter case ignored; a trailing "/" is ignored). homePath empty: the current
// user's home folder.
bool IsProtectedPath(const QString& path, const QString& homePath = {});
bool IsProtectedItem(const FolderItem& item, const QString& homePath = {});

}  // namespace ProtectedFolders
