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
#include "platform/core/fs/ExecutableHead.h"
#include "platform/core/fs/KnownBundles.h"
#include "platform/core/values/SystemPaths.h"
#include "platform/core/values/Utf8Name.h"
#include "scan/BundleObject.h"

namespace LaunchServices {

ExecutableFormat FormatOfFile(const FolderItem& file)
{
    if (file.isNull()) return ExecutableFormat::Unknown;
    const int fd = ::open(file.nativePath().constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return ExecutableFormat::Unknown;
    struct stat st {};
    unsigned char head[ExecutableHead::kSize] = {};
    ssize_t got = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) got = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    switch (ExecutableHead::Of(head, got > 0 ? size_t(got) : 0)) {
        case ExecutableHead::Format::PEF:
            return ExecutableFormat::PEF;
        case ExecutableHead::Format::MachO:
            return ExecutableFormat::MachO;
        case ExecutableHead::Format::Universal:
            return ExecutableFormat::Universal;
        case ExecutableHead::Format::Unknown:
            break;
    }
    return ExecutableFormat::Unknown;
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
