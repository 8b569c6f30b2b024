/*
 * Places system paths below the root that SystemPaths supplies, by joining text.
 */
#include "core/files/SystemFolders.h"

#include "platform/core/values/SystemPaths.h"

namespace SystemFolders {

QString SystemRoot()
{
    return SystemPaths::SystemRoot();
}

FolderItem SystemFolder(const QString& systemPath)
{
    QString path = systemPath;
    // Without this slash, "Library" would fuse with the root's last folder name.
    if (!path.startsWith(QLatin1Char('/'))) path.prepend(QLatin1Char('/'));
    return FolderItem(SystemRoot() + path);
}

}  // namespace SystemFolders
