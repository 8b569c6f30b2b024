#include "scan/ThreadFindOrphans.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cstring>
#include <memory>

#include <QStringDecoder>

#include "core/files/FolderItemExtension.h"
#include "core/files/SystemFolders.h"
#include "platform/core/process/UniqueFd.h"
#include "platform/core/values/Utf8Name.h"
#include "scan/BundleInfoCache.h"
#include "scan/PrefetchQueue.h"
#include "scan/ProtectedFolders.h"
#include "scan/SharedEngine.h"

namespace {

bool isUsableLocation(const FolderItem& location)
{
    return !location.isNull() && location.exists() && location.isReadable() && location.isFolder();
}

}  // namespace

// ---- TextList ----------------------------------------------------------------------

void ThreadFindOrphans::TextList::AddIfMissing(const QString& text)
{
    if (!Contains(text)) Append(text);
}

void ThreadFindOrphans::TextList::Append(const QString& text)
{
    m_items.append(text);
    m_folded.insert(text.toCaseFolded());
}

void ThreadFindOrphans::TextList::RemoveBlank()
{
    for (qsizetype i = m_items.size() - 1; i >= 0; --i)
        if (m_items[i].trimmed().isEmpty()) m_items.removeAt(i);
    Rebuild();
}

void ThreadFindOrphans::TextList::Rebuild()
{
    m_folded.clear();
    for (const QString& text : m_items) m_folded.insert(text.toCaseFolded());
}

// ---- Locations ---------------------------------------------------------------------

std::vector<FolderItem> ThreadFindOrphans::CommonLocations(const FolderItem& home)
{
    using FolderItemExtension::GetSubFolderItem;
    std::vector<FolderItem> locations;
    locations.push_back(GetSubFolderItem(SystemFolders::SystemFolder(QStringLiteral("/")), {"Users", "Shared"}));
    const QList<QStringList> inHome{
        {"Documents"},
        {"Library"},
        {"Library", "Application Support"},
        {"Library", "Caches"},
        {"Library", "Containers"},
        {"Library", "LaunchAgents"},
        {"Library", "Logs"},
        {"Library", "Preferences"},
        {"Library", "Saved Application State"},
    };
    for (const QStringList& components : inHome) locations.push_back(GetSubFolderItem(home, components));
    return locations;
}

std::vector<FolderItem> ThreadFindOrphans::UsableLocations(const FolderItem& home) const
{
    std::vector<FolderItem> usable;
    for (const FolderItem& location : CommonLocations(home))
        if (isUsableLocation(location)) usable.push_back(location);
    return usable;
}

QSet<QString> ThreadFindOrphans::RefusedNamesIn(const FolderItem& location, const QString& homePath) const
{
    // The standard folders of the account and the scan locations that lie directly
    // in this location, by name (case-folded). A stray "Preferences.plist" makes
    // "Preferences" a match word; the folder of that name must never be offered.
    QStringList paths = ProtectedFolders::ProtectedPaths(homePath);
    for (const FolderItem& other : m_locations) paths << other.path();
    QSet<QString> names;
    const QString here = location.path();
    for (const QString& path : paths) {
        const FolderItem item(path);
        if (!item.isNull() && !item.parent().isNull() && item.parent().path().compare(here, Qt::CaseInsensitive) == 0)
            names.insert(item.name().toCaseFolded());
    }
    return names;
}

// ---- Reading a location --------------------------------------------------------------

