#pragma once
#include "platform/core/values/Variant.h"

#include <memory>

// The list's own record of one cell, kept in the cell's base tag: the caller's
// cell tag and whether the cell shows the list's check box.
class SidebarListboxCellData {
public:
    SidebarListboxCellData() = default;
    SidebarListboxCellData(Variant tag, bool hasCheckbox) : HasCheckbox(hasCheckbox), Tag(std::move(tag)) {}

    bool HasCheckbox = false;
    Variant Tag;
};
using SidebarListboxCellDataPtr = std::shared_ptr<SidebarListboxCellData>;
