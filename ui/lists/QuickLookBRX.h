#pragma once
#include "platform/core/fs/FolderItem.h"

#include <cstdint>
#include <memory>
#include <vector>

// The data source of the preview panel: the files to preview, in the order of the
// panel's items. It keeps its own copy of the list it is given, so a caller that
// changes or drops its array afterwards cannot change what the panel shows.
class QuickLookBRX {
public:
    QuickLookBRX() = default;
    explicit QuickLookBRX(std::vector<FolderItem> files) : files(std::move(files)) {}

    std::vector<FolderItem> files;

    int32_t numberOfPreviewItems() const { return static_cast<int32_t>(files.size()); }
    // Indexes outside the list give a nil item.
    FolderItem previewItemAtIndex(int32_t index) const;
    // Every event is left to the panel.
    bool handleEvent(const void*) const { return false; }
};
using QuickLookBRXPtr = std::shared_ptr<QuickLookBRX>;
