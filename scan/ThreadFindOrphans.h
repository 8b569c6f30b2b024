#pragma once
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/process/ThreadBRX.h"
#include "platform/core/fs/FolderItem.h"
#include "scan/LaunchServices.h"
#include "scan/PrefetchQueue.h"
#include "scan/TRFoundItem.h"

// The leftover scan behind the Leftovers pane: finds the files and folders that
// applications no longer installed have left in ten common places of the account.
//
//  1. The installed identifiers and names come from the installed bundles (the system
//     profile, preference panes included), wherever they lie and whatever bytes their
//     paths hold: a bundle the lists leave out (in the system's Library) counts, and
//     one the profile names without a path counts by its identifier and name. The
//     profile is Launch Services' knowledge too: its applications answer the Launch
//     Services test of pass 2 without another walk.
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
// So it ends when an installed bundle's identifier cannot be learnt (its Info.plist
// stands there but gives no dictionary by the one rule of InfoPlistFile): that
// bundle's own files would look left over. The status names it by its whole path.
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

    // What GetFileBundleID makes of a plain ASCII name, as slices of it: the scan
    // parses the names of its locations as the file system's bytes, without making
    // texts. The identifier is identifierHead, then "." and identifierTail when
    // hasTail (an empty vendor part leaves a gap in the name).
    struct AsciiParts {
        std::string_view product;
        std::string_view identifierHead;
        std::string_view identifierTail;
        bool hasTail = false;
        bool HasIdentifier() const { return !identifierHead.empty(); }
        std::string Identifier() const;
    };
    // The same answer as GetFileBundleID for a name of ASCII characters only: item
    // says whether it is an item's name (else a bare identifier), and
    // lastPartIsExtension (a file, or a bundle) is asked at most once, and only where
    // the answer changes the result.
    static bool ParseAsciiName(std::string_view name, bool item, const std::function<bool()>& lastPartIsExtension,
                               AsciiParts& parts);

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
    // Texts held as the UTF-8 bytes of their case-folded form, packed one after the
    // other, each with a small value. The scan's sets of identifiers run to as many
    // entries as its locations hold names; this keeps each to a few tens of bytes, and
    // is asked with slices of a name, which need not become texts first.
    class FoldedTable {
    public:
        // The value kept with the text, or -1 when it is not there.
        int Find(std::string_view folded) const;
        bool Contains(std::string_view folded) const { return Find(folded) >= 0; }
        // Adds the text (unless it is there) with the value.
        void Insert(std::string_view folded, uint8_t value = 0);
        // Gives back the room kept for more texts.
        void Settle();
        void Clear();

    private:
        static uint64_t HashOf(std::string_view text);
        void Grow();
        // Each text as its length (two bytes), its value (one byte) and its bytes.
        std::string m_bytes;
        // Open addressing: where the text begins in m_bytes plus one (0: free) in the
        // low half, part of its hash in the high half.
        std::vector<uint64_t> m_slots;
        size_t m_count = 0;
    };

    // A list of texts searched without regard to letter case, in the order added.
    class TextList {
    public:
        bool Contains(const QString& text) const { return m_folded.contains(text.toCaseFolded()); }
        bool ContainsFolded(const QString& folded) const { return m_folded.contains(folded); }
        // The same for a text of ASCII characters, given in lower case.
        bool ContainsAscii(std::string_view lowered) const { return m_ascii.Contains(lowered); }
        void AddIfMissing(const QString& text);
        void Append(const QString& text);
        void RemoveBlank();
        QStringList& Items() { return m_items; }
        void Rebuild();

    private:
        void Index(const QString& text);
        QStringList m_items;
        QSet<QString> m_folded;
        FoldedTable m_ascii;  // the case-folded texts that are plain ASCII
    };

    // One name of a location as read: where its bytes lie in the listing, its type as
    // the listing gives it (DT_UNKNOWN where it does not say), whether it is a bundle
    // (-1 while nobody asked), and for a name that is not plain ASCII its case-folded
    // text. An ASCII name's first 16 bytes in lower case, as two numbers that compare
    // as the bytes do, settle most comparisons of the listing's sort.
    struct Name {
        uint64_t head[2] = {0, 0};
        uint32_t at = 0;
        uint16_t size = 0;
        unsigned char type = 0;
        signed char bundle = -1;
        int32_t folded = -1;  // index into Listing::folded; -1 for a plain ASCII name
    };
    // A location's names, in the order of FolderItem::children. ASCII names are tested
    // as bytes in lower case; the others as texts, as the listing's order has them.
    // The bytes lie in blocks of 64 KiB that are never moved: a folder of 20,000
    // names takes little more than their length, however its reading grows.
    struct Listing {
        static constexpr size_t kBlockSize = size_t(1) << 16;
        std::vector<std::unique_ptr<char[]>> blocks;
        size_t used = 0;  // of the last block
        std::vector<Name> names;
        std::vector<QString> folded;
        // Keeps the name, followed by a NUL; gives where it begins.
        uint32_t Add(std::string_view name);
        std::string_view NativeOf(const Name& n) const { return {blocks[n.at >> 16].get() + (n.at & 0xFFFF), n.size}; }
    };

    // The candidate tests, and whether an installed application accounts for an
    // identifier. A candidate of ASCII characters is tested as bytes; the answer is
    // the same as the text's. Answers are kept by the case-folded candidate, and the
    // first stands for every later candidate that folds alike, as the scan has always
    // answered: two such candidates written differently can differ in what Launch
    // Services knows of them, or in whether their first part is a domain ("\u212A"
    // folds to "k" but upper-cases to itself). All ASCII candidates that fold alike get
    // one answer, so theirs are kept only while m_exactOrder holds (there may be
    // others that fold alike); the others' always.
    bool AccountedFor(const QString& candidate);
    bool AccountedForAscii(std::string_view candidate);
    bool AccountedForAsciiUncached(std::string_view candidate, std::string_view lowered);
    // GetFileBundleID with the item's test "its last part is an extension" (a file,
    // or a bundle) supplied by the caller, who may know the answer already; it is
    // asked only of names with enough parts to matter.
    static bool ParseName(const FolderItem& file, const QString& name, const std::function<bool()>& lastPartIsExtension,
                          QString& identifier, QString& product);
    bool KnownToLaunchServices(const QString& bundleID);
    std::vector<FolderItem> UsableLocations(const FolderItem& home) const;
    // The standard folders of the account and the scan locations, each as its folder's
    // path and its own name (case-folded); and of them the names of those that lie
    // directly in a location.
    std::vector<std::pair<QString, QString>> RefusableFolders(const QString& homePath) const;
    static QStringList RefusedNamesIn(const FolderItem& location,
                                      const std::vector<std::pair<QString, QString>>& refusable);

    // A location opened once for its pass: its names are read through it and its
    // entries are asked about relative to it. -1 when it cannot be opened.
    static int OpenLocation(const FolderItem& location);
    // The folder's names in the order of FolderItem::children (none when it cannot be
    // read).
    static Listing ReadListing(int folderFd);
    // Whether a folder entry is a bundle, asked once and kept in the name.
    static bool IsBundleEntry(int folderFd, std::string_view nativeName, Name& name);
    // The entry's type from the listing, or from the disk where the listing does not
    // say; false when the entry has gone.
    static bool KnowType(int folderFd, std::string_view nativeName, Name& name);

    // Pass 2: the candidates of every location, and of them the orphan identifiers and
    // match words.
    //
    // A location's candidates as the folder gives its names, read ahead while pass 1
    // runs: each candidate of ASCII characters once by its lower case (they get one
    // answer whatever their order), or word that a candidate is not plain ASCII.
    struct LocationCandidates {
        std::vector<std::string> ascii;
        bool text = false;
    };
    static LocationCandidates ReadCandidates(const FolderItem& location);
    // The candidates read ahead, answered without keeping the answers; false, at the
    // first location where a candidate is not plain ASCII, which asks for the exact
    // order.
    bool CollectOrphans(PrefetchQueue<LocationCandidates>& candidates);
    // The names of every location in the order of FolderItem::children, where the
    // first of candidates that fold alike gives the answer for all of them.
    void CollectOrphansInExactOrder();
    // One candidate of pass 2.
    void TakeCandidateAscii(std::string_view candidate);
    void TakeCandidate(const QString& candidate);
    // The candidate an entry gives, if any: a plain ASCII name as bytes, any other as
    // text.
    static bool CandidateOfAscii(int folderFd, std::string_view nativeName, Name& name, std::string& candidate);
    static bool CandidateOfText(int folderFd, const FolderItem& location, std::string_view nativeName, Name& name,
                                QString& candidate);
    // One entry of pass 2, taken at once.
    void TakeEntryAscii(int folderFd, std::string_view nativeName, Name& name);
    void TakeEntry(int folderFd, const FolderItem& location, std::string_view nativeName, Name& name);

    TextList m_installedIds;
    TextList m_installedNames;
    std::optional<LaunchServices::BundleIdentifierIndex> m_launchServices;
    std::vector<FolderItem> m_locations;
    bool m_exactOrder = false;
    bool m_sawTextCandidate = false;  // a candidate that is not plain ASCII (pass 2 without exact order)
    FoldedTable m_answers;            // each kept answer (1: accounted for)
    FoldedTable m_orphanIdentifiers;
    FoldedTable m_matchWords;
};
