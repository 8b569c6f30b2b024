#include "scan/LaunchServices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <QCoreApplication>
#include <QFile>

#include "core/files/FolderItemExtension.h"
#include "core/prefs/CorePreferences.h"
#include "core/process/ThreadBRX.h"
#include "platform/core/fs/KnownBundles.h"
#include "platform/core/values/SystemPaths.h"
#include "platform/core/values/Utf8Name.h"
#include "scan/BundleObject.h"

namespace LaunchServices {

namespace {

uint32_t bigEndian32(const unsigned char* b)
{
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

}  // namespace

ExecutableFormat FormatOfFile(const FolderItem& file)
{
    if (file.isNull()) return ExecutableFormat::Unknown;
    const int fd = ::open(file.nativePath().constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return ExecutableFormat::Unknown;
    struct stat st {};
    unsigned char head[8] = {};
    ssize_t got = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) got = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    if (got < 8) return ExecutableFormat::Unknown;
    if (std::memcmp(head, "Joy!peff", 8) == 0) return ExecutableFormat::PEF;
    const uint32_t magic = bigEndian32(head);
    switch (magic) {
        case 0xfeedface:
        case 0xfeedfacf:
        case 0xcefaedfe:
        case 0xcffaedfe:
            return ExecutableFormat::MachO;
        case 0xcafebabf:
            return ExecutableFormat::Universal;
        case 0xcafebabe: {
            // Java class files share the magic; their "count" is a class-file version
            // of 45 or more, far above any real number of architectures.
            const uint32_t count = bigEndian32(head + 4);
            return count > 0 && count < 45 ? ExecutableFormat::Universal : ExecutableFormat::Unknown;
        }
        default:
            return ExecutableFormat::Unknown;
    }
}

std::optional<ItemInfo> GetItemInfo(const FolderItem& item, int request)
{
    (void)request;  // every flag is always answered
    if (item.isNull() || !item.exists()) return std::nullopt;
    FolderItem executable;
    if (item.isFolder()) {
        if (FolderItemExtension::IsBundleBRX(item))
            if (const auto bundle = BundleObject::FromFolder(item)) executable = bundle->ExecutableFile();
    } else {
        executable = item;
    }
    return InfoOfExecutable(executable);
}

ItemInfo InfoOfExecutable(const FolderItem& executable)
{
    ItemInfo info;
    switch (FormatOfFile(executable)) {
        case ExecutableFormat::PEF:
            info.IsClassic = true;
            break;
        case ExecutableFormat::MachO:
        case ExecutableFormat::Universal:
            info.IsNativeApplication = true;
            break;
        case ExecutableFormat::Unknown:
            break;
    }
    return info;
}

void BundleIdentifierIndex::Build(const QSet<QString>& skipped)
{
    m_apps.clear();
    const QString root = SystemPaths::SystemRoot();
    const QString home = SystemPaths::HomePath();
    const KnownBundles::Places places{QFile::encodeName(root).toStdString(), QFile::encodeName(home).toStdString()};
    // The system knows every application on the disk, those inside other bundles and
    // in the system's and the user's Libraries too: the walk the profile tool makes.
    KnownBundles::Walk(
        places, {true, false},
        [&](const KnownBundles::Bundle& found) {
            // By the path's bytes: every application the walk met counts, whatever its
            // path holds. Only a path that is text can be one the caller holds already.
            const QByteArray path = QByteArray::fromStdString(found.path);
            if (IsUtf8Name(path) && skipped.contains(DecodeUtf8Name(path))) return;
            const FolderItem app = FolderItem::FromNativePath(path);
            // Through the bundle object: an Info.plist the scan has read already is not
            // read again.
            const std::optional<BundleObject> bundle = BundleObject::FromFolder(app);
            const QString id = bundle ? bundle->BundleIdentifier().toLower() : QString();
            if (!id.isEmpty() && !m_apps.contains(id)) m_apps.insert(id, app);
        },
        [] { ThreadBRX::YieldCurrent(); });
}

void BundleIdentifierIndex::Add(const QString& bundleID, const FolderItem& application)
{
    const QString id = bundleID.toLower();
    if (!id.isEmpty() && !application.isNull() && !m_apps.contains(id)) m_apps.insert(id, application);
}

void BundleIdentifierIndex::AddRunningApplication()
{
    FolderItem application = FolderItemExtension::ApplicationBundle();
    if (application.isNull() && QCoreApplication::instance())
        application = FolderItem(QCoreApplication::applicationFilePath());
    if (application.isNull()) application = FolderItem(QStringLiteral("/"));
    Add(CorePreferences::kApplicationDomain, application);
}

FolderItem BundleIdentifierIndex::ApplicationForBundleID(const QString& bundleID) const
{
    if (bundleID.isEmpty()) return {};
    return m_apps.value(bundleID.toLower());
}

}  // namespace LaunchServices
