#pragma once
#include <QString>

#include <cstdint>
#include <vector>

// The base list's geometry: columns and their widths, the row height, and the two
// scroll positions (the top visible row, and pixels to the right). Scroll
// positions are kept within 0 and their maximum on every set.
class ListLayout {
public:
    struct Column {
        int32_t widthSpec = -1;  // -1: shares the room the fixed columns leave
        int32_t widthActual = 0;
        int32_t minWidthActual = -1;
        int32_t maxWidthActual = -1;
        int32_t alignment = 0;  // 0 default, 1 left, 2 centre, 3 right, 4 decimal
        int32_t sortDirection = 1;
        int32_t headerType = 0;
        bool userResizable = true;
        QString heading;
    };

    ListLayout() : m_columns(1) {}

    int32_t ColumnCount() const { return static_cast<int32_t>(m_columns.size()); }
    void SetColumnCount(int32_t count);
    // The column; one outside the columns throws OutOfBoundsException.
    Column& ColumnAt(int32_t column) { return m_columns[checkedColumn(column)]; }
    const Column& ColumnAt(int32_t column) const { return m_columns[checkedColumn(column)]; }
    bool ColumnInRange(int32_t column) const { return column >= 0 && column < ColumnCount(); }

    // "120,80" fixes widths; a missing or blank entry shares the rest.
    void SetColumnWidths(const QString& widths);
    QString ColumnWidths() const;
    // Sets one column's actual width as its fixed width; a column outside the
    // columns throws OutOfBoundsException.
    void SetWidthActual(int32_t column, int32_t width);
    int32_t TotalColumnWidths() const;
    int32_t ColumnLeft(int32_t column) const;  // without the horizontal scroll

    void SetViewport(int32_t width, int32_t height);
    int32_t ViewportWidth() const { return m_viewportWidth; }
    int32_t ViewportHeight() const { return m_viewportHeight; }

    int32_t RowHeight() const { return m_rowHeight; }
    void SetRowHeight(int32_t height) { m_rowHeight = height > 0 ? height : 1; }
    // Whole rows that fit in the height.
    int32_t VisibleRowCount() const { return m_viewportHeight / m_rowHeight; }
    // Row slots that show at least in part.
    int32_t RowSlots() const { return (m_viewportHeight + m_rowHeight - 1) / m_rowHeight; }

    int32_t ScrollPosition() const { return m_scroll; }
    int32_t MaxScrollPosition(int32_t rowCount) const;
    void SetScrollPosition(int32_t position, int32_t rowCount);
    int32_t ScrollPositionX() const { return m_scrollX; }
    int32_t MaxScrollPositionX() const;
    void SetScrollPositionX(int32_t position);

    // The data row under a point of the view, -1 past the rows or outside.
    int32_t RowFromXY(int32_t x, int32_t y, int32_t rowCount) const;
    // The base list's own column test: right edges belong to the column on their right.
    int32_t BaseColumnFromX(int32_t x) const;

private:
    size_t checkedColumn(int32_t column) const
    {
        if (!ColumnInRange(column)) throwColumnOutOfBounds(column);
        return static_cast<size_t>(column);
    }
    [[noreturn]] void throwColumnOutOfBounds(int32_t column) const;
    void relayout();

    std::vector<Column> m_columns;
    int32_t m_viewportWidth = 0;
    int32_t m_viewportHeight = 0;
    int32_t m_rowHeight = 22;
    int32_t m_scroll = 0;
    int32_t m_scrollX = 0;
};