int ThreadFindOrphans::OpenLocation(const FolderItem& location)
{
    // As a listing opens it: a location that is itself a link is not read.
    return location.isNull()
               ? -1
               : ::open(location.nativePath().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::vector<QByteArray> ThreadFindOrphans::ReadNames(int folderFd, std::vector<unsigned char>* types)
{
    std::vector<QByteArray> names;
    if (folderFd < 0) return names;
    // A listing of its own (the location's descriptor stays open for the entries'
    // questions); a kill unwinds from the yield and closes it on the way.
    const int listingFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (listingFd < 0) return names;
    struct Closer {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    const std::unique_ptr<DIR, Closer> dir(::fdopendir(listingFd));
    if (!dir) {
        ::close(listingFd);
        return names;
    }
    ::rewinddir(dir.get());
    while (const struct dirent* e = ::readdir(dir.get())) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        names.emplace_back(n, qsizetype(std::strlen(n)));
        if (types) types->push_back(e->d_type);
        ThreadBRX::YieldCurrent();
    }
    return names;
}

bool ThreadFindOrphans::IsBundleEntry(int folderFd, Entry& entry)
{
    if (entry.bundle < 0) entry.bundle = FolderItemExtension::IsBundleBRX(folderFd, entry.nativeName) ? 1 : 0;
    return entry.bundle > 0;
}

bool ThreadFindOrphans::ParseEntry(int folderFd, const FolderItem& location, Entry& entry, bool& exists,
                                   QString& identifier, QString& product)
{
    identifier.clear();
    product.clear();
    exists = true;
    // The listing's type where it gives one; the disk is asked only where it does not.
    if (entry.type == DT_UNKNOWN) {
        struct stat st {};
        exists = ::fstatat(folderFd, entry.nativeName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists) return false;
        entry.type = static_cast<unsigned char>(IFTODT(st.st_mode));
    }
    const auto lastPartIsExtension = [&] { return entry.type != DT_DIR || IsBundleEntry(folderFd, entry); };
    return ParseName(location.childNative(entry.nativeName), QString(), lastPartIsExtension, identifier, product);
}

std::vector<ThreadFindOrphans::Entry> ThreadFindOrphans::ListEntries(const std::vector<QByteArray>& names,
                                                                     const std::vector<unsigned char>& types)
{
    std::vector<Entry> entries;
    entries.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const QByteArray& nativeName = names[i];
        Entry entry;
        entry.nativeName = nativeName;
        entry.type = i < types.size() ? types[i] : static_cast<unsigned char>(DT_UNKNOWN);
        entry.name = QFile::decodeName(nativeName);
        entry.folded = entry.name.toCaseFolded();
        entries.push_back(std::move(entry));
    }
    // The order of FolderItem::children.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return FolderItem::ListedBefore(a.folded, a.nativeName, b.folded, b.nativeName);
    });
    return entries;
}

std::vector<ThreadFindOrphans::Entry> ThreadFindOrphans::Relisted(int folderFd, Listing& pass2)
{
    std::vector<unsigned char> types;
    const std::vector<QByteArray> names = ReadNames(folderFd, &types);
    // The same names in the same order: the folder has not changed since pass 2.
    if (names == pass2.names) return std::move(pass2.entries);
    std::vector<Entry> entries = ListEntries(names, types);
    QHash<QByteArray, const Entry*> before;
    for (const Entry& e : pass2.entries) before.insert(e.nativeName, &e);
    for (Entry& e : entries) {
        if (const Entry* old = before.value(e.nativeName)) {
            e.parsedInPass2 = old->parsedInPass2;
            e.identifier = old->identifier;
            if (e.type == old->type || e.type == DT_UNKNOWN) {
                e.type = old->type;
                e.bundle = old->bundle;
            }
        }
    }
    return entries;
}

// ---- The candidate tests -----------------------------------------------------------

bool ThreadFindOrphans::KnownToLaunchServices(const QString& bundleID)
{
    if (!m_launchServices) {
        m_launchServices.emplace();
        // The installed applications' identifiers are asked for before the index is:
        // their Info.plists, which the profile tool has read, are not read again. Any
        // other's comes from the scan's cache.
        m_launchServices->Build({}, m_installedPaths);
        m_launchServices->AddRunningApplication();
    }
    return !m_launchServices->ApplicationForBundleID(bundleID).isNull();
}

