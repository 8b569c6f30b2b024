#pragma once
#include "platform/core/values/Variant.h"
#include "ui/graphics/PictureBRX.h"

#include <QColor>

#include <cstdint>
#include <memory>

// The list's own record of one row, kept in the row's base tag. The caller's row
// tag is a field of it, so callers keep using RowTag as on any list.
class SidebarListboxData {
public:
    SidebarListboxData() = default;
    SidebarListboxData(bool isHeader, PictureBRXPtr picture, int32_t rowType, Variant rowTag, bool isEntireListHeader)
        : RowIsHeader(isHeader),
          RowPicture(std::move(picture)),
          RowType(rowType),
          RowTag(std::move(rowTag)),
          RowIsEntireListHeader(isEntireListHeader)
    {
    }

    bool RowIsHeader = false;
    PictureBRXPtr RowPicture;
    int32_t RowType = 0;  // 1: a folder row
    Variant RowTag;
    bool RowShowCount = false;
    Variant RowCountBoxValue;
    QColor RowTextColor = QColor(0, 0, 0);
    bool UseAltRowTextColor = false;
    bool RowIsEntireListHeader = false;
    bool HasCheckBox = false;
    bool IsChecked = false;
    int32_t RowLevel = 0;
};
using SidebarListboxDataPtr = std::shared_ptr<SidebarListboxData>;
