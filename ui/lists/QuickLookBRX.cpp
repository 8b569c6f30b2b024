/*
 * Hands out preview items by index, checking the range before the vector access.
 */
#include "ui/lists/QuickLookBRX.h"

FolderItem QuickLookBRX::previewItemAtIndex(int32_t index) const
{
    if (index < 0 || index >= numberOfPreviewItems()) return FolderItem();
    return files[static_cast<size_t>(index)];
}
