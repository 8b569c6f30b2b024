#pragma once
#include <QString>
#include <QStringList>

#include <plist/plist.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/fs/FolderItem.h"
#include "platform/core/values/Dictionary.h"
#include "scan/TRFoundItem.h"

class InstalledApplicationBRX;
using InstalledApplicationBRXPtr = std::shared_ptr<InstalledApplicationBRX>;

// One application on disk as the scans and panes see it: its file, the facts read
// from its bundle, the facts only the system profile reports, the Launch Services
// flags, its size and the found items that belong to it. Built from a system
// profile entry or from a file item, on a scan thread or (for a drop) on the main
// thread; filled by the one thread that creates it and read by others only after
// that thread has handed it over.
class InstalledApplicationBRX {
public:
    // Whether loading measures the bundle (BundleSize). A caller that reads only the
    // identifier and names skips the walk of the whole bundle; BundleSize stays 0.
    // NamesOnly goes further, for a caller that reads nothing but File, BundleID and
    // Name (and Valid): what is installed, not what the lists show. Every entry the
    // profile lists gives a record, wherever the bundle lies (the system's Library and
    // System, a hidden folder): its files are not left over. A profile entry that
    // states the bundle's identifier and name
    // ("CFBundleIdentifier" and "CFBundleName", which our profile tool reports from
    // the Info.plist it has read) is taken at its word, and neither the Info.plist
    // nor the executable is read again; every other fact stays at its default. An
    // entry that states no path at all (our profile tool leaves out a path that no
    // text can state, one whose bytes are not UTF-8) gives a record without a File
    // that holds what the entry states: its identifier, and its name (CFBundleName,
    // else the "_name" it is shown by). Such an application is installed all the same;
    // where its entry states no identifier (the tool could not read its Info.plist,
    // or the identifier is no text the report can state), BundleIDUnreadable is set.
    // An entry whose path no longer leads to a bundle counts by what it states, as one
    // without a path does.
    enum class Size { Measured, NotNeeded, NamesOnly };

    // From one entry of the system profile's application or preference-pane list.
    // A nil entry leaves an empty record whose Valid is false.
    explicit InstalledApplicationBRX(const Dictionary* entry, Size size = Size::Measured);
    // What a record of Size::NamesOnly reads of a profile entry: where the bundle lies
    // (its "path", else its "spprefpane_bundlePath"), its identifier and name when the
    // entry states both, and the name it is shown by ("_name"), which stands for the
    // file's name where the entry states no path.
    struct ProfileNames {
        std::optional<QString> path;
        QByteArray pathBytes;  // "path_bytes": the path of an entry that states none as text
        std::optional<QString> identifier;
        std::optional<QString> name;
        std::optional<QString> shownName;
    };
    // Those of an entry as its property-list node holds them, read without converting
    // the rest of it: what the entry's dictionary would give.
    static ProfileNames ProfileNamesOf(plist_t entry);
    // The same record as the entry's dictionary gives with Size::NamesOnly.
    explicit InstalledApplicationBRX(const ProfileNames& entry);
    // From a file item; the second flag is not used. Every caller passes true, true.
    InstalledApplicationBRX(const FolderItem& item, bool filter, bool secondFlag, Size size = Size::Measured);

    FolderItem File;
    FolderItem ExecutableFile;
    QString BundleID;
    // The bundle's identifier cannot be learnt: its Contents/Info.plist stands there
    // (a link too) but no property-list dictionary could be read from it, or the
    // profile entry of a bundle without a path states none. BundleID is then empty
    // without meaning "none". A bundle without an Info.plist, or whose Info.plist
    // holds no identifier, has none, which is known: this stays false.
    bool BundleIDUnreadable = false;
    QString MacType;
    QString MacCreator;
    QString DevelopmentRegion;
    FolderItem InternalResourceFolder;
    FolderItem InternalSupportFolder;
    FolderItem InternalSharedFrameworksFolder;
    FolderItem InternalPrivateFrameworksFolder;
    FolderItem InternalPluginsFolder;
    bool IsBundle = false;
    int32_t Version = 0;
    QString Name;
    bool IsClassicMacOSApp = false;
    bool IsNativeCarbonOrCocoaApp = false;
    QString MinimumSystemVersion;
    QString ShortVersion;
    bool RequiresiOS = false;
    bool Has64Bit = false;
    QString RuntimeEnvironment;
    bool FromAppStore = false;
    std::vector<TRFoundItemPtr> RelatedFiles;
    double BundleSize = 0;
    // The bundle's path as the file system's bytes, for a names-only record of a
    // profile entry that states it only so (a path that is not text): never a File,
    // which would be read as its neighbour's, but what a message names it by.
    QByteArray UnstatedPath;

    // Whether loading succeeded: the item existed and, with the filter on, lies
    // outside the system's /System and /Library and is visible together with every
    // folder that encloses it. A names-only record is valid when its entry names an
    // installed bundle, wherever that lies (its path, an identifier or a name).
    bool Valid() const { return _IsValid; }

    // The processor architectures of the executable as the file-type tool names
    // them, in its order; empty when nothing could be read. Sets IsClassicMacOSApp
    // for a "classic" runtime (never clears it). With the runtime fallback, an empty
    // list is filled from the profile facts.
    QStringList GetArchitectures(bool useRuntimeFallback);

    // Replaces RelatedFiles by the items of the user's folders whose names begin with
    // the application's bundle identifier or its file's name without extension:
    // items directly in the home folder and in each of its folders, and up to three
    // levels below its Library folder. Items directly in Library or Documents are
    // listed twice (the scan removes repeated paths).
    void FindRelated();
    // The same over the locations read once for a scan of many applications
    // (TRFoundItem::ListRelatedLocations of RelatedLocations).
    void FindRelated(const TRFoundItem::RelatedListing& listing);

    // The search locations, in order: each item directly in the home folder, the
    // Library folder, the Documents folder, then each readable folder of Library
    // followed by its readable folders.
    static std::vector<FolderItem> RelatedLocations();
    // The candidates: each item of a location that is a folder (in name order, links
    // not followed), each other location itself.
    static std::vector<FolderItem> RelatedCandidates();

    // The text after which a line of the file-type tool describes the file: the path
    // as the tool prints it (control characters and bytes that are not UTF-8 as a
    // backslash and three octal digits).
    static QString PrintedToolPath(const QString& path);
    // The architectures named by the output of "/usr/bin/file -h <executablePath>".
    static QStringList ParseFileToolOutput(const QString& output, const QString& executablePath);

private:
    // What a profile entry states of the bundle's Info.plist.
    struct StatedNames {
        QString identifier;
        QString name;
    };
    bool LoadFileDetails(const FolderItem& item, bool filter, Size size, const StatedNames* stated = nullptr);
    // A names-only record of a profile entry (see Size::NamesOnly).
    void TakeProfileNames(const ProfileNames& entry);
    // A names-only record of an entry that states no path: what it states, or nothing.
    bool TakeNamesWithoutPath(const std::optional<QString>& identifier, const std::optional<QString>& name,
                              const std::optional<QString>& shownName);
    void LoadBundleFacts();

    bool _IsValid = false;
};
