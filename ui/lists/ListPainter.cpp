/*
 * Paints the visible slots of the list, cell by cell, from the list's current state. PaintView
 * walks rows and columns and gives each visible cell a clipped graphics; Event_CellBackgroundPaint
 * then stacks the layers from the background up to the text. A running left edge and a right
 * reserve pass through these layers, so that pictures, count box and text share the width of the
 * cell. The drop line comes last, over the finished cells.
 */
#include "ui/lists/ListPainter.h"

#include "ui/graphics/ExtensionGraphics.h"
#include "ui/graphics/Graphics.h"
#include "ui/graphics/ProjectPictures.h"
#include "ui/lists/ListBackgroundPainter.h"
#include "ui/lists/ListRowDrag.h"
#include "ui/lists/ListTextStyle.h"
#include "ui/lists/SidebarListbox.h"
#include "ui/window/ExtensionRectControl.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>

namespace {

// Takes 0xRRGGBB and ignores the top byte: 0x4D73D4 gives red 77, green 115, blue 212.
QColor rgb(uint32_t value)
{
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// Runs draw on a graphics of the rectangle (x, y, w, h) of g, its origin at the
// rectangle's top left and everything outside it clipped.
void withClip(Graphics& g, int x, int y, int w, int h, const std::function<void(Graphics&)>& draw)
{
    g.WithNativeContext([&](QPainter& p) {
        p.translate(x, y);
        // Negative sizes, as when indent and count box use up a narrow cell, become 0 and nothing
        // shows. Intersecting keeps the clip of the cell in force.
        p.setClipRect(0, 0, std::max(w, 0), std::max(h, 0), Qt::IntersectClip);
        Graphics inner(p, std::max(w, 0), std::max(h, 0));
        draw(inner);
    });
}

QString countText(const Variant& value)
{
    // Up to 15 significant digits without trailing zeros, so a count held as 12.0 reads "12".
    if (value.IsNumeric()) return QString::number(value.DoubleValue(), 'g', 15);
    return value.StringValue();
}

}  // namespace

ListPainter::ListPainter(SidebarListbox& list)
    : m_list(list),
      m_textStyle(std::make_unique<ListTextStyle>(list)),
      m_background(std::make_unique<ListBackgroundPainter>(list))
{
}

// Defined here because the header only forward declares the two types held by unique_ptr, and
// deleting them needs their full definitions.
ListPainter::~ListPainter() = default;

void ListPainter::SetProperListTextStyle(Graphics& g, int32_t row, int32_t column)
{
    m_textStyle->Apply(g, row, column);
}

PictureBRXPtr ListPainter::GetCheckboxImage(bool checked) const
{
    const int32_t style = m_list.BackgroundStyle();
    const bool dark = style == 4 || style == 5;
    if (dark)
        return ProjectPictures::GetPair(checked ? QStringLiteral("imgDarkCheckboxCheckedNormal")
                                                : QStringLiteral("imgDarkCheckboxUnCheckedNormal"));
    return ProjectPictures::GetPair(checked ? QStringLiteral("picFlatCheckboxOn")
                                            : QStringLiteral("picFlatCheckboxOff"));
}

void ListPainter::PaintView(QPainter& painter, int width, int height)
{
    SidebarListbox& l = m_list;
    const int32_t rh = l.RowHeight();
    // Rounds up so that a partly visible last row is painted too: height 100 with rows of 18 gives
    // 117 / 18 = 6 slots. The row height must be above zero.
    const int32_t slotCount = (height + rh - 1) / rh;
    // The list's own ground: what a style leaves undrawn shows white.
    painter.fillRect(QRect(0, 0, width, height), Qt::white);
    for (int32_t s = 0; s < slotCount; ++s) {
        const int32_t row = l.ScrollPosition() + s;
        int32_t x = -l.ScrollPositionX();
        for (int32_t c = 0; c < l.ColumnCount(); ++c) {
            const int32_t w = l.ColumnWidthActual(c);
            if (x >= width) break;
            // Columns of no width or scrolled out to the left are skipped, but x still advances
            // past them below, so later columns keep their place.
            if (w > 0 && x + w > 0) {
                painter.save();
                painter.translate(x, s * rh);
                painter.setClipRect(0, 0, w, rh);
                Graphics g(painter, w, rh);
                Event_CellBackgroundPaint(g, row, c);
                // Drawn after the cell's own layers, with the painter still moved and clipped to
                // the cell, so the triangle lies on top and cannot leave column 0.
                if (c == 0 && l.Hierarchical() && l.RowInBounds(row) && l.Model().At(row).folder) {
                    const bool light = l.Selected(row) && l.IsLive() && l.BackgroundStyle() != 8;
                    DrawDisclosure(painter, l.RowLevelBRX(row), rh, l.Expanded(row),
                                   light ? rgb(0xFFFFFF) : rgb(0x7A7A7A));
                }
                painter.restore();
            }
            x += w;
        }
    }
    paintDropLine(painter, width);
}

void ListPainter::paintDropLine(QPainter& painter, int width)
{
    SidebarListbox& l = m_list;
    const int32_t line = l.m_rowDrag->DropLine();
    if (line < 0) return;
    const int32_t y =
        std::min(std::max((line - l.ScrollPosition()) * l.RowHeight(), 2), std::max(l.viewport()->height() - 2, 2));
    // The line starts where the moved row's content starts, at its level.
    const int32_t dragged = l.m_rowDrag->DraggedRow();
    const int32_t x = l.RowInBounds(dragged) ? l.AbsoluteCellIndentBRX(dragged, 0) : 4;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(rgb(0x4D73D4), 2));
    painter.setBrush(Qt::white);
    // The ring spans x to x + 7, which is where the line takes over.
    painter.drawEllipse(QPointF(x + 3.5, y), 3.5, 3.5);
    painter.drawLine(QPointF(x + 7, y), QPointF(width - 4, y));
    painter.restore();
}

