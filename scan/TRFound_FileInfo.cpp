/*
 * Works out what a found file or folder needs to be shown and erased: its path, whether its parent
 * folder marks it as disabled, the erase command and the kind text. GetRootOperation builds its
 * command around the path from UnixPath, so it falls back on the recorded path once the item is
 * gone. The KindOf functions use no record: the short form reads the mode and passes it to the
 * long one, whose answers for plain files share one mutex-guarded cache.
 */
#include "scan/TRFound_FileInfo.h"

#include <sys/stat.h>

#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <stdexcept>

#include "core/files/FolderItemExtension.h"
#include "records/ConsoleCommandBRX.h"
#include "records/CoreEngine.h"
#include "records/CoreEngineWhitelabel.h"
#include "scan/RemovalRuleHooks.h"

QString TRFound_FileInfo::UnixPath() const
{
    if (Source.isNull()) return {};
    if (Source.exists()) return FolderItemExtension::UnixPathBRX(Source, false);
    return CachedUnixPath;
}

bool TRFound_FileInfo::FileStateEnabled() const
{
    const FolderItem parent = Source.parent();
    if (parent.isNull() || !parent.exists()) return false;
    // Only the direct parent counts: an item in "Disabled/Sub" is still enabled.
    return !parent.name().contains(QLatin1String("Disabled"), Qt::CaseInsensitive);
}

CFObject TRFound_FileInfo::GetRootOperation() const
{
    ConsoleCommandBRX command;
    command.ReturnResultString = true;
    command.OnFatalErrorReturnToolErrorCodeInstead = true;
    command.ReturnResultOnlyIfError = true;
    command.FatallyFailOnError = false;
    const QString path = UnixPath();
    // The folder test comes first, so a folder is deleted even when EmptyIfFile is set.
    if (Source.isFolder()) {
        command.ToolPath = CoreEngine::GetRMCmdPath();
        command.Name = QStringLiteral("Delete Folder: ") + path;
        command.Arguments = CoreEngine::GetRMArgs() << path;
    } else if (EmptyIfFile) {
        static const QString kScript = QStringLiteral("truncate_file.sh");
        const FolderItem script = RemovalRuleHooks::FindExternalTool(kScript);
        if (script.isNull() || !script.exists())
            throw std::runtime_error(
                ("Failed to load helper script '" + CoreEngineWhitelabel::ConvertHelperToolFileName(kScript) + "'")
                    .toStdString());
        command.ToolPath = FolderItemExtension::UnixPathBRX(script, false);
        command.Name = QStringLiteral("Empty File: ") + path;
        const int32_t mode = Source.permissions();
        // The mode is passed as octal text: 420 becomes "644", and a negative one becomes "0".
        command.Arguments =
            QStringList{path, Source.ownerName(), Source.groupName(), QString::number(mode < 0 ? 0 : mode, 8)};
    } else {
        command.ToolPath = CoreEngine::GetRMCmdPath();
        command.Name = QStringLiteral("Delete File: ") + path;
        command.Arguments = CoreEngine::GetRMArgs() << path;
    }
    return command.GetDictionary();
}

QString TRFound_FileInfo::KindOf(const FolderItem& item)
{
    struct stat st {};
    // lstat does not follow a link, so the link itself is seen and can be reported as "Alias"; a
    // failed look gives an empty kind.
    if (item.isNull() || ::lstat(item.nativePath().constData(), &st) != 0) return {};
    return KindOf(item, st.st_mode);
}

QString TRFound_FileInfo::KindOf(const FolderItem& item, uint32_t mode, std::optional<bool> isBundle)
{
    if (item.isNull()) return {};
    if (S_ISLNK(mode)) return QStringLiteral("Alias");
    const QString name = item.name();
    if (S_ISDIR(mode)) {
        if (isBundle.has_value() ? *isBundle : FolderItemExtension::IsBundleBRX(item)) {
            if (name.endsWith(QLatin1String(".app"), Qt::CaseInsensitive)) return QStringLiteral("Application");
            if (name.endsWith(QLatin1String(".prefPane"), Qt::CaseInsensitive))
                return QStringLiteral("System Preferences Pane");
            return QStringLiteral("Bundle");
        }
        return QStringLiteral("Folder");
    }
    // By the name alone: the kind is shown for every row, and reading a file's
    // contents for it would cost a read of every item found. The name's last two
    // extensions decide the answer (patterns such as "*.tar.gz"), so answers are
    // kept by them: the type database serialises its callers and was most of the
    // cost of making a found item.
    const qsizetype last = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype secondLast = last > 0 ? name.lastIndexOf(QLatin1Char('.'), last - 1) : -1;
    // "a.tar.gz" gives ".tar.gz", "my.final.pdf" gives ".final.pdf", "photo.png" gives ".png", and
    // a name without a dot is its own key. Letter case is kept.
    const QString key = last < 0 ? name : name.mid(secondLast >= 0 ? secondLast : last);
    static QMutex cacheMutex;
    static QHash<QString, QString> cache;
    {
        // The lock ends before the slow type lookup. Two threads may therefore work out the same
        // key, which only stores the same answer twice.
        QMutexLocker lock(&cacheMutex);
        const auto hit = cache.constFind(key);
        if (hit != cache.constEnd()) return *hit;
    }
    static const QMimeDatabase mimeTypes;
    const QMimeType type =
        mimeTypes.mimeTypeForFile(last < 0 ? key : QStringLiteral("x") + key, QMimeDatabase::MatchExtension);
    QString comment;
    // The test for an empty comment also keeps comment[0] below within range.
    if (!type.isValid() || type.isDefault() || type.comment().isEmpty()) {
        comment = QStringLiteral("Document");
    } else {
        comment = type.comment();
        comment[0] = comment[0].toUpper();
    }
    QMutexLocker lock(&cacheMutex);
    // A full cache keeps its entries, and further keys are looked up anew each time, which bounds
    // its memory.
    if (cache.size() < 4096) cache.insert(key, comment);
    return comment;
}
