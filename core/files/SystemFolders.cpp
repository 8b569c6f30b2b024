#include "core/files/SystemFolders.h"

#include "platform/core/values/EnvironmentTrust.h"

namespace SystemFolders {

QString SystemRoot()
{
    QString root = QString::fromLocal8Bit(EnvironmentTrust::Variable("PURGELANE_SYSTEM_ROOT"));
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
