#include "ui/web/HTMLViewerBRX.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTextDocument>

#include "core/files/FolderItemExtension.h"
#include "platform/core/values/PlatformHooks.h"
#include "platform/core/values/SystemLog.h"
#include "ui/msgbox/MsgBoxBRX.h"
#include "ui/window/CoreBasicUI.h"

namespace {

bool isInside(const QString& canonicalPath, const QString& canonicalFolder)
{
    return !canonicalFolder.isEmpty() && canonicalPath.startsWith(canonicalFolder + QLatin1Char('/'));
}

// The file's bytes when it is a regular file of at most `limit` bytes; a null
// array otherwise. Never blocks on a pipe or a device.
QByteArray readBounded(const QString& path, qint64 limit)
{
    QFile file;
    if (!FolderItemExtension::OpenRegularFileForReading(FolderItem(path), file) || file.size() > limit) return {};
    QByteArray data = file.read(limit + 1);
    if (data.size() > limit || file.error() != QFileDevice::NoError) return {};
    if (data.isNull()) data = QByteArray("", 0);  // an empty file is read, not refused
    return data;
}

// The value of one attribute inside a start tag, quoted or bare.
QString attribute(const QString& tag, const QString& name)
{
    const QRegularExpression re(
        QStringLiteral("\\b%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(QRegularExpression::escape(name)),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(tag);
    if (!m.hasMatch()) return QString();
    for (int i = 1; i <= 3; ++i)
        if (m.capturedStart(i) >= 0) return m.captured(i);
    return QString();
}

QImage transparentPixel()
{
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(Qt::transparent);
    return pixel;
}

}  // namespace

HTMLViewerBRX::HTMLViewerBRX(QWidget* parent) : QTextBrowser(parent)
{
    // Links never navigate inside the viewer: each click is judged below.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (m_newWindowLinks.contains(url)) {
            HTMLViewerBRX* target = events.NewWindow ? events.NewWindow(url) : nullptr;
            if (target) target->FollowLinkBRX(url);
            return;
        }
        FollowLinkBRX(url);
    });
    AddMenuHandler(QStringLiteral("EditCopy"), std::function<bool()>([this] {
                       copy();
                       return true;
                   }));
    AddMenuHandler(QStringLiteral("EditSelectAll"), std::function<bool()>([this] {
                       selectAll();
                       return true;
                   }));
    // A page is read, never edited.
    for (const char* name : {"EditCut", "EditPaste", "EditClear"})
        AddMenuHandler(QLatin1String(name), std::function<bool()>([] { return true; }));
}

HTMLViewerBRX::~HTMLViewerBRX()
{
    deleteTemporaryPages(0);
}

void HTMLViewerBRX::deleteTemporaryPages(qsizetype keepLast)
{
    // Newest first, as they were loaded.
    while (xLoadTempPages.size() > keepLast) {
        const qsizetype i = xLoadTempPages.size() - 1 - keepLast;
        FolderItem file = xLoadTempPages.takeAt(i);
        if (file.isNull() || !file.exists()) continue;
        file.remove();
        if (file.lastErrorCode() != 0)
            SystemLog::WriteSystemLog(QStringLiteral("Failed to delete temporary HTML file at: ") + file.path());
    }
}

void HTMLViewerBRX::LoadTemporaryPageBRX(const QString& html)
{
    FolderItem file = FolderItemExtension::GetTempFolderItemBRX(true, QStringLiteral(".html"));
    if (file.isNull()) {
        CoreBasicUI::MsgBoxBRX(
            QStringLiteral("Could not load temporary HTML page because a temporary item could not "
                           "be allocated on the startup disk.\n\nPlease ensure you have "
                           "permission to write to this disk."));
        return;
    }
    if (!FolderItemExtension::SaveInfoToFileBRX(file, html, true)) {
        // The file was created empty and never shown: it goes at once.
        FolderItem leftover = file;
        leftover.remove();
        return;
    }
    if (!file.exists()) {
        CoreBasicUI::MsgBoxBRX(QStringLiteral(
            "Failed to find temporary HTML page after it was written to the disk.\n\nThe temporary file may have "
            "been deleted before it could be read, or you may have not had permission to create this file in the "
            "computer's temporary folder."));
        return;
    }
    showPage(QUrl::fromLocalFile(file.path()), false);
    xLoadTempPages.append(file);
    // The page on screen is the only one kept: the pages it replaced go now.
    deleteTemporaryPages(1);
}

