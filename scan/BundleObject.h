#pragma once
#include <QString>

#include <cstdint>
#include <optional>

#include "platform/core/fs/FolderItem.h"
#include "platform/core/values/CFObject.h"
#include "platform/core/values/InfoPlistFile.h"
#include "scan/BundleInfoCache.h"

// What the system reads of a bundle through the kit's bundle object: its Info
// dictionary, identifier, executable and internal folders. Every answer comes from
// the folder's own Contents, and no answer ever points outside the bundle: the
// executable's name is taken only as a plain file name. The Info dictionary comes
// through the scan's BundleInfoCache when one is current.
class BundleObject {
public:
    // An Info.plist is a few kilobytes; anything larger than this is not read.
    static constexpr int64_t kMaxInfoPlistBytes = BundleInfoCache::kMaxInfoPlistBytes;

    // The bundle object of an existing folder; nullopt for anything else (no object
    // can be made for it).
    static std::optional<BundleObject> FromFolder(const FolderItem& folder);

    const FolderItem& Folder() const { return m_folder; }
    // Contents/Info.plist when it is a property list with a dictionary at its root;
    // nil otherwise.
    const CFObject& InfoDictionary() const { return m_info; }
    // Whether an Info.plist stands there (a link too) but no dictionary could be read
    // from it: the bundle's identifier cannot be learnt. A bundle without one has
    // none, which is known.
    bool InfoUnreadable() const { return m_infoStatus == InfoPlistFile::Status::Unreadable; }
    // CFBundleIdentifier when it is a text; empty otherwise.
    QString BundleIdentifier() const;
    // Contents/MacOS/<CFBundleExecutable> (the bundle's name without extension when
    // the key is missing or no text) when it exists; nil otherwise.
    FolderItem ExecutableFile() const;
    // The internal folders, whether or not they exist.
    FolderItem ResourcesFolder() const { return contents("Resources"); }
    FolderItem SharedSupportFolder() const { return contents("SharedSupport"); }
    FolderItem SharedFrameworksFolder() const { return contents("SharedFrameworks"); }
    FolderItem PrivateFrameworksFolder() const { return contents("Frameworks"); }
    FolderItem BuiltInPlugInsFolder() const { return contents("PlugIns"); }

private:
    BundleObject() = default;
    FolderItem contents(const char* name) const;
    QString infoString(const char* key) const;

    FolderItem m_folder;
    CFObject m_info;
    InfoPlistFile::Status m_infoStatus = InfoPlistFile::Status::Missing;
};
