/*
 * Keeps the list's rows in one flat vector in display order, with the tree expressed by depth
 * alone: a row's descendants are the rows right after it with a greater depth. SubtreeEnd finds
 * that run, and expanding and collapsing rest on it. Between BeginExpand and EndExpand, Add places
 * rows under the folder instead of at the end. m_selCount mirrors the rows' selected flags, so a
 * change to a flag has to go through the selection methods to keep the two in step.
 */
#include "ui/lists/ListModel.h"

#include "ui/lists/OutOfBoundsException.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

ListModel::Row makeRow(const QString& text, bool folder, int32_t depth)
{
    ListModel::Row row;
    // Every row starts with one cell, so column 0 exists.
    row.cells.resize(1);
    row.cells[0].text = text;
    row.folder = folder;
    row.depth = depth;
    return row;
}

}  // namespace

// During an expansion the row goes in at m_expandInsertAt, which then moves on so that rows keep
// the order they were added in. For a folder at row 2 of depth 0 without descendants, the first
// two calls fill rows 3 and 4 at depth 1.
int32_t ListModel::Add(const QString& text, bool folder)
{
    if (m_expandParent >= 0) {
        const int32_t at = m_expandInsertAt;
        m_rows.insert(m_rows.begin() + at, makeRow(text, folder, At(m_expandParent).depth + 1));
        ++m_expandInsertAt;
        m_lastIndex = at;
        return at;
    }
    m_rows.push_back(makeRow(text, folder, 0));
    m_lastIndex = Count() - 1;
    return m_lastIndex;
}

int32_t ListModel::Insert(int32_t index, const QString& text, bool folder)
{
    index = std::clamp(index, 0, Count());
    // At the end there is no row to displace, so the new one is at the top level.
    const int32_t depth = index < Count() ? At(index).depth : 0;
    m_rows.insert(m_rows.begin() + index, makeRow(text, folder, depth));
    // A row put in at or before the expanding folder, or its insertion point, shifts them down by
    // one; without this, later calls of Add would use the wrong parent or place.
    if (m_expandParent >= index) ++m_expandParent;
    if (m_expandInsertAt >= index && m_expandParent >= 0) ++m_expandInsertAt;
    m_lastIndex = index;
    return index;
}

void ListModel::throwRowOutOfBounds(int32_t row) const
{
    throw OutOfBoundsException("row " + std::to_string(row) + " is out of bounds: the list has " +
                               std::to_string(Count()) + " rows");
}

// Takes out this row alone; its descendants stay. The selected flag is read before the erase,
// while the row still exists.
void ListModel::Remove(int32_t row)
{
    if (At(row).selected) --m_selCount;
    m_rows.erase(m_rows.begin() + row);
    if (m_lastIndex >= Count()) m_lastIndex = Count() - 1;
}

void ListModel::Clear()
{
    m_rows.clear();
    m_selCount = 0;
    m_lastIndex = -1;
}

// Asking for column 3 of a row with one cell makes four. Growing can move the row's cells in
// memory, so don't hold a Cell reference across a call for a higher column.
ListModel::Cell& ListModel::CellAt(int32_t row, int32_t column)
{
    auto& cells = At(row).cells;
    if (column < 0) throw OutOfBoundsException("column " + std::to_string(column) + " is out of bounds");
    if (static_cast<size_t>(column) >= cells.size()) cells.resize(static_cast<size_t>(column) + 1);
    return cells[static_cast<size_t>(column)];
}

// Unlike CellAt, this neither grows the row nor throws: a row or cell that isn't there gives null,
// which Text turns into an empty string.
const ListModel::Cell* ListModel::FindCell(int32_t row, int32_t column) const
{
    if (!InRange(row) || column < 0) return nullptr;
    const auto& cells = At(row).cells;
    return static_cast<size_t>(column) < cells.size() ? &cells[static_cast<size_t>(column)] : nullptr;
}

QString ListModel::Text(int32_t row, int32_t column) const
{
    const Cell* c = FindCell(row, column);
    return c ? c->text : QString();
}

void ListModel::BeginExpand(int32_t folderRow)
{
    m_expandParent = folderRow;
    // New rows go after descendants the folder already has.
    m_expandInsertAt = SubtreeEnd(folderRow);
}

void ListModel::EndExpand()
{
    m_expandParent = -1;
    m_expandInsertAt = -1;
}

