#pragma once
#include <QString>

#include <memory>

#include "ui/graphics/PictureBRX.h"

// The picture side of the scanning core: the icons of found items and the status
// pictures of log records, which may be made on the main thread only. The member
// operations that hand them out (TRFound_FileInfo::Get16pxIcon and Get32pxIcon,
// TRFoundItem::GetActual16pxIcon, ErrorMessageBRX::GetIcon32px) are defined in this
// library; a program that shows found items links pl_scan_gui.
namespace FoundItemPictures {

// True on the application's main thread.
bool OnMainThread();

// A new pair of the built-in picture and its 2x form ("picIconSmallFile16px" with
// "picIconSmallFile16px2x"); nullptr when neither file is there.
PictureBRXPtr BuiltInPair(const QString& name);

}  // namespace FoundItemPictures
