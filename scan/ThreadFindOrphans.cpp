#include "scan/ThreadFindOrphans.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_set>

#include "core/files/FolderItemExtension.h"
#include "core/files/SystemFolders.h"
#include "platform/core/fs/PrintableName.h"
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

bool isAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool isAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// What text.toCaseFolded() gives a text of ASCII characters: its letters in lower case.
using Lowered = QVarLengthArray<char, 256>;
std::string_view lowered(std::string_view text, Lowered& buffer)
{
    buffer.resize(qsizetype(text.size()));
    for (size_t i = 0; i < text.size(); ++i) buffer[qsizetype(i)] = asciiLower(text[i]);
    return {buffer.constData(), text.size()};
}

// The two texts' lower-case forms compared, as memcmp would compare them.
int compareLowered(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(asciiLower(a[i]));
        const auto y = static_cast<unsigned char>(asciiLower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The case-folded text as the scan's tables hold it.
std::string foldedUtf8(const QString& text)
{
    const QByteArray bytes = text.toCaseFolded().toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

std::string_view viewOf(const QByteArray& bytes)
{
    return {bytes.constData(), size_t(bytes.size())};
}

// What QString::trimmed() leaves nothing of, for ASCII characters.
bool isAsciiBlank(std::string_view text)
{
    for (const char c : text)
        if (c != ' ' && (c < '\t' || c > '\r')) return false;
    return true;
}

bool endsWithPlistNoCase(std::string_view name)
{
    constexpr std::string_view kPlist = ".plist";
    if (name.size() < kPlist.size()) return false;
    for (size_t i = 0; i < kPlist.size(); ++i)
        if (asciiLower(name[name.size() - kPlist.size() + i]) != kPlist[i]) return false;
    return true;
}

// FolderItemExtension::FileExtension(name) is ".plist" (letter case ignored): the name
// ends in ".plist" and is not ".plist" alone.
bool hasPlistExtension(std::string_view name)
{
    return endsWithPlistNoCase(name) && name.rfind('.') != 0;
}

// The identifier of what ParseAsciiName found, as a slice of the name where it is
// one, else put together in the buffer.
std::string_view identifierOf(const ThreadFindOrphans::AsciiParts& parts, std::string& buffer)
{
    if (!parts.hasTail) return parts.identifierHead;
    const std::string_view head = parts.identifierHead;
    if (head.data() + head.size() + 1 == parts.identifierTail.data())
        return {head.data(), head.size() + 1 + parts.identifierTail.size()};
    buffer = parts.Identifier();
    return buffer;
}

// A bundle as a message names it: its whole path, each byte that is no text (and
// each control character) escaped as a backslash and three octal digits, as the log
// names such an item; the name it is shown by where nobody states its path.
QString ShownPathOf(const InstalledApplicationBRX& bundle)
{
    const QByteArray& path = bundle.File.isNull() ? bundle.UnstatedPath : bundle.File.nativePath();
    if (path.isEmpty()) return bundle.Name;
    return QString::fromStdString(standin::PrintableName(std::string_view(path.constData(), size_t(path.size()))));
}

}  // namespace

// ---- FoldedTable -------------------------------------------------------------------

uint64_t ThreadFindOrphans::FoldedTable::HashOf(std::string_view text)
{
    return std::hash<std::string_view>{}(text);
}

int ThreadFindOrphans::FoldedTable::Find(std::string_view folded) const
{
    if (m_slots.empty()) return -1;
    const uint64_t hash = HashOf(folded);
    const uint64_t tag = hash >> 32;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        const uint64_t slot = m_slots[i];
        if (slot == 0) return -1;
        if ((slot >> 32) != tag) continue;
        const size_t at = size_t(uint32_t(slot)) - 1;
        const auto* bytes = reinterpret_cast<const unsigned char*>(m_bytes.data()) + at;
        const size_t size = size_t(bytes[0]) | (size_t(bytes[1]) << 8);
        if (size == folded.size() && std::memcmp(bytes + 3, folded.data(), size) == 0) return bytes[2];
    }
}

void ThreadFindOrphans::FoldedTable::Insert(std::string_view folded, uint8_t value)
{
    // Names and the identifiers made of them are far shorter; a longer text is never
    // asked for.
    if (folded.size() > 0xFFFF || m_bytes.size() + folded.size() + 3 >= 0xFFFFFFFFu) return;
    if ((m_count + 1) * 4 > m_slots.size() * 3) Grow();
    const uint64_t hash = HashOf(folded);
    const uint64_t tag = hash >> 32;
    const size_t mask = m_slots.size() - 1;
    size_t i = size_t(hash) & mask;
    for (;; i = (i + 1) & mask) {
        const uint64_t slot = m_slots[i];
        if (slot == 0) break;
        if ((slot >> 32) != tag) continue;
        const size_t at = size_t(uint32_t(slot)) - 1;
        const auto* bytes = reinterpret_cast<const unsigned char*>(m_bytes.data()) + at;
        const size_t size = size_t(bytes[0]) | (size_t(bytes[1]) << 8);
        if (size == folded.size() && std::memcmp(bytes + 3, folded.data(), size) == 0) return;
    }
    const size_t at = m_bytes.size();
    m_bytes.push_back(char(folded.size() & 0xFF));
    m_bytes.push_back(char(folded.size() >> 8));
    m_bytes.push_back(char(value));
    m_bytes.append(folded);
    m_slots[i] = (tag << 32) | uint64_t(at + 1);
    ++m_count;
}

void ThreadFindOrphans::FoldedTable::Grow()
{
    std::vector<uint64_t> grown(std::max<size_t>(64, m_slots.size() * 2), 0);
    const size_t mask = grown.size() - 1;
    for (const uint64_t slot : m_slots) {
        if (slot == 0) continue;
        const size_t at = size_t(uint32_t(slot)) - 1;
        const auto* bytes = reinterpret_cast<const unsigned char*>(m_bytes.data()) + at;
        const size_t size = size_t(bytes[0]) | (size_t(bytes[1]) << 8);
        size_t i = size_t(HashOf(std::string_view(m_bytes.data() + at + 3, size))) & mask;
        while (grown[i] != 0) i = (i + 1) & mask;
        grown[i] = slot;
    }
    m_slots = std::move(grown);
}

void ThreadFindOrphans::FoldedTable::Settle()
{
    m_bytes.shrink_to_fit();
}

void ThreadFindOrphans::FoldedTable::Clear()
{
    m_bytes = std::string();
    m_slots = std::vector<uint64_t>();
    m_count = 0;
}

// ---- TextList ----------------------------------------------------------------------

void ThreadFindOrphans::TextList::AddIfMissing(const QString& text)
{
    if (!Contains(text)) Append(text);
}

void ThreadFindOrphans::TextList::Append(const QString& text)
{
    m_items.append(text);
    Index(text);
}

void ThreadFindOrphans::TextList::Index(const QString& text)
{
    const QString folded = text.toCaseFolded();
    m_folded.insert(folded);
    if (isAscii(folded)) m_ascii.Insert(viewOf(folded.toLatin1()));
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
    m_ascii.Clear();
    for (const QString& text : m_items) Index(text);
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

std::vector<std::pair<QString, QString>> ThreadFindOrphans::RefusableFolders(const QString& homePath) const
{
    // The standard folders of the account and the scan locations, each as its folder
    // and its name (case-folded). A stray "Preferences.plist" makes "Preferences" a
    // match word; the folder of that name must never be offered.
    QStringList paths = ProtectedFolders::ProtectedPaths(homePath);
    for (const FolderItem& other : m_locations) paths << other.path();
    std::vector<std::pair<QString, QString>> folders;
    for (const QString& path : paths) {
        const FolderItem item(path);
        if (!item.isNull() && !item.parent().isNull())
            folders.emplace_back(item.parent().path(), item.name().toCaseFolded());
    }
    return folders;
}

QStringList ThreadFindOrphans::RefusedNamesIn(const FolderItem& location,
                                              const std::vector<std::pair<QString, QString>>& refusable)
{
    QStringList names;
    const QString here = location.path();
    for (const auto& [folder, name] : refusable)
        if (folder.compare(here, Qt::CaseInsensitive) == 0) names << name;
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

uint32_t ThreadFindOrphans::Listing::Add(std::string_view name)
{
    if (blocks.empty() || used + name.size() + 1 > kBlockSize) {
        blocks.push_back(std::make_unique<char[]>(kBlockSize));
        used = 0;
    }
    char* at = blocks.back().get() + used;
    std::memcpy(at, name.data(), name.size());
    at[name.size()] = '\0';
    const auto where = uint32_t(((blocks.size() - 1) << 16) | used);
    used += name.size() + 1;
    return where;
}

ThreadFindOrphans::Listing ThreadFindOrphans::ReadListing(int folderFd)
{
    Listing listing;
    if (folderFd < 0) return listing;
    // A listing of its own (the location's descriptor stays open for the entries'
    // questions); a kill unwinds from the yield and closes it on the way.
    FolderItem::ForEachEntryIn(folderFd, [&listing](QByteArrayView nativeName, unsigned char type) {
        const std::string_view native(nativeName.data(), size_t(nativeName.size()));
        Name name;
        name.at = listing.Add(native);
        name.size = uint16_t(native.size());
        name.type = type;
        for (size_t i = 0; i < 16; ++i)
            name.head[i / 8] =
                (name.head[i / 8] << 8) | (i < native.size() ? static_cast<unsigned char>(asciiLower(native[i])) : 0u);
        if (!isAscii(native)) {
            name.folded = int32_t(listing.folded.size());
            listing.folded.push_back(DecodeUtf8Name(nativeName).toCaseFolded());
        }
        listing.names.push_back(name);
        ThreadBRX::YieldCurrent();
    });
    // The order of FolderItem::children: the case-folded names, then the bytes. An
    // ASCII name's folded text is its bytes in lower case.
    const auto foldedCompare = [&listing](const Name& a, const Name& b) {
        if (a.folded < 0 && b.folded < 0) {
            // Names hold no NUL: one that ends within the first 16 bytes comes first.
            if (a.head[0] != b.head[0]) return a.head[0] < b.head[0] ? -1 : 1;
            if (a.head[1] != b.head[1]) return a.head[1] < b.head[1] ? -1 : 1;
            const std::string_view x = listing.NativeOf(a);
            const std::string_view y = listing.NativeOf(b);
            return compareLowered(x.substr(std::min<size_t>(16, x.size())), y.substr(std::min<size_t>(16, y.size())));
        }
        if (a.folded >= 0 && b.folded >= 0)
            return listing.folded[size_t(a.folded)].compare(listing.folded[size_t(b.folded)]);
        // One of each: the ASCII one as Latin-1 text, which compares as its UTF-16 would.
        const bool aAscii = a.folded < 0;
        Lowered buffer;
        const std::string_view ascii = lowered(listing.NativeOf(aAscii ? a : b), buffer);
        const int c = QStringView(listing.folded[size_t(aAscii ? b.folded : a.folded)])
                          .compare(QLatin1String(ascii.data(), qsizetype(ascii.size())));
        return aAscii ? -c : c;
    };
    std::sort(listing.names.begin(), listing.names.end(), [&](const Name& a, const Name& b) {
        const int c = foldedCompare(a, b);
        return c != 0 ? c < 0 : listing.NativeOf(a) < listing.NativeOf(b);
    });
    return listing;
}

bool ThreadFindOrphans::IsBundleEntry(int folderFd, std::string_view nativeName, Name& name)
{
    if (name.bundle < 0)
        name.bundle =
            FolderItemExtension::IsBundleBRX(folderFd, QByteArray(nativeName.data(), qsizetype(nativeName.size()))) ? 1
                                                                                                                    : 0;
    return name.bundle > 0;
}

bool ThreadFindOrphans::KnowType(int folderFd, std::string_view nativeName, Name& name)
{
    // The listing's type where it gives one; the disk is asked only where it does not.
    if (name.type != DT_UNKNOWN) return true;
    struct stat st {};
    // nativeName ends with a NUL, as the listing holds it.
    if (::fstatat(folderFd, nativeName.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    name.type = static_cast<unsigned char>(IFTODT(st.st_mode));
    return true;
}

// ---- The candidate tests -----------------------------------------------------------

bool ThreadFindOrphans::KnownToLaunchServices(const QString& bundleID)
{
    return m_launchServices && !m_launchServices->ApplicationForBundleID(bundleID).isNull();
}

bool ThreadFindOrphans::AccountedFor(const QString& candidate)
{
    if (isAscii(candidate)) return AccountedForAscii(viewOf(candidate.toLatin1()));
    const QString key = candidate.toCaseFolded();
    const std::string keyBytes = foldedUtf8(candidate);
    const int known = m_answers.Find(keyBytes);
    if (known >= 0) return known != 0;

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
    m_answers.Insert(keyBytes, result ? 1 : 0);
    return result;
}

bool ThreadFindOrphans::AccountedForAscii(std::string_view candidate)
{
    Lowered buffer;
    const std::string_view key = lowered(candidate, buffer);
    if (!m_exactOrder) return AccountedForAsciiUncached(candidate, key);
    const int known = m_answers.Find(key);
    if (known >= 0) return known != 0;
    const bool result = AccountedForAsciiUncached(candidate, key);
    m_answers.Insert(key, result ? 1 : 0);
    return result;
}

bool ThreadFindOrphans::AccountedForAsciiUncached(std::string_view candidate, std::string_view key)
{
    // The tests of AccountedFor in their order, on the bytes: for ASCII characters
    // case folding is lower case, and the product part is a slice of the candidate.
    AsciiParts bare;
    if (ParseAsciiName(candidate, false, {}, bare) && !bare.product.empty()) {
        const std::string_view product =
            key.substr(size_t(bare.product.data() - candidate.data()), bare.product.size());
        if (m_installedNames.ContainsAscii(product) || m_installedIds.ContainsAscii(product)) return true;
    }
    if (isAsciiBlank(candidate)) return true;
    if (m_installedNames.ContainsAscii(key)) return true;
    if (m_installedIds.ContainsAscii(key)) return true;
    const size_t firstDot = key.find('.');
    if (firstDot != std::string_view::npos && key.find('.', firstDot + 1) != std::string_view::npos)
        for (size_t dot = key.rfind('.'); dot > firstDot; dot = key.rfind('.', dot - 1))
            if (m_installedIds.ContainsAscii(key.substr(0, dot))) return true;
    // Launch Services compares identifiers in lower case, which for ASCII is the key.
    if (KnownToLaunchServices(QString::fromLatin1(key.data(), qsizetype(key.size())))) return true;
    return key.find("com.apple") != std::string_view::npos;
}

// ---- Pass 2 ------------------------------------------------------------------------

void ThreadFindOrphans::TakeCandidateAscii(std::string_view candidate)
{
    if (AccountedForAscii(candidate)) return;
    Lowered buffer;
    const std::string_view key = lowered(candidate, buffer);
    m_orphanIdentifiers.Insert(key);
    // The match word: the candidate's product part, or the candidate when it has none.
    AsciiParts bare;
    ParseAsciiName(candidate, false, {}, bare);
    m_matchWords.Insert(
        bare.product.empty() ? key : key.substr(size_t(bare.product.data() - candidate.data()), bare.product.size()));
}

void ThreadFindOrphans::TakeCandidate(const QString& candidate)
{
    if (isAscii(candidate)) {
        TakeCandidateAscii(viewOf(candidate.toLatin1()));
        return;
    }
    // The first answer for a text stands for every later candidate of the same folded
    // text: the exact order decides which comes first.
    if (!m_exactOrder) {
        m_sawTextCandidate = true;
        return;
    }
    if (AccountedFor(candidate)) return;
    QString identifier, product;
    GetFileBundleID(FolderItem(), candidate, identifier, product);
    m_orphanIdentifiers.Insert(foldedUtf8(candidate));
    m_matchWords.Insert(foldedUtf8(product.isEmpty() ? candidate : product));
}

bool ThreadFindOrphans::CandidateOfAscii(int folderFd, std::string_view nativeName, Name& name, std::string& candidate)
{
    // Only a name of four parts or more, or a property list, can give a candidate;
    // only such an entry is asked about on disk (once).
    if (std::count(nativeName.begin(), nativeName.end(), '.') < 3 && !endsWithPlistNoCase(nativeName)) return false;
    if (!KnowType(folderFd, nativeName, name)) return false;  // gone since it was listed
    const auto lastPartIsExtension = [&] { return name.type != DT_DIR || IsBundleEntry(folderFd, nativeName, name); };
    AsciiParts parts;
    if (ParseAsciiName(nativeName, true, lastPartIsExtension, parts)) {
        if (!parts.HasIdentifier()) return false;
        std::string buffer;
        candidate = identifierOf(parts, buffer);
        return true;
    }
    if (!hasPlistExtension(nativeName)) return false;
    candidate = nativeName.substr(0, nativeName.rfind('.'));
    return true;
}

bool ThreadFindOrphans::CandidateOfText(int folderFd, const FolderItem& location, std::string_view nativeName,
                                        Name& name, QString& candidate)
{
    const QByteArray native(nativeName.data(), qsizetype(nativeName.size()));
    const QString text = DecodeUtf8Name(native);
    static const QString kPlist = QStringLiteral(".plist");
    if ((text.count(QLatin1Char('.')) < 3 && !text.endsWith(kPlist, Qt::CaseInsensitive)) || !IsUtf8Name(native))
        return false;
    if (!KnowType(folderFd, nativeName, name)) return false;
    const auto lastPartIsExtension = [&] { return name.type != DT_DIR || IsBundleEntry(folderFd, nativeName, name); };
    QString identifier, product;
    if (ParseName(location.childNative(native), QString(), lastPartIsExtension, identifier, product))
        candidate = identifier;
    else if (FolderItemExtension::FileExtension(text).compare(kPlist, Qt::CaseInsensitive) == 0)
        candidate = FolderItemExtension::FileNameWithoutExtension(text);
    return !candidate.isEmpty();
}

void ThreadFindOrphans::TakeEntryAscii(int folderFd, std::string_view nativeName, Name& name)
{
    std::string candidate;
    if (CandidateOfAscii(folderFd, nativeName, name, candidate)) TakeCandidateAscii(candidate);
}

void ThreadFindOrphans::TakeEntry(int folderFd, const FolderItem& location, std::string_view nativeName, Name& name)
{
    QString candidate;
    if (CandidateOfText(folderFd, location, nativeName, name, candidate)) TakeCandidate(candidate);
}

ThreadFindOrphans::LocationCandidates ThreadFindOrphans::ReadCandidates(const FolderItem& location)
{
    LocationCandidates found;
    const UniqueFd folder(OpenLocation(location));
    if (folder.Get() < 0) return found;
    const std::function<bool()> stopped = ThreadBRX::CurrentStopCheck();
    // Candidates that fold alike get one answer: each is kept once.
    std::unordered_set<std::string> seen;
    size_t entries = 0;
    FolderItem::ForEachEntryIn(folder.Get(), [&](QByteArrayView nativeName, unsigned char type) {
        if (found.text || (++entries % 256 == 0 && stopped && stopped())) return;
        Name name;
        name.type = type;
        const std::string_view native(nativeName.data(), size_t(nativeName.size()));
        std::string candidate;
        if (isAscii(native)) {
            if (!CandidateOfAscii(folder.Get(), native, name, candidate)) return;
        } else {
            QString text;
            if (!CandidateOfText(folder.Get(), location, native, name, text)) return;
            // Answered in the exact order of the names, where the first of those that
            // fold alike gives the answer for all.
            if (!isAscii(text)) {
                found.text = true;
                return;
            }
            candidate = text.toStdString();
        }
        Lowered buffer;
        if (seen.emplace(lowered(candidate, buffer)).second) found.ascii.push_back(std::move(candidate));
    });
    return found;
}

bool ThreadFindOrphans::CollectOrphans(PrefetchQueue<LocationCandidates>& candidates)
{
    m_exactOrder = false;
    m_sawTextCandidate = false;
    m_answers.Clear();
    m_orphanIdentifiers.Clear();
    m_matchWords.Clear();
    // For candidates of ASCII characters the answers do not depend on their order.
    for (size_t i = 0; i < m_locations.size(); ++i) {
        const LocationCandidates location = candidates.Take(i);
        if (location.text) {
            m_sawTextCandidate = true;
            return false;
        }
        for (const std::string& candidate : location.ascii) {
            TakeCandidateAscii(candidate);
            Yield();
        }
        Yield();
    }
    return true;
}

void ThreadFindOrphans::CollectOrphansInExactOrder()
{
    m_exactOrder = true;
    m_sawTextCandidate = false;
    m_answers.Clear();
    m_orphanIdentifiers.Clear();
    m_matchWords.Clear();
    for (const FolderItem& location : m_locations) {
        const UniqueFd folder(OpenLocation(location));
        Listing listing = ReadListing(folder.Get());
        for (Name& name : listing.names) {
            const std::string_view nativeName = listing.NativeOf(name);
            if (name.folded < 0)
                TakeEntryAscii(folder.Get(), nativeName, name);
            else
                TakeEntry(folder.Get(), location, nativeName, name);
            Yield();
        }
        Yield();
    }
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
    FolderItem home = SharedEngine::HomeDirectory();
    if (home.isNull()) home = FolderItemExtension::HomeFolder();
    const FolderItem userHome = home.isNull() ? FolderItemExtension::HomeFolder() : home;
    const QString homePath = userHome.isNull() ? QString() : userHome.path();
    m_locations = UsableLocations(home);
    // The candidates of pass 2 are read from the locations while the profile tool
    // walks: what they are does not depend on what is installed, only their answers.
    std::optional<PrefetchQueue<LocationCandidates>> candidates;
    candidates.emplace(
        m_locations.size(), [this](size_t i) { return ReadCandidates(m_locations[i]); }, 3);
    // Only the identifiers and names are read, and those as the profile tool found
    // them: measuring every installed bundle would walk the whole application folders
    // for a figure nobody sees, and reading each Info.plist again would double the
    // tool's work.
    bool installedListed = true;
    QString unreadFolder;
    std::vector<InstalledApplicationBRXPtr> bundles = SharedEngine::FindBundles(
        FolderItem(), false, true, true, InstalledApplicationBRX::Size::NamesOnly, &installedListed, &unreadFolder);
    if (!installedListed) {
        // Without the list of what is installed, every installed application's files
        // would look left over: list nothing, and say why, naming the folder whose
        // applications nobody could learn, so that it can be found and opened up.
        status(QStringLiteral("Failed!"),
               unreadFolder.isEmpty()
                   ? QStringLiteral("Could not list the installed applications.")
                   : QStringLiteral("Could not list the installed applications: the folder \"%1\" could not be read.")
                         .arg(unreadFolder));
        return;
    }
    status(QStringLiteral("Analyzing Applications..."), QStringLiteral("Please wait."));
    RequestGUIUpdate(true);

    // The list holds every application Launch Services knows, wherever it lies, by
    // the same walk, on either road: it is the index, and no folder is walked again.
    m_launchServices.emplace();
    for (const InstalledApplicationBRXPtr& bundle : bundles) {
        if (bundle->BundleIDUnreadable) {
            // Its own files, named by the identifier nobody could read, would look left
            // over: list nothing, and say which bundle, by its whole path (any byte
            // that is no text escaped), so that it can be found wherever it lies.
            status(QStringLiteral("Failed!"), QStringLiteral("Could not read the Info.plist of \"%1\", so its files "
                                                             "cannot be told from leftovers.")
                                                  .arg(ShownPathOf(*bundle)));
            return;
        }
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
        m_launchServices->Add(bundle->BundleID, bundle->File.isNull() ? FolderItem(QStringLiteral("/")) : bundle->File);
        Yield();
    }
    m_launchServices->AddRunningApplication();
    bundles = {};  // what they say is in the lists now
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
    const QStringList systemLocations{SystemFolders::SystemFolder(QStringLiteral("/Users/Shared")).path()};

    // The locations' names as they came, unless a candidate is not plain ASCII: then
    // again in the locations' order, where the first of candidates that fold alike
    // gives the answer for all of them.
    if (!CollectOrphans(*candidates)) CollectOrphansInExactOrder();
    candidates.reset();
    m_orphanIdentifiers.Settle();
    m_matchWords.Settle();

    // Pass 3: the found items.
    const auto beginsWithOrphan = [this](std::string_view folded) {
        // The name begins with an orphan identifier followed by ".".
        for (size_t dot = folded.find('.'); dot != std::string_view::npos; dot = folded.find('.', dot + 1))
            if (m_orphanIdentifiers.Contains(folded.substr(0, dot))) return true;
        return false;
    };

    // What is found: the item with the facts of its one statx, which the found item
    // takes over rather than asking the disk again.
    struct Found {
        FolderItem item;
        struct statx facts {};
        bool isBundle = false;
    };
    // What an item's job keeps of that until it runs: the facts the found item reads,
    // not the whole record of the look (a location's jobs wait together).
    struct FoundItemJob {
        FolderItem item;
        uint32_t mask = 0;
        uint16_t mode = 0;
        bool isBundle = false;
        uint64_t size = 0;
        struct statx_timestamp btime {};
        struct statx_timestamp mtime {};
        explicit FoundItemJob(Found&& found)
            : item(std::move(found.item)),
              mask(found.facts.stx_mask),
              mode(found.facts.stx_mode),
              isBundle(found.isBundle),
              size(found.facts.stx_size),
              btime(found.facts.stx_btime),
              mtime(found.facts.stx_mtime)
        {
        }
        TRFoundItemPtr operator()() const
        {
            struct statx facts {};
            facts.stx_mask = mask;
            facts.stx_mode = mode;
            facts.stx_size = size;
            facts.stx_btime = btime;
            facts.stx_mtime = mtime;
            return TRFoundItem::MakeFile(item, facts, false, false, true, isBundle);
        }
    };
    constexpr unsigned kFacts = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME;

    // Each location's folder is resolved once: every item found in it has that folder,
    // and the names that are never offered in it are known before its entries are.
    struct LocationFacts {
        QByteArray resolved;
        bool offerable = false;  // the folder lies within the home or the system's shared folder
        FoldedTable refused;     // the standard folders and locations in it
        bool neverOfferedByName = false;
        FoldedTable neverOffered;
    };
    const std::vector<std::pair<QString, QString>> refusable = RefusableFolders(homePath);
    const auto locationFacts = [&](const FolderItem& location, LocationFacts& facts) {
        for (const QString& name : RefusedNamesIn(location, refusable)) facts.refused.Insert(viewOf(name.toUtf8()));
        if (homePath.isEmpty() || !IsUtf8Name(location.nativePath())) return;
        facts.resolved = ProtectedFolders::ResolvedFolder(location);
        QStringList within{homePath};
        within << systemLocations;
        facts.offerable = ProtectedFolders::FolderLiesWithin(facts.resolved, within);
        if (!facts.offerable) return;
        const QStringList names =
            ProtectedFolders::NeverOfferedNamesIn(facts.resolved, location.path(), homePath, facts.neverOfferedByName);
        for (const QString& name : names) facts.neverOffered.Insert(viewOf(name.toUtf8()));
    };

    // The tests of an entry after its name has matched, in the order the scan has
    // always made them (an installed application's answer is kept for the next asker).
    const auto offered = [&](const FolderItem& location, int folderFd, const LocationFacts& where,
                             std::string_view nativeName, std::string_view folded, Name& name,
                             const QString& identifier, std::string_view asciiIdentifier, Found& found) {
        if (where.refused.Contains(folded)) return false;
        // Nothing a location that is a link leads to outside the home and the shared
        // folder of the system.
        if (!where.offerable) return false;
        const QByteArray native(nativeName.data(), qsizetype(nativeName.size()));
        FolderItem item = location.childNative(native);
        // Never a shared folder (as named, nor as its folder's links resolve).
        if (where.neverOfferedByName
                ? where.neverOffered.Contains(folded)
                : ProtectedFolders::IsNeverOfferedIn(where.resolved, item.path(), native, homePath))
            return false;
        // An entry an installed application accounts for stays, even when a shorter
        // orphan identifier ("com.vendor" of a stray "com.vendor.plist") begins its name.
        // An identifier that is an orphan's own was answered in pass 2 (candidates of
        // ASCII characters that fold alike get one answer).
        if (!asciiIdentifier.empty()) {
            Lowered buffer;
            if (!m_orphanIdentifiers.Contains(lowered(asciiIdentifier, buffer)) && AccountedForAscii(asciiIdentifier))
                return false;
        }
        if (!identifier.isEmpty() && AccountedFor(identifier)) return false;
        // The one look at the item on disk: whether it is still there, and its facts.
        if (::statx(folderFd, nativeName.data(), AT_SYMLINK_NOFOLLOW, kFacts, &found.facts) != 0) return false;
        // A folder's kind tells a bundle from a plain folder: asked at most once.
        if (S_ISDIR(found.facts.stx_mode)) {
            if (name.type != DT_DIR) name.bundle = -1;
            name.type = DT_DIR;
            found.isBundle = IsBundleEntry(folderFd, nativeName, name);
        }
        found.item = std::move(item);
        return true;
    };

    // An entry of a plain ASCII name, tested as bytes.
    const auto listedAscii = [&](const FolderItem& location, int folderFd, const LocationFacts& where,
                                 const Listing& listing, Name& name, Found& found) {
        const std::string_view nativeName = listing.NativeOf(name);
        Lowered foldedBuffer;
        const std::string_view folded = lowered(nativeName, foldedBuffer);
        if (folded.find("com.apple") != std::string_view::npos || folded == ".ds_store") return false;
        // The entry matches a match word, or begins with an orphan identifier and "."
        // and itself parses (which takes four parts at least): only then is it parsed.
        const bool word = m_matchWords.Contains(folded);
        if (!word && (std::count(folded.begin(), folded.end(), '.') < 3 || !beginsWithOrphan(folded))) return false;
        AsciiParts parts;
        std::string buffer;
        std::string_view identifier;
        const auto lastPartIsExtension = [&] {
            return name.type != DT_DIR || IsBundleEntry(folderFd, nativeName, name);
        };
        if (KnowType(folderFd, nativeName, name) && ParseAsciiName(nativeName, true, lastPartIsExtension, parts) &&
            parts.HasIdentifier())
            identifier = identifierOf(parts, buffer);
        if (!word && identifier.empty()) return false;
        return offered(location, folderFd, where, nativeName, folded, name, QString(), identifier, found);
    };

    // Any other entry, as text.
    const auto listedText = [&](const FolderItem& location, int folderFd, const LocationFacts& where,
                                const Listing& listing, Name& name, Found& found) {
        const std::string_view nativeName = listing.NativeOf(name);
        const QByteArray native(nativeName.data(), qsizetype(nativeName.size()));
        const QString& foldedText = listing.folded[size_t(name.folded)];
        if (foldedText.contains(QLatin1String("com.apple")) ||
            QFile::decodeName(native).compare(QLatin1String(".DS_Store"), Qt::CaseInsensitive) == 0)
            return false;
        // A name the file system holds in bytes that are not UTF-8 could not be handed
        // on to the erase as text.
        if (!IsUtf8Name(native)) return false;
        const std::string folded = foldedUtf8(foldedText);
        const bool word = m_matchWords.Contains(folded);
        if (!word && !beginsWithOrphan(folded)) return false;
        QString identifier, product;
        const auto lastPartIsExtension = [&] {
            return name.type != DT_DIR || IsBundleEntry(folderFd, nativeName, name);
        };
        if (KnowType(folderFd, nativeName, name))
            ParseName(location.childNative(native), QString(), lastPartIsExtension, identifier, product);
        if (!word && identifier.isEmpty()) return false;
        return offered(location, folderFd, where, nativeName, folded, name, identifier, {}, found);
    };

    // The status of each entry is read only while the worker is suspended: it is
    // rewritten in place rather than made anew for every entry.
    static const QString kCountPrefix = QStringLiteral("Scanning Common Locations... ");
    const auto showCount = [this](int64_t count) {
        char digits[24];
        const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, count);
        if (LastMajorStatus.startsWith(kCountPrefix))
            LastMajorStatus.truncate(kCountPrefix.size());
        else
            LastMajorStatus = kCountPrefix;
        LastMajorStatus.append(QLatin1String(digits, qsizetype(written.ptr - digits)));
    };

    int64_t runningCount = 0;
    {
        // The items (each measuring its file or folder) are made a little ahead on
        // helper threads that serve every location; a location's items are handed to
        // them when its turn comes, and appended in the entries' order.
        PrefetchQueue<TRFoundItemPtr> items;
        for (const FolderItem& location : m_locations) {
            status(QStringLiteral("Scanning Common Locations..."), FolderItemExtension::UnixPathBRX(location, true));
            RequestGUIUpdate(false);
            // The location as it is when its turn comes.
            const UniqueFd folder(OpenLocation(location));
            Listing listing = ReadListing(folder.Get());
            LocationFacts where;
            locationFacts(location, where);
            std::vector<size_t> matching;  // the entries found
            std::vector<size_t> jobs;      // their items' jobs
            for (size_t i = 0; i < listing.names.size(); ++i) {
                Found f;
                Name& name = listing.names[i];
                if (name.folded < 0 ? listedAscii(location, folder.Get(), where, listing, name, f)
                                    : listedText(location, folder.Get(), where, listing, name, f)) {
                    matching.push_back(i);
                    jobs.push_back(items.Add(FoundItemJob(std::move(f))));
                }
                Yield();
            }
            // The names have been tested: only their number counts from here, while
            // the items are made; after the last location's, neither do the tables of
            // identifiers and words.
            const size_t entries = listing.names.size();
            listing = Listing();
            if (&location == &m_locations.back()) {
                m_orphanIdentifiers.Clear();
                m_matchWords.Clear();
                m_answers.Clear();
            }
            xFoundItems.reserve(xFoundItems.size() + matching.size());
            size_t next = 0;
            for (size_t i = 0; i < entries; ++i) {
                ++runningCount;
                showCount(runningCount);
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
