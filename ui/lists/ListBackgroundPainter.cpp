/*
 * Paints the background of one list cell, in the look chosen by the list's background style:
 * headings, stripes, grid lines, selection and drag highlight. Paint is the way in and hands the
 * cell to the method for that look, which reads the row's state from m_list at the moment of
 * painting. The striped and the dark look also draw the list's heading row; they pick a colour
 * table by sorted and pressed state and leave the drawing to paintHeadingCell. Within a cell the
 * order of calls matters, since later parts cover earlier ones: the ground comes first, then lines
 * and selection.
 */
#include "ui/lists/ListBackgroundPainter.h"

#include "ui/graphics/ExtensionGraphics.h"
#include "ui/graphics/Graphics.h"
#include "ui/lists/ListController.h"
#include "ui/lists/SidebarListbox.h"
#include "ui/window/HighlightColors.h"

#include <QCursor>
#include <QPainter>
#include <QPainterPath>

namespace {

QColor rgb(uint32_t value)
{
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// A colour pair of a gradient; a single colour is the pair of itself; 0 means "none"
// where the tables leave a part out (no colour of the tables is pure black).
struct Pair {
    uint32_t a = 0;
    uint32_t b = 0;
    bool none() const { return a == 0 && b == 0; }
};

// Lines y0 … y0 + n across the whole cell.
void gradientLines(Graphics& g, const Pair& p, int y0, int n)
{
    ExtensionGraphics::PaintGradientBRX(g, 0, n, y0, rgb(p.a), rgb(p.b), -1, -1, false);
}

// Lines y0 … y0 + n, one pixel each, at x.
void edgeLines(Graphics& g, const Pair& p, int y0, int n, int x)
{
    ExtensionGraphics::PaintGradientBRX(g, 0, n, y0, rgb(p.a), rgb(p.b), x, 1, false);
}

void line(Graphics& g, uint32_t color, int x1, int y1, int x2, int y2)
{
    g.SetForeColor(rgb(color));
    g.DrawLine(x1, y1, x2, y2);
}

void fill(Graphics& g, const QColor& color, int x, int y, int w, int h)
{
    g.SetForeColor(color);
    g.FillRect(x, y, w, h);
}

void roundFill(Graphics& g, uint32_t color, int x, int y, int w, int h)
{
    g.SetForeColor(rgb(color));
    // Smoothing is switched on for the round corners alone and is off afterwards, whatever it was
    // before.
    g.SetAntiAlias(true);
    g.FillRoundRect(x, y, w, h, 8, 8);
    g.SetAntiAlias(false);
}

}  // namespace

// The tables below fill this by position, so the order of the fields must not change without them.
// The left pairs and the triangle are read only for the sorted column, which is why the other
// tables leave them empty or 0.
struct ListBackgroundPainter::HeadingColors {
    Pair upper, lower, rightUpper, rightLower, leftUpper, leftLower;
    uint32_t bottom = 0;
    uint32_t triangle = 0;
};

bool ListBackgroundPainter::selected(int32_t row) const
{
    return m_list.RowInBounds(row) && m_list.Selected(row);
}

bool ListBackgroundPainter::marked(int32_t row)
{
    return m_list.RowInBounds(row) && !m_list.RowIsHeader(row) &&
           (m_list.Selected(row) || row == m_list.mDragHighlightRow);
}

void ListBackgroundPainter::Paint(Graphics& g, int32_t row, int32_t column)
{
    // Styles 4 and 5 share a method, as do 1 and 6; the flag tells them apart. A number without a
    // case gets the default look.
    switch (m_list.BackgroundStyle()) {
        case 4:
            PaintBackground_Duranium(g, row, column, false);
            break;
        case 5:
            PaintBackground_Duranium(g, row, column, true);
            break;
        case 3:
            PaintBackground_Dark(g, row, column);
            break;
        case 1:
            PaintBackground_Striped(g, row, column, false);
            break;
        case 6:
            PaintBackground_Striped(g, row, column, true);
            break;
        case 2:
            PaintBackground_SourcesList(g, row, column);
            break;
        case 7:
            PaintBackground_MessagesApp(g, row, column);
            break;
        case 8:
            PaintBackground_Minimal(g, row, column);
            break;
        default:
            PaintBackground_Default(g, row, column);
            break;
    }
}

void ListBackgroundPainter::PaintBackground_Default(Graphics& g, int32_t row, int32_t)
{
    SidebarListbox& l = m_list;
    // These rows are left unpainted, so what is already in the cell shows.
    if (!l.RowInBounds(row) || l.VisualRowIsEntireListHeaderBRX(row) || l.RowIsHeader(row)) return;
    QColor color = rgb(0xFFFFFF);
    // The strong colour needs both a live list and the focus; with either one missing the
    // selection turns to the inactive colour.
    if (l.Selected(row))
        color = l.IsLive() && l.HasFocus ? CoreBasicUI::DarkHighlightColor() : CoreBasicUI::InactiveHighlightColor();
    fill(g, color, 0, 0, g.Width(), g.Height());
}

void ListBackgroundPainter::paintHeadingCell(Graphics& g, int32_t, int32_t column, bool, const HeadingColors& c)
{
    SidebarListbox& l = m_list;
    const int W = g.Width();
    const int rh = l.RowHeight();
    const int h = rh / 2;
    const int m = static_cast<int>(rh / 2.0);
    const bool sorted = l.SortedColumn() == column;
    gradientLines(g, c.upper, 0, h - 1);
    gradientLines(g, c.lower, h, m);
    // The cell just before the sorted column leaves out its right edge, because the sorted cell
    // draws its own left edge at that border. With column 2 sorted, column 1 has none.
    if (l.SortedColumn() != column + 1 && !c.rightUpper.none()) {
        edgeLines(g, c.rightUpper, 0, h - 1, W - 1);
        edgeLines(g, c.rightLower, h, m, W - 1);
    }
    if (sorted) {
        edgeLines(g, c.leftUpper, 0, h - 1, 0);
        edgeLines(g, c.leftLower, h, m, 0);
    }
    line(g, c.bottom, 0, rh - 1, W - 1, rh - 1);
    if (sorted) {
        // With a row height of 24 the middle is 12: direction 1 puts the base at 15 and the tip at
        // 9, so the triangle points up; other directions swap the two.
        const double mid = rh / 2.0;
        const bool up = l.ColumnSortDirection(column) == 1;
        const int near = static_cast<int>(mid + (up ? 3 : -3));
        const int tip = static_cast<int>(mid + (up ? -3 : 3));
        const QColor color = rgb(c.triangle);
        g.WithNativeContext([&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPolygon(QPolygon({QPoint(W - 17, near), QPoint(W - 9, near), QPoint(W - 13, tip)}));
        });
    }
}

void ListBackgroundPainter::PaintBackground_Striped(Graphics& g, int32_t row, int32_t column, bool flag)
{
    SidebarListbox& l = m_list;
    const int W = g.Width();
    const int H = g.Height();
    const int rh = l.RowHeight();
    if (l.RowInBounds(row) && l.VisualRowIsEntireListHeaderBRX(row)) {
        const ListController& ctl = *l.m_controller;
        // The press position kept by the controller decides which heading looks pressed; the dark
        // look asks for the pointer instead.
        const bool pressed = ctl.CurrentlyPressingHeader && ctl.MouseButtonDown &&
                             l.ColumnFromXY(ctl.MouseDownX, ctl.MouseDownY, false) == column &&
                             l.RowFromXY(ctl.MouseDownX, ctl.MouseDownY) == row;
        const bool sorted = l.SortedColumn() == column;
        HeadingColors c;
        if (sorted && pressed)
            c = {{0x536C96, 0x274E8C},
                 {0x1F4A8F, 0x4A7094},
                 {0x25366B, 0x25366B},
                 {0x25366B, 0x25366B},
                 {0x25366B, 0x25366B},
                 {0x25366B, 0x25366B},
                 0x0E2145,
                 0x16325E};
        else if (sorted)
            c = {{0x7CA2E2, 0x3E7BDA},
                 {0x3071DC, 0x71AAE1},
                 {0x415DB8, 0x415DB8},
                 {0x415DB8, 0x415DB8},
                 {0x415DB8, 0x415DB8},
                 {0x415DB8, 0x415DB8},
                 0x1D4592,
                 0x285AAC};
        else if (pressed)
            c = {{0xD9D9D9, 0xCDCDCD},
                 {0xC4C4C4, 0xD1D1D1},
                 {0xD9D9D9, 0xCDCDCD},
                 {0xC4C4C4, 0xD1D1D1},
                 {},
                 {},
                 0x8E8E8E,
                 0};
        else
            c = {{0xFFFFFF, 0xF1F1F1},
                 {0xE7E7E7, 0xF6F6F6},
                 {0xC1C1C1, 0xC1C1C1},
                 {0xAFAFAF, 0xAFAFAF},
                 {},
                 {},
                 0xA6A6A6,
                 0};
        paintHeadingCell(g, row, column, pressed, c);
        return;
    }
    // With flag set, every row that exists gets the gradient otherwise kept for section headers.
    // Rows beyond the last never do: they go on to the stripes, so the pattern continues below the
    // data.
    if (l.RowInBounds(row) && (flag || l.RowIsHeader(row))) {
        if (l.IsLive())
            l.PaintGradient(g, rgb(0x68788C), rgb(0x8192A5), rgb(0x435A73));
        else
            l.PaintGradient(g, rgb(0x7E7E7E), rgb(0x979797), rgb(0x666666));
    } else {
        QColor color = row % 2 != 0 ? l.OddRowColor() : l.EvenRowColor();
        if (selected(row))
            color =
                l.IsLive() && l.HasFocus ? CoreBasicUI::DarkHighlightColor() : CoreBasicUI::InactiveHighlightColor();
        fill(g, color, 0, 0, W, H);
    }
    if (l.ShowGridLines() && !l.VisualRowIsEntireListHeaderBRX(row) && !selected(row) && !l.RowIsHeader(row)) {
        const int cw = l.ColumnWidthActual(column);
        const bool odd = row % 2 != 0;
        const uint32_t light = odd ? 0xFEFEFE : 0xF5F7FB;
        const uint32_t dark = odd ? 0xE8E9E8 : 0xE2E5E9;
        // A light line above and a dark one below give each cell a raised edge. The column border
        // takes two pixels: with a width of 120, dark at 118 and light at 119.
        line(g, light, 0, 0, W, 0);
        line(g, dark, 0, rh - 1, W, rh - 1);
        line(g, light, cw - 1, 0, cw - 1, rh - 1);
        line(g, dark, cw - 2, 0, cw - 2, rh - 1);
    }
}

void ListBackgroundPainter::PaintBackground_Dark(Graphics& g, int32_t row, int32_t column)
{
    SidebarListbox& l = m_list;
    const int W = g.Width();
    const int H = g.Height();
    const int rh = l.RowHeight();
    const int cw = l.ColumnWidthActual(column);
    if (l.RowInBounds(row) && l.VisualRowIsEntireListHeaderBRX(row)) {
        const ListController& ctl = *l.m_controller;
        // The screen position is brought into the viewport's coordinates before ColumnFromXY and
        // RowFromXY are asked. Since it is the present position, a heading the pointer has left
        // with the button still down loses its pressed look at the next paint.
        const QPoint pointer = l.viewport()->mapFromGlobal(QCursor::pos());
        const bool pressed = ctl.CurrentlyPressingHeader && ctl.MouseButtonDown &&
                             l.ColumnFromXY(pointer.x(), pointer.y(), false) == column &&
                             l.RowFromXY(pointer.x(), pointer.y()) == row;
        const bool sorted = l.SortedColumn() == column;
        HeadingColors c;
        if (sorted && pressed)
            c = {{0x3E5C84, 0x264C80},
                 {0x19437E, 0x305383},
                 {0x496488, 0x325685},
                 {0x264E82, 0x3C5C86},
                 {0x496488, 0x325685},
                 {0x264E82, 0x3C5C86},
                 0x143564,
                 0x0F274A};
        else if (sorted)
            c = {{0x608ED0, 0x3875C9},
                 {0x2568C5, 0x4A7FD0},
                 {0x719BD5, 0x4C84D1},
                 {0x3978CB, 0x5C8ED4},
                 {0x719BD5, 0x4C84D1},
                 {0x3978CB, 0x5C8ED4},
                 0x1D529D,
                 0x184585};
        else if (pressed)
            c = {{0x272727, 0x1D1D1D},
                 {0x181818, 0x1A1A1A},
                 {0x272727, 0x1D1D1D},
                 {0x181818, 0x1A1A1A},
                 {},
                 {},
                 0x171717,
                 0};
        else
            c = {{0x3A3A3A, 0x2A2A2A},
                 {0x232323, 0x252525},
                 {0x484848, 0x393939},
                 {0x313131, 0x333333},
                 {},
                 {},
                 0x202020,
                 0};
        paintHeadingCell(g, row, column, pressed, c);
        return;
    }
    // A selected row returns early with column lines of its own: gradients in place of the flat
    // lines, to go with the shaded row.
    if (selected(row)) {
        l.PaintGradient(g, rgb(0x7E7E7E), rgb(0x979797), rgb(0x666666));
        if (l.ShowGridLines()) {
            edgeLines(g, {0x747474, 0x424242}, 0, rh - 1, cw - 2);
            edgeLines(g, {0xC8C8C8, 0x848484}, 0, rh - 1, cw - 1);
        }
        return;
    }
    const bool odd = row % 2 != 0;
    fill(g, rgb(odd ? 0x383838 : 0x262626), 0, 0, W, H);
    if (l.ShowGridLines()) {
        const uint32_t light = odd ? 0x545454 : 0x454545;
        const uint32_t dark = odd ? 0x282828 : 0x171717;
        line(g, light, 0, 0, W, 0);
        line(g, dark, 0, rh - 1, W, rh - 1);
        line(g, light, cw - 1, 0, cw - 1, rh - 1);
        line(g, dark, cw - 2, 0, cw - 2, rh - 1);
    }
}

void ListBackgroundPainter::paintHighlightRing(Graphics& g, int32_t row)
{
    const int W = g.Width();
    const int rh = m_list.RowHeight();
    // The ring is what the second fill leaves of the first: with a width of 200 the blue covers 1
    // to 198 and the pale part 3 to 196, a border of 2. A selected row skips the pale part and
    // stays solid blue.
    roundFill(g, 0x4D73D4, 1, 0, W - 2, rh);
    if (!m_list.Selected(row)) roundFill(g, 0xCFDFF3, 3, 2, W - 6, rh - 4);
}

void ListBackgroundPainter::PaintBackground_SourcesList(Graphics& g, int32_t row, int32_t)
{
    SidebarListbox& l = m_list;
    const bool live = l.IsLive();
    // Every cell gets the ground colour first, so section headers and the space below the rows are
    // covered although nothing more is drawn there.
    fill(g, rgb(live ? 0xCCD3DD : 0xE8E8E8), 0, 0, g.Width(), g.Height());
    if (!l.RowInBounds(row) || l.RowIsHeader(row)) return;
    if (row == l.mDragHighlightRow) {
        paintHighlightRing(g, row);
    } else if (l.Selected(row)) {
        if (live)
            l.PaintGradient(g, rgb(0xA1B1C9), rgb(0xB0BFD7), rgb(0x8096B6));
        else
            l.PaintGradient(g, rgb(0xA8A8A8), rgb(0xC1C1C1), rgb(0x9C9C9C));
    }
}

void ListBackgroundPainter::PaintBackground_Duranium(Graphics& g, int32_t row, int32_t, bool flag)
{
    SidebarListbox& l = m_list;
    const int W = g.Width();
    const int H = g.Height();
    const int rh = l.RowHeight();
    fill(g, rgb(0x202630), 0, 0, W, H);
    // Both lines lie at the top of the row and together form a groove to the row above, so the
    // first row has none.
    if (l.ShowGridLines() && row != 0 && l.RowInBounds(row)) {
        line(g, 0x0E1014, 0, 0, W, 0);
        line(g, 0x2E3540, 0, 1, W, 1);
    }
    if (!marked(row)) return;
    if (!flag) {
        const bool live = l.IsLive();
        line(g, live ? 0x6290D9 : 0x9A9A9A, 0, 0, W - 1, 0);
        line(g, live ? 0x142B50 : 0x2E2E2E, 0, H - 1, W - 1, H - 1);
        // One pixel wider than the cell on either side, so the bar runs on into the next cell
        // without a visible end. The top and bottom lines are left to the two edges drawn before.
        ExtensionGraphics::PaintGradientNewBRX(g, false, -1, 1, W + 2, rh - 2, rgb(live ? 0x3167C2 : 0x737373),
                                               rgb(live ? 0x1C4284 : 0x4B4B4B), 0, false);
        return;
    }
    // The pill is drawn at twice the size and scaled down for smooth ends. A cell
    // without room for it (or text without height) has no pill.
    const int th = g.TextHeight();
    // With a cell width of 104 and a text height of 15 the picture is 200 by 60 and is drawn as
    // 100 by 30; the corner radius of 30 is half its height, which makes the ends half circles.
    const int pw = (W - 4) * 2;
    const int ph = th * 4;
    if (pw <= 0 || ph <= 0) return;
    QImage picture(pw, ph, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; once cleared, the corners outside the pill let the
    // ground show through.
    picture.fill(Qt::transparent);
    {
        // The block ends this painter before the picture is drawn below: its work on the image
        // must be finished by then.
        QPainter p(&picture);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, pw, ph), th * 2.0, th * 2.0);
        p.setClipPath(shape);
        Graphics pg(p, pw, ph);
        ExtensionGraphics::PaintGradientNewBRX(pg, false, 0, 0, pw, ph, rgb(0x3167C2), rgb(0x1C4284), 0, false);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(FrameworkColor(0xFFFFFF, 0xBC), 2));
        p.setBrush(Qt::NoBrush);
        // Moved in by 1 because the pen is 2 wide and runs along the middle of the outline, so the
        // whole stroke fits in the picture and comes out 1 wide after halving.
        p.drawRoundedRect(QRectF(1, 1, pw - 2, ph - 2), th * 2.0, th * 2.0);
    }
    const int y = static_cast<int>((rh - 2.0 * th) / 2.0);
    g.WithNativeContext([&](QPainter& p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRect(0, y, pw / 2, ph / 2), picture);
    });
}

