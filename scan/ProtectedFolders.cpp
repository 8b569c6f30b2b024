#include "scan/ProtectedFolders.h"

#include "core/files/FolderItemExtension.h"

namespace ProtectedFolders {

const QStringList& HomeStandardFolderNames()
{
    static const QStringList names{"Applications", "Desktop", "Documents", "Downloads", "Library",
                                   "Movies",       "Music",   "Pictures",  "Public",    "Sites"};
    return names;
}

const QStringList& LibraryStandardFolderNames()
{
    static const QStringList names{"Application Scripts",
                                   "Application Support",
                                   "Caches",
                                   "Containers",
                                   "Cookies",
                                   "Group Containers",
                                   "HTTPStorages",
                                   "LaunchAgents",
                                   "Logs",
                                   "Preferences",
                                   "Saved Application State",
                                   "WebKit"};
    return names;
}

namespace {

QString currentHome()
{
    const FolderItem home = FolderItemExtension::HomeFolder();
    return home.isNull() ? QString() : home.path();
}

QString tidy(QString path)
{
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    return path;
}

}  // namespace

QStringList ProtectedPaths(const QString& homePath)
{
    const QString home = tidy(homePath);
    if (home.isEmpty()) return {};
    QStringList paths{home};
    for (const QString& name : HomeStandardFolderNames()) paths << home + "/" + name;
    for (const QString& name : LibraryStandardFolderNames()) paths << home + "/Library/" + name;
    return paths;
}

bool IsProtectedPath(const QString& path, const QString& homePath)
{
    const QString home = tidy(homePath.isEmpty() ? currentHome() : homePath);
    const QString p = tidy(path);
    if (home.isEmpty() || p.isEmpty()) return false;
    if (p.compare(home, Qt::CaseInsensitive) == 0) return true;
    // Quick refusal for everything that is not directly in the home or its Library.
    if (p.size() <= home.size() || !p.startsWith(home, Qt::CaseInsensitive) || p.at(home.size()) != '/') return false;
    const QString rest = p.mid(home.size() + 1);
    for (const QString& name : HomeStandardFolderNames())
        if (rest.compare(name, Qt::CaseInsensitive) == 0) return true;
    static const QString kLibrary = QStringLiteral("Library/");
    if (!rest.startsWith(kLibrary, Qt::CaseInsensitive)) return false;
    const QString inLibrary = rest.mid(kLibrary.size());
    for (const QString& name : LibraryStandardFolderNames())
        if (inLibrary.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool IsProtectedItem(const FolderItem& item, const QString& homePath)
{
    return !item.isNull() && IsProtectedPath(item.path(), homePath);
}

}  // namespace ProtectedFolders
