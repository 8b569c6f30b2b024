/*
 * Paints the bar from its current size, so a resize needs no stored geometry.
 */
#include "ui/controls/GlassBevelBar.h"

#include "ui/graphics/ExtensionGraphics.h"
#include "ui/graphics/Graphics.h"

GlassBevelBar::GlassBevelBar(QWidget* parent) : CanvasBRX(parent) {}

void GlassBevelBar::Event_Paint(Graphics& g)
{
    const int w = width();
    const int h = height();
    g.SetForeColor(FrameworkColor(0x888888));
    g.DrawLine(0, 0, w - 1, 0);
    // The body leaves one row free at each end: at height 22 it starts at row 1 and is 20 high.
    ExtensionGraphics::PaintGlassBRX(g, 0, 1, w, h - 2, FrameworkColor(0xFFFFFF), FrameworkColor(0xF0F0F0),
                                     FrameworkColor(0xE7E7E7), FrameworkColor(0xEBEBEB), true);
    g.SetForeColor(FrameworkColor(0xEFEFEF));
    g.DrawLine(0, h - 1, w - 1, h - 1);
}
