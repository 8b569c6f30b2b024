#pragma once
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/core/fs/FolderItem.h"
#include "platform/core/values/CFObject.h"

class PictureBRX;

// The file record of a found item of Type 0: the file or folder itself and a
// snapshot of it taken when the item was made (names, kind, dates, path), with the
// size and item count that TRFoundItem::RecalculateSize computes. The snapshot is
// never refreshed, so sorting and drawing a list never touch the disk; only
// UnixPath and the icons look at the disk again.
class TRFound_FileInfo {
public:
    uint64_t Size = 0;
    QString Name;
    int32_t Count = 0;
    FolderItem Source;
    QString DisplayName;
    bool EmptyIfFile = false;
    bool ForceRemoveAsAdmin = false;
    QString DisplayKind;
    QString CachedUnixPath;
    // Total seconds of the framework's date (since 1904-01-01 GMT); 0 when none.
    double DateCreatedDouble = 0;
    double DateModifiedDouble = 0;

    // One helper-tool command that deletes the folder or file (or empties the file
    // with the helper script "truncate_file.sh"), as the dictionary of an erase
    // command record. Throws std::runtime_error "Failed to load helper script '…'"
    // when that script is missing.
    CFObject GetRootOperation() const;

    // The icons at 16 and 32 points, made on first request and then kept. Main thread
    // only (defined in the scan's GUI library, pl_scan_gui).
    std::shared_ptr<PictureBRX> Get16pxIcon();
    std::shared_ptr<PictureBRX> Get32pxIcon();
    void SetCachedIcon16(std::shared_ptr<PictureBRX> picture) { CachedIcon16 = std::move(picture); }
    void SetCachedIcon32(std::shared_ptr<PictureBRX> picture) { CachedIcon32 = std::move(picture); }

    // The current path of Source while it exists, else the path it had when the item
    // was made; empty when there is no Source.
    QString UnixPath() const;

    // False when Source has no parent folder or that folder is missing; otherwise true
    // unless the parent folder's name contains "Disabled" in any letter case.
    bool FileStateEnabled() const;

    // The Finder-like kind text of an item ("Folder", "Application", "Alias", a file
    // type's description, "Document").
    static QString KindOf(const FolderItem& item);
    // The same for an item whose type (st_mode bits) the caller has read, and for a
    // folder whether it is a bundle when the caller knows (asked here otherwise).
    static QString KindOf(const FolderItem& item, uint32_t mode, std::optional<bool> isBundle = std::nullopt);

private:
    std::shared_ptr<PictureBRX> CachedIcon32;
    std::shared_ptr<PictureBRX> CachedIcon16;
};
using TRFound_FileInfoPtr = std::shared_ptr<TRFound_FileInfo>;
