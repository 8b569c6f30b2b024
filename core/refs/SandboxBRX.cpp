/*
 * Turns file items into text that can be stored, and back. The text is the item's URL, a marker,
 * two hex digits for the kind of data, and the data in Base64. Restoring tries the data first,
 * which finds an item by device and inode even after a rename within its folder, and falls back on
 * the URL. Items restored from kind 1 enter a registry keyed by URL text, where startAccessing
 * looks for them to open access through the installed scope functions. The mutex guards those
 * functions alone, not the registry, the cached decision or the last error.
 */
#include "core/refs/SandboxBRX.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QUrl>
#include <map>
#include <mutex>

#include "core/system/EmulatedSystemVersion.h"
#include "platform/core/values/SystemLog.h"

namespace SandboxBRX {

namespace {

const QString kMarker = QStringLiteral("_bookmark:");
const QByteArray kSaveInfoTag = QByteArrayLiteral("PLSI1");

struct ScopeFunctions {
    StartAccessFunction start;
    StopAccessFunction stop;
};

std::mutex g_scopeMutex;
ScopeFunctions g_scope;

// Hands out a copy, so the functions are called without the lock held and may themselves install
// others.
ScopeFunctions scopeFunctions()
{
    std::lock_guard lock(g_scopeMutex);
    return g_scope;
}

// The pointer stays null until registry() first needs the map, so counting and resetting do not
// create it.
std::map<QString, std::shared_ptr<simpleCFURLRef>>*& openBookmarks()
{
    static std::map<QString, std::shared_ptr<simpleCFURLRef>>* registry = nullptr;
    return registry;
}

std::map<QString, std::shared_ptr<simpleCFURLRef>>& registry()
{
    auto*& r = openBookmarks();
    if (!r) r = new std::map<QString, std::shared_ptr<simpleCFURLRef>>();  // lives for the run
    return *r;
}

// Device and inode both zero mean that the item did not exist when it was saved and only the path
// counts.
struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    QByteArray path;
};

// Describes a symbolic link itself, not its target, so a link is saved and found as a link.
bool statNoFollow(const QByteArray& path, struct stat& st)
{
    return ::lstat(path.constData(), &st) == 0;
}

// Data: tag, device, inode and the path in Base64, separated by blanks. Plain
// ASCII, so it travels unchanged through every text form that stores it.
QByteArray encodeIdentity(const Identity& id)
{
    return kSaveInfoTag + ' ' + QByteArray::number(id.device) + ' ' + QByteArray::number(id.inode) + ' ' +
           id.path.toBase64();
}

bool decodeIdentity(const QByteArray& data, Identity& id)
{
    // For example "PLSI1 16 42 L3RtcA==" gives device 16, inode 42 and path /tmp. Blanks in a path
    // cannot upset the split, since Base64 contains none. On failure id may already hold some
    // numbers, so use it only after true.
    const QList<QByteArray> parts = data.split(' ');
    if (parts.size() != 4 || parts[0] != kSaveInfoTag) return false;
    bool ok1 = false, ok2 = false;
    id.device = parts[1].toULongLong(&ok1);
    id.inode = parts[2].toULongLong(&ok2);
    const auto decoded = QByteArray::fromBase64Encoding(parts[3], QByteArray::AbortOnBase64DecodingErrors);
    if (!ok1 || !ok2 || !decoded || decoded.decoded.isEmpty() || !decoded.decoded.startsWith('/')) return false;
    id.path = decoded.decoded;
    return true;
}

// The item with the same device and inode: at its old path, else under another
// name in its old folder.
FolderItem findByIdentity(const Identity& id)
{
    struct stat st {};
    // Both numbers must match: an inode is unique only within its device, and another file may
    // have taken the old path.
    if (statNoFollow(id.path, st) && st.st_dev == id.device && st.st_ino == id.inode)
        return FolderItem::FromNativePath(id.path);
    const FolderItem old = FolderItem::FromNativePath(id.path);
    const FolderItem folder = old.parent();
    if (!folder) return FolderItem();
    DIR* dir = ::opendir(folder.nativePath().constData());
    if (!dir) return FolderItem();
    FolderItem found;
    while (dirent* e = ::readdir(dir)) {
        // A cheap filter that spares a stat for each entry; fstatat below confirms the match and
        // adds the device.
        if (e->d_ino != id.inode) continue;
        const QByteArray name(e->d_name);
        // These entries carry the inodes of the folder itself and its parent, which must not be
        // returned as children.
        if (name == "." || name == "..") continue;
        struct stat cst {};
        if (::fstatat(::dirfd(dir), e->d_name, &cst, AT_SYMLINK_NOFOLLOW) == 0 && cst.st_dev == id.device &&
            cst.st_ino == id.inode) {
            found = folder.childNative(name);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Our bookmark data: made only for an item that exists.
QByteArray bookmarkData(const FolderItem& item)
{
    struct stat st {};
    if (!item || !statNoFollow(item.nativePath(), st)) return QByteArray();
    return encodeIdentity({static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino), item.nativePath()});
}

}  // namespace

void CFURLSecurityAccess::stopAccessing()
{
    // The token holds its entry weakly, so a token made without an entry, or one whose entry is
    // gone, does nothing here. The reset at the end makes a second call do nothing as well.
    const std::shared_ptr<simpleCFURLRef> ref = Ref.lock();
    if (!ref || ref->CFURLRef.isEmpty()) return;
    const ScopeFunctions f = scopeFunctions();
    if (!f.stop) return;
    f.stop(ref->CFURLRef);
    SystemLog::WriteSystemLog(QStringLiteral("Access closed \"") + QString::number(ref->Identity()) +
                              QStringLiteral("\""));
    Ref.reset();
}

std::shared_ptr<CFURLSecurityAccess> simpleCFURLRef::startAccessing()
{
    const ScopeFunctions f = scopeFunctions();
    if (!f.start) return nullptr;
    if (!f.start(CFURLRef)) return nullptr;
    SystemLog::WriteSystemLog(QStringLiteral("Access opened \"") + URLPath + QStringLiteral("\" (") +
                              QString::number(Identity()) + QStringLiteral(")"));
    // The entry must be owned by a shared_ptr, as the registry's are; otherwise the token's
    // reference would be empty and could not close the access.
    return std::make_shared<CFURLSecurityAccess>(weak_from_this());
}

// 0 means undecided, 1 yes and 2 no; useSecutiryScopedBookmarks fills it on first use.
int32_t& museSecutiryScopedBookmarks()
{
    static int32_t value = 0;
    return value;
}

QString& lastError()
{
    static QString value;
    return value;
}

int OpenBookmarkCount()
{
    return openBookmarks() ? static_cast<int>(openBookmarks()->size()) : 0;
}

bool useSecutiryScopedBookmarks()
{
    int32_t& cached = museSecutiryScopedBookmarks();
    // The comparison is strict: 0x1072 gives 2 and 0x1073 gives 1.
    if (cached == 0) cached = EmulatedSystemVersion::GestaltSystemVersion() > 0x1072 ? 1 : 2;
    return cached == 1;
}

QString URLPathOf(const FolderItem& item)
{
    if (!item) return QString();
    QString url = QUrl::fromLocalFile(item.path()).toString(QUrl::FullyEncoded);
    if (item.isFolder() && !url.endsWith(QLatin1Char('/'))) url += QLatin1Char('/');
    return url;
}

FolderItem FromURLPath(const QString& urlPath)
{
    const QUrl url(urlPath, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) return FolderItem();
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    // A "%00" in the URL would otherwise end the path early in system calls.
    if (path.contains(QChar(0))) return FolderItem();
    // As the framework's look-up: an item whose folder is gone names nothing.
    const FolderItem item(path);
    const FolderItem folder = item.parent();
    // The second test admits a parent that is a symbolic link to a folder.
    if (folder && !folder.isFolder() && !folder.resolved().isFolder()) return FolderItem();
    return item;
}

std::shared_ptr<simpleCFURLRef> findBookmarkRef(const FolderItem& item)
{
    auto& r = registry();
    const auto it = r.find(URLPathOf(item));
    return it == r.end() ? nullptr : it->second;
}

// Null means that a registered item's access was not opened; an unregistered item gets an empty
// token instead.
std::shared_ptr<CFURLSecurityAccess> startAccessing(const FolderItem& item)
{
    if (const auto entry = findBookmarkRef(item)) return entry->startAccessing();
    return std::make_shared<CFURLSecurityAccess>();
}

QByteArray SaveInfo(const FolderItem& item, const FolderItem& /*base*/)
{
    if (!item) return QByteArray();
    struct stat st {};
    Identity id;
    id.path = item.nativePath();
    // A missing item is still saved, with zero device and inode.
    if (statNoFollow(id.path, st)) {
        id.device = static_cast<quint64>(st.st_dev);
        id.inode = static_cast<quint64>(st.st_ino);
    }
    return encodeIdentity(id);
}

FolderItem FolderItemFromSaveInfo(const QByteArray& data, const FolderItem& /*root*/)
{
    Identity id;
    if (!decodeIdentity(data, id)) return FolderItem();
    if (id.device == 0 && id.inode == 0) {
        // Made for an item that did not exist: it names its path, when its folder is there.
        const FolderItem item = FolderItem::FromNativePath(id.path);
        return item.parent() && item.parent().exists() ? item : FolderItem();
    }
    return findByIdentity(id);
}

QString CreateBookmarkDataBRX(const FolderItem& item, const FolderItem& base)
{
    const std::shared_ptr<CFURLSecurityAccess> token = startAccessing(item);
    lastError().clear();
    int kind = 0;
    QByteArray data;
    if (useSecutiryScopedBookmarks()) {
        if (URLPathOf(item).isEmpty()) {
            lastError() = QStringLiteral("Unable to get a CFURLRef for the file \"") +
                          (item ? item.name() : QString()) + QStringLiteral("\"");
        } else {
            data = bookmarkData(item);
            if (!data.isEmpty())
                kind = 1;
            else
                lastError() = QStringLiteral("Error Getting Bookmark data: ");
        }
    }
    // Also the fallback when kind 1 failed, in which case lastError stays set although text is
    // returned. A nil item gives just "_bookmark:02".
    if (kind != 1) {
        data = SaveInfo(item, base);
        kind = 2;
    }
    QString b64 = QString::fromLatin1(data.toBase64());
    b64.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    return URLPathOf(item) + kMarker + QStringLiteral("%1").arg(kind, 2, 16, QLatin1Char('0')) + b64;
}

FolderItem RestoreFileFromBookmarkData(const QString& text, const FolderItem& base)
{
    QString urlPath = text;
    int kind = 0;
    QByteArray data;
    const int at = text.indexOf(kMarker);
    if (at >= 0) {
        urlPath = text.left(at);
        QString rest = text.mid(at + kMarker.size());
        const int second = rest.indexOf(kMarker);
        // Only the data up to a second marker counts: "01AA_bookmark:02BB" is read as kind 1 with
        // data AA.
        if (second >= 0) rest = rest.left(second);
        bool ok = false;
        kind = rest.left(2).toInt(&ok, 16);
        // Kind 0 matches neither branch below, so the URL alone decides, as it does for text
        // without a marker.
        if (!ok) kind = 0;
        data = QByteArray::fromBase64(rest.mid(2).toLatin1());
    }

    FolderItem result;
    if (kind == 2) {
        result = FolderItemFromSaveInfo(data, base);
        if (!result) lastError() = QStringLiteral("Failed to restore bookmark from JD Save Data.");
    } else if (kind == 1 && useSecutiryScopedBookmarks()) {
        // Our data object can always be made from the bytes; what it names may be gone.
        Identity id;
        const FolderItem resolved =
            decodeIdentity(data, id) && (id.device || id.inode) ? findByIdentity(id) : FolderItem();
        if (!resolved) {
            lastError() = QStringLiteral("Error Resolving BookmarkData: ");
        } else {
            result = resolved;
            // An existing entry is kept, because tokens refer to it weakly and replacing it could
            // leave them unable to close their access.
            if (!findBookmarkRef(result)) {
                auto entry = std::make_shared<simpleCFURLRef>();
                entry->URLPath = URLPathOf(result);
                entry->CFURLRef = entry->URLPath;
                registry()[entry->URLPath] = entry;
            }
        }
    }
    // A failure above still ends here, so lastError may be set although an item is returned.
    if (!result) result = FromURLPath(urlPath);
    return result;
}

void SetSecurityScopeFunctions(StartAccessFunction start, StopAccessFunction stop)
{
    std::lock_guard lock(g_scopeMutex);
    // The pair is replaced as one, so scopeFunctions cannot return a mixture of old and new.
    g_scope = {std::move(start), std::move(stop)};
}

void ResetForTesting()
{
    // Zero makes the next use consult the system version again; the installed scope functions are
    // kept.
    museSecutiryScopedBookmarks() = 0;
    lastError().clear();
    if (openBookmarks()) openBookmarks()->clear();
}

}  // namespace SandboxBRX
