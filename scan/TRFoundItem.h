#pragma once
#include <sys/stat.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/fs/FolderItem.h"
#include "platform/core/values/CFObject.h"
#include "platform/core/values/Variant.h"
#include "scan/TRFound_FileInfo.h"
#include "scan/TRFound_Prefs.h"

class ErrorMessageBRX;
class PictureBRX;
class TRFoundItem;
using TRFoundItemPtr = std::shared_ptr<TRFoundItem>;

// One removable thing a scan found, the record every result list shows as a row
// and the erase consumes. Type 0 is a file or folder (the only type the scans
// make), Type 1 a preference key, Type 2 a helper script, Type 3 a built-in
// cleaning operation; the last three belong to the removal rules.
//
// Items are shared (TRFoundItemPtr): a scan's result array, a list row and a
// parent's RelatedFiles may hold the same item. A scan thread builds them and hands
// them over when it has ended; after that only UserEnabled, RelatedFiles and the
// icon caches change.
class TRFoundItem {
public:
    enum ItemType : int32_t { kFile = 0, kPrefsKey = 1, kExternalScript = 2, kCustomOperation = 3 };

    // A new item: Type 0 without records.
    TRFoundItem() = default;
    // The file constructor: a Type 0 item for the file (which must not be nil:
    // std::invalid_argument), with its snapshot, and its size when computeSize.
    // forceRemoveAsAdmin false still marks a file that the user cannot write.
    TRFoundItem(const FolderItem& file, bool emptyIfFile, bool forceRemoveAsAdmin, bool computeSize);
    // The same for a file whose facts the caller has just read (one statx without
    // following a link, asked for at least STATX_TYPE | STATX_SIZE | STATX_MTIME and
    // STATX_BTIME): the item takes its kind, dates and a file's size from them
    // instead of asking the disk again. The result is the same as the constructor
    // above gives for the file as those facts describe it. isBundle: for a folder,
    // whether it is a bundle, when the caller has asked already.
    TRFoundItem(const FolderItem& file, const struct statx& facts, bool emptyIfFile, bool forceRemoveAsAdmin,
                bool computeSize, std::optional<bool> isBundle = std::nullopt);
    // A Type 1 item for a preference key: a key whose bytes are not UTF-8 as
    // DecodeKeyName reads it, so that it names those bytes (GetEnglishName shows U+FFFD).
    TRFoundItem(const QString& domain, const QString& key, bool domainIsPath);

    static TRFoundItemPtr MakeFile(const FolderItem& file, bool emptyIfFile, bool forceRemoveAsAdmin, bool computeSize)
    {
        return std::make_shared<TRFoundItem>(file, emptyIfFile, forceRemoveAsAdmin, computeSize);
    }
    static TRFoundItemPtr MakeFile(const FolderItem& file, const struct statx& facts, bool emptyIfFile,
                                   bool forceRemoveAsAdmin, bool computeSize,
                                   std::optional<bool> isBundle = std::nullopt)
    {
        return std::make_shared<TRFoundItem>(file, facts, emptyIfFile, forceRemoveAsAdmin, computeSize, isBundle);
    }
    // A Type 3 item from a custom-operation rule: reads its CommandID.
    template <class CustomOperationRule>
    static TRFoundItemPtr FromCustomOperation(const CustomOperationRule& operation)
    {
        auto item = std::make_shared<TRFoundItem>();
        item->Type = kCustomOperation;
        item->SourceCustomCommandUID = operation.CommandID;
        return item;
    }
    // A Type 2 item from an external-script rule: reads its CommandFileName and
    // RequiresRoot.
    template <class ExternalScriptRule>
    static TRFoundItemPtr FromExternalScript(const ExternalScriptRule& script)
    {
        auto item = std::make_shared<TRFoundItem>();
        item->Type = kExternalScript;
        item->SourceExternalScriptName = script.CommandFileName;
        item->SourceExternalScriptRequiresRoot = script.RequiresRoot;
        return item;
    }

    // The small fields together: a scan makes one item for every row it lists.
    int32_t Type = kFile;
    bool UserEnabled = false;
    bool SourceExternalScriptRequiresRoot = false;
    bool UserShouldNotSelect = false;
    TRFound_FileInfoPtr SourceFile;
    QString SourceCustomCommandUID;
    TRFound_PrefsPtr SourcePrefs;
    QString SourceExternalScriptName;
    std::vector<TRFoundItemPtr> RelatedFiles;
    // The owner's reference: application items keep their InstalledApplicationBRX.
    Variant Tag;

