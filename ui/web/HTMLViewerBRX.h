#pragma once
#include <QList>
#include <QSet>
#include <QString>
#include <QTextBrowser>
#include <QUrl>

#include <functional>

#include "platform/core/fs/FolderItem.h"
#include "platform/gui/MenuCommandTarget.h"

// The HTML viewer of the windows. It shows a page given as HTML text by writing
// it to a temporary file of its own and loading that file; the file goes when
// the next page replaces it and when the viewer is destroyed.
//
// A page can make no network request, and it runs no script. Of the local
// files a page names, the viewer reads only the application's own resources (the
// bundle's Contents/Resources) and, for a page the application loads by its
// address, the files of that page's folder; a temporary page (text from the
// maker's server) gets nothing else. Each is read only when it is a regular file
// of at most kMaxResourceBytes, opened without blocking: a device, a pipe or a
// huge file in a picture's place never reaches the text document. A clicked link
// leaves the program only when it is a web address (http or https), through the
// open-URL hook, and a message box names one that could not be opened; any other
// address is ignored and logged. A link aimed at a new
// window asks the owner, through NewWindow, for a viewer to take it; none opens
// nothing.
class HTMLViewerBRX : public QTextBrowser, public MenuCommandTarget {
    Q_OBJECT
public:
    explicit HTMLViewerBRX(QWidget* parent = nullptr);
    ~HTMLViewerBRX() override;

    static constexpr qint64 kMaxResourceBytes = 16 * 1024 * 1024;

    struct Events {
        // A link aimed at a new window: the viewer that is to take it, or null.
        std::function<HTMLViewerBRX*(const QUrl& url)> NewWindow;
    } events;

    // Writes the page to a new temporary file and shows it. Failures are shown
    // to the user, never returned.
    virtual void LoadTemporaryPageBRX(const QString& html);
    // The framework viewer's load-URL operation: local files only; the page may
    // use the files of its own folder.
    void LoadURL(const QUrl& url);
    // The framework viewer's load-page-from-file operation, the same for a file.
    void LoadPage(const FolderItem& file);

    // The temporary page this viewer shows, if any (for tests).
    QList<FolderItem> TemporaryPagesBRX() const { return xLoadTempPages; }

    // What a click on the link does: http and https reach the open-URL hook, a
    // link inside the page scrolls to its anchor, anything else is logged.
    void FollowLinkBRX(const QUrl& url);

    QVariant loadResource(int type, const QUrl& name) override;

private:
    void showPage(const QUrl& url, bool ownPage);
    bool mayRead(const QString& canonicalPath) const;
    void deleteTemporaryPages(qsizetype keepLast);
    void noteNewWindowTargets(const QByteArray& html, const QUrl& base);

    QList<FolderItem> xLoadTempPages;
    QSet<QUrl> m_newWindowLinks;
    // The page shown, and the folder whose files it may use (empty for a
    // temporary page); both canonical paths.
    QString m_page;
    QString m_pageFolder;
};