void ListBackgroundPainter::PaintBackground_MessagesApp(Graphics& g, int32_t row, int32_t)
{
    SidebarListbox& l = m_list;
    const int W = g.Width();
    const int rh = l.RowHeight();
    fill(g, rgb(0xEFEFEF), 0, 0, W, g.Height());
    // Lines and gradient start at -1 and reach past the right edge, so rows look unbroken across
    // columns. Rows that do not exist take the second branch and stay ruled.
    if (selected(row)) {
        line(g, 0xCFD6E5, -1, 0, W + 2, 0);
        line(g, 0x9295AD, -1, rh - 1, W + 2, rh - 1);
        ExtensionGraphics::PaintGradientNewBRX(g, false, -1, 1, W + 2, rh - 2, rgb(0xBEC6D7), rgb(0xA5AFC0), 0, false);
    } else {
        line(g, 0xFBFBFB, -1, 0, W + 2, 0);
        line(g, 0xD3CECA, -1, rh - 1, W + 2, rh - 1);
    }
}

void ListBackgroundPainter::PaintBackground_Minimal(Graphics& g, int32_t row, int32_t column)
{
    SidebarListbox& l = m_list;
    const int W = g.Width();
    fill(g, rgb(0xFFFFFF), 0, 0, W, g.Height());
    const bool data = l.RowInBounds(row);
    if (l.ShowGridLines() && row != 0 && data) {
        // The line in the first column starts at the indent of the row above it; the test for row
        // 0 is what keeps row - 1 valid.
        const int x1 = column == 0 ? l.AbsoluteCellIndentBRX(row - 1, 0) : 0;
        const int x2 = column == l.ColumnCount() - 1 ? W - 8 : W;
        line(g, 0xCCCCCC, x1, 0, x2, 0);
    }
    // Section headers keep the white ground and the grid line but show neither selection nor drag
    // highlight.
    if (!data || l.RowIsHeader(row)) return;
    if (row == l.mDragHighlightRow) {
        paintHighlightRing(g, row);
    } else if (l.Selected(row)) {
        if (l.IsLive())
            l.PaintGradient(g, rgb(0xA1B1C9), rgb(0xB0BFD7), rgb(0x8096B6));
        else
            l.PaintGradient(g, rgb(0xA8A8A8), rgb(0xC1C1C1), rgb(0x9C9C9C));
    }
}
