/*
 * Works out column widths, scroll limits and which row or column lies under a point. A column
 * holds a wish, widthSpec, and a result, widthActual; relayout derives the second from the first,
 * and the setters that change columns or the viewport end with it. The number of rows isn't stored
 * but passed in by the caller, so relayout can bring only the horizontal scroll back into range,
 * not the vertical one.
 */
#include "ui/lists/ListLayout.h"

#include "ui/lists/OutOfBoundsException.h"

#include <QStringList>

#include <algorithm>
#include <string>

void ListLayout::throwColumnOutOfBounds(int32_t column) const
{
    throw OutOfBoundsException("column " + std::to_string(column) + " is out of bounds: the list has " +
                               std::to_string(ColumnCount()) + " columns");
}

// A count below 1 gives one column. Columns added here start with the default widthSpec of -1 and
// so share the free room.
void ListLayout::SetColumnCount(int32_t count)
{
    m_columns.resize(static_cast<size_t>(std::max(count, 1)));
    relayout();
}

// For three columns, "120,,80" fixes the first and third and lets the second share. An entry that
// isn't a whole number shares too, a negative one becomes 0, and entries past the last column are
// ignored.
void ListLayout::SetColumnWidths(const QString& widths)
{
    const QStringList parts = widths.split(QLatin1Char(','));
    for (int32_t i = 0; i < ColumnCount(); ++i) {
        bool ok = false;
        const int value = i < parts.size() ? parts[i].trimmed().toInt(&ok) : 0;
        m_columns[static_cast<size_t>(i)].widthSpec = ok ? std::max(value, 0) : -1;
    }
    relayout();
}

// Gives the laid-out widths, not the wishes: passing the result back to SetColumnWidths fixes the
// shared columns as well.
QString ListLayout::ColumnWidths() const
{
    QStringList parts;
    for (const Column& c : m_columns) parts << QString::number(c.widthActual);
    return parts.join(QLatin1Char(','));
}

void ListLayout::SetWidthActual(int32_t column, int32_t width)
{
    // A negative width must become 0 here, because a negative widthSpec means a shared column.
    ColumnAt(column).widthSpec = std::max(width, 0);
    relayout();
}

int32_t ListLayout::TotalColumnWidths() const
{
    int32_t total = 0;
    for (const Column& c : m_columns) total += c.widthActual;
    return total;
}

int32_t ListLayout::ColumnLeft(int32_t column) const
{
    int32_t left = 0;
    for (int32_t i = 0; i < column && i < ColumnCount(); ++i) left += ColumnAt(i).widthActual;
    return left;
}

void ListLayout::SetViewport(int32_t width, int32_t height)
{
    m_viewportWidth = std::max(width, 0);
    m_viewportHeight = std::max(height, 0);
    relayout();
}

int32_t ListLayout::MaxScrollPosition(int32_t rowCount) const
{
    // Only whole rows count, so the last row can be scrolled fully into view: 100 rows of 22 in a
    // height of 220 give 90.
    return std::max(0, rowCount - VisibleRowCount());
}

void ListLayout::SetScrollPosition(int32_t position, int32_t rowCount)
{
    m_scroll = std::clamp(position, 0, MaxScrollPosition(rowCount));
}

int32_t ListLayout::MaxScrollPositionX() const
{
    return std::max(0, TotalColumnWidths() - m_viewportWidth);
}

void ListLayout::SetScrollPositionX(int32_t position)
{
    m_scrollX = std::clamp(position, 0, MaxScrollPositionX());
}

int32_t ListLayout::RowFromXY(int32_t x, int32_t y, int32_t rowCount) const
{
    // Negative y must go first: division rounds towards zero, so -10 / 22 would give the top row.
    if (x < 0 || y < 0 || x >= m_viewportWidth || y >= m_viewportHeight) return -1;
    const int32_t row = m_scroll + y / m_rowHeight;
    return row < rowCount ? row : -1;
}

int32_t ListLayout::BaseColumnFromX(int32_t x) const
{
    int32_t left = -m_scrollX;
    for (int32_t i = 0; i < ColumnCount(); ++i) {
        const int32_t w = ColumnAt(i).widthActual;
        if (x >= left && x < left + w) return i;
        left += w;
    }
    return -1;
}

// With a viewport of 300 and widths of 100 and three shared, rest is 200 and the shared columns
// get 66, 66 and 68. When the fixed widths fill the viewport, the shared ones get 0.
void ListLayout::relayout()
{
    int32_t fixed = 0;
    int32_t shared = 0;
    for (const Column& c : m_columns) {
        if (c.widthSpec >= 0)
            fixed += c.widthSpec;
        else
            ++shared;
    }
    const int32_t rest = std::max(0, m_viewportWidth - fixed);
    int32_t given = 0;
    int32_t seen = 0;
    for (Column& c : m_columns) {
        if (c.widthSpec >= 0) {
            c.widthActual = c.widthSpec;
            continue;
        }
        ++seen;
        // The last shared column takes what division leaves over.
        c.widthActual = seen == shared ? rest - given : rest / shared;
        given += c.widthActual;
    }
    // Narrower columns or a wider view lower the maximum, so the old scroll may now lie past it.
    m_scrollX = std::clamp(m_scrollX, 0, MaxScrollPositionX());
}
