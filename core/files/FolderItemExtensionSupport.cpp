// Support, bundle and temporary files.
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <map>

#include "core/files/FolderItemExtension.h"
#include "platform/core/process/ToolPaths.h"
#include "platform/core/values/InfoPlistFile.h"
#include "platform/core/values/SystemPaths.h"

namespace FolderItemExtension {

namespace {

// Tries each candidate folder that exists while nothing existing has been found;
// gives the first existing match, else what the last candidate tried gave.
FolderItem firstMatch(const std::vector<FolderItem>& candidates, const QStringList& names)
{
    FolderItem result;
    for (const FolderItem& candidate : candidates) {
        if (candidate.isNull() || !candidate.exists()) continue;
        if (!result.isNull() && result.exists()) break;
        result = GetSubFolderItem(candidate, names);
    }
    return result;
}

// A folder we can keep private files in: a real folder (not a link), ours, and
// closed to everybody else. A folder of ours with looser bits is closed up.
bool usablePrivateFolder(const QByteArray& path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) return false;
    return true;
}

QMutex g_tempMutex;
std::map<QByteArray, QByteArray> g_fallbackTemp;  // base folder -> private folder made by mkdtemp

}  // namespace

// ---- The bundle and its support files ----------------------------------------------

// One answer for the whole program: the tool table finds stand-ins in the same
// bundle that support files come from.
FolderItem ApplicationBundle()
{
    const QString path = ToolPaths::ApplicationBundlePath();
    return path.isEmpty() ? FolderItem() : FolderItem(path);
}

void SetApplicationBundleOverride(const QString& bundlePath)
{
    ToolPaths::SetApplicationBundleOverride(bundlePath);
}

FolderItem GetLocalSupportFileBRX(bool user, const QStringList& names, SupportLookup lookup)
{
    const QStringList childNames = names;  // our own copy, whatever the caller does with theirs
    if (user) {
        const FolderItem base =
            GetSubFolderItem(HomeFolder(), {"Library", "Application Support", "com.brellix.Purgelane"});
        return GetSubFolderItem(base, childNames);
    }
    const FolderItem bundle = ApplicationBundle();
    if (bundle.isNull()) return {};
    std::vector<FolderItem> candidates{bundle.child("Contents").child("Resources")};
    // Something that will run with administrator rights is only ever taken from
    // inside the bundle: the folder beside it may be writable by anybody.
    if (lookup == SupportLookup::InsideOrBesideBundle) candidates.push_back(bundle.parent());
    return firstMatch(candidates, childNames);
}

FolderItem GetFramework(const QString& name)
{
    const FolderItem bundle = ApplicationBundle();
    if (bundle.isNull()) return {};
    const FolderItem beside = bundle.parent();
    return firstMatch(
        {bundle.child("Contents").child("Frameworks"), beside.child("Internals").child("Frameworks"), beside}, {name});
}

// ---- Bundles ---------------------------------------------------------------------

namespace {

// The system's own bundle test knows bundles by their extension.
bool hasBundleExtension(const QString& name)
{
    static const char* const kBundleExtensions[] = {".app", ".framework", ".bundle", ".plugin", ".kext", ".prefPane"};
    for (const char* ext : kBundleExtensions)
        if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive) && name.size() > qsizetype(qstrlen(ext)))
            return true;
    return false;
}

}  // namespace

bool IsBundleBRX(int parentFd, const QByteArray& nativeName)
{
    if (nativeName.isEmpty() || nativeName.contains('/')) return false;
    if (hasBundleExtension(QFile::decodeName(nativeName))) return true;
    // Contents is followed when it is a link, Info.plist is not (a link there counts
    // as present), as the test by item resolves them.
    struct stat st {};
    return ::fstatat(parentFd, (nativeName + "/Contents/Info.plist").constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool IsBundleBRX(const FolderItem& item)
{
    if (item.isNull() || !item.exists() || !item.isFolder()) return false;
    if (hasBundleExtension(item.name())) return true;
    const FolderItem contents = item.childResolved("Contents");
    if (contents.isNull()) return false;
    const FolderItem info = contents.childResolved("Info.plist");
    return !info.isNull() && info.exists();
}

QString BundleIDBRX(const FolderItem& item)
{
    if (item.isNull() || !item.isFolder()) return {};
    // By the one rule every reader of an Info.plist keeps (links followed, a regular
    // file of at most 16 MiB, through the guarded parser), by the path's bytes: a
    // pipe in its place must not hold up the scan that asks, and an Info.plist nested
    // a few hundred thousand levels deep must not overflow the stack inside libplist.
    const CFObject root =
        CFObject::AdoptNode(InfoPlistFile::ReadDictionary((item.nativePath() + "/Contents/Info.plist").constData()));
    if (root.GetKind() != CFObject::Kind::Dictionary) return {};
    const CFObject node = root.Value(QStringLiteral("CFBundleIdentifier"));
    return node.GetKind() == CFObject::Kind::String ? node.StringValue() : QString();
}

// ---- Temporary files ------------------------------------------------------------------

QString MakeTempName()
{
    static const char kTable[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString name = QStringLiteral("BRXTemp-");
    int have = 0;
    while (have < 20) {
        unsigned char bytes[32];
        const ssize_t n = ::getrandom(bytes, sizeof bytes, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            qFatal("getrandom failed");  // no secure source: never fall back to a guessable name
        }
        for (ssize_t i = 0; i < n && have < 20; ++i) {
            if (bytes[i] >= 252)  // 252 = 7 * 36: keeps every character equally likely
                continue;
            name += QLatin1Char(kTable[bytes[i] % 36]);
            ++have;
        }
    }
    return name;
}

FolderItem TemporaryFolder()
{
    // As root never below the invoking user's TMPDIR, which he could swap for a link
    // between our folder being made and our files going in.
    const QByteArray base = FolderItem::FromNativePath(QFile::encodeName(SystemPaths::TemporaryPath())).nativePath();
    const QByteArray wanted =
        base + (base == "/" ? "" : "/") + "com.brellix.Purgelane-" + QByteArray::number(::geteuid());
    if (::mkdir(wanted.constData(), 0700) != 0 && errno != EEXIST) return {};
    if (usablePrivateFolder(wanted)) return FolderItem::FromNativePath(wanted);
    // Somebody else holds our name (or put a link there): use a fresh folder of
    // our own instead, the same one for the rest of the process.
    QMutexLocker lock(&g_tempMutex);
    auto it = g_fallbackTemp.find(base);
    if (it != g_fallbackTemp.end() && usablePrivateFolder(it->second)) return FolderItem::FromNativePath(it->second);
    QByteArray pattern = wanted + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    g_fallbackTemp[base] = pattern;
    return FolderItem::FromNativePath(pattern);
}

int CreateFileExclusively(const FolderItem& item, uint32_t mode)
{
    if (item.isNull()) {
        errno = ENOENT;
        return -1;
    }
    return ::open(item.nativePath().constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

FolderItem GetTempFolderItemBRX(bool create, const QString& extension)
{
    const FolderItem folder = TemporaryFolder();
    if (folder.isNull() || !folder.isFolder()) return {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = MakeTempName();
        if (!extension.isEmpty()) name = FileNameWithNewExtension(name, extension);
        const FolderItem item = folder.child(name);
        if (item.isNull()) return {};
        if (item.exists()) continue;
        if (!create) return item;
        const int fd = CreateFileExclusively(item);
        if (fd >= 0) {
            ::close(fd);
            return item;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

}  // namespace FolderItemExtension
