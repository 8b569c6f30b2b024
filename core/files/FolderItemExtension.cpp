// Names and paths, wildcard expansion, sizes and size text.
#include "core/files/FolderItemExtension.h"

#include <pwd.h>
#include <unistd.h>
#include <cmath>
#include <deque>

#include <QSet>

#include "core/convert/NumberFormat.h"
#include "core/convert/UniversalExtension.h"
#include "core/process/ThreadBRX.h"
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
    return parent.childResolvedNative(item.nativeName());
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

// One queued step of an expansion: the folder reached, and the position of the next
// component of the pattern to take from there. The folder is a file item, never
// text, so nothing it is named (a home whose path holds a "*", an entry whose name
// does) is ever read as a pattern again.
struct Pending {
    FolderItem folder;
    qsizetype next = 0;
};

class Expansion {
public:
    Expansion(const QStringList& components) : m_components(components) {}

    std::vector<FolderItem> Run(const FolderItem& start)
    {
        Queue(start, 0);
        while (!m_queue.empty()) {
            const Pending pending = std::move(m_queue.front());
            m_queue.pop_front();
            Walk(pending);
            ThreadBRX::YieldCurrent();
        }
        return std::move(m_result);
    }

private:
    void Queue(const FolderItem& folder, qsizetype next)
    {
        // A path and a position are walked once, however many ways lead to them.
        QByteArray key = folder.nativePath();
        key += '\0';
        key += QByteArray::number(next);
        if (m_queued.contains(key)) return;
        m_queued.insert(key);
        m_queue.push_back({folder, next});
    }

    void Walk(const Pending& pending)
    {
        if (!isReadableFolder(pending.folder)) return;
        FolderItem current = pending.folder;
        const qsizetype last = m_components.size() - 1;
        for (qsizetype i = pending.next; i <= last; ++i) {
            const QString& component = m_components.at(i);
            if (component.isEmpty()) continue;
            if (component.contains('*')) {
                ExpandWildcard(current, i);
                return;
            }
            // A ":" in a pattern stands for a "/" in the name as people see it, which
            // is stored as ":" in the POSIX name that the lookup takes: so the
            // component is looked up as it stands.
            current = current.child(component);
            if (current.isNull() || !current.exists()) return;
            if (i == last) {
                m_result.push_back(current);
                return;
            }
            if (!current.isFolder()) return;
        }
    }

    void ExpandWildcard(const FolderItem& current, qsizetype i)
    {
        if (!isReadableFolder(current)) return;
        const bool lastWildcard = i == m_components.size() - 1;
        for (const FolderItem& entry : current.children()) {
            if (entry.exists() && UniversalExtension::MatchesWildcardBRX(entry.name(), m_components.at(i))) {
                if (lastWildcard)
                    m_result.push_back(entry);
                else
                    Queue(entry, i + 1);
            }
            ThreadBRX::YieldCurrent();
        }
    }

    QStringList m_components;
    std::deque<Pending> m_queue;
    QSet<QByteArray> m_queued;
    std::vector<FolderItem> m_result;
};

}  // namespace

std::vector<FolderItem> PopulateDynamicPathsBelow(const FolderItem& base, const QString& pattern)
{
    if (base.isNull() || !base.exists()) return {};
    if (pattern.isEmpty()) return {base};
    if (!pattern.contains('*')) {
        const FolderItem item(base.path() + '/' + pattern);
        if (item.isNull() || !item.exists()) return {};
        return {item};
    }
    return Expansion(pattern.split('/')).Run(base);
}

std::vector<FolderItem> PopulateDynamicPathsOSX(const QString& pattern)
{
    if (pattern.startsWith('~')) {
        // "~" stands for the home folder's path as it is: a "*" in it is a character
        // of a name, never a wildcard.
        const QString home = homePath();
        if (home.isEmpty()) return {};
        const QString rest = pattern.mid(1);
        if (rest.isEmpty() || rest.startsWith('/')) return PopulateDynamicPathsBelow(FolderItem(home), rest.mid(1));
        // "~x/..." continues the home's own last name with "x", taken as it stands.
        const qsizetype slash = rest.indexOf('/');
        const FolderItem start(home + rest.left(slash < 0 ? rest.size() : slash));
        return PopulateDynamicPathsBelow(start, slash < 0 ? QString() : rest.mid(slash + 1));
    }
    if (!pattern.contains('*')) {
        const FolderItem item = PathToFolderItemBRX(pattern);
        if (!item.isNull() && item.exists()) return {item};
        return {};
    }
    if (!pattern.startsWith('/')) return {};
    return PopulateDynamicPathsBelow(FolderItem(QStringLiteral("/")), pattern.mid(1));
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
