#include "scan/SharedEngine.h"

#include <QFile>

#include <deque>

#include "core/convert/CoreFoundationExtension.h"
#include "core/convert/UniversalExtension.h"
#include "core/files/FolderItemExtension.h"
#include "core/files/SystemFolders.h"
#include "core/prefs/CorePreferences.h"
#include "core/process/NSTaskBRX.h"
#include "core/process/ThreadBRX.h"
#include "platform/core/fs/KnownBundles.h"
#include "platform/core/fs/PrintableName.h"
#include "platform/core/values/SystemPaths.h"
#include "platform/core/values/TypedArray.h"
#include "scan/BundleObject.h"
#include "scan/LaunchServices.h"
#include "scan/PlistValues.h"
#include "scan/PrefetchQueue.h"

namespace SharedEngine {

namespace {

bool isVisible(const FolderItem& item)
{
    return !item.name().startsWith(QLatin1Char('.'));
}

bool hasPackageTypeAPPL(const FolderItem& bundle)
{
    const std::optional<BundleObject> object = BundleObject::FromFolder(bundle);
    if (!object || object->InfoDictionary().IsNil()) return false;
    const CFObject type = object->InfoDictionary().Value(QStringLiteral("CFBundlePackageType"));
    return type.GetKind() == CFObject::Kind::String &&
           type.StringValue().compare(QLatin1String("APPL"), Qt::CaseInsensitive) == 0;
}

// The record of an existing item, or nothing when it is missing or fails to load.
InstalledApplicationBRXPtr validRecord(const FolderItem& item,
                                       InstalledApplicationBRX::Size size = InstalledApplicationBRX::Size::Measured)
{
    if (item.isNull() || !item.exists()) return nullptr;
    auto record = std::make_shared<InstalledApplicationBRX>(item, true, true, size);
    return record->Valid() ? record : nullptr;
}

// The folder a walk could not read, as a message shows it: any byte that is no text
// escaped, as the profile tool names it.
QString shownFolder(const std::string& path)
{
    return QString::fromStdString(standin::PrintableName(path));
}

// What is installed, as the profile tool finds it but on the calling thread: every
// application and (with prefPanes) preference pane the system knows, wherever it
// lies, and (with otherBundles) every other bundle of the application folders, named
// by what its Info.plist states.
std::vector<InstalledApplicationBRXPtr> knownBundles(bool prefPanes, bool otherBundles, bool* complete,
                                                     QString* unreadFolder)
{
    const QString root = SystemPaths::SystemRoot();
    const QString home = SystemPaths::HomePath();
    std::vector<KnownBundles::Bundle> bundles;
    std::vector<FolderItem> found;
    KnownBundles::Wanted wanted;
    wanted.preferencePanes = prefPanes;
    wanted.otherBundles = otherBundles;
    std::string unread;
    KnownBundles::Walk(
        {QFile::encodeName(root).toStdString(), QFile::encodeName(home).toStdString()}, wanted,
        [&](const KnownBundles::Bundle& bundle) {
            bundles.push_back(bundle);
            found.push_back(FolderItem::FromNativePath(QByteArray::fromStdString(bundle.path)));
        },
        [] { ThreadBRX::YieldCurrent(); }, 1, &unread);
    if (!unread.empty()) {
        if (complete) *complete = false;
        if (unreadFolder) *unreadFolder = shownFolder(unread);
    }
    std::vector<InstalledApplicationBRXPtr> result;
    // Each record is read by the bundle's path after the walk: a bundle moved aside
    // meanwhile (an updater at work) reads as gone, or as holding no Info.plist (or
    // one that cannot be read), which would make its files look left over. Where that
    // is not what the folder the walk found holds, what it is is unknown.
    PrefetchQueue<std::pair<InstalledApplicationBRXPtr, bool>> records(
        found.size(), [&found, &bundles](size_t i) -> std::pair<InstalledApplicationBRXPtr, bool> {
            // Unfiltered: the system's folders and hidden ones hold installed bundles too.
            auto record = std::make_shared<InstalledApplicationBRX>(found[i], false, true,
                                                                    InstalledApplicationBRX::Size::NamesOnly);
            if (!record->Valid()) return {nullptr, false};
            const bool own =
                record->BundleIDUnreadable   ? KnownBundles::ReadAsItsOwn(bundles[i], InfoPlistFile::Status::Unreadable)
                : record->BundleID.isEmpty() ? KnownBundles::ReadAsItsOwn(bundles[i], InfoPlistFile::Status::Read, true)
                                             : true;
            return {std::move(record), own};
        });
    QString moved;
    for (size_t i = 0; i < found.size(); ++i) {
        auto [record, own] = records.Take(i);
        if (record && own)
            result.push_back(std::move(record));
        else if (moved.isEmpty())
            moved = shownFolder(bundles[i].path);
        ThreadBRX::YieldCurrent();
    }
    if (!moved.isEmpty() && unread.empty()) {
        if (complete) *complete = false;
        if (unreadFolder) *unreadFolder = moved;
    }
    return result;
}

std::vector<InstalledApplicationBRXPtr> systemProfile(const FolderItem& folder, bool prefPanes,
                                                      InstalledApplicationBRX::Size size, bool* complete,
                                                      QString* unreadFolder)
{
    QStringList args{QStringLiteral("-xml"), QStringLiteral("SPApplicationsDataType")};
    if (prefPanes) args << QStringLiteral("SPPrefPaneDataType");
    QString output;
    if (NSTaskBRX::Run(QStringLiteral("/usr/sbin/system_profiler"), args, output, true) != 0) {
        if (complete) *complete = false;
        // The tool names the folder it could not read on its one line of error.
        const QString line = QString::fromLatin1(KnownBundles::kUnreadFolderLine);
        if (unreadFolder && output.startsWith(line)) {
            QString folderShown = output.mid(line.size());
            if (folderShown.endsWith(QLatin1Char(NSTaskBRX::kLineEnd))) folderShown.chop(1);
            if (!folderShown.isEmpty() && !folderShown.contains(QLatin1Char(NSTaskBRX::kLineEnd)))
                *unreadFolder = folderShown;
        }
        return {};
    }
    return ParseSystemProfile(output, folder, size, complete);
}

}  // namespace

FolderItem& HomeDirectory()
{
    static FolderItem home;
    return home;
}

int32_t PercentOf(int64_t value, int64_t total)
{
    if (total == 0) return 100;
    return int32_t(value * 100 / total);
}

bool IsApplicationItem(const FolderItem& item)
{
    if (item.isNull() || !item.exists()) return false;
    if (item.isFolder()) {
        if (!FolderItemExtension::IsBundleBRX(item)) return false;
        const QString name = item.name();
        if (name.size() > 4 && name.endsWith(QLatin1String(".app"), Qt::CaseInsensitive)) return true;
        return hasPackageTypeAPPL(item);
    }
    switch (LaunchServices::FormatOfFile(item)) {
        case LaunchServices::ExecutableFormat::PEF:
            return true;
        case LaunchServices::ExecutableFormat::MachO:
        case LaunchServices::ExecutableFormat::Universal:
            return item.permissions() > 0 && (item.permissions() & 0111) != 0;
        case LaunchServices::ExecutableFormat::Unknown:
            break;
    }
    return false;
}

std::vector<InstalledApplicationBRXPtr> FindBundles(const FolderItem& folder, bool forceWalk, bool otherBundles,
                                                    bool prefPanes, InstalledApplicationBRX::Size size, bool* complete,
                                                    QString* unreadFolder)
{
    if (complete) *complete = true;
    if (unreadFolder) unreadFolder->clear();
    if (!AsksTheSystemProfile(forceWalk)) {
        // What is installed is what the system knows, whichever road asks.
        if (size == InstalledApplicationBRX::Size::NamesOnly && folder.isNull())
            return knownBundles(prefPanes, otherBundles, complete, unreadFolder);
        return WalkForBundles(folder, otherBundles, size, complete);
    }
    return systemProfile(folder, prefPanes, size, complete, unreadFolder);
}

bool AsksTheSystemProfile(bool forceWalk)
{
    return !forceWalk && !CorePreferences::GetPrefsBoolValue(QStringLiteral("DebugScanForAppsManually"));
}

std::vector<InstalledApplicationBRXPtr> ParseSystemProfile(const QString& xml, const FolderItem& folder,
                                                           InstalledApplicationBRX::Size size, bool* complete)
{
    std::vector<InstalledApplicationBRXPtr> result;
    if (complete) *complete = true;
    const CFObject root = UniversalExtension::ToCFArrayBRX(xml);
    if (root.IsNil()) {
        if (complete) *complete = false;
        return result;
    }
    const QString prefix = folder.isNull() ? QString() : FolderItemExtension::UnixPathBRX(folder, false);

    // Only what the records read of a report and of an entry is converted to native
    // values: the profile's dates and names, most of its text, are read by nobody.
    static const PlistValues::KeySet kReportKeys({"_items"});
    static const PlistValues::KeySet kEntryKeys({"has64BitIntelCode", "spprefpane_has64BitIntelCode",
                                                 "runtime_environment", "app_store", "obtained_from", "path",
                                                 "spprefpane_bundlePath", "CFBundleIdentifier", "CFBundleName"});
    // A record of names only reads no more than where the bundle lies and what it is
    // called: those are read from the entry's nodes as they stand.
    const bool namesOnly = size == InstalledApplicationBRX::Size::NamesOnly;
    plist_t tree = root.CopyNode();
    struct TreeFree {
        plist_t tree;
        ~TreeFree()
        {
            if (tree) plist_free(tree);
        }
    } const freeTree{tree};
    std::vector<Dictionary> entries;
    std::vector<InstalledApplicationBRX::ProfileNames> names;
    const uint32_t reportCount = tree ? plist_array_get_size(tree) : 0;
    for (uint32_t r = 0; r < reportCount; ++r) {
        // A report's "_items" when it is an array, and of that its dictionaries.
        const plist_t items = PlistValues::NodeOf(plist_array_get_item(tree, r), kReportKeys);
        if (items && plist_get_node_type(items) == PLIST_ARRAY) {
            const uint32_t count = plist_array_get_size(items);
            for (uint32_t i = 0; i < count; ++i) {
                const plist_t entry = plist_array_get_item(items, i);
                if (plist_get_node_type(entry) == PLIST_DICT) {
                    if (namesOnly)
                        names.push_back(InstalledApplicationBRX::ProfileNamesOf(entry));
                    else
                        entries.push_back(PlistValues::OfKeys(entry, kEntryKeys));
                }
                ThreadBRX::YieldCurrent();
            }
        }
        ThreadBRX::YieldCurrent();
    }
    // A record without a file (a bundle whose path no text states) lies in no folder
    // a caller could name: it is listed only when every folder is asked for.
    const auto inFolder = [&](const InstalledApplicationBRX& record) {
        return folder.isNull() || (!record.File.isNull() && FolderItemExtension::UnixPathBRX(record.File, false)
                                                                    .left(prefix.size())
                                                                    .compare(prefix, Qt::CaseInsensitive) == 0);
    };
    const size_t count = namesOnly ? names.size() : entries.size();
    PrefetchQueue<InstalledApplicationBRXPtr> records(count, [&](size_t i) -> InstalledApplicationBRXPtr {
        auto record = namesOnly ? std::make_shared<InstalledApplicationBRX>(names[i])
                                : std::make_shared<InstalledApplicationBRX>(&entries[i], size);
        return record->Valid() ? record : nullptr;
    });
    for (size_t i = 0; i < count; ++i) {
        InstalledApplicationBRXPtr record = records.Take(i);
        if (record && inFolder(*record)) result.push_back(std::move(record));
        ThreadBRX::YieldCurrent();
    }
    return result;
}

std::vector<InstalledApplicationBRXPtr> WalkForBundles(const FolderItem& folder, bool otherBundles,
                                                       InstalledApplicationBRX::Size size, bool* complete)
{
    if (complete) *complete = true;
    std::deque<FolderItem> queue;
    if (!folder.isNull()) {
        queue.push_back(folder);
    } else {
        queue.push_back(SystemFolders::SystemFolder(QStringLiteral("/Applications")));
        queue.push_back(SystemFolders::SystemFolder(QStringLiteral("/Network/Applications")));
        queue.push_back(SystemFolders::SystemFolder(QStringLiteral("/Developer/Applications")));
        queue.push_back(FolderItemExtension::PathToFolderItemBRX(QStringLiteral("~/Applications")));
    }

    std::vector<FolderItem> candidates;
    while (!queue.empty()) {
        const FolderItem entry = std::move(queue.front());
        queue.pop_front();
        if (!entry.isNull() && entry.exists() && isVisible(entry)) {
            if (entry.isFolder()) {
                if (FolderItemExtension::IsBundleBRX(entry)) {
                    if (otherBundles || IsApplicationItem(entry)) candidates.push_back(entry);
                } else {
                    entry.setLastErrorCode(0);
                    std::vector<FolderItem> children = entry.children();
                    // A folder that cannot be read hides what it holds: the list is
                    // then not the whole list.
                    if (complete && (!entry.isReadable() || entry.lastErrorCode() != 0)) *complete = false;
                    for (FolderItem& child : children) {
                        if (child.exists())
                            queue.push_back(std::move(child));
                        else if (complete && isVisible(child))
                            // Listed, then not there to look at (no right to, or gone
                            // since): what it is is unknown as well.
                            *complete = false;
                        ThreadBRX::YieldCurrent();
                    }
                }
            } else if (IsApplicationItem(entry)) {
                candidates.push_back(entry);
            }
        }
        ThreadBRX::YieldCurrent();
    }

    std::vector<InstalledApplicationBRXPtr> result;
    PrefetchQueue<InstalledApplicationBRXPtr> records(
        candidates.size(), [&candidates, size](size_t i) { return validRecord(candidates[i], size); });
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (InstalledApplicationBRXPtr record = records.Take(i)) result.push_back(std::move(record));
        ThreadBRX::YieldCurrent();
    }
    return result;
}

