#pragma once
#include <cstdint>

// What the window layer needs of a window's toolbar facade: the View menu's
// two commands, their enabling, and the window record's toolbar entries. The
// toolbar facade implements it; a window finds its facade among its controls.
class WindowToolbarBRX {
public:
    virtual ~WindowToolbarBRX() = default;
    virtual bool ToolbarVisibleBRX() const = 0;
    virtual void SetToolbarVisibleBRX(bool visible) = 0;
    virtual bool ToolbarIsCustomizableBRX() const = 0;
    virtual void ShowToolbarCustomizationBRX() = 0;
    virtual int32_t ToolbarViewSizeBRX() const = 0;  // the size mode, native numbering
    virtual int32_t ToolbarViewModeBRX() const = 0;  // the display mode, native numbering
};
