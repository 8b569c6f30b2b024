#include "scan/ProtectedFolders.h"

#include <stdlib.h>

#include <QFile>
#include <QHash>
#include <QSet>
#include <memory>
#include <mutex>

#include "core/files/FolderItemExtension.h"
#include "core/files/SystemFolders.h"
#include "platform/core/values/Utf8Name.h"

namespace ProtectedFolders {

const QStringList& HomeStandardFolderNames()
{
    static const QStringList names{"Applications", "Desktop", "Documents", "Downloads", "Library",
                                   "Movies",       "Music",   "Pictures",  "Public",    "Sites"};
    return names;
}

const QStringList& LibraryStandardFolderNames()
{
    // Everything the system itself keeps in a user's Library or in the system's
    // Library: each holds the items of many applications (or of the system), so none
    // of them ever belongs to one application alone.
    static const QStringList names{"Accessibility",
                                   "Accounts",
                                   "Address Book Plug-Ins",
                                   "Apple",
                                   "Application Scripts",
                                   "Application Support",
                                   "Assistant",
                                   "Assistants",
                                   "Audio",
                                   "Automator",
                                   "Autosave Information",
                                   "Biome",
                                   "Bundles",
                                   "Caches",
                                   "Calendars",
                                   "CallServices",
                                   "CloudStorage",
                                   "ColorPickers",
                                   "Colors",
                                   "ColorSync",
                                   "Components",
                                   "Compositions",
                                   "ContainerManager",
                                   "Containers",
                                   "Contextual Menu Items",
                                   "Cookies",
                                   "CoreAnalytics",
                                   "CoreFollowUp",
                                   "CoreMediaIO",
                                   "CoreServices",
                                   "Daemon Containers",
                                   "DataAccess",
                                   "DataDeliveryServices",
                                   "Desktop Pictures",
                                   "Developer",
                                   "Dictionaries",
                                   "DirectoryServices",
                                   "Documentation",
                                   "DoNotDisturb",
                                   "DriverExtensions",
                                   "DuetExpertCenter",
                                   "Extensions",
                                   "Favorites",
                                   "FileProvider",
                                   "Filesystems",
                                   "Filters",
                                   "FontCollections",
                                   "Fonts",
                                   "Frameworks",
                                   "FrontBoard",
                                   "GameKit",
                                   "GPUBundles",
                                   "Graphics",
                                   "Group Containers",
                                   "HomeKit",
                                   "HTTPStorages",
                                   "IdentityServices",
                                   "Image Capture",
                                   "Input Methods",
                                   "Intents",
                                   "Internet Plug-Ins",
                                   "iTunes",
                                   "Java",
                                   "KernelCollections",
                                   "Kernels",
                                   "Keyboard",
                                   "Keyboard Layouts",
                                   "KeyboardServices",
                                   "Keychains",
                                   "LanguageModeling",
                                   "LaunchAgents",
                                   "LaunchDaemons",
                                   "Logs",
                                   "Mail",
                                   "Managed Preferences",
                                   "Maps",
                                   "Messages",
                                   "Metadata",
                                   "Mobile Documents",
                                   "Modem Scripts",
                                   "OpenDirectory",
                                   "OSAnalytics",
                                   "Passes",
                                   "Perl",
                                   "PersonalizationPortrait",
                                   "Photos",
                                   "PreferencePanes",
                                   "Preferences",
                                   "Printers",
                                   "PrivateFrameworks",
                                   "PrivilegedHelperTools",
                                   "PubSub",
                                   "Python",
                                   "QuickLook",
                                   "QuickTime",
                                   "Receipts",
                                   "Reminders",
                                   "ResponseKit",
                                   "Ruby",
                                   "Safari",
                                   "SafariSafeBrowsing",
                                   "Sandbox",
                                   "Saved Application State",
                                   "Saved Searches",
                                   "Screen Savers",
                                   "ScriptingAdditions",
                                   "Scripts",
                                   "Security",
                                   "Services",
                                   "Sharing",
                                   "Shortcuts",
                                   "Sounds",
                                   "Speech",
                                   "Spelling",
                                   "Spotlight",
                                   "StagedDriverExtensions",
                                   "StagedExtensions",
                                   "StartupItems",
                                   "StatusKit",
                                   "Stickers",
                                   "Suggestions",
                                   "SyncedPreferences",
                                   "SystemExtensions",
                                   "SystemMigration",
                                   "SystemProfiler",
                                   "Translation",
                                   "Trial",
                                   "Updates",
                                   "User Pictures",
                                   "Video",
                                   "Voices",
                                   "Weather",
                                   "WebKit",
                                   "WebServer",
                                   "Widgets",
                                   "Workflows"};
    return names;
}

const QStringList& SystemTopFolderPaths()
{
    // The original system's and this one's: the program runs where both kinds live.
    static const QStringList paths{
        "/Applications", "/Developer", "/Library",    "/Network", "/System", "/Users", "/Volumes", "/cores",
        "/private",      "/bin",       "/boot",       "/dev",     "/etc",    "/home",  "/lib",     "/lib32",
        "/lib64",        "/libx32",    "/lost+found", "/media",   "/mnt",    "/opt",   "/proc",    "/root",
        "/run",          "/sbin",      "/snap",       "/srv",     "/sys",    "/tmp",   "/usr",     "/var"};
    return paths;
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

QByteArray resolved(const QByteArray& path)
{
    char* real = ::realpath(path.constData(), nullptr);
    if (!real) return {};
    QByteArray result(real);
    ::free(real);
    return result;
}

// The protected paths for one home and one system root, case-folded, and every
// folder that holds one of them.
struct Guard {
    QSet<QString> protectedPaths;
    QSet<QString> holders;
};

std::shared_ptr<const Guard> buildGuard(const QString& home, const QString& systemRoot)
{
    auto guard = std::make_shared<Guard>();
    QStringList paths{QStringLiteral("/")};
    // Each folder as written and as it really is, when a link leads to it.
    const auto bothForms = [](const QString& path) {
        QStringList forms{path};
        const QString real = QFile::decodeName(resolved(QFile::encodeName(path)));
        if (!real.isEmpty() && real != path) forms << real;
        return forms;
    };
    if (!home.isEmpty())
        for (const QString& form : bothForms(home)) paths << ProtectedPaths(form);
    QStringList roots{QString()};
    if (!systemRoot.isEmpty()) {
        for (const QString& form : bothForms(systemRoot)) {
            roots << form;
            paths << form;
        }
    }
    for (const QString& root : roots) {
        for (const QString& top : SystemTopFolderPaths()) paths << root + top;
        for (const char* shared :
             {"/Users/Shared", "/Applications/Utilities", "/System/Applications", "/System/Library", "/System/Volumes",
              "/private/etc", "/private/tmp", "/private/var", "/usr/local"})
            paths << root + QLatin1String(shared);
        for (const QString& name : LibraryStandardFolderNames()) {
            paths << root + "/Library/" + name;
            paths << root + "/System/Library/" + name;
            paths << root + "/Network/Library/" + name;
        }
    }
    for (const QString& path : paths) {
        const QString folded = tidy(path).toCaseFolded();
        if (folded.isEmpty()) continue;
        guard->protectedPaths.insert(folded);
        for (qsizetype slash = folded.lastIndexOf('/'); slash >= 0; slash = folded.lastIndexOf('/', slash - 1)) {
            guard->holders.insert(slash == 0 ? QStringLiteral("/") : folded.left(slash));
            if (slash == 0) break;
        }
    }
    return guard;
}

std::shared_ptr<const Guard> guardFor(const QString& home)
{
    // Scans ask for every item they offer; the table is built once per home and root.
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const Guard>> cache;
    const QString root = SystemFolders::SystemRoot();
    const QString key = home + QChar(0) + root;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 16) cache.clear();
        it = cache.insert(key, buildGuard(home, root));
    }
    return *it;
}