std::vector<InstalledApplicationBRXPtr> SpotlightApplications(ThreadBRX& worker, InstalledApplicationBRX::Size size)
{
    worker.LastMajorStatus = QStringLiteral("Querying Spotlight...");
    worker.LastMinorStatus = QStringLiteral("Please wait...");
    worker.RequestGUIUpdate(true);

    worker.SpotlightBegan = false;
    worker.SpotlightQuery = ThreadBRX::kApplicationsQuery;
    worker.SpotlightResults.clear();
    worker.SuspendForReason(ThreadBRX::kReasonSpotlight);

    worker.LastMajorStatus = QStringLiteral("Processing Found Items...");
    worker.LastMinorStatus = QStringLiteral("Please wait...");
    worker.RequestGUIUpdate(true);

    std::vector<InstalledApplicationBRXPtr> result;
    const QStringList paths = worker.SpotlightResults;
    const int64_t last = int64_t(paths.size()) - 1;
    PrefetchQueue<InstalledApplicationBRXPtr> records(
        size_t(paths.size()), [&paths, size](size_t i) { return validRecord(FolderItem(paths[qsizetype(i)]), size); });
    for (int64_t i = 0; i <= last; ++i) {
        if (worker.AskedToStop) break;
        const FolderItem item(paths[qsizetype(i)]);
        {
            InstalledApplicationBRXPtr record = records.Take(size_t(i));
            if (record) {
                // The display name: the Finder shows a ":" of a file-system name as "/".
                worker.LastMinorStatus = item.name().replace(QLatin1Char(':'), QLatin1Char('/'));
                worker.ProgressMaximum = 100;
                worker.ProgressValue = PercentOf(i, last);
                worker.RequestGUIUpdate(false);
                result.push_back(std::move(record));
            }
        }
        worker.Yield();
    }
    return result;
}

}  // namespace SharedEngine
