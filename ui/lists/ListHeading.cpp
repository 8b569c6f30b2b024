/*
 * Paints the column bar above a list's rows and turns a left press and release on one heading into
 * a call to the list's headingClicked. Widths, scroll, alignment and sort state are read from the
 * list at each paint or hit test, so the bar itself remembers just the pressed column and whether
 * the mouse is still on it. ColumnAt and paintEvent walk the columns from the same start, minus
 * the horizontal scroll, so a click lands on the heading drawn there. A press sets the state,
 * moves update it, and the release clears it before the list hears of the click.
 */
#include "ui/lists/ListHeading.h"

#include "ui/graphics/Graphics.h"
#include "ui/lists/SidebarListbox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

namespace {

// Takes the colour as 0xRRGGBB: 0xEEF4FC gives 238, 244, 252.
QColor rgb(uint32_t value)
{
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

struct Look {
    uint32_t top;
    uint32_t bottom;
};

constexpr Look kPlain{0xFFFFFF, 0xEDEDED};
constexpr Look kPressed{0xDCDCDC, 0xCFCFCF};
constexpr Look kSorted{0xEEF4FC, 0xD5E3F6};
constexpr Look kSortedPressed{0xC9DAF1, 0xB6CCEB};
constexpr uint32_t kSeparator = 0xC8C8C8;
constexpr uint32_t kBottomLine = 0xB5B5B5;
constexpr uint32_t kText = 0x1E1E1E;
constexpr uint32_t kTriangle = 0x505A66;

// Draws one line per pixel row and blends each channel linearly, so the first row has the top
// colour and the last the bottom one. For kPlain at height 20, row 10 has f = 10/19 and red 245.
void fillGradient(Graphics& g, int x, int width, int height, const Look& look)
{
    const QColor top = rgb(look.top);
    const QColor bottom = rgb(look.bottom);
    for (int y = 0; y < height; ++y) {
        // A height of 1 would divide by zero here; it takes the top colour instead.
        const double f = height > 1 ? static_cast<double>(y) / (height - 1) : 0.0;
        const auto mix = [f](int a, int b) { return static_cast<int>(a + (b - a) * f); };
        g.SetForeColor(
            QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue())));
        g.DrawLine(x, y, x + width - 1, y);
    }
}

}  // namespace

ListHeading::ListHeading(SidebarListbox& list) : QWidget(&list), m_list(list)
{
    // Qt no longer clears the background before a paint, so paintEvent must cover every pixel
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A contextual click on the heading is not one on the rows.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Without tracking, Qt sends moves only while a button is held.
    setMouseTracking(false);
}

// Each column owns its left edge but not its right one. With widths 120 and 80 and a scroll of 30,
// the columns cover -30 to 89 and 90 to 169, so x = 90 answers 1. A column of width 0 can't be
// hit.
int32_t ListHeading::ColumnAt(int x) const
{
    int left = -m_list.ScrollPositionX();
    for (int32_t c = 0; c < m_list.ColumnCount(); ++c) {
        const int w = m_list.ColumnWidthActual(c);
        if (x >= left && x < left + w) return c;
        left += w;
    }
    return -1;
}

void ListHeading::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int W = width();
    const int H = height();
    Graphics g(painter, W, H);
    // The whole bar is filled first, so the part right of the last column is painted too.
    fillGradient(g, 0, W, H, kPlain);
    g.SetTextFont(QStringLiteral("System"));
    g.SetTextSize(11);
    int left = -m_list.ScrollPositionX();
    for (int32_t c = 0; c < m_list.ColumnCount() && left < W; ++c) {
        const int w = m_list.ColumnWidthActual(c);
        // A column of no width or scrolled off to the left isn't drawn, but its width still counts
        // for the place of the next one.
        if (w <= 0 || left + w <= 0) {
            left += w;
            continue;
        }
        const bool sorted = m_list.SortedColumn() == c;
        // Off its heading, a held press loses the pressed look while m_pressed stays set.
        const bool pressed = m_pressed == c && m_pressedInside;
        fillGradient(g, left, w, H, sorted ? (pressed ? kSortedPressed : kSorted) : (pressed ? kPressed : kPlain));
        g.SetForeColor(rgb(kSeparator));
        g.DrawLine(left + w - 1, 3, left + w - 1, H - 5);

        // Room kept at the right for the triangle: a sorted column 120 wide leaves 120 - 8 - 16 =
        // 96 for its text.
        const int triangleRoom = sorted ? 16 : 0;
        const QString text = m_list.Heading(c);
        const int room = w - 8 - triangleRoom;
        if (room > 0 && !text.isEmpty()) {
            // Capping the width at the room makes a text that is too long start at left + 4 in
            // every alignment, instead of running out over the left edge.
            const double sw = std::min(g.StringWidth(text), static_cast<double>(room));
            // Where the column's cells put their text: 4 in from either side.
            double x = left + 4;
            if (m_list.ColumnAlignment(c) == 3)
                x = left + w - 4 - triangleRoom - sw;
            else if (m_list.ColumnAlignment(c) == 2)
                x = left + (w - triangleRoom - sw) / 2;
            g.SetForeColor(rgb(kText));
            g.DrawString(text, static_cast<int>(x), (H - 1 - g.TextHeight()) / 2 + g.TextAscent(), room, true);
        }
        if (sorted) {
            // Up for the ascending direction, down for the descending one.
            const bool up = m_list.ColumnSortDirection(c) != -1;
            // The triangle spans cx - 4 to cx + 4, which is 16 to 8 in from the column's right
            // edge and so inside the room kept for it.
            const int cx = left + w - 12;
            const int cy = (H - 1) / 2;
            g.WithNativeContext([&](QPainter& p) {
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setPen(Qt::NoPen);
                p.setBrush(rgb(kTriangle));
                if (up)
                    p.drawPolygon(
                        QPolygonF({QPointF(cx - 4, cy + 2.5), QPointF(cx + 4, cy + 2.5), QPointF(cx, cy - 2.5)}));
                else
                    p.drawPolygon(
                        QPolygonF({QPointF(cx - 4, cy - 2.5), QPointF(cx + 4, cy - 2.5), QPointF(cx, cy + 2.5)}));
            });
        }
        left += w;
    }
    // Drawn last, since the columns' gradients cover the full height.
    g.SetForeColor(rgb(kBottomLine));
    g.DrawLine(0, H - 1, W - 1, H - 1);
}

void ListHeading::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const int32_t column = ColumnAt(event->position().toPoint().x());
    // The test for -1 comes first, so the list isn't asked for a column that doesn't exist.
    if (column < 0 || m_list.ColumnAt(column).headerType == 1) return;
    m_pressed = column;
    m_pressedInside = true;
    update();
}

void ListHeading::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed < 0) return;
    const QPoint p = event->position().toPoint();
    const bool inside = rect().contains(p) && ColumnAt(p.x()) == m_pressed;
    // Repaints only when the mouse crosses the heading's border; coming back onto it restores the
    // pressed look.
    if (inside == m_pressedInside) return;
    m_pressedInside = inside;
    update();
}

void ListHeading::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_pressed < 0) return;
    const QPoint p = event->position().toPoint();
    // The press is copied and cleared before headingClicked, so whatever that call sets off finds
    // no heading pressed.
    const int32_t column = m_pressed;
    m_pressed = -1;
    m_pressedInside = false;
    update();
    // A press that ends off its heading is taken back, as with a button.
    if (rect().contains(p) && ColumnAt(p.x()) == column) m_list.headingClicked(column);
}
