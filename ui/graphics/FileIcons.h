#pragma once
#include <QImage>

#include <cstdint>

#include "platform/core/fs/FolderItem.h"

// The workspace icons of files, as this system stands them in: an application
// bundle shows Contents/Resources/<CFBundleIconFile> (.icns through Qt's image
// plug-in, or .png); anything else the desktop's icon for its type
// (QFileIconProvider); a built-in generic picture when neither gives one.
//
// Pictures are made on the main thread only: called from any other thread these
// give nil (a null QImage).
namespace FolderItemExtension {

// The icon of the item as a size x size picture with transparency, or nil (a null
// QImage) when the item does not exist. The flag is handed on unchanged to the
// fallback call and has no other effect. Method -1 (the default) and 3 give the
// workspace icon; 4 gives a preview of an image file and otherwise the workspace
// icon; the kit's other sources (1, 2 and the icon family) are the workspace icon
// here too.
QImage IconBRX(const FolderItem& item, int32_t size, bool flag = false, int32_t method = -1);

}  // namespace FolderItemExtension

namespace FileIcons {

// The icon at 1x (size) and at 2x (twice the size in pixels); both null when the
// item has no icon.
struct IconPair {
    QImage image1x;
    QImage image2x;
    bool isNull() const { return image1x.isNull(); }
};
IconPair IconPairBRX(const FolderItem& item, int32_t size);

// The built-in generic picture of a document or a folder.
QImage GenericIcon(int32_t size, bool folder);

}  // namespace FileIcons
