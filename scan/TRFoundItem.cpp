/*
 * Builds and handles the records of things that can be removed: files with their kind, dates and
 * size, preference keys, helper scripts and built-in operations. A constructor fills the record
 * that belongs to the item's Type, and the later methods switch on Type to find the record to
 * read. The related-item searches set up a name matcher and the home folder from the application's
 * own file, filter by name first, and put only offerable matches inside the home into
 * RelatedFiles. Execute hands the item to the installed removal hook of its type and does no
 * removal itself. Long loops yield to the worker thread at each step or at intervals, so that a
 * killed worker can unwind from them.
 */
#include "scan/TRFoundItem.h"

#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "core/files/FolderItemExtension.h"
#include "core/files/SystemFolders.h"
#include "core/process/ThreadBRX.h"
#include "core/system/GlobalMethods.h"
#include "platform/core/fs/DirectorySize.h"
#include "platform/core/values/SystemLog.h"
#include "platform/core/values/Utf8Name.h"
#include "records/ConsoleCommandBRX.h"
#include "records/CoreEngineWhitelabel.h"
#include "scan/ErrorMessageBRX.h"
#include "scan/ProtectedFolders.h"
#include "scan/RemovalRuleHooks.h"

namespace {

// Seconds from the framework's epoch (1904-01-01 GMT) to the Unix epoch.
constexpr double kSecondsFrom1904To1970 = 2082844800.0;

// Writes only the dates that the file system reported; a missing one leaves the caller's value as
// it was.
void readDates(const struct statx& stx, double& created, double& modified)
{
    // statx may succeed without a birth time, as not every file system keeps one, so the mask
    // decides and not the return value. Unix second 0 becomes 2082844800.0 here, because the
    // records count from 1904.
    if (stx.stx_mask & STATX_BTIME)
        created = double(stx.stx_btime.tv_sec) + stx.stx_btime.tv_nsec / 1e9 + kSecondsFrom1904To1970;
    if (stx.stx_mask & STATX_MTIME)
        modified = double(stx.stx_mtime.tv_sec) + stx.stx_mtime.tv_nsec / 1e9 + kSecondsFrom1904To1970;
}

// Reads the dates of the item itself, not of a link's target. When statx fails, both values stay
// untouched.
void readDates(const FolderItem& file, double& created, double& modified)
{
    struct statx stx {};
    if (::statx(AT_FDCWD, file.nativePath().constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &stx) != 0)
        return;
    readDates(stx, created, modified);
}

// The related-item name test: a name begins with the identifier up to a boundary
// (the next character, if any, is no letter or digit) or with the base name, letter
// case ignored; a name in the system's own identifier space only for an application
// in it. Names arrive as the file system's bytes; plain ASCII ones are compared as
// bytes, the others as text.
class RelatedNameMatcher {
public:
    // The system test includes the dot: an application "com.apple.finder" may match names in the
    // system's space, while "com.applet" or an empty identifier may not.
    RelatedNameMatcher(const QString& identifier, const QString& baseName)
        : m_identifier(identifier),
          m_baseName(baseName),
          m_systemAllowed(identifier.startsWith(kSystemPrefix + '.', Qt::CaseInsensitive))
    {
        // The byte comparison needs both prefixes in ASCII, since it folds only A to Z. One
        // accented letter in the base name sends every comparison of this matcher through the text
        // version.
        m_allAscii = isAscii(m_identifier) && isAscii(m_baseName);
        if (m_allAscii) {
            m_asciiIdentifier = m_identifier.toLatin1().toLower();
            m_asciiBaseName = m_baseName.toLatin1().toLower();
        }
    }

    bool Matches(const QString& name) const
    {
        // This refusal comes before the base name test, so it wins over it: for an application
        // "Com.app" with the identifier "org.vendor.com", the name "com.apple.finder.plist" begins
        // with "Com" but is still turned away.
        if (!m_systemAllowed && TRFoundItem::NameBeginsWithIdentifier(name, kSystemPrefix)) return false;
        return TRFoundItem::NameBeginsWithIdentifier(name, m_identifier) ||
               TRFoundItem::NameBeginsWith(name, m_baseName);
    }

