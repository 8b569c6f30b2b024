#include "rules/RecentItems.h"

#include <QFile>
#include <QUrl>

#include <mutex>
#include <pugixml.hpp>
#include <sstream>

#include "core/files/FolderItemExtension.h"

namespace RecentItems {

namespace {

// The list is a small file; anything larger is not read into memory.
constexpr qint64 kMaxListSize = 16 * 1024 * 1024;

std::mutex& cleanerMutex()
{
    static std::mutex m;
    return m;
}

std::function<void(int32_t)>& ownCleaner()
{
    static std::function<void(int32_t)> cleaner;
    return cleaner;
}

FolderItem sharedList()
{
    const FolderItem home = FolderItemExtension::HomeFolder();
    if (home.isNull()) return {};
    return FolderItem(home.path() + QStringLiteral("/.local/share/recently-used.xbel"));
}

// The mime type recorded for a bookmark ("" when none).
QString mimeTypeOf(const pugi::xml_node& bookmark)
{
    for (const pugi::xml_node& metadata : bookmark.child("info").children("metadata"))
        for (const pugi::xml_node& node : metadata.children())
            if (QByteArray(node.name()).endsWith("mime-type")) return QString::fromUtf8(node.attribute("type").value());
    return QString();
}

}  // namespace

int32_t KindOfEntry(const QString& href, const QString& mimeType)
{
    const QUrl url(href);
    if (!url.isLocalFile() && url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return kRecentServers;
    if (mimeType == QLatin1String("application/x-desktop") || href.endsWith(QLatin1String(".desktop")))
        return kRecentApplications;
    return kRecentDocuments;
}

bool Clear(int32_t kind, QString& problem)
{
    problem.clear();
    {
        std::function<void(int32_t)> cleaner;
        {
            std::lock_guard lock(cleanerMutex());
            cleaner = ownCleaner();
        }
        if (cleaner) cleaner(kind);
    }

    FolderItem list = sharedList();
    if (list.isNull() || !list.exists()) return true;  // no list: nothing recent
    QFile file;
    if (!FolderItemExtension::OpenRegularFileForReading(list, file)) {
        problem = list.path() + QStringLiteral(": the list could not be read.");
        return false;
    }
    if (file.size() > kMaxListSize) {
        problem = list.path() + QStringLiteral(": the list is too large.");
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(bytes.constData(), size_t(bytes.size()));
    pugi::xml_node root = document.document_element();
    if (!parsed || QByteArray(root.name()) != "xbel") {
        problem = list.path() + QStringLiteral(": the list is not a bookmark file.");
        return false;
    }
    bool changed = false;
    for (pugi::xml_node bookmark = root.child("bookmark"); bookmark;) {
        const pugi::xml_node next = bookmark.next_sibling("bookmark");
        if (KindOfEntry(QString::fromUtf8(bookmark.attribute("href").value()), mimeTypeOf(bookmark)) == kind) {
            root.remove_child(bookmark);
            changed = true;
        }
        bookmark = next;
    }
    if (!changed) return true;
    std::ostringstream out;
    document.save(out, "  ");
    const std::string text = out.str();
    if (!FolderItemExtension::SaveInfoToFileBRX(list, EncodedText(QByteArray::fromStdString(text)), false)) {
        problem = list.path() + QStringLiteral(": the list could not be written.");
        return false;
    }
    return true;
}

void SetOwnListCleaner(std::function<void(int32_t kind)> cleaner)
{
    std::lock_guard lock(cleanerMutex());
    ownCleaner() = std::move(cleaner);
}

}  // namespace RecentItems
