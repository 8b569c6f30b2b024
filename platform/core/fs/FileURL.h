#pragma once
#include <QByteArrayView>
#include <vector>

#include "platform/core/fs/FolderItem.h"

class QMimeData;

// Items named by file URLs from outside (a file manager's drop).
namespace FileURL {

// The items a dragged list of URIs ("text/uri-list") names, in its order, each as
// the bytes of its path. The list is read as the bytes it is, never as text first:
// a drag source may send a name's byte that is no UTF-8 as itself rather than as
// "%E9", and a reading as UTF-8 would give U+FFFD in its place, the name of another
// item. A line that names no local item is passed over.
std::vector<FolderItem> LocalItems(const QMimeData* data);

// The item one URI of such a list names: a "file:" URI with no host or "localhost",
// its path percent-decoded byte by byte (a byte sent as itself stays that byte).
// Nil for another scheme or another host (its path names no item here), and for a
// path that holds a NUL, a query or a fragment: a "#" or "?" sent as itself is more
// likely a name's than a part of the URI, and cutting the name there would name
// another item.
FolderItem LocalItem(QByteArrayView uri);

}  // namespace FileURL
