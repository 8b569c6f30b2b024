/*
 * Resolves a path pattern, alone or below a numbered parent folder, into found items, and later
 * erases, empties or ejects what each one names. Execute picks the way by what stands at the path:
 * a folder, a file to be emptied or a file to be deleted. The erasing goes through
 * eraseThroughParent, which runs the configured tool by way of an opened parent folder. Outcomes
 * travel on two channels: needsAdministrator asks the caller for a run with more rights, and
 * errors collects failures as well as notices of success.
 */
#include "rules/TR9RemItem_FolderItem.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/convert/UniversalExtension.h"
#include "core/files/FolderItemExtension.h"
#include "core/files/SystemFolders.h"
#include "core/process/NSTaskBRX.h"
#include "core/process/ThreadBRX.h"
#include "platform/core/fs/OpenedParent.h"
#include "platform/core/values/SystemLog.h"
#include "records/CoreEngine.h"
#include "rules/VolumeService.h"
#include "scan/ErrorMessageBRX.h"

namespace {

// A pattern below a parent folder must stay below it.
bool staysBelowParent(const QString& pattern)
{
    // Whole components are compared, so "logs/../x" is refused while "a..b" passes.
    if (pattern.startsWith(u'/')) return false;
    for (const QString& component : pattern.split(u'/'))
        if (component == QLatin1String("..")) return false;
    return true;
}

// Goes by the English wording in the tool's output, in any letter case. A failure worded otherwise
// counts as an ordinary error and does not lead to a request for administrator rights.
bool deniedPermission(const QString& output)
{
    return output.contains(QLatin1String("Permission denied"), Qt::CaseInsensitive);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Runs the erase tool of the erasure mode on the item as the helper does: through
// its parent folder, opened from "/" without following a link another user could
// have made, so that a folder on the way swapped for a link after the scan cannot
// send the tool into another tree. A rule may run with administrator rights.
// Status 0 without output when the item's folder is gone (and the item with it).
int32_t eraseThroughParent(const OpenedParent& parent, QString& output)
{
    output.clear();
    // ENOENT has to be tested before the general failure below, or an item whose folder has
    // already vanished would be reported as not safely reachable.
    if (!parent.Ok() && parent.Errno() == ENOENT) return 0;
    if (!parent.Ok() || !OpenedParent::Available()) {
        output = QString::fromUtf8(parent.NotReachedSafely());
        return 1;
    }
    QStringList args = CoreEngine::GetRMArgs();
    // The target goes last, after the options of the erasure mode.
    args << QString::fromUtf8(parent.ToolArgumentOutsideUs());
    QByteArray raw;
    const int32_t status = NSTaskBRX::Run(CoreEngine::GetRMCmdPath(), args, raw, true);
    // The tool was given a substitute path, so its messages are turned back to the real ones
    // before anyone reads them or searches them for a denied permission.
    output = QString::fromUtf8(parent.ShowRealPaths(raw));
    return status;
}

}  // namespace

void TR9RemItem_FolderItem::Constructor()
{
    TR9RemItem::Constructor();
    // -1 means that there is no parent folder and the pattern is a complete path by itself. 0
    // cannot serve for this, as it is the home folder.
    TopLevelDirectoryUID = -1;
}

Dictionary TR9RemItem_FolderItem::GetUniqueDictionary() const
{
    Dictionary dictionary;
    dictionary.SetValue(QStringLiteral("path_bits"), UNIXPathToClean);
    dictionary.SetValue(QStringLiteral("top_level_dir_id"), TopLevelDirectoryUID);
    dictionary.SetValue(QStringLiteral("empty_file_not_remove"), IfResultIsFileEmptyOnly);
    return dictionary;
}

void TR9RemItem_FolderItem::SetUniqueDictionary(const Dictionary& dictionary)
{
    UNIXPathToClean = TextFrom(dictionary, QStringLiteral("path_bits"));
    IfResultIsFileEmptyOnly = BooleanFrom(dictionary, QStringLiteral("empty_file_not_remove"));
    TopLevelDirectoryUID = IntegerFrom(dictionary, QStringLiteral("top_level_dir_id"), -1);
}

// Copies just the fields of this class. A new field has to be added here and in both dictionary
// methods, or it is lost when a rule is copied or stored.
TR9RemItemPtr TR9RemItem_FolderItem::GetUniqueDuplicate() const
{
    auto duplicate = Create();
    duplicate->IfResultIsFileEmptyOnly = IfResultIsFileEmptyOnly;
    duplicate->TopLevelDirectoryUID = TopLevelDirectoryUID;
    duplicate->UNIXPathToClean = UNIXPathToClean;
    return duplicate;
}

// The ids are stored with the rules under "top_level_dir_id", so a number must keep its meaning.
// Both -1 and an unknown id give nil; only the unknown one is logged.
FolderItem TR9RemItem_FolderItem::GetParentFolderFromID(int32_t id)
{
    switch (id) {
        case 0:
            return FolderItemExtension::HomeFolder();
        case 1:
            return SystemFolders::SystemFolder(QStringLiteral("/Library/Caches"));
        case 2:
            return SystemFolders::SystemFolder(QStringLiteral("/System/Library/Caches"));
        case 3:
            return SystemFolders::SystemFolder(QStringLiteral("/Library/Logs"));
        case 4:
            return FolderItemExtension::GetSubFolderItem(
                SystemFolders::SystemFolder(QStringLiteral("/")),
                {QStringLiteral("private"), QStringLiteral("var"), QStringLiteral("log")});
        case 5:
        case 6:
            // Both temporary folders of the original system are this user's private
            // temporary folder here.
            return FolderItemExtension::TemporaryFolder();
        case 7:
            return SystemFolders::SystemFolder(QStringLiteral("/"));
        case -1:
            return {};
        default:
            SystemLog::WriteSystemLog(QStringLiteral("Unhandled FolderIDType: ") + QString::number(id));
            return {};
    }
}

std::vector<TRFoundItemPtr> TR9RemItem_FolderItem::ResolveUnique()
{
    std::vector<TRFoundItemPtr> found;
    std::vector<FolderItem> candidates;
    if (TopLevelDirectoryUID == -1) {
        candidates = FolderItemExtension::PopulateDynamicPathsOSX(UNIXPathToClean);
    } else {
        const FolderItem parent = GetParentFolderFromID(TopLevelDirectoryUID);
        // A parent that is unknown or absent, or a pattern that could climb out of it, makes the
        // rule find nothing; no error is raised. With id 1 and the pattern "abc/x", the path
        // searched is the caches folder followed by "/abc/x".
        if (parent.isNull() || !parent.exists() || !staysBelowParent(UNIXPathToClean)) return found;
        candidates = FolderItemExtension::PopulateDynamicPathsOSX(FolderItemExtension::UnixPathBRX(parent, false) +
                                                                  u'/' + UNIXPathToClean);
    }
    for (const FolderItem& candidate : candidates) {
        // The home folder and its standard folders are never offered, whatever a
        // pattern matches.
        if (candidate.exists() && TRFoundItem::IsOfferable(candidate))
            found.push_back(TRFoundItem::MakeFile(candidate, IfResultIsFileEmptyOnly, false, true));
        ThreadBRX::YieldCurrent();
    }
    return found;
}

QString TR9RemItem_FolderItem::GetUniqueDescription() const
{
    const QString tail =
        QStringLiteral(" (Empty File: ") + UniversalExtension::ToEnglishBRX(IfResultIsFileEmptyOnly) + u')';
    if (TopLevelDirectoryUID == -1) return UNIXPathToClean + tail;
    // The root is written out by itself, since joining its path "/" with the separator below would
    // show two slashes. The pattern "cores" is shown as "/cores".
    if (TopLevelDirectoryUID == 7) return u'/' + UNIXPathToClean + tail;
    const FolderItem parent = GetParentFolderFromID(TopLevelDirectoryUID);
    QString parentPath = parent.isNull() ? QString() : FolderItemExtension::UnixPathBRX(parent, false);
    if (parentPath.isEmpty())
        parentPath = QStringLiteral("??? PathType: ") + QString::number(TopLevelDirectoryUID) + QStringLiteral(" ???");
    return parentPath + u'/' + UNIXPathToClean + tail;
}

bool TR9RemItem_FolderItem::Execute(TRFoundItem& item, std::vector<ErrorMessageBRX>& errors, bool& needsAdministrator)
{
    needsAdministrator = false;
    const TRFound_FileInfoPtr info = item.SourceFile;
    if (!info) return true;
    // Tested before the item is looked at on disk, so a forced item is handed over even when it no
    // longer exists.
    if (info->ForceRemoveAsAdmin) {
        needsAdministrator = true;
        return false;
    }
    const FolderItem source = info->Source;
    // An item that is already gone counts as done, not as a failure.
    if (source.isNull() || !source.exists() || info->UnixPath().isEmpty()) return true;
    // The folder test comes first, so EmptyIfFile has no effect on a folder.
    if (source.isFolder())
        Execute_RemoveDirectory(source, item, errors, needsAdministrator);
    else if (info->EmptyIfFile)
        Execute_EmptyFile(source, item, errors, needsAdministrator);
    else
        Execute_RemoveFile(source, item, errors, needsAdministrator);
    // True says only that no administrator rights are asked for. An erase that failed for another
    // reason also returns true and is told in errors.
    return !needsAdministrator;
}

void TR9RemItem_FolderItem::Execute_RemoveFile(const FolderItem& file, TRFoundItem& item,
                                               std::vector<ErrorMessageBRX>& errors, bool& needsAdministrator)
{
    needsAdministrator = false;
    if (!file.isWriteable()) {
        needsAdministrator = true;
        return;
    }
    const QString path = item.SourceFile->UnixPath();
    QString output;
    // The OpenedParent is a temporary that lives until this whole statement ends, and so outlasts
    // the run of the tool.
    const int32_t status = eraseThroughParent(OpenedParent(QFile::encodeName(path)), output);
    if (status == 0) return;
    // A writable file can still be refused, because removing a name depends on the rights of the
    // folder around it. That shows only in the tool's output.
    if (deniedPermission(output)) {
        needsAdministrator = true;
        return;
    }
    errors.emplace_back(1, QStringLiteral("Failed to delete existing file: ") + path, output, status);
}

void TR9RemItem_FolderItem::Execute_RemoveDirectory(const FolderItem& folder, TRFoundItem& item,
                                                    std::vector<ErrorMessageBRX>& errors, bool& needsAdministrator)
{
    needsAdministrator = false;
    const QString path = item.SourceFile->UnixPath();
    const QString folderPath = FolderItemExtension::UnixPathBRX(folder, false);

    // A mounted volume is ejected, never erased.
    const std::shared_ptr<VolumeService> volumes = VolumeService::Instance();
    // This search has to come before the test for write access: a volume mounted read-only would
    // otherwise be passed on for administrator rights instead of being ejected.
    for (const QString& mountPoint : volumes->MountedVolumes()) {
        const bool isThisFolder = FolderItem(mountPoint).exists() && FolderItem(mountPoint).path() == folderPath;
        ThreadBRX::YieldCurrent();
        if (!isThisFolder) continue;
        // Each of the three outcomes leads to the return below, so a volume that cannot be ejected
        // is left alone and its contents are not erased.
        if (!volumes->IsEjectable(mountPoint))
            errors.emplace_back(1, QStringLiteral("Volume is not ejectable."), path, -1);
        else if (volumes->EjectForced(mountPoint) == 0)
            errors.emplace_back(-1, QStringLiteral("Volume ejected."), path, -1);
        else
            errors.emplace_back(1, QStringLiteral("Volume could not be ejected."), path, -1);
        return;
    }

    if (!folder.isWriteable()) {
        needsAdministrator = true;
        return;
    }
    QString output;
    const int32_t status = eraseThroughParent(OpenedParent(QFile::encodeName(path)), output);
    if (status != 0) {
        if (deniedPermission(output))
            needsAdministrator = true;
        else
            errors.emplace_back(1, QStringLiteral("Failed to delete folder: ") + path, output, status);
        return;
    }
    // The tool can succeed and still have printed something; that text is kept as a notice. The
    // code -1 marks success here, where failures carry 1.
    if (!output.isEmpty())
        errors.emplace_back(-1, QStringLiteral("Folder deleted with notice: ") + path, output, -1);
    else
        errors.emplace_back(-1, QStringLiteral("Folder deleted."), path, -1);
}

// Empties a file by erasing it and making a new one of the same name, with the old permission
// bits, owner and group. The contents thus go through the erase tool, which cutting the file to
// length zero would not do.
void TR9RemItem_FolderItem::Execute_EmptyFile(const FolderItem& file, TRFoundItem& item,
                                              std::vector<ErrorMessageBRX>& errors, bool& needsAdministrator)
{
    needsAdministrator = false;
    if (!file.isWriteable()) {
        needsAdministrator = true;
        return;
    }
    const TRFound_FileInfo& info = *item.SourceFile;
    const QString path = info.UnixPath();

    // Archives and numbered rotations are deleted, not emptied.
    const QString extension = FolderItemExtension::FileExtension(info.Name);
    bool numeric = false;
    extension.toDouble(&numeric);
    static const QStringList archives = {".gz", ".bz2", ".zip", ".old"};
    // With its dot, as the entries of the list have it, the extension ".1" reads as the number 0.1
    // and counts as a rotation. ".log" is no number, so such a file is emptied.
    if (archives.contains(extension, Qt::CaseInsensitive) || (!extension.isEmpty() && numeric)) {
        Execute_RemoveFile(file, item, errors, needsAdministrator);
        return;
    }
    if (info.Size == 0) {
        // Code 0 marks a skip, neither a failure (1) nor a success (-1).
        errors.emplace_back(0, QStringLiteral("File already empty; skipping."), path, -1);
        return;
    }

    // Everything below happens in the folder opened once here: the file is read,
    // erased and made again there, whatever its path names by then.
    const OpenedParent parent(QFile::encodeName(path));
    // ENOENT is let through to the next check, which reports it with the system's own error text.
    if (!parent.Ok() && parent.Errno() != ENOENT) {
        errors.emplace_back(1, QStringLiteral("Failed to delete existing file: ") + path,
                            QString::fromUtf8(parent.NotReachedSafely()), 1);
        return;
    }

    // Who owned the file and how it could be used, read before anything changes.
    struct stat before {};
    // With AT_SYMLINK_NOFOLLOW a link is described itself, not its target, whose owner and mode
    // would be the wrong ones to copy.
    if (!parent.Ok() || ::fstatat(parent.Fd(), parent.Name().constData(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
        // errno has a meaning here only if fstatat ran; without an opened parent, the parent's own
        // error is used.
        const int error = parent.Ok() ? errno : parent.Errno();
        errors.emplace_back(1, QStringLiteral("Failed to delete existing file: ") + path, errnoText(error), error);
        return;
    }

    QString output;
    const int32_t status = eraseThroughParent(parent, output);
    if (status != 0) {
        errors.emplace_back(1, QStringLiteral("Failed to delete existing file: ") + path, output, status);
        return;
    }

    // The replacement is made only where nothing stands any more, never through a
    // link someone put in its place, and its mode and owner are set on what was
    // made, not on whatever the path names by then.
    const int fd = ::openat(parent.Fd(), parent.Name().constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    // O_EXCL makes the call fail when anything has taken the name since the erase. The old file is
    // already gone by now, so from here on an error does not bring it back.
    if (fd < 0) {
        const int error = errno;
        errors.emplace_back(1, QStringLiteral("Failed to create new empty replacement file: ") + path, errnoText(error),
                            error);
        return;
    }
    // The mask keeps the nine permission bits: 0100644 becomes 0644, and set-user-ID, set-group-ID
    // and sticky are dropped. fchmod is not subject to the umask, which would cut a mode given to
    // openat, such as 0664 to 0644 under 022. Until this call the file is open to its owner alone.
    if (::fchmod(fd, before.st_mode & 0777) != 0) {
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        errors.emplace_back(1, QStringLiteral("Failed to set permissions on replacement file: ") + path,
                            errnoText(error), error);
        return;
    }
    // The new file belongs to whoever runs this code. Setting the same owner again is allowed to
    // an ordinary user, while giving the file to someone else takes administrator rights. After a
    // failure the empty file stays in place with its mode already set.
    if (::fchown(fd, before.st_uid, before.st_gid) != 0) {
        const int error = errno;
        ::close(fd);
        errors.emplace_back(1, QStringLiteral("Failed to set ownership on replacement file: ") + path, errnoText(error),
                            error);
        return;
    }
    ::close(fd);
    errors.emplace_back(-1, QStringLiteral("File deleted."), path, -1);
}