void HTMLViewerBRX::LoadPage(const FolderItem& file)
{
    LoadURL(QUrl::fromLocalFile(file.path()));
}

void HTMLViewerBRX::LoadURL(const QUrl& url)
{
    showPage(url, true);
}

void HTMLViewerBRX::showPage(const QUrl& url, bool ownPage)
{
    if (!url.isLocalFile()) {
        SystemLog::WriteSystemLog(QStringLiteral("HTML viewer refused to load a page that is not local: ") +
                                  url.toString());
        return;
    }
    const QFileInfo page(url.toLocalFile());
    m_page = page.canonicalFilePath();
    m_pageFolder = ownPage && !m_page.isEmpty() ? QFileInfo(m_page).absolutePath() : QString();
    m_newWindowLinks.clear();
    setSource(url, QTextDocument::HtmlResource);
    // A page that is gone (a replaced temporary page) cannot be gone back to.
    clearHistory();
}

bool HTMLViewerBRX::mayRead(const QString& canonicalPath) const
{
    if (canonicalPath.isEmpty()) return false;
    if (canonicalPath == m_page || isInside(canonicalPath, m_pageFolder)) return true;
    const FolderItem bundle = FolderItemExtension::ApplicationBundle();
    if (bundle.isNull()) return false;
    return isInside(canonicalPath,
                    QFileInfo(bundle.path() + QStringLiteral("/Contents/Resources")).canonicalFilePath());
}

QVariant HTMLViewerBRX::loadResource(int type, const QUrl& name)
{
    // Resources resolve against the page, which is always a local file; whatever
    // is not local (web, data, any other scheme) is never fetched, and of the
    // local files only those mayRead allows are read. A refusal is an empty
    // resource, not none: given none, the text document reads the file itself,
    // and given no picture, its picture handler does.
    const QVariant refused =
        type == QTextDocument::ImageResource ? QVariant(transparentPixel()) : QVariant(QByteArray());
    const QUrl resolved = name.isRelative() && source().isValid() ? source().resolved(name) : name;
    if (resolved.scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0) {
        const QVariant compiledIn = QTextBrowser::loadResource(type, resolved);
        return compiledIn.isValid() ? compiledIn : refused;
    }
    if (!resolved.isLocalFile()) return refused;
    const QString path = QFileInfo(resolved.toLocalFile()).canonicalFilePath();
    if (!mayRead(path)) return refused;
    const QByteArray data = readBounded(path, kMaxResourceBytes);
    if (data.isNull()) return refused;
    if (type == QTextDocument::HtmlResource) noteNewWindowTargets(data, resolved);
    return data;
}

void HTMLViewerBRX::noteNewWindowTargets(const QByteArray& html, const QUrl& base)
{
    // The text document keeps no link targets: read them from the page itself.
    static const QRegularExpression anchor(QStringLiteral("<a\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(html);
    for (auto it = anchor.globalMatch(text); it.hasNext();) {
        const QString tag = it.next().captured(0);
        const QString target = attribute(tag, QStringLiteral("target"));
        if (target.isEmpty() || target.compare(QLatin1String("_self"), Qt::CaseInsensitive) == 0 ||
            target.compare(QLatin1String("_top"), Qt::CaseInsensitive) == 0 ||
            target.compare(QLatin1String("_parent"), Qt::CaseInsensitive) == 0)
            continue;
        const QString href = attribute(tag, QStringLiteral("href"));
        if (href.isEmpty()) continue;
        const QUrl link(href);
        m_newWindowLinks.insert(link);
        m_newWindowLinks.insert(base.resolved(link));
    }
}

void HTMLViewerBRX::FollowLinkBRX(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        const QString address = url.toString(QUrl::FullyEncoded);
        PlatformHooks::OpenURL(address, [address] {
            CoreBasicUI::MsgBoxBRX(PlatformHooks::NotOpenedMessage(address), false, true, false, nullptr);
        });
        return;
    }
    // A link to a place on the same page.
    if (url.hasFragment() && (url.isRelative() || url.adjusted(QUrl::RemoveFragment) == source())) {
        scrollToAnchor(url.fragment());
        return;
    }
    SystemLog::WriteSystemLog(QStringLiteral("HTML viewer ignored a link that is not a web address: ") +
                              url.toString());
}