    // Recomputes Size and Count of a Type 0 item (any other type: nothing).
    void RecalculateSize();
    // The row title.
    QString GetEnglishName() const;
    // Types 1-3: the rule family's picture; Type 0: the file's 16-point icon. Main
    // thread only (pl_scan_gui).
    std::shared_ptr<PictureBRX> GetActual16pxIcon() const;

    // Replaces RelatedFiles by new items (with their sizes) for the candidates whose
    // name begins, in any letter case, with this application's bundle identifier (up
    // to a boundary: NameBeginsWithIdentifier) or with its file's name without
    // extension. Candidates keep their order; a
    // candidate given twice is added twice. Never offered: a missing candidate, one
    // whose name the file system holds in bytes that are not UTF-8 (its path could
    // not be handed on as text), what IsOfferableFound refuses, and items of the
    // system's own identifier space ("com.apple.") for an application outside it.
    // A Type 0 item only.
    void ResolveRelated(bool bundlesOnly, const std::vector<FolderItem>& candidates);

    // The same as ResolveRelated over the items of the locations, in the order
    // FindRelated gives them (a folder contributes its items in name order, links not
    // followed; anything else contributes itself), but reading only names: a folder's
    // listing is never turned into file items, only its matches are.
    void ResolveRelatedInLocations(bool bundlesOnly, const std::vector<FolderItem>& locations);

    // The locations of a related-item search read once, so that the searches of many
    // applications cost one reading of each folder between them. A folder keeps its
    // names in its listing's order; anything else only itself.
    struct RelatedListing {
        struct Location {
            FolderItem item;
            bool isFolder = false;
            QByteArray names;          // each name followed by a NUL
            std::vector<uint32_t> at;  // where each name begins in names
        };
        std::vector<Location> locations;
    };
    // Missing locations are left out, as the searches skip them.
    static RelatedListing ListRelatedLocations(const std::vector<FolderItem>& locations);
    // The same as ResolveRelatedInLocations over locations read earlier.
    void ResolveRelatedInListing(bool bundlesOnly, const RelatedListing& listing);

    // Whether an item may be offered for erasing at all, whatever scan or drop
    // produced it: it exists, its path is held in UTF-8 (a path that is not could not
    // be handed on as text: the erase would name another file), and it is none of
    // the folders that are never offered ("/", the system's top and shared folders,
    // the home and its standard folders, what the system keeps in a Library, or a
    // folder holding any of them: ProtectedFolders). homePath empty: the current
    // user's home.
    static bool IsOfferable(const FolderItem& item, const QString& homePath = {});
    // The same for an item a scan found in its locations, which must moreover lie,
    // with the links on its way resolved, inside the home folder or inside one of
    // the system locations the scan itself names: a location that is a link cannot
    // lead the scan out to another place.
    static bool IsOfferableFound(const FolderItem& item, const QString& homePath,
                                 const QStringList& systemLocations = {});

    // -1, 0 or 1: by Type, then by the type's key.
    int32_t Operator_Compare(const TRFoundItem& other) const;
    // True when this Type 0 item's path equals an entry or begins with one (letter
    // case ignored).
    bool ExistsInExclusions(const QStringList& exclusions) const;
    // The generic Library locations of the user and of the system, expanded.
    static std::vector<FolderItem> GetGenericScanLocations();

    // Removes the item in-process through the removal rule of its type; the
    // executor adds its records to errors and sets needsAdministrator when it
    // declined for want of rights. False for a type without executor.
    bool Execute(std::vector<ErrorMessageBRX>& errors, bool& needsAdministrator);
    // One helper-tool command that runs the item's helper script. Throws
    // std::runtime_error "Failed to export helper script '…'" when it is missing.
    CFObject GetExternalScriptRootOperation() const;

    // The start of a name matches x: its first x.size() characters equal x without
    // regard to letter case. An empty x never matches.
    static bool NameBeginsWith(const QString& name, const QString& prefix);
    // The same for an identifier, which must end at a boundary of the name: the
    // character after it, if any, is no letter or digit. "com.vendor.app" begins
    // "com.vendor.app.helper.plist" and "com.vendor.app-beta"; "com.a" begins neither
    // "com.apple.finder.plist" nor "com.ab.tool".
    static bool NameBeginsWithIdentifier(const QString& name, const QString& identifier);

private:
    // The size and count of a folder item, by one walk of the folder.
    void MeasureFolder();
};