void ListPainter::DrawDisclosure(QPainter& painter, int level, int rowHeight, bool expanded, const QColor& color)
{
    // Each level shifts the centre by 12 pixels: 10 at level 0, 34 at level 2.
    const double cx = 12 * level + 10;
    const double cy = rowHeight / 2.0;
    QPolygonF triangle;
    if (expanded)
        triangle << QPointF(cx - 4.5, cy - 2.5) << QPointF(cx + 4.5, cy - 2.5) << QPointF(cx, cy + 3.5);
    else
        triangle << QPointF(cx - 2.5, cy - 4.5) << QPointF(cx + 3.5, cy) << QPointF(cx - 2.5, cy + 4.5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(triangle);
    painter.restore();
}

bool ListPainter::Event_CellBackgroundPaint(Graphics& g, int32_t row, int32_t column)
{
    SidebarListbox& l = m_list;
    const int32_t W = g.Width();
    const int32_t H = g.Height();
    // Tied to the first visible row and column 0, so a PaintView pass refreshes the scrollbar at
    // most once and not for every cell.
    if (column == 0 && row == l.ScrollPosition()) l.UpdateScrollbar();
    const bool marked = !l.RowIsHeader(row) && l.RowInBounds(row) && (l.Selected(row) || row == l.mDragHighlightRow);

    m_background->Paint(g, row, column);

    if (l.HasRightBorder() && column == l.ColumnCount() - 1) {
        g.SetForeColor(rgb(0xC3C3C3));
        g.DrawLine(W - 1, 0, W - 1, H - 1);
    }

    // x is the left edge still free; each picture drawn moves it on by its width plus a gap of 4.
    // A missing picture takes no room.
    int32_t x = l.AbsoluteCellIndentBRX(row, column);
    int32_t rightReserve = 4;
    if (l.CellInBounds(row, column) && !l.VisualRowIsEntireListHeaderBRX(row)) {
        const int scale = static_cast<int>(ExtensionRectControl::BackingScaleFactorBRX(l.window()));
        if (l.CellHasCheckboxBRX(row, column)) {
            const PictureBRXPtr box = GetCheckboxImage(l.CellCheck(row, column));
            if (box) {
                ExtensionGraphics::DrawPictureBRX(g, box, x, (l.RowHeight() - box->HeightBRX()) / 2, scale);
                x += box->WidthBRX() + 4;
            }
        }
        // -1 stands for no chosen picture column, and the icon then goes into column 0.
        const int32_t iconColumn = l.CustomRowPictureColumn == -1 ? 0 : l.CustomRowPictureColumn;
        if (column == iconColumn) {
            if (const PictureBRXPtr icon = l.RowPictureRetina(row, true)) {
                ExtensionGraphics::DrawPictureBRX(g, icon, x, (l.RowHeight() - icon->HeightBRX()) / 2, scale);
                x += icon->WidthBRX() + 4;
            }
        }
        if (l.RowShowCount(row) && column == l.ColumnCount() - 1)
            rightReserve += paintCountBox(g, row, x, rightReserve, marked);
    }

    // Set after the count box, which changes font and weight on the same graphics, and before the
    // owner's event, so the owner starts from the text style of the cell.
    SetProperListTextStyle(g, row, column);
    if (l.events.CellBackgroundPaint) l.events.CellBackgroundPaint(g, row, column);

    if (l.RowInBounds(row) && l.ColumnInBounds(column)) {
        // The text start is asked of the list, not taken from the running x, so the list's indent
        // has to agree with the pictures drawn above.
        const int32_t tx = l.AbsoluteCellTextIndentBRX(row, column);
        const bool skipOwner = l.RowIsHeader(row) && l.Selected(row);
        // With W = 200, tx = 24 and a reserve of 38 the text gets 138 pixels and ends where the
        // count box begins.
        withClip(g, tx, 0, W - tx - rightReserve, H, [&](Graphics& g2) { PaintCellText(g2, row, column, skipOwner); });
    }
    return true;
}

int32_t ListPainter::paintCountBox(Graphics& g, int32_t row, int32_t x, int32_t rightReserve, bool marked)
{
    SidebarListbox& l = m_list;
    const QString text = countText(l.RowCountBoxValue(row));
    g.SetTextFont(QStringLiteral("SmallSystem"));
    g.SetTextSize(0);
    g.SetBold(true);
    g.SetUnderline(false);
    const int32_t bw = static_cast<int32_t>(g.StringWidth(text)) + 14;
    const int32_t bh = g.TextHeight() + 2;
    const int32_t W = g.Width();
    // A box that does not fit between x and the cell's right edge is left out and reserves
    // nothing.
    if (W - x - (bw + 4) <= 0) return 0;
    // With W = 200, a text 16 wide and a reserve of 4, bw is 30 and left is 200 - 34 - 4 = 162.
    // The caller's reserve then grows to 38, which also ends the text at 162.
    const int32_t left = W - (bw + 4) - rightReserve;
    const int32_t top = (l.RowHeight() - bh) / 2;
    const int32_t style = l.BackgroundStyle();
    QColor fill;
    QColor ink;
    if (style == 4 || style == 5) {
        fill = rgb(marked ? 0xFFFFFF : 0x444F5C);
        ink = rgb(marked ? 0x444F5C : 0xFFFFFF);
    } else if (style == 8) {
        // For an unmarked row fill stays an invalid colour, which the check below reads as no box:
        // only the number is drawn.
        if (marked) fill = rgb(0xFFFFFF);
        ink = rgb(0x4289D6);
    } else {
        fill = rgb(marked ? 0xFFFFFF : 0x8898BC);
        ink = rgb(marked ? 0x4289D6 : 0xFFFFFF);
    }
    if (fill.isValid()) {
        g.SetForeColor(fill);
        g.SetAntiAlias(true);
        g.FillRoundRect(left, top, bw, bh, bh, bh);
        g.SetAntiAlias(false);
    }
    g.SetForeColor(ink);
    g.DrawString(text, left + 7, (l.RowHeight() - g.TextHeight()) / 2 + g.TextAscent());
    return bw + 4;
}

void ListPainter::PaintCellText(Graphics& g, int32_t row, int32_t column, bool skipOwner)
{
    SidebarListbox& l = m_list;
    // The header that stands for the entire list takes its texts from row 0; other rows outside
    // the data have no text and end here.
    if (l.VisualRowIsEntireListHeaderBRX(row)) row = 0;
    if (!l.RowInBounds(row)) return;
    const QString text = l.Cell(row, column);
    int32_t alignment = l.ColumnAlignment(column);
    // A cell alignment of 0 means the cell follows its column.
    if (l.CellAlignment(row, column) != 0) alignment = l.CellAlignment(row, column);
    if (l.BackgroundStyle() == 5 && l.Selected(row)) alignment = 2;
    SetProperListTextStyle(g, row, column);
    const int32_t W = g.Width();
    const double sw = g.StringWidth(text);
    int32_t x = 0;
    int32_t w = W;
    // 3 aligns right with a margin of 4: W = 100 and a text of 40 give x = 56 and w = 44. 2
    // centres: x = 30, w = 70. Text wider than the cell gets a negative x and is cut by the clip.
    // 4 sets w to 0, so the list draws nothing itself, yet the owner's event below still runs.
    if (alignment == 3) {
        x = static_cast<int32_t>(W - sw - 4);
        w = W - x;
    } else if (alignment == 2) {
        x = static_cast<int32_t>((W - sw) / 2);
        w = W - x;
    } else if (alignment == 4) {
        x = 0;
        w = 0;
    }
    const int32_t rh = l.RowHeight();
    // y is the baseline, hence the added ascent: rows of 20, a text height of 14 and an ascent of
    // 11 give 3 + 11 = 14. The huge width keeps the text from wrapping while it is measured.
    const int32_t y = text.isEmpty()
                          ? static_cast<int32_t>((rh - g.TextAscent()) / 2.0 + g.TextAscent())
                          : static_cast<int32_t>((rh - g.StringHeight(text, 1000000)) / 2.0 + g.TextAscent());
    // An answer of true means the text has been dealt with, and the list's own shadow and text are
    // left out.
    if (!skipOwner && l.Event_CellTextPaint(g, row, column, x, y)) return;
    if (w > 0) {
        if (l.TextShadowEnabled) {
            const QColor previous = g.ForeColor();
            g.SetForeColor(l.TextShadowColor);
            // The shadow goes one pixel lower and first, so the text covers it; the text colour is
            // put back in between.
            g.DrawString(text, x, y + 1, w, true);
            g.SetForeColor(previous);
        }
        g.DrawString(text, x, y, w, true);
    }
}

void ListPainter::PaintGradient(Graphics& g, const QColor& lineColor, const QColor& topColor, const QColor& bottomColor)
{
    const int32_t H = g.Height();
    const int32_t W = g.Width();
    for (int32_t y = 0; y <= H; ++y) {
        // A paint area without height has only its top line, in the top colour.
        const double f = H > 0 ? static_cast<double>(y) / H : 0.0;
        // Weights both ends by f: red from 200 to 100 over a height of 20 gives 0.25 * 100 + 0.75
        // * 200 = 175 at y = 5.
        const auto channel = [f](int top, int bottom) {
            return std::clamp(static_cast<int>(f * bottom + (1.0 - f) * top), 0, 255);
        };
        g.SetForeColor(QColor(channel(topColor.red(), bottomColor.red()),
                              channel(topColor.green(), bottomColor.green()),
                              channel(topColor.blue(), bottomColor.blue())));
        g.DrawLine(-1, y, W + 1, y);
    }
    // Last, because it replaces the topmost line of the gradient.
    g.SetForeColor(lineColor);
    g.DrawLine(-1, 0, W + 1, 0);
}
