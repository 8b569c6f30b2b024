#pragma once
#include <QString>

#include "platform/core/fs/FolderItem.h"

// The system's own folders (/Applications, /Library, /System, /Users/Shared,
// /Developer/Applications, /private/var/log) are read below $PURGELANE_SYSTEM_ROOT
// when it is set — tests and the demo lay out a whole system there — else below "/".
namespace SystemFolders {

// The root the system folders hang from, without a trailing "/"; "" for "/".
QString SystemRoot();
// The item for a system path written as on the original system ("/Applications").
FolderItem SystemFolder(const QString& systemPath);

}  // namespace SystemFolders
