// Names and paths, wildcard expansion, sizes and size text.
#include "core/files/FolderItemExtension.h"

#include <pwd.h>
#include <unistd.h>
#include <cmath>
#include <deque>

#include "core/convert/NumberFormat.h"
#include "core/convert/UniversalExtension.h"
#include "platform/core/fs/DirectorySize.h"
#include "platform/core/values/SystemLog.h"
#include "platform/core/values/SystemPaths.h"

namespace FolderItemExtension {

namespace {

// True when path begins with prefix (letter case ignored) at a component
// boundary: "/Users/al" is not a prefix of "/Users/alice".
bool hasPathPrefix(const QString& path, const QString& prefix)
{
    if (prefix.isEmpty() || !path.startsWith(prefix, Qt::CaseInsensitive)) return false;
    return path.size() == prefix.size() || prefix.endsWith('/') || path.at(prefix.size()) == '/';
}

QString homePath()
{
    const FolderItem home = HomeFolder();
    return home.isNull() ? QString() : home.path();
}

}  // namespace

// ---- Names ---------------------------------------------------------------------

QString FileExtension(const QString& name)
{
    if (!name.contains('.')) return {};
    const QStringList parts = name.split('.');
    if (parts.size() == 2 && parts.first().isEmpty()) return {};
    return "." + parts.last();
}

QString FileNameWithoutExtension(const QString& name)
{
    QStringList parts = name.split('.');
    if (parts.size() == 1) return name;
    if (parts.size() == 2 && parts.first().isEmpty()) return name;
    parts.removeLast();
    return parts.join('.');
}

QString FileNameWithNewExtension(const QString& name, const QString& newExtension)
{
    const qsizetype room = std::max<qsizetype>(0, 255 - newExtension.size());
    return FileNameWithoutExtension(name).left(room) + newExtension;
}

// ---- Paths ---------------------------------------------------------------------

FolderItem HomeFolder()
{
    FolderItem item(SystemPaths::HomePath());
    return item.exists() ? item : FolderItem();
}

FolderItem GetSubFolderItem(const FolderItem& startFolder, const QStringList& childNames)
{
    if (startFolder.isNull()) return {};
    FolderItem current = startFolder;
    for (const QString& name : childNames) {
        current = current.childResolved(name);
        if (current.isNull()) return {};
    }
    const FolderItem parent = current.parent();
    if (parent.isNull() || !parent.exists()) return {};
    return current;
}

QString UnixPathBRX(const FolderItem& item, bool tildeForm)
{
    const QString path = item.path();
    if (path.isEmpty()) {
        SystemLog::WriteSystemLog("Failed to get UNIX path for file: " + path);
        return {};
    }
    if (!tildeForm) return path;
    const QString home = homePath();
    if (hasPathPrefix(path, home)) return "~" + path.mid(home.size());
    return path;
}

bool IsSameFileBRX(const FolderItem& first, const FolderItem& second)
{
    if (first.isNull() || second.isNull()) return false;
    return first.path().compare(second.path(), Qt::CaseInsensitive) == 0;
}

QString PathToAbsoluteBRX(const QString& path)
{
    if (!path.startsWith('~')) return path;
    const QString home = homePath();
    if (home.isEmpty()) return path;
    return home + path.mid(1);
}

FolderItem PathToFolderItemBRX(const QString& path)
{
    return FolderItem(PathToAbsoluteBRX(path));
}

QString PathToRelativeBRX(const QString& path)
{
    const QString home = homePath();
    if (hasPathPrefix(path, home)) return "~" + path.mid(home.size());
    return path;
}

FolderItem ResolveAliasBRX(const FolderItem& item)
{
    if (!item.isAlias()) return item;
    const FolderItem parent = item.parent();
    if (parent.isNull()) return item;
    return parent.childResolved(item.name());
}

QString CleanFileName(const QString& name)
{
    QString out = name;
    out.replace(':', '_');
    out.replace('/', '_');
    out.replace('\\', '_');
    return out;
}

// ---- Wildcard expansion -----------------------------------------------------------

namespace {

bool isReadableFolder(const FolderItem& item)
{
    return item.isFolder() && item.isReadable();
}

void expandWildcard(const FolderItem& current, const QStringList& components, qsizetype i,
                    std::vector<FolderItem>& result, std::deque<QString>& queue)
{
    if (!isReadableFolder(current)) return;
    std::vector<FolderItem> kept;
    for (const FolderItem& entry : current.children())
        if (entry.exists() && UniversalExtension::MatchesWildcardBRX(entry.name(), components.at(i)))
            kept.push_back(entry);
    QString rest;
    for (qsizetype k = i + 1; k < components.size(); ++k) rest += "/" + components.at(k);
    if (rest.isEmpty()) {
        result.insert(result.end(), kept.begin(), kept.end());
        return;
    }
    for (const FolderItem& entry : kept) queue.push_back(entry.path() + rest);
}

void processQueued(const QString& entry, std::vector<FolderItem>& result, std::deque<QString>& queue)
{
    if (entry.isEmpty()) return;
    QStringList components = entry.split('/');
    if (components.isEmpty()) return;
    if (components.first() == "*") return;
    if (components.first().isEmpty()) components.first() = "/";
    const FolderItem start = PathToFolderItemBRX(components.first());
    if (start.isNull() || !start.exists()) return;
    if (components.size() == 1) {
        result.push_back(start);
        return;
    }
    if (!isReadableFolder(start)) return;
    FolderItem current = start;
    const qsizetype last = components.size() - 1;
    for (qsizetype i = 1; i <= last; ++i) {
        const QString& component = components.at(i);
        if (component.isEmpty()) continue;
        if (component.contains('*')) {
            expandWildcard(current, components, i, result, queue);
            return;
        }
        // A ":" in a pattern stands for a "/" in the name as people see it, which
        // is stored as ":" in the POSIX name that the lookup takes: so the
        // component is looked up as it stands.
        current = current.child(component);
        if (current.isNull() || !current.exists()) return;
        if (i == last) {
            result.push_back(current);
            return;
        }
        if (!current.isFolder()) return;
    }
}

}  // namespace

std::vector<FolderItem> PopulateDynamicPathsOSX(const QString& pattern)
{
    std::vector<FolderItem> result;
    const QString home = homePath();
    const QString path = pattern.startsWith('~') ? home + pattern.mid(1) : pattern;
    if (!path.contains('*')) {
        const FolderItem item = PathToFolderItemBRX(path);
        if (!item.isNull() && item.exists()) result.push_back(item);
        return result;
    }
    std::deque<QString> queue{path};
    while (!queue.empty()) {
        const QString entry = queue.front();
        queue.pop_front();
        processQueued(entry, result, queue);
    }
    return result;
}

// ---- Sizes -------------------------------------------------------------------------

double SizeBRX(const FolderItem& item, bool letThreadsRun, const ShouldStop& shouldStop)
{
    // The walk runs on its caller's own thread, so it never holds up the others;
    // letting them run needs nothing more than the stop check.
    (void)letThreadsRun;
    if (item.isNull() || !item.exists()) return 0;
    if (!item.isFolder()) {
        const int64_t size = DirectorySize::ItemLogicalSize(item.nativePath());
        return size < 0 ? 0 : double(size);
    }
    const DirectorySize::Result r = DirectorySize::Measure(item.nativePath(), shouldStop);
    return r.status == DirectorySize::Status::Ok ? double(r.logicalTotalSize) : 0;
}

namespace {

QString wholeNumber(double v)
{
    return NumberFormat::Format(v, QStringLiteral("-###,###,###,###,###,###,##0"));
}

QString oneDecimal(double v)
{
    return NumberFormat::Format(v, QStringLiteral("-###,###,###,###,###,###,##0.0"));
}

QString bytesText(double b)
{
    return wholeNumber(b) + (b == 1 ? " byte" : " bytes");
}

}  // namespace

QString FormatFileSize(double size, int32_t unitMode, bool keepDecimal)
{
    if (size == -1) return QStringLiteral("--");
    const double b = std::fabs(size);
    constexpr double KB = 1000, MB = 1e6, GB = 1e9, TB = 1e12;
    constexpr double KiB = 1024, MiB = 1048576, GiB = 1073741824, TiB = 1099511627776.0;
    QString number;
    QString unit;
    switch (unitMode) {
        case 0:
            if (b < KB) return bytesText(b);
            if (b < MB)
                number = wholeNumber(b / KB), unit = " KB";
            else if (b < GB)
                number = oneDecimal(b / MB), unit = " MB";
            else if (b < TB)
                number = oneDecimal(b / GB), unit = " GB";
            else
                number = oneDecimal(b / TB), unit = " TB";
            break;
        case -1:
            if (b < KiB) return bytesText(b);
            if (b < MiB)
                number = wholeNumber(b / KiB), unit = " KiB";
            else if (b < GiB)
                number = oneDecimal(b / MiB), unit = " MiB";
            else if (b < TiB)
                number = oneDecimal(b / GiB), unit = " GiB";
            else
                number = oneDecimal(b / TiB), unit = " TiB";
            break;
        case 1:
            return bytesText(b);
        case 2:
            number = wholeNumber(b / KB), unit = " KB";
            break;
        case 3:
            number = wholeNumber(b / KiB), unit = " KiB";
            break;
        case 4:
            number = oneDecimal(b / MB), unit = " MB";
            break;
        case 5:
            number = oneDecimal(b / MiB), unit = " MiB";
            break;
        case 6:
            number = oneDecimal(b / GB), unit = " GB";
            break;
        case 7:
            number = oneDecimal(b / GiB), unit = " GiB";
            break;
        case 8:
            number = oneDecimal(b / TB), unit = " TB";
            break;
        case 9:
            number = oneDecimal(b / TiB), unit = " TiB";
            break;
        default:
            return {};
    }
    // The decimal is looked for with the user's own decimal point, so a grouping
    // "." (as in 1.234 KB) is never taken for it.
    const QString point = NumberFormat::DecimalPoint();
    const qsizetype at = number.lastIndexOf(point);
    if (at >= 0) {
        if (!keepDecimal)
            number.truncate(at);
        else if (number.mid(at + point.size()) == "0")
            number.truncate(at);
    }
    return number + unit;
}

}  // namespace FolderItemExtension