    bool Matches(const QByteArray& nativeName) const
    {
        // Names with bytes outside ASCII are decoded first, because ignoring letter case there
        // needs Unicode rules. Both roads must give the same answer for the same name, so a change
        // to one Matches belongs in the other too.
        if (!m_allAscii || !isAscii(nativeName)) return Matches(DecodeUtf8Name(nativeName));
        if (!m_systemAllowed && beginsAtBoundary(nativeName, kAsciiSystemPrefix)) return false;
        return beginsAtBoundary(nativeName, m_asciiIdentifier) || begins(nativeName, m_asciiBaseName);
    }

private:
    static inline const QString kSystemPrefix = QStringLiteral("com.apple");
    // The same prefix as kSystemPrefix in bytes, already in lower case as begins requires; the two
    // must stay equal.
    static inline const QByteArray kAsciiSystemPrefix = QByteArrayLiteral("com.apple");

    static bool isAscii(const QString& s)
    {
        for (const QChar c : s)
            if (c.unicode() >= 0x80) return false;
        return true;
    }
    static bool isAscii(const QByteArray& s)
    {
        // Where char is signed, a byte such as 0xC3 is negative and would pass as less than 0x80
        // without the cast.
        for (const char c : s)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    }
    // ASCII letters by ASCII rules: the C library's tables follow the user's locale,
    // and in Turkish its lower case of "I" is no "i".
    static char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
    // For ASCII characters this agrees with QChar::isLetterOrNumber, which the text version of the
    // boundary test uses.
    static bool isAsciiLetterOrDigit(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    // lowerPrefix is lower case; an empty one never matches.
    static bool begins(const QByteArray& name, const QByteArray& lowerPrefix)
    {
        // The length test also keeps the loop below from reading past the end of the name.
        if (lowerPrefix.isEmpty() || name.size() < lowerPrefix.size()) return false;
        for (qsizetype i = 0; i < lowerPrefix.size(); ++i)
            if (asciiLower(name[i]) != lowerPrefix[i]) return false;
        return true;
    }
    // With the prefix "com.vendor.app" (14 bytes), the byte at index 14 decides:
    // "com.vendor.app-beta" has "-" there and matches, "com.vendor.apple" has "l" and does not.
    // The index is read only when the name is longer than the prefix.
    static bool beginsAtBoundary(const QByteArray& name, const QByteArray& lowerPrefix)
    {
        return begins(name, lowerPrefix) &&
               (name.size() == lowerPrefix.size() || !isAsciiLetterOrDigit(name[lowerPrefix.size()]));
    }

    QString m_identifier;
    QString m_baseName;
    bool m_systemAllowed = false;
    bool m_allAscii = false;
    // Filled only when m_allAscii is true; the byte version of Matches does not read them
    // otherwise.
    QByteArray m_asciiIdentifier;
    QByteArray m_asciiBaseName;
};

// Passes no system locations, so a related item must lie inside the home folder. When home is
// empty, IsOfferableFound looks it up itself and refuses the item if there is still none.
bool mayBeOffered(const FolderItem& candidate, const QString& home)
{
    return TRFoundItem::IsOfferableFound(candidate, home);
}

// The names in a folder that the matcher accepts, in the folder's listing order.
std::vector<QByteArray> matchingNames(const FolderItem& folder, const RelatedNameMatcher& matcher)
{
    std::vector<FolderItem::ListedName> found;
    folder.forEachName([&](QByteArrayView name) {
        // The test borrows the name's bytes without copying them; only a match is copied, since
        // found outlives the callback. In a large folder with few matches this saves an allocation
        // for nearly every name.
        if (matcher.Matches(QByteArray::fromRawData(name.data(), name.size())))
            found.push_back(FolderItem::ListedName::Of(name.toByteArray()));
        ThreadBRX::YieldCurrent();
    });
    // The names are collected as forEachName delivers them and put in order only here, so the cost
    // of sorting falls on the matches alone.
    std::sort(found.begin(), found.end());
    std::vector<QByteArray> names;
    names.reserve(found.size());
    for (FolderItem::ListedName& f : found) names.push_back(std::move(f.name));
    return names;
}

int32_t sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// What every file item holds whatever the caller knows of the file already.
std::shared_ptr<TRFound_FileInfo> newFileInfo(const FolderItem& file, bool emptyIfFile, bool forceRemoveAsAdmin)
{
    // Runs in the constructors' initializer lists, so a nil file throws before any other part of
    // the item reads it.
    if (file.isNull()) throw std::invalid_argument("TRFoundItem: nil file item");
    auto info = std::make_shared<TRFound_FileInfo>();
    info->EmptyIfFile = emptyIfFile;
    info->Source = file;
    info->Name = file.name();
    // The Finder shows a ":" in a file-system name as "/".
    info->DisplayName = info->Name;
    info->DisplayName.replace(QLatin1Char(':'), QLatin1Char('/'));
    // The caller can ask for administrator rights but cannot rule them out: false still becomes
    // true for a file that is not writeable.
    info->ForceRemoveAsAdmin = forceRemoveAsAdmin || !file.isWriteable();
    info->CachedUnixPath = FolderItemExtension::UnixPathBRX(file, false);
    return info;
}

}  // namespace

// RecalculateSize works only on Type 0. It can run before the assignment of Type because the
// member's default is already kFile.
TRFoundItem::TRFoundItem(const FolderItem& file, bool emptyIfFile, bool forceRemoveAsAdmin, bool computeSize)
    : SourceFile(newFileInfo(file, emptyIfFile, forceRemoveAsAdmin))
{
    SourceFile->DisplayKind = TRFound_FileInfo::KindOf(file);
    readDates(file, SourceFile->DateCreatedDouble, SourceFile->DateModifiedDouble);
    if (computeSize) RecalculateSize();
    Type = kFile;
}

// The mode, dates and file size come from facts, but newFileInfo still asks whether the file is
// writeable, and measuring a folder or a resource fork still reads the disk. The facts must
// describe this same file, with links not followed.
TRFoundItem::TRFoundItem(const FolderItem& file, const struct statx& facts, bool emptyIfFile, bool forceRemoveAsAdmin,
                         bool computeSize, std::optional<bool> isBundle)
    : SourceFile(newFileInfo(file, emptyIfFile, forceRemoveAsAdmin))
{
    const uint32_t mode = facts.stx_mode;
    SourceFile->DisplayKind = TRFound_FileInfo::KindOf(file, mode, isBundle);
    readDates(facts, SourceFile->DateCreatedDouble, SourceFile->DateModifiedDouble);
    Type = kFile;
    // Without computeSize, Size and Count keep the defaults of a new TRFound_FileInfo.
    if (!computeSize) return;
    TRFound_FileInfo& info = *SourceFile;
    if (S_ISDIR(mode)) {
        // What RecalculateSize gives a folder; the walk opens the folder itself and
        // measures nothing when it has gone since.
        MeasureFolder();
        return;
    }
    // What RecalculateSize gives a file, from the facts in hand.
    if (S_ISREG(mode))
        info.Size = uint64_t(facts.stx_size) + DirectorySize::ResourceForkSize(file.nativePath());
    else
        info.Size = S_ISLNK(mode) ? uint64_t(facts.stx_size) : 0;
    info.Count = 1;
}

// SourceFile stays null for this type, so the methods that need a file record either return early
// or throw std::logic_error.
TRFoundItem::TRFoundItem(const QString& domain, const QString& key, bool domainIsPath)
{
    Type = kPrefsKey;
    SourcePrefs = std::make_shared<TRFound_Prefs>();
    SourcePrefs->Domain = domain;
    SourcePrefs->Key = key;
    SourcePrefs->DomainIsPath = domainIsPath;
}

void TRFoundItem::RecalculateSize()
{
    // Also guards a default-constructed item, which has Type 0 but no file record.
    if (Type != kFile || !SourceFile) return;
    TRFound_FileInfo& info = *SourceFile;
    const FolderItem& source = info.Source;
    if (!source.exists()) {
        info.Size = 0;
        return;
    }
    if (source.isFolder()) {
        MeasureFolder();
        return;
    }
    const int64_t size = DirectorySize::ItemLogicalSize(source.nativePath());
    // A negative size means that it could not be read. Cast directly, -1 would become
    // 18446744073709551615 bytes.
    info.Size = size < 0 ? 0 : uint64_t(size);
    info.Count = 1;
}

// Needs SourceFile to be set; it does not test for it. Both callers have made sure of that, and
// have also found the item to be a folder.
void TRFoundItem::MeasureFolder()
{
    TRFound_FileInfo& info = *SourceFile;
    // A worker that is killed stops the walk early; it unwinds at its next yield.
    const DirectorySize::Result r = DirectorySize::Measure(info.Source.nativePath(), ThreadBRX::CurrentStopCheck());
    if (r.status == DirectorySize::Status::Ok) {
        info.Size = r.logicalTotalSize;
        // Items plus folders, as the folder-size service counts them; the 64-bit
        // sum is cut to 32 bits.
        info.Count = static_cast<int32_t>(static_cast<uint32_t>(r.fileCount + r.folderCount));
    } else {
        // Any status but Ok clears both numbers, so the total of an unfinished walk does not stay
        // in the record as the folder's size.
        info.Size = 0;
        info.Count = 0;
    }
}

// A missing record gives an empty title here instead of an exception, so a title can be asked of
// an incomplete item.
QString TRFoundItem::GetEnglishName() const
{
    switch (Type) {
        case kFile:
            return SourceFile ? SourceFile->DisplayName : QString();
        case kPrefsKey: {
            if (!SourcePrefs) return {};
            const QString& d = SourcePrefs->Domain;
            // A key that is not UTF-8 is held by its bytes (DecodeKeyName); people read
            // U+FFFD for them.
            const QString k = ShownKeyName(SourcePrefs->Key);
            // The domain and the key may each be empty, which gives four titles. Domain
            // "com.vendor.app" with key "Recent" reads: App "com.vendor.app" setting "Recent"; the
            // key alone reads: Setting "Recent" for all apps.
            if (!d.isEmpty() && !k.isEmpty()) return "App \"" + d + "\" setting \"" + k + "\"";
            if (!d.isEmpty()) return "App \"" + d + "\" settings";
            if (!k.isEmpty()) return "Setting \"" + k + "\" for all apps";
            return QStringLiteral("All settings for all apps");
        }
        case kExternalScript:
            return "Run Script \"" + SourceExternalScriptName + "\"";
        case kCustomOperation: {
            // The hook may not be installed; the title then shows an empty name between the quotes
            // instead of calling an empty function.
            const auto nameOf = RemovalRuleHooks::Installed().EnglishNameFromUID;
            return "Run Tool \"" + (nameOf ? nameOf(SourceCustomCommandUID) : QString()) + "\"";
        }
        default:
            return {};
    }
}

bool TRFoundItem::IsOfferable(const FolderItem& item, const QString& homePath)
{
    QString home = homePath;
    if (home.isEmpty()) {
        const FolderItem homeFolder = FolderItemExtension::HomeFolder();
        if (!homeFolder.isNull()) home = homeFolder.path();
    }
    // The order matters: a nil item must stop the chain before its path is read, and the byte test
    // on the native path comes before the path is used as text.
    return !item.isNull() && item.exists() && IsUtf8Name(item.nativePath()) &&
           !ProtectedFolders::IsNeverOffered(item.path(), home);
}

bool TRFoundItem::IsOfferableFound(const FolderItem& item, const QString& homePath, const QStringList& systemLocations)
{
    // The home is resolved here as well as in IsOfferable, because it is also the first of the
    // places the item may lie in.
    QString home = homePath;
    if (home.isEmpty()) {
        const FolderItem homeFolder = FolderItemExtension::HomeFolder();
        if (!homeFolder.isNull()) home = homeFolder.path();
    }
    // Without a home there is no boundary to hold the item to, so everything is refused, even an
    // item inside one of systemLocations.
    if (home.isEmpty() || !IsOfferable(item, home)) return false;
    QStringList within{home};
    within << systemLocations;
    return ProtectedFolders::LiesWithin(item, within);
}

bool TRFoundItem::NameBeginsWith(const QString& name, const QString& prefix)
{
    return !prefix.isEmpty() && name.size() >= prefix.size() && name.startsWith(prefix, Qt::CaseInsensitive);
}

// The character at index identifier.size() is the first after the prefix. The test follows
// Unicode, so an accented letter there also prevents a match.
bool TRFoundItem::NameBeginsWithIdentifier(const QString& name, const QString& identifier)
{
    return NameBeginsWith(name, identifier) &&
           (name.size() == identifier.size() || !name.at(identifier.size()).isLetterOrNumber());
}

namespace {

// What both related-item searches start from: the application's identifier and
// base name, and the home folder nothing may leave. Nothing when bundlesOnly asks
// for a bundle and the application is none.
struct RelatedSearch {
    RelatedNameMatcher matcher;
    QString home;
};

// Called once for each search, so the bundle is read once and not for every candidate name.
std::optional<RelatedSearch> startRelatedSearch(const FolderItem& application, bool bundlesOnly)
{
    // Stays empty for an application that is not a bundle. An empty identifier matches nothing, so
    // such an application finds items by its base name only, and none in the system's identifier
    // space.
    QString identifier;
    if (FolderItemExtension::IsBundleBRX(application))
        identifier = FolderItemExtension::BundleIDBRX(application);
    else if (bundlesOnly)
        return std::nullopt;
    const QString baseName = FolderItemExtension::FileNameWithoutExtension(application.name());
    const FolderItem homeFolder = FolderItemExtension::HomeFolder();
    return RelatedSearch{RelatedNameMatcher(identifier, baseName), homeFolder.isNull() ? QString() : homeFolder.path()};
}

}  // namespace

void TRFoundItem::ResolveRelated(bool bundlesOnly, const std::vector<FolderItem>& candidates)
{
    if (!SourceFile) throw std::logic_error("TRFoundItem::ResolveRelated: no file record");
    // Cleared before the search starts: when bundlesOnly rules the application out, the list ends
    // up empty and does not keep the results of an earlier call.
    RelatedFiles.clear();
    const std::optional<RelatedSearch> search = startRelatedSearch(SourceFile->Source, bundlesOnly);
    if (!search) return;
    const RelatedNameMatcher& matcher = search->matcher;
    const QString& home = search->home;
    for (const FolderItem& candidate : candidates) {
        // Names first: a candidate's file is looked at only when its name matches.
        if (!candidate.isNull() && matcher.Matches(candidate.name()) && mayBeOffered(candidate, home))
            RelatedFiles.push_back(MakeFile(candidate, false, false, true));
        ThreadBRX::YieldCurrent();
    }
}

// Locations are not compared with each other, so an item reached through two of them is added
// twice.
void TRFoundItem::ResolveRelatedInLocations(bool bundlesOnly, const std::vector<FolderItem>& locations)
{
    if (!SourceFile) throw std::logic_error("TRFoundItem::ResolveRelatedInLocations: no file record");
    RelatedFiles.clear();
    const std::optional<RelatedSearch> search = startRelatedSearch(SourceFile->Source, bundlesOnly);
    if (!search) return;
    const RelatedNameMatcher& matcher = search->matcher;
    const QString& home = search->home;
    for (const FolderItem& location : locations) {
        if (location.isNull() || !location.exists()) continue;
        if (location.isFolder()) {
            // matchingNames has finished reading the folder before the first candidate is
            // examined, so the slower work on files and sizes does not happen in the middle of a
            // listing.
            for (const QByteArray& name : matchingNames(location, matcher)) {
                const FolderItem candidate = location.childNative(name);
                if (mayBeOffered(candidate, home)) RelatedFiles.push_back(MakeFile(candidate, false, false, true));
                ThreadBRX::YieldCurrent();
            }
        } else if (matcher.Matches(location.nativeName()) && mayBeOffered(location, home)) {
            RelatedFiles.push_back(MakeFile(location, false, false, true));
        }
        ThreadBRX::YieldCurrent();
    }
}

// Reads the folders without any matcher, so one listing can serve applications with different
// identifiers. It is a snapshot: names that appear later are not in it, and names that vanish are
// dropped when ResolveRelatedInListing checks the candidate.
TRFoundItem::RelatedListing TRFoundItem::ListRelatedLocations(const std::vector<FolderItem>& locations)
{
    RelatedListing listing;
    listing.locations.reserve(locations.size());
    for (const FolderItem& location : locations) {
        if (location.isNull() || !location.exists()) continue;
        RelatedListing::Location entry;
        entry.item = location;
        entry.isFolder = location.isFolder();
        if (entry.isFolder) {
            location.forEachName([&](QByteArrayView name) {
                // The offset is taken before the name is appended. The names "a.plist" and "b"
                // give at = {0, 8} and 10 bytes in names, counting the two NULs.
                entry.at.push_back(uint32_t(entry.names.size()));
                entry.names.append(name.data(), name.size());
                entry.names.append('\0');
                ThreadBRX::YieldCurrent();
            });
            // The growing buffers may hold spare capacity, and the listing is kept over many
            // searches, so the excess is given back.
            entry.names.squeeze();
            entry.at.shrink_to_fit();
        }
        listing.locations.push_back(std::move(entry));
        ThreadBRX::YieldCurrent();
    }
    return listing;
}

// Gives the matches of ResolveRelatedInLocations without reading the folders again; the disk is
// asked only about names that match. The listing is not changed and can be passed to the next
// item.
void TRFoundItem::ResolveRelatedInListing(bool bundlesOnly, const RelatedListing& listing)
{
    if (!SourceFile) throw std::logic_error("TRFoundItem::ResolveRelatedInListing: no file record");
    RelatedFiles.clear();
    const std::optional<RelatedSearch> search = startRelatedSearch(SourceFile->Source, bundlesOnly);
    if (!search) return;
    const RelatedNameMatcher& matcher = search->matcher;
    const QString& home = search->home;
    std::vector<FolderItem::ListedName> found;
    for (const RelatedListing::Location& location : listing.locations) {
        if (location.isFolder) {
            // The matches in name order, as a listing of the folder gives them.
            found.clear();
            const char* names = location.names.constData();
            for (size_t i = 0; i < location.at.size(); ++i) {
                const uint32_t from = location.at[i];
                // A name ends one byte before the next one begins, which leaves out its NUL; the
                // last ends before the final byte. With at = {0, 8} and 10 bytes, the ranges are 0
                // to 7 and 8 to 9. An empty folder has no offsets, so the loop never computes
                // size() - 1 for it.
                const uint32_t to =
                    i + 1 < location.at.size() ? location.at[i + 1] - 1 : uint32_t(location.names.size() - 1);
                // Points into the listing's buffer without a copy. A match is copied in full
                // below, so found does not depend on that buffer.
                const QByteArray name = QByteArray::fromRawData(names + from, qsizetype(to - from));
                if (matcher.Matches(name))
                    found.push_back(FolderItem::ListedName::Of(QByteArray(name.constData(), name.size())));
                // Yields at the indexes 0, 256, 512 and so on: comparing a name in memory is too
                // cheap to justify a yield for each one.
                if ((i & 255) == 0) ThreadBRX::YieldCurrent();
            }
            std::sort(found.begin(), found.end());
            for (const FolderItem::ListedName& f : found) {
                const FolderItem candidate = location.item.childNative(f.name);
                if (mayBeOffered(candidate, home)) RelatedFiles.push_back(MakeFile(candidate, false, false, true));
                ThreadBRX::YieldCurrent();
            }
        } else if (matcher.Matches(location.item.nativeName()) && mayBeOffered(location.item, home)) {
            RelatedFiles.push_back(MakeFile(location.item, false, false, true));
        }
        ThreadBRX::YieldCurrent();
    }
}

// Items of different types are ordered by type number alone, so files come first and custom
// operations last. Records are read only when the types are equal, and a missing one throws.
int32_t TRFoundItem::Operator_Compare(const TRFoundItem& other) const
{
    if (Type < other.Type) return -1;
    if (other.Type < Type) return 1;
    QString a;
    QString b;
    switch (Type) {
        case kFile:
            if (!SourceFile || !other.SourceFile)
                throw std::logic_error("TRFoundItem::Operator_Compare: no file record");
            a = SourceFile->UnixPath();
            b = other.SourceFile->UnixPath();
            break;
        case kPrefsKey: {
            if (!SourcePrefs || !other.SourcePrefs)
                throw std::logic_error("TRFoundItem::Operator_Compare: no preference record");
            // The path flag leads the key, so a domain given as a path and the same text given as
            // a name are different items. An example is "False->com.vendor.app->Recent".
            const auto key = [](const TRFound_Prefs& p) {
                return QString(p.DomainIsPath ? "True" : "False") + "->" + p.Domain + "->" + p.Key;
            };
            a = key(*SourcePrefs);
            b = key(*other.SourcePrefs);
            break;
        }
        case kExternalScript:
            a = SourceExternalScriptName;
            b = other.SourceExternalScriptName;
            break;
        case kCustomOperation:
            a = SourceCustomCommandUID;
            b = other.SourceCustomCommandUID;
            break;
        default:
            return 0;
    }
    // The collation follows the user's locale, so the order of two items can differ between users.
    // Qt promises only the sign of the result, which sign reduces to -1, 0 or 1.
    return sign(QString::localeAwareCompare(a, b));
}

bool TRFoundItem::ExistsInExclusions(const QStringList& exclusions) const
{
    if (Type != kFile) return false;
    if (!SourceFile) throw std::logic_error("TRFoundItem::ExistsInExclusions: no file record");
    const QString path = SourceFile->UnixPath();
    // An exact entry is looked for in the whole list first, which settles that case before the
    // prefix loop with its yields.
    if (exclusions.contains(path, Qt::CaseInsensitive)) return true;
    for (const QString& entry : exclusions) {
        // A plain text prefix, without regard to path separators: the entry "/opt/tool" also
        // covers "/opt/toolbox".
        if (path.startsWith(entry, Qt::CaseInsensitive)) return true;
        ThreadBRX::YieldCurrent();
    }
    return false;
}

// The result keeps the order of the patterns: the user's locations first, then the system's, and
// within each Library its direct items before those one level deeper. Nothing is filtered here.
std::vector<FolderItem> TRFoundItem::GetGenericScanLocations()
{
    // The system root's own path is taken as it stands, never as a pattern.
    const FolderItem root = SystemFolders::SystemFolder(QStringLiteral("/"));
    std::vector<std::vector<FolderItem>> expansions;
    for (const QString& pattern :
         {QStringLiteral("~/Containers/*"), QStringLiteral("~/Library/*"), QStringLiteral("~/Library/*/*")})
        expansions.push_back(FolderItemExtension::PopulateDynamicPathsOSX(pattern));
    // These patterns are relative and expanded below root, so a "*" in the root's own path would
    // not be read as a wildcard.
    for (const QString& pattern : {QStringLiteral("Library/*"), QStringLiteral("Library/*/*")})
        expansions.push_back(FolderItemExtension::PopulateDynamicPathsBelow(root, pattern));
    std::vector<FolderItem> result;
    for (const std::vector<FolderItem>& expansion : expansions) {
        for (const FolderItem& item : expansion) {
            result.push_back(item);
            ThreadBRX::YieldCurrent();
        }
    }
    return result;
}

// Returns what the hook returns, and false when no hook is installed for the type. The call only
// passes errors on, so records already in it are not cleared here.
bool TRFoundItem::Execute(std::vector<ErrorMessageBRX>& errors, bool& needsAdministrator)
{
    // Reset first, so a value left from the caller's previous item cannot be taken for this one's.
    needsAdministrator = false;
    if (GlobalMethods::DebuggingEnabledBRX()) SystemLog::WriteSystemLog(GetEnglishName());
    const RemovalRuleHooks::Operations rules = RemovalRuleHooks::Installed();
    switch (Type) {
        case kCustomOperation:
            return rules.CustomOperationExecute && rules.CustomOperationExecute(*this, errors, needsAdministrator);
        case kExternalScript:
            return rules.ExternalScriptExecute && rules.ExternalScriptExecute(*this, errors, needsAdministrator);
        case kFile:
            return rules.FolderItemExecute && rules.FolderItemExecute(*this, errors, needsAdministrator);
        case kPrefsKey:
            // This hook has no way to report missing rights, so needsAdministrator stays false for
            // a preference key.
            return rules.PrefsKeyExecute && rules.PrefsKeyExecute(*this, errors);
        default:
            return false;
    }
}

// Only describes the command; nothing is run here. The script must exist at this moment, because
// its path is written into the returned dictionary.
CFObject TRFoundItem::GetExternalScriptRootOperation() const
{
    // The tool is looked up by the name from the rule, while the error message shows the name that
    // ConvertHelperToolFileName makes of it.
    const FolderItem script = RemovalRuleHooks::FindExternalTool(SourceExternalScriptName);
    if (script.isNull() || !script.exists())
        throw std::runtime_error(("Failed to export helper script '" +
                                  CoreEngineWhitelabel::ConvertHelperToolFileName(SourceExternalScriptName) + "'")
                                     .toStdString());
    ConsoleCommandBRX command;
    command.ReturnResultString = true;
    command.OnFatalErrorReturnToolErrorCodeInstead = true;
    command.ReturnResultOnlyIfError = true;
    command.FatallyFailOnError = false;
    command.ToolPath = FolderItemExtension::UnixPathBRX(script, false);
    command.Name = QStringLiteral("Execute: ") + SourceExternalScriptName;
    return command.GetDictionary();
}