bool ThreadFindOrphans::AccountedFor(const QString& candidate)
{
    const QString key = candidate.toCaseFolded();
    const auto known = m_accountedFor.constFind(key);
    if (known != m_accountedFor.constEnd()) return *known;

    const bool result = [&] {
        QString identifier, product;
        GetFileBundleID(FolderItem(), candidate, identifier, product);
        if (!product.isEmpty() && (m_installedNames.Contains(product) || m_installedIds.Contains(product))) return true;
        if (candidate.trimmed().isEmpty()) return true;
        if (m_installedNames.ContainsFolded(key)) return true;
        if (m_installedIds.ContainsFolded(key)) return true;
        // Every prefix of two or more whole parts, the candidate itself included (for
        // "a.b.c.d": "a.b.c.d", "a.b.c", "a.b"), when it has three parts or more.
        const qsizetype firstDot = key.indexOf(QLatin1Char('.'));
        if (firstDot >= 0 && key.indexOf(QLatin1Char('.'), firstDot + 1) >= 0)
            for (qsizetype dot = key.lastIndexOf(QLatin1Char('.')); dot > firstDot;
                 dot = key.lastIndexOf(QLatin1Char('.'), dot - 1))
                if (m_installedIds.ContainsFolded(key.left(dot))) return true;
        if (KnownToLaunchServices(candidate)) return true;
        return key.contains(QLatin1String("com.apple"));  // the case-folded candidate
    }();
    m_accountedFor.insert(key, result);
    return result;
}

// ---- The scan ----------------------------------------------------------------------

