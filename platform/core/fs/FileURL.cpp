#include "platform/core/fs/FileURL.h"

#include <QMimeData>

namespace FileURL {

namespace {

bool StartsWithNoCase(QByteArrayView text, QByteArrayView prefix)
{
    return text.size() >= prefix.size() && text.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

FolderItem LocalItem(QByteArrayView uri)
{
    static constexpr QByteArrayView kScheme("file:");
    if (!StartsWithNoCase(uri, kScheme)) return {};
    QByteArrayView rest = uri.sliced(kScheme.size());
    if (rest.startsWith("//")) {
        rest = rest.sliced(2);
        const qsizetype slash = rest.indexOf('/');
        if (slash < 0) return {};
        const QByteArrayView host = rest.first(slash);
        if (!host.isEmpty() && host.compare(QByteArrayView("localhost"), Qt::CaseInsensitive) != 0) return {};
        rest = rest.sliced(slash);
    }
    if (!rest.startsWith('/') || rest.contains('?') || rest.contains('#')) return {};
    QByteArray path;
    path.reserve(rest.size());
    for (qsizetype i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        // A "%" without two hex digits after it stands for itself, as a tolerant
        // reader of URLs takes it: no other reading of it names an item.
        if (c == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
            c = char(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
            i += 2;
        }
        if (c == '\0') return {};
        path += c;
    }
    return FolderItem::FromNativePath(path);
}

std::vector<FolderItem> LocalItems(const QMimeData* data)
{
    std::vector<FolderItem> items;
    static const QString kUriList = QStringLiteral("text/uri-list");
    if (!data || !data->hasFormat(kUriList)) return items;
    const QByteArray list = data->data(kUriList);
    // Lines end in CR LF; a lone LF is taken too. Nothing else is trimmed: a blank
    // at either end would belong to a name.
    for (qsizetype start = 0; start < list.size();) {
        qsizetype end = list.indexOf('\n', start);
        if (end < 0) end = list.size();
        QByteArrayView line = QByteArrayView(list).sliced(start, end - start);
        if (line.endsWith('\r')) line.chop(1);
        if (FolderItem item = LocalItem(line); !item.isNull()) items.push_back(std::move(item));
        start = end + 1;
    }
    return items;
}

}  // namespace FileURL
