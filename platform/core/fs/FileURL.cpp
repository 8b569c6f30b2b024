#include "platform/core/fs/FileURL.h"

namespace FileURL {

FolderItem LocalItem(const QUrl& url)
{
    if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty()) return {};
    // Fully encoded, the path is ASCII: every byte of the name stands as itself or
    // as its percent form, whichever bytes the name holds.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (path.contains('\0')) return {};
    return FolderItem::FromNativePath(path);
}

}  // namespace FileURL
