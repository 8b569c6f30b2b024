#pragma once
#include <QColor>

// The selection colours of lists, module properties of the shared UI services:
// black until start-up sets them once from the desktop's palette.
namespace CoreBasicUI {

// The selection colour of a list that has the keyboard focus.
QColor& DarkHighlightColor();
// The selection colour of a list without the focus.
QColor& InactiveHighlightColor();
// Takes both from the application's palette (active and inactive highlight).
void SetHighlightColorsFromPalette();

}  // namespace CoreBasicUI
