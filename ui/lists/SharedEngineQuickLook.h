#pragma once
#include "platform/core/fs/FolderItem.h"
#include "ui/lists/QuickLookBRX.h"

#include <vector>

// The preview side of the shared engine module: the current data source of the
// preview panel, and the call the found-items lists make to show or refresh it.
namespace SharedEngine {

// nullptr until QuickLookFilesBRX first makes one; then kept until the end.
QuickLookBRXPtr& xQuickLook();

// With refresh and no panel made yet: nothing. Otherwise a new data source with a
// copy of files takes the place of the old one, and the panel is shown (refresh
// false) or told to read its items again (refresh true; a hidden panel stays hidden).
void QuickLookFilesBRX(const std::vector<FolderItem>& files, bool refresh);

}  // namespace SharedEngine
