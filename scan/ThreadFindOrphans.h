#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "core/process/ThreadBRX.h"
#include "platform/core/fs/FolderItem.h"
#include "scan/LaunchServices.h"
#include "scan/TRFoundItem.h"

// The leftover scan behind the Leftovers pane: finds the files and folders that
// applications no longer installed have left in ten common places of the account.
//
//  1. The installed identifiers and names come from the installed bundles (the system
//     profile, preference panes included).
//  2. Every entry of the ten locations whose name is a reverse-DNS identifier (or a
//     property list that is none) gives a candidate; the candidates that no installed
//     application accounts for are the orphans, each with a match word.
//  3. Every entry whose name equals a match word, or which itself parses and begins
//     with an orphan identifier and ".", becomes a found item with its size.
//
// Never listed: an entry whose own identifier an installed application accounts for,
// anything holding "com.apple", ".DS_Store", the locations themselves and the standard
// folders of the account, and names the file system holds in bytes that are not UTF-8.
//
// Never offered either: what ProtectedFolders guards (shared folders of a Library,
// the system's folders, anything holding the home), and anything a location that is
// a link leads to outside the home and the system's shared folder.
//
// When the installed applications cannot be listed (the profile tool fails or gives
// no list, the walk cannot read a folder), nothing is listed and the scan ends with
// the status "Failed!": every installed application's files would look left over.
//
// The pane reads xFoundItems while the worker is suspended or after it has ended; all
// items are checked at the end. Stopping is by KillBRX only.
class ThreadFindOrphans : public ThreadBRX {
public:
    std::vector<TRFoundItemPtr> xFoundItems;

    // Parses a name into a reverse-DNS identifier and its product part (what follows
    // the domain and vendor). With a file item its name is parsed (a file's extension
    // and a bundle's extension are dropped; fewer than four parts fail); without one,
    // the text is a bare identifier (fewer than three parts fail). Trailing
    // "savedState", "LSSharedFileList" and "debug" parts are dropped. A property list
    // whose first part is no top-level domain gives true with an empty identifier and
    // the name without extension as its product. A name with nothing after its domain
    // gives false. Letter case is ignored and kept.
    static bool GetFileBundleID(const FolderItem& file, const QString& name, QString& identifier, QString& product);

    // Adds the companion identifiers and names of a few products that keep auxiliary
    // files under other names.
    static void PopulateExtraInstalled(QStringList& installedIdentifiers, QStringList& installedNames);

    // Whether the text is one of the top-level domains the parser knows (letter case
    // ignored).
    static bool IsTopLevelDomain(const QString& text);
    static int TopLevelDomainCount();

    // The ten locations, in scan order, for the given home folder; an entry is nil when
    // it cannot be resolved.
    static std::vector<FolderItem> CommonLocations(const FolderItem& home);

protected:
    void Event_Run() override;

private:
    // A list of texts searched without regard to letter case, in the order added.
    class TextList {
    public:
        bool Contains(const QString& text) const { return m_folded.contains(text.toCaseFolded()); }
        bool ContainsFolded(const QString& folded) const { return m_folded.contains(folded); }
        void AddIfMissing(const QString& text);
        void Append(const QString& text);
        void RemoveBlank();
        QStringList& Items() { return m_items; }
        void Rebuild();

    private:
        QStringList m_items;
        QSet<QString> m_folded;
    };

    // True when an installed application accounts for the identifier (the candidate
    // tests of the scan).
    bool AccountedFor(const QString& candidate);
    // GetFileBundleID with the item's test "its last part is an extension" (a file,
    // or a bundle) supplied by the caller, who may know the answer already; it is
    // asked only of names with enough parts to matter.
    static bool ParseName(const FolderItem& file, const QString& name, const std::function<bool()>& lastPartIsExtension,
                          QString& identifier, QString& product);
    bool KnownToLaunchServices(const QString& bundleID);
    std::vector<FolderItem> UsableLocations(const FolderItem& home) const;
    QSet<QString> RefusedNamesIn(const FolderItem& location, const QString& homePath) const;

    // One entry of a location: its name in the file system's bytes, as text and
    // case-folded (the listing order and every name test), and what pass 2 made of it.
    struct Entry {
        QByteArray nativeName;
        QString name;
        QString folded;
        unsigned char type = 0;   // as the listing gives it (DT_UNKNOWN where it does not say)
        signed char bundle = -1;  // whether this folder is a bundle; -1 while nobody asked
        bool parsedInPass2 = false;
        QString identifier;  // empty when the name gave none
    };
    // A location opened once for its pass: its names are read through it and its
    // entries are asked about relative to it. -1 when it cannot be opened.
    static int OpenLocation(const FolderItem& location);
    // A folder's names in the order the file system gives them (empty when it cannot
    // be read).
    // types: each name's type as the listing gives it.
    static std::vector<QByteArray> ReadNames(int folderFd, std::vector<unsigned char>* types = nullptr);
    // Whether a folder entry is a bundle, asked once and kept in the entry.
    static bool IsBundleEntry(int folderFd, Entry& entry);
    // GetFileBundleID of an entry of the open location, with the disk asked only
    // what the listing did not say. exists: false when the entry has gone (nothing
    // is parsed then).
    static bool ParseEntry(int folderFd, const FolderItem& location, Entry& entry, bool& exists, QString& identifier,
                           QString& product);
    // The entries of those names in the order of FolderItem::children.
    static std::vector<Entry> ListEntries(const std::vector<QByteArray>& names,
                                          const std::vector<unsigned char>& types);
    // What pass 2 read of a location.
    struct Listing {
        std::vector<QByteArray> names;  // as read
        std::vector<Entry> entries;
    };
    // The folder read again, each entry that pass 2 saw keeping what pass 2 made of it
    // (taken from pass2, which is left empty when the folder is unchanged).
    static std::vector<Entry> Relisted(int folderFd, Listing& pass2);

    TextList m_installedIds;
    TextList m_installedNames;
    QSet<QString> m_installedPaths;  // of the installed applications whose identifiers are known
    QHash<QString, bool> m_accountedFor;
    std::optional<LaunchServices::BundleIdentifierIndex> m_launchServices;
    std::vector<FolderItem> m_locations;
};
