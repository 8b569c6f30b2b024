// The shared recent list as bytes in and bytes out, apart from the files it lives in
// so that it can be tried on any input (fuzz/RecentItemsFuzzer.cpp).
#include <QUrl>

#include <pugixml.hpp>
#include <sstream>

#include "rules/RecentItems.h"

namespace RecentItems {

namespace {

// The mime type recorded for a bookmark ("" when none).
QString mimeTypeOf(const pugi::xml_node& bookmark)
{
    for (const pugi::xml_node& metadata : bookmark.child("info").children("metadata"))
        for (const pugi::xml_node& node : metadata.children())
            if (QByteArray(node.name()).endsWith("mime-type")) return QString::fromUtf8(node.attribute("type").value());
    return QString();
}

// True when no element lies deeper than the limit. The walk keeps no stack of its
// own, so a list nested thousands deep is measured as cheaply as a flat one.
bool withinDepth(const pugi::xml_document& document, int limit)
{
    int depth = 0;
    pugi::xml_node node = document.first_child();
    while (node) {
        if (node.type() == pugi::node_element && depth >= limit) return false;
        if (node.first_child()) {
            node = node.first_child();
            ++depth;
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (node) node = node.next_sibling();
    }
    return true;
}

bool isBlank(const pugi::xml_node& node)
{
    if (node.type() != pugi::node_pcdata) return false;
    for (const char* c = node.value(); *c; ++c)
        if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') return false;
    return true;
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

ListResult RemoveEntries(const QByteArray& list, int32_t kind, QByteArray& rewritten, QString& problem)
{
    rewritten.clear();
    problem.clear();
    // The blanks between elements are kept as they stand and nothing is indented on
    // writing: the file keeps its own layout.
    pugi::xml_document document;
    const unsigned options =
        pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi;
    const pugi::xml_parse_result parsed = document.load_buffer(list.constData(), size_t(list.size()), options);
    pugi::xml_node root = document.document_element();
    if (!parsed || QByteArray(root.name()) != "xbel") {
        problem = QStringLiteral("the list is not a bookmark file.");
        return ListResult::Refused;
    }
    if (!withinDepth(document, kMaxListDepth)) {
        problem = QStringLiteral("the list is nested deeper than a bookmark file ever is.");
        return ListResult::Refused;
    }
    bool changed = false;
    for (pugi::xml_node bookmark = root.child("bookmark"); bookmark;) {
        const pugi::xml_node next = bookmark.next_sibling("bookmark");
        if (KindOfEntry(QString::fromUtf8(bookmark.attribute("href").value()), mimeTypeOf(bookmark)) == kind) {
            // The line the entry stood on goes with it.
            const pugi::xml_node before = bookmark.previous_sibling();
            if (isBlank(before)) root.remove_child(before);
            root.remove_child(bookmark);
            changed = true;
        }
        bookmark = next;
    }
    if (!changed) return ListResult::Unchanged;
    std::ostringstream out;
    document.save(out, "", pugi::format_raw);
    rewritten = QByteArray::fromStdString(out.str());
    // The blanks after the root are no part of the document; the file's last line end is.
    if (list.endsWith('\n') && !rewritten.endsWith('\n')) rewritten += '\n';
    return ListResult::Changed;
}

}  // namespace RecentItems
