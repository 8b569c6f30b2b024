#include "core/files/SystemFolders.h"

namespace SystemFolders {

QString SystemRoot()
{
    QString root = qEnvironmentVariable("PURGELANE_SYSTEM_ROOT");
    while (root.endsWith(QLatin1Char('/'))) root.chop(1);
    return root;
}

FolderItem SystemFolder(const QString& systemPath)
{
    QString path = systemPath;
    if (!path.startsWith(QLatin1Char('/'))) path.prepend(QLatin1Char('/'));
    return FolderItem(SystemRoot() + path);
}

}  // namespace SystemFolders
