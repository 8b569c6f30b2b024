#pragma once
#include "ui/lists/SidebarListboxCellData.h"
#include "ui/lists/SidebarListboxData.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// The base list's rows: cell texts and marks, the row and cell tags, the folder
// hierarchy (depth, expansion) and the selection. Rows of an expanded folder follow
// it with a greater depth; collapsing removes them. Nothing here raises events or
// paints: the list control on top does that.
class ListModel {
public:
    struct Cell {
        QString text;
        bool checked = false;
        int32_t type = 0;             // 2: check box; 3 and 4: editable
        int32_t alignment = 0;        // 0: the column's
        int32_t alignmentOffset = 0;  // column 0: the caller's indent
        bool bold = false;
        bool italic = false;
        bool underline = false;
        SidebarListboxCellDataPtr tag;
    };
    struct Row {
        std::vector<Cell> cells;  // at least one
        SidebarListboxDataPtr tag;
        int32_t depth = 0;
        bool folder = false;
        bool expanded = false;
        bool selected = false;
    };

    int32_t Count() const { return static_cast<int32_t>(m_rows.size()); }
    bool InRange(int32_t row) const { return row >= 0 && row < Count(); }
    // The row added or inserted last; -1 before the first.
    int32_t LastIndex() const { return m_lastIndex; }

    // Adds at the end, or under the folder that is being expanded.
    int32_t Add(const QString& text, bool folder);
    // Inserts at index (clamped to the rows) at the depth of the row it displaces.
    int32_t Insert(int32_t index, const QString& text, bool folder);
    // Removes the row; a row outside the list throws OutOfBoundsException.
    void Remove(int32_t row);
    void Clear();

    // The row; a row outside the list throws OutOfBoundsException.
    Row& At(int32_t row) { return m_rows[checkedRow(row)]; }
    const Row& At(int32_t row) const { return m_rows[checkedRow(row)]; }
    // The cell, made when the row has fewer cells so far. A row outside the list
    // or a negative column throws OutOfBoundsException.
    Cell& CellAt(int32_t row, int32_t column);
    const Cell* FindCell(int32_t row, int32_t column) const;
    QString Text(int32_t row, int32_t column) const;

    // Expansion: rows added between Begin and End go under the folder.
    void BeginExpand(int32_t folderRow);
    void EndExpand();
    bool Expanding() const { return m_expandParent >= 0; }
    // Index one past the folder's last descendant.
    int32_t SubtreeEnd(int32_t row) const;
    // Removes the descendants of the row; answers how many went.
    int32_t RemoveDescendants(int32_t row);
    // Moves the rows [from, from + count) to stand before the row that is at index
    // `to` now (Count(): to the end), keeping their depths and selection; answers
    // the index of the first moved row. Ranges outside the rows, or a place inside
    // the moved rows, throw OutOfBoundsException.
    int32_t MoveRows(int32_t from, int32_t count, int32_t to);

    // Selection.
    int32_t SelCount() const { return m_selCount; }
    int32_t FirstSelected() const;
    int32_t LastSelected() const;
    void SetSelected(int32_t row, bool on);
    void SelectOnly(int32_t row);  // -1: none

    // Orders the siblings of every level by compare (negative: a first), keeping each
    // row's descendants right under it; equal rows keep their order.
    void Sort(const std::function<int(int32_t, int32_t)>& compare);

private:
    size_t checkedRow(int32_t row) const
    {
        if (!InRange(row)) throwRowOutOfBounds(row);
        return static_cast<size_t>(row);
    }
    [[noreturn]] void throwRowOutOfBounds(int32_t row) const;

    std::vector<Row> m_rows;
    int32_t m_lastIndex = -1;
    int32_t m_expandParent = -1;
    int32_t m_expandInsertAt = -1;
    int32_t m_selCount = 0;
};