void ThreadFindOrphans::Event_Run()
{
    // Every Info.plist this scan reads is read once, whichever part asks for it.
    BundleInfoCache infoPlists;
    const BundleInfoCache::Scope infoPlistsScope(&infoPlists);

    const auto status = [this](const QString& major, const QString& minor) {
        LastMajorStatus = major;
        LastMinorStatus = minor;
    };
    status(QStringLiteral("Configuring..."), QStringLiteral("Please wait."));
    RequestGUIUpdate(true);

    // Pass 1: what is installed.
    status(QStringLiteral("Finding Applications..."), QStringLiteral("Creating a system profile. Please wait."));
    RequestGUIUpdate(true);
    // Only the identifiers and names are read, and those as the profile tool found
    // them: measuring every installed bundle would walk the whole application folders
    // for a figure nobody sees, and reading each Info.plist again would double the
    // tool's work.
    bool installedListed = true;
    const std::vector<InstalledApplicationBRXPtr> bundles = SharedEngine::FindBundles(
        FolderItem(), false, true, true, InstalledApplicationBRX::Size::NamesOnly, &installedListed);
    if (!installedListed) {
        // Without the list of what is installed, every installed application's files
        // would look left over: list nothing, and say why.
        status(QStringLiteral("Failed!"), QStringLiteral("Could not list the installed applications."));
        return;
    }
    status(QStringLiteral("Analyzing Applications..."), QStringLiteral("Please wait."));
    RequestGUIUpdate(true);

    for (const InstalledApplicationBRXPtr& bundle : bundles) {
        status(QStringLiteral("Analyzing Applications..."), bundle->Name);
        RequestGUIUpdate(false);
        QString identifier, product;
        if (GetFileBundleID(FolderItem(), bundle->BundleID, identifier, product))
            m_installedNames.AddIfMissing(product);
        if (!bundle->Name.isEmpty()) m_installedNames.AddIfMissing(bundle->Name);
        const QString fileName =
            bundle->File.isNull() ? QString() : FolderItemExtension::FileNameWithoutExtension(bundle->File.name());
        if (!fileName.isEmpty()) m_installedNames.AddIfMissing(fileName);
        if (!bundle->BundleID.isEmpty()) m_installedIds.AddIfMissing(bundle->BundleID);
        if (!bundle->File.isNull()) m_installedPaths.insert(bundle->File.path());
        Yield();
    }
    m_installedIds.RemoveBlank();
    Yield();
    m_installedNames.RemoveBlank();
    Yield();
    PopulateExtraInstalled(m_installedIds.Items(), m_installedNames.Items());
    if (m_installedIds.Items().contains(QStringLiteral("com.microsoft.office.setupassistant"), Qt::CaseInsensitive))
        m_installedIds.Items() << QStringLiteral("com.microsoft.office");
    if (m_installedIds.Items().contains(QStringLiteral("com.parallels.desktop.console"), Qt::CaseInsensitive))
        m_installedIds.Items() << QStringLiteral("com.parallels.Parallels Desktop Statistics");
    m_installedIds.Rebuild();
    m_installedNames.Rebuild();

    // Pass 2: candidates and orphans.
    status(QStringLiteral("Scanning Common Locations..."), QStringLiteral("Please wait."));
    RequestGUIUpdate(true);
    FolderItem home = SharedEngine::HomeDirectory();
    if (home.isNull()) home = FolderItemExtension::HomeFolder();
    const FolderItem userHome = home.isNull() ? FolderItemExtension::HomeFolder() : home;
    const QString homePath = userHome.isNull() ? QString() : userHome.path();
    m_locations = UsableLocations(home);
    const QStringList systemLocations{SystemFolders::SystemFolder(QStringLiteral("/Users/Shared")).path()};

    // Each location is read once per pass; pass 3 takes over what pass 2 made of every
    // entry that is still there, and parses only entries that appeared since.
    std::vector<Listing> pass2Listings;
    QStringList candidates;
    static const QString kPlist = QStringLiteral(".plist");
    for (const FolderItem& location : m_locations) {
        const UniqueFd folder(OpenLocation(location));
        std::vector<unsigned char> types;
        std::vector<QByteArray> names = ReadNames(folder.Get(), &types);
        std::vector<Entry> entries = ListEntries(names, types);
        for (Entry& entry : entries) {
            const QString& name = entry.name;
            // Only a name of four parts or more, or a property list, can give a
            // candidate; only such an entry is asked about on disk (once).
            if ((name.count(QLatin1Char('.')) >= 3 || name.endsWith(kPlist, Qt::CaseInsensitive)) &&
                IsUtf8Name(entry.nativeName)) {
                bool exists = true;
                QString identifier, product, candidate;
                if (ParseEntry(folder.Get(), location, entry, exists, identifier, product)) {
                    entry.identifier = identifier;
                    candidate = identifier;
                } else if (exists &&
                           FolderItemExtension::FileExtension(name).compare(kPlist, Qt::CaseInsensitive) == 0) {
                    candidate = FolderItemExtension::FileNameWithoutExtension(name);
                }
                if (!candidate.isEmpty()) candidates << candidate;
            }
            entry.parsedInPass2 = true;
            Yield();
        }
        pass2Listings.push_back({std::move(names), std::move(entries)});
        Yield();
    }

    m_accountedFor.reserve(candidates.size());
    QSet<QString> orphanIdentifiers;  // case-folded
    QSet<QString> matchWords;         // case-folded
    for (const QString& candidate : candidates) {
        if (!AccountedFor(candidate)) {
            QString identifier, product;
            GetFileBundleID(FolderItem(), candidate, identifier, product);
            orphanIdentifiers.insert(candidate.toCaseFolded());
            matchWords.insert((product.isEmpty() ? candidate : product).toCaseFolded());
        }
        Yield();
    }
    orphanIdentifiers.remove(QString());
    matchWords.remove(QString());

    // Pass 3: the found items.
    const auto matches = [&](const QString& folded, const QString& identifier) {
        if (matchWords.contains(folded)) return true;
        if (identifier.isEmpty()) return false;
        // The name begins with an orphan identifier followed by ".".
        for (qsizetype dot = folded.indexOf(QLatin1Char('.')); dot >= 0;
             dot = folded.indexOf(QLatin1Char('.'), dot + 1))
            if (orphanIdentifiers.contains(folded.left(dot))) return true;
        return false;
    };

    // What is found: the item with the facts of its one statx, which the found item
    // takes over rather than asking the disk again.
    struct Found {
        FolderItem item;
        struct statx facts {};
        bool isBundle = false;
    };
    constexpr unsigned kFacts = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME;

    // Each location's folder is resolved once: every item found in it has that folder.
    struct LocationFacts {
        QByteArray resolved;
        bool offerable = false;  // the folder lies within the home or the system's shared folder
    };
    const auto locationFacts = [&](const FolderItem& location) {
        LocationFacts facts;
        if (homePath.isEmpty() || !IsUtf8Name(location.nativePath())) return facts;
        facts.resolved = ProtectedFolders::ResolvedFolder(location);
        QStringList within{homePath};
        within << systemLocations;
        facts.offerable = ProtectedFolders::FolderLiesWithin(facts.resolved, within);
        return facts;
    };

    const auto listed = [&](const FolderItem& location, int folderFd, const LocationFacts& where, Entry& entry,
                            const QSet<QString>& refusedNames, Found& found) {
        if (entry.folded.contains(QLatin1String("com.apple")) ||
            entry.name.compare(QLatin1String(".DS_Store"), Qt::CaseInsensitive) == 0)
            return false;
        QString identifier = entry.identifier;
        if (!entry.parsedInPass2) {
            QString product;
            bool exists = true;
            ParseEntry(folderFd, location, entry, exists, identifier, product);
        }
        if (!matches(entry.folded, identifier)) return false;
        // A name the file system holds in bytes that are not UTF-8 could not be handed
        // on to the erase as text.
        if (!IsUtf8Name(entry.nativeName) || refusedNames.contains(entry.folded)) return false;
        // Nothing a location that is a link leads to outside the home and the shared
        // folder of the system.
        if (!where.offerable) return false;
        FolderItem item = location.childNative(entry.nativeName);
        // Never a shared folder (as named, nor as its folder's links resolve).
        if (ProtectedFolders::IsNeverOfferedIn(where.resolved, item.path(), entry.nativeName, homePath)) return false;
        // An entry an installed application accounts for stays, even when a shorter
        // orphan identifier ("com.vendor" of a stray "com.vendor.plist") begins its name.
        if (!identifier.isEmpty() && AccountedFor(identifier)) return false;
        // The one look at the item on disk: whether it is still there, and its facts.
        if (::statx(folderFd, entry.nativeName.constData(), AT_SYMLINK_NOFOLLOW, kFacts, &found.facts) != 0)
            return false;
        // A folder's kind tells a bundle from a plain folder: asked at most once.
        if (S_ISDIR(found.facts.stx_mode)) {
            if (entry.type != DT_DIR) entry.bundle = -1;
            entry.type = DT_DIR;
            found.isBundle = IsBundleEntry(folderFd, entry);
        }
        found.item = std::move(item);
        return true;
    };

    int64_t runningCount = 0;
    {
        // The items (each measuring its file or folder) are made a little ahead on
        // helper threads that serve every location; a location's items are handed to
        // them when its turn comes, and appended in the entries' order.
        PrefetchQueue<TRFoundItemPtr> items;
        for (size_t l = 0; l < m_locations.size(); ++l) {
            const FolderItem& location = m_locations[l];
            status(QStringLiteral("Scanning Common Locations..."), FolderItemExtension::UnixPathBRX(location, true));
            RequestGUIUpdate(false);
            // The location as it is when its turn comes.
            const UniqueFd folder(OpenLocation(location));
            std::vector<Entry> entries = Relisted(folder.Get(), pass2Listings[l]);
            const QSet<QString> refusedNames = RefusedNamesIn(location, homePath);
            const LocationFacts where = locationFacts(location);
            std::vector<size_t> matching;  // the entries found
            std::vector<size_t> jobs;      // their items' jobs
            for (size_t i = 0; i < entries.size(); ++i) {
                Found f;
                if (listed(location, folder.Get(), where, entries[i], refusedNames, f)) {
                    matching.push_back(i);
                    jobs.push_back(items.Add([f = std::move(f)] {
                        return TRFoundItem::MakeFile(f.item, f.facts, false, false, true, f.isBundle);
                    }));
                }
                Yield();
            }
            size_t next = 0;
            for (size_t i = 0; i < entries.size(); ++i) {
                ++runningCount;
                LastMajorStatus = QStringLiteral("Scanning Common Locations... ") + QString::number(runningCount);
                RequestGUIUpdate(false);
                if (next < matching.size() && matching[next] == i) {
                    if (TRFoundItemPtr item = items.Take(jobs[next])) xFoundItems.push_back(std::move(item));
                    ++next;
                }
                Yield();
            }
            Yield();
        }
    }

    for (const TRFoundItemPtr& item : xFoundItems) {
        item->UserEnabled = true;
        Yield();
    }
    status(QStringLiteral("Finishing..."), QStringLiteral("Please wait."));
    RequestGUIUpdate(true);
}
