/*
 * Keeps two list selection colours in function-local statics and hands them out by reference, so
 * the palette setter writes through the same accessors that callers read.
 */
#include "ui/window/HighlightColors.h"

#include <QGuiApplication>
#include <QPalette>

namespace CoreBasicUI {

QColor& DarkHighlightColor()
{
    static QColor color(0, 0, 0);
    return color;
}

QColor& InactiveHighlightColor()
{
    static QColor color(0, 0, 0);
    return color;
}

void SetHighlightColorsFromPalette()
{
    const QPalette palette = QGuiApplication::palette();
    DarkHighlightColor() = palette.color(QPalette::Active, QPalette::Highlight);
    InactiveHighlightColor() = palette.color(QPalette::Inactive, QPalette::Highlight);
}

}  // namespace CoreBasicUI