// The path with every link of its folder resolved; empty when the folder cannot be.
QString withFolderResolved(const FolderItem& item)
{
    const FolderItem parent = item.parent();
    if (parent.isNull()) return {};
    char* real = ::realpath(parent.nativePath().constData(), nullptr);
    if (!real) return {};
    QByteArray path(real);
    ::free(real);
    if (!path.endsWith('/')) path += '/';
    return QFile::decodeName(path + item.nativeName());
}

// Whether the guard refuses the path, compared as the guard stores its paths.
bool refusedBy(const Guard& guard, const QString& candidate)
{
    const QString folded = tidy(candidate).toCaseFolded();
    return guard.protectedPaths.contains(folded) || guard.holders.contains(folded);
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

bool IsNeverOffered(const QString& path, const QString& homePath)
{
    const QString p = tidy(path);
    if (p.isEmpty() || !p.startsWith('/')) return true;
    // The path as written and, when a link leads to it, as it really is: a link to
    // the home's parent must not make the home erasable under another name.
    const std::shared_ptr<const Guard> guard = guardFor(tidy(homePath.isEmpty() ? currentHome() : homePath));
    const auto refused = [&guard](const QString& candidate) { return refusedBy(*guard, candidate); };
    if (refused(p)) return true;
    const QString real = withFolderResolved(FolderItem(p));
    return !real.isEmpty() && real != p && refused(real);
}

QByteArray ResolvedFolder(const FolderItem& folder)
{
    return folder.isNull() ? QByteArray() : resolved(folder.nativePath());
}

bool IsNeverOfferedIn(const QByteArray& resolvedFolder, const QString& path, const QByteArray& nativeName,
                      const QString& homePath)
{
    const QString p = tidy(path);
    if (p.isEmpty() || !p.startsWith('/')) return true;
    const std::shared_ptr<const Guard> guard = guardFor(tidy(homePath.isEmpty() ? currentHome() : homePath));
    const auto refused = [&guard](const QString& candidate) { return refusedBy(*guard, candidate); };
    if (refused(p)) return true;
    if (resolvedFolder.isEmpty()) return false;
    QByteArray realPath = resolvedFolder;
    if (!realPath.endsWith('/')) realPath += '/';
    const QString real = QFile::decodeName(realPath + nativeName);
    return real != p && refused(real);
}

bool FolderLiesWithin(const QByteArray& resolvedFolder, const QStringList& folders)
{
    if (resolvedFolder.isEmpty()) return false;
    const QByteArray& where = resolvedFolder;
    for (const QString& folder : folders) {
        if (folder.isEmpty()) continue;
        const QByteArray root = resolved(QFile::encodeName(folder));
        if (root.isEmpty()) continue;
        if (where == root || root == "/" || (where.startsWith(root) && where.at(root.size()) == '/')) return true;
    }
    return false;
}

QStringList NeverOfferedNamesIn(const QByteArray& resolvedFolder, const QString& folderPath, const QString& homePath,
                                bool& complete)
{
    complete = true;
    QStringList names;
    // An entry's path is the folder's and its name, and folding letter case goes
    // character by character: the guard refuses the entry exactly when it holds the
    // folder's folded path, "/" and the folded name. So do the entry's path with the
    // folder resolved, which IsNeverOfferedIn decodes as one text.
    QStringList folders{tidy(folderPath)};
    if (!resolvedFolder.isEmpty()) {
        if (!IsUtf8Name(resolvedFolder)) {
            complete = false;
            return names;
        }
        folders << QFile::decodeName(resolvedFolder);
    }
    const std::shared_ptr<const Guard> guard = guardFor(tidy(homePath.isEmpty() ? currentHome() : homePath));
    for (const QString& folder : folders) {
        QString prefix = folder.toCaseFolded();
        if (!prefix.endsWith('/')) prefix += '/';
        for (const QSet<QString>* paths : {&guard->protectedPaths, &guard->holders})
            for (const QString& path : *paths)
                if (path.size() > prefix.size() && path.startsWith(prefix) && path.indexOf('/', prefix.size()) < 0)
                    names << path.mid(prefix.size());
    }
    return names;
}

bool LiesWithin(const FolderItem& item, const QStringList& folders)
{
    if (item.isNull()) return false;
    const FolderItem parent = item.parent();
    if (parent.isNull()) return false;
    const QByteArray where = resolved(parent.nativePath());
    if (where.isEmpty()) return false;
    for (const QString& folder : folders) {
        if (folder.isEmpty()) continue;
        const QByteArray root = resolved(QFile::encodeName(folder));
        if (root.isEmpty()) continue;
        if (where == root || root == "/" || (where.startsWith(root) && where.at(root.size()) == '/')) return true;
    }
    return false;
}

}  // namespace ProtectedFolders
