#pragma once
#include <QString>

#include <cstdint>

// A window's stored record: its frame as decimal texts ("" when not stored), the
// toolbar's state and the page it showed last.
struct WindowPrefs {
    QString Top;
    QString Left;
    QString Width;
    QString Height;
    bool ToolbarVisible = true;
    int32_t ToolbarViewMode = 1;
    int32_t LastPanel = 0;
    int32_t ToolbarViewSize = 1;
};
