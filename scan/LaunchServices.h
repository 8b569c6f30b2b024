#pragma once
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

#include "platform/core/fs/FolderItem.h"

// Stands in for the Launch Services answers the system asks for: an item's flags
// (a Classic application, a native application) and the application that owns a
// bundle identifier. Classic means a PEF executable ("Joy!peff"); native means a
// Mach-O or universal executable. The executable of a bundle is the one its Info
// dictionary names; a plain file is its own executable.
namespace LaunchServices {

struct ItemInfo {
    bool IsClassic = false;
    bool IsNativeApplication = false;
};

// The request value that asks for every item flag.
constexpr int kRequestAllFlags = 16;

// The flags of an existing item; nullopt when the item is nil or missing (no answer).
std::optional<ItemInfo> GetItemInfo(const FolderItem& item, int request = kRequestAllFlags);
// The flags of an item whose executable the caller has found already (nil: none).
ItemInfo InfoOfExecutable(const FolderItem& executable);

enum class ExecutableFormat { Unknown, MachO, Universal, PEF };
// The format of a file by its first bytes; links are not followed.
ExecutableFormat FormatOfFile(const FolderItem& file);

// Bundle identifiers of the applications the system knows (KnownBundles: the
// application folders, the system's Library and System and the home's Library, at
// any depth and inside other bundles, whatever bytes the paths hold), letter case
// ignored; the first application found for an identifier owns it.
class BundleIdentifierIndex {
public:
    // Walks the places now (on the calling thread, a worker's yield points included).
    // skipped: applications whose identifiers the caller holds already and looks up
    // before asking the index (by path, as text); their Info.plists are not read
    // again. An application whose path is not UTF-8 is never taken for one of them.
    void Build(const QSet<QString>& skipped = {});
    // The application for the identifier; nil when none is known.
    FolderItem ApplicationForBundleID(const QString& bundleID) const;
    // Records an application for an identifier that has none yet.
    void Add(const QString& bundleID, const FolderItem& application);
    // Records the running application under its own identifier: Launch Services knows
    // every application that has run, wherever it lies.
    void AddRunningApplication();
    int Count() const { return int(m_apps.size()); }

private:
    QHash<QString, FolderItem> m_apps;
};

}  // namespace LaunchServices
