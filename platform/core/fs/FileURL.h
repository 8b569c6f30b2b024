#pragma once
#include <QUrl>

#include "platform/core/fs/FolderItem.h"

// Items named by file URLs from outside (a file manager's drop).
namespace FileURL {

// The item a file URL names, as the bytes of its path. A name need not be text: a
// byte that is no UTF-8 comes as "%E9", and QUrl::toLocalFile gives U+FFFD in its
// place, the name of another item. Nil for a URL of another scheme, of another host
// (its path names no item here) or whose path holds a NUL.
FolderItem LocalItem(const QUrl& url);

}  // namespace FileURL
