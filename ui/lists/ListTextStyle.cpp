/*
 * Chooses how the text of one cell looks and writes the result to two places: font, weight and
 * colour to the graphics, the shadow and the small text settings to the list. Apply starts from
 * plain defaults, lets the background style adjust them for header, selection and live state, and
 * then adds the row's and the cell's own settings. The order matters, since later steps build on
 * or replace earlier ones.
 */
#include "ui/lists/ListTextStyle.h"

#include "ui/graphics/Graphics.h"
#include "ui/lists/SidebarListbox.h"

namespace {

QColor rgb(uint32_t value)
{
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

}  // namespace

void ListTextStyle::Apply(Graphics& g, int32_t row, int32_t column)
{
    SidebarListbox& l = m_list;
    // The shadow switch lives on the list and is shared by all cells, so without this reset a cell
    // would inherit the shadow of the one painted before it.
    l.TextShadowEnabled = false;
    g.SetTextFont(l.CellTextFont());
    g.SetTextSize(l.CellTextSize());
    g.SetBold(false);
    g.SetItalic(false);
    g.SetUnderline(false);
    g.SetForeColor(rgb(0x000000));

    // Slots below the last row have no data; the row's properties are asked only when this holds.
    const bool data = l.RowInBounds(row);
    const bool selected = data && l.Selected(row);
    const bool header = data && l.RowIsHeader(row);
    const int32_t style = l.BackgroundStyle();
    const auto live = [&l] { return l.IsLive(); };

    if (style == 4 || style == 5) {
        // Read before the font is replaced, because the size chosen below depends on it: a size of
        // 0 becomes 11 for SmallSystem and 13 for others, while a set size stays.
        const QString font = g.TextFont();
        g.SetForeColor(rgb(0xD6E6FF));
        g.SetTextFont(QStringLiteral("Helvetica Neue"));
        if (g.TextSize() == 0) g.SetTextSize(font == QLatin1String("SmallSystem") ? 11 : 13);
        if (selected) {
            l.TextShadowEnabled = true;
            l.TextShadowColor = rgb(0x1C1F24);
        }
    } else if (style == 3) {
        g.SetForeColor(rgb(0xFFFFFF));
        if (header) {
            g.SetBold(true);
            if (l.VisualRowIsEntireListHeaderBRX(row)) g.SetTextSize(12);
        }
    } else if (style == 1) {
        // The data check comes first, so PrivateRowData is not asked for a row that does not
        // exist.
        if (data && l.PrivateRowData(row).RowIsHeader) {
            if (l.VisualRowIsEntireListHeaderBRX(row)) {
                // In the header of the entire list only the sorted column is bold and white; the
                // others stay dark grey.
                if (column == l.SortedColumn()) {
                    g.SetBold(true);
                    g.SetForeColor(rgb(0xFFFFFF));
                } else {
                    g.SetForeColor(rgb(0x333333));
                }
                g.SetTextSize(12);
            } else {
                g.SetBold(true);
                g.SetForeColor(rgb(0xFFFFFF));
            }
        } else if (selected) {
            g.SetForeColor(rgb(live() && l.HasFocus ? 0xFFFFFF : 0x000000));
        }
    } else if (style == 2) {
        if (header) {
            g.SetBold(true);
            g.SetTextFont(QStringLiteral("SmallSystem"));
            g.SetTextSize(11);
            if (live()) {
                g.SetForeColor(rgb(0x728291));
                l.TextShadowColor = rgb(0xEBEFF2);
                l.TextShadowEnabled = true;
            } else {
                g.SetForeColor(rgb(0x606060));
            }
        } else if (selected) {
            g.SetBold(true);
            g.SetForeColor(rgb(0xFFFFFF));
            l.TextShadowEnabled = true;
            l.TextShadowColor = rgb(live() ? 0x556D91 : 0x646464);
        }
    } else if (style == 7) {
        if (data) {
            g.SetTextFont(QStringLiteral("Helvetica Neue"));
            g.SetTextSize(14);
            g.SetBold(true);
            g.SetForeColor(rgb(0x000000));
            l.TextShadowEnabled = true;
            l.TextShadowColor = rgb(selected ? 0xE3EAF8 : 0xFFFFFF);
            // The small text fields are set here alone and not reset above, so they keep their
            // last values for later cells.
            l.SmallTextFontFont = QStringLiteral("Helvetica Neue");
            l.SmallTextFontSize = 12;
            l.SmallTextShadowEnabled = true;
            l.SmallTextShadowColor = rgb(selected ? 0xE1E7F5 : 0xFFFFFF);
            l.SmallTextColor = rgb(selected ? 0x3E424A : 0x666666);
        }
    } else if (selected) {
        g.SetForeColor(rgb(live() ? 0xFFFFFF : 0x000000));
    }

    // Replaces the colour of the style, for header rows too, but leaves selected rows alone so
    // their text keeps its contrast with the selection.
    if (data && !selected && l.UseAltRowTextColor(row)) g.SetForeColor(l.RowTextColor(row));
    if (data && l.ColumnInBounds(column)) {
        // Combined with "or": a cell can add bold, italic or underline but cannot take away what
        // the style has set.
        g.SetBold(g.Bold() || l.CellBold(row, column));
        g.SetItalic(g.Italic() || l.CellItalic(row, column));
        g.SetUnderline(g.Underline() || l.CellUnderline(row, column));
    }
}