// With depths 0, 1, 2, 1, 0, row 0 ends at 4 and row 1 at 3. A row without descendants answers row
// + 1.
int32_t ListModel::SubtreeEnd(int32_t row) const
{
    const int32_t depth = At(row).depth;
    int32_t end = row + 1;
    while (end < Count() && At(end).depth > depth) ++end;
    return end;
}

int32_t ListModel::RemoveDescendants(int32_t row)
{
    const int32_t end = SubtreeEnd(row);
    // The selected rows must leave the count before the erase takes their flags away.
    for (int32_t i = row + 1; i < end; ++i)
        if (At(i).selected) --m_selCount;
    m_rows.erase(m_rows.begin() + row + 1, m_rows.begin() + end);
    if (m_lastIndex >= Count()) m_lastIndex = Count() - 1;
    return end - row - 1;
}

// The target is given in indices from before the move. Moving 3 rows from 2 to 7 answers 4, since
// taking them out shifts the target down by 3. A target of `from` or `from + count` is allowed and
// leaves the order as it was.
int32_t ListModel::MoveRows(int32_t from, int32_t count, int32_t to)
{
    if (!InRange(from) || count < 1 || from + count > Count() || to < 0 || to > Count() ||
        (to > from && to < from + count))
        throw OutOfBoundsException("rows " + std::to_string(from) + " to " + std::to_string(from + count - 1) +
                                   " cannot move to " + std::to_string(to));
    std::vector<Row> moved(std::make_move_iterator(m_rows.begin() + from),
                           std::make_move_iterator(m_rows.begin() + from + count));
    m_rows.erase(m_rows.begin() + from, m_rows.begin() + from + count);
    const int32_t at = to > from ? to - count : to;
    m_rows.insert(m_rows.begin() + at, std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
    return at;
}

int32_t ListModel::FirstSelected() const
{
    if (m_selCount <= 0) return -1;
    for (int32_t i = 0; i < Count(); ++i)
        if (At(i).selected) return i;
    return -1;
}

int32_t ListModel::LastSelected() const
{
    if (m_selCount <= 0) return -1;
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (At(i).selected) return i;
    return -1;
}

void ListModel::SetSelected(int32_t row, bool on)
{
    // Skipping a flag that already has the value keeps the count right, and ignoring rows outside
    // the list is what lets SelectOnly(-1) clear the selection.
    if (!InRange(row) || At(row).selected == on) return;
    At(row).selected = on;
    m_selCount += on ? 1 : -1;
}

void ListModel::SelectOnly(int32_t row)
{
    if (m_selCount > 0)
        for (auto& r : m_rows) r.selected = false;
    m_selCount = 0;
    SetSelected(row, true);
}

// Collects the new order as indices first and moves rows only at the end, so compare gets indices
// that stay valid throughout. It must be a consistent ordering and must not add, remove or move
// rows.
void ListModel::Sort(const std::function<int(int32_t, int32_t)>& compare)
{
    std::vector<int32_t> order;
    order.reserve(m_rows.size());
    struct Span {
        int32_t begin;
        int32_t end;
    };
    // One level at a time: the siblings of [begin, end) with their subtrees.
    std::function<void(int32_t, int32_t)> sortLevel = [&](int32_t begin, int32_t end) {
        std::vector<Span> siblings;
        // Splits the range into siblings, each with its subtree: depths 0, 1, 1, 0 give the spans
        // [0, 3) and [3, 4).
        for (int32_t i = begin; i < end;) {
            int32_t j = i + 1;
            while (j < end && At(j).depth > At(i).depth) ++j;
            siblings.push_back({i, j});
            i = j;
        }
        std::stable_sort(siblings.begin(), siblings.end(),
                         [&](const Span& a, const Span& b) { return compare(a.begin, b.begin) < 0; });
        // The parent's index goes in before its children are sorted, which keeps them right under
        // it.
        for (const Span& s : siblings) {
            order.push_back(s.begin);
            if (s.end > s.begin + 1) sortLevel(s.begin + 1, s.end);
        }
    };
    sortLevel(0, Count());
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    // Each index is in the order exactly once, so no row is moved from twice.
    for (int32_t i : order) sorted.push_back(std::move(m_rows[static_cast<size_t>(i)]));
    m_rows = std::move(sorted);
    m_lastIndex = -1 < m_lastIndex && m_lastIndex < Count() ? m_lastIndex : -1;
}
