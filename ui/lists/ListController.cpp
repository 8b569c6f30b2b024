/*
 * Turns Qt key, mouse and wheel events into the list's own events and into changes of selection,
 * sorting, column width and scrolling. The handlers for key presses, mouse presses and mouse moves
 * hold the event's modifiers in m_modifiers while they run and clear them at the end. Where a
 * handler returns a bool, true means the event was used up, which stops the steps after it. A
 * press leaves state behind (the clicked cell, a column being resized, a pressed heading, a row to
 * select on release), and the moves and the release that follow act on it.
 */
#include "ui/lists/ListController.h"

#include "platform/core/values/PlatformHooks.h"
#include "ui/lists/ListRowDrag.h"
#include "ui/lists/MenuItemBRX.h"
#include "ui/lists/SidebarListbox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Keys travel through the list as one-character strings, and these are the codes for keys without
// a printable character. codeOf gives 0 for an empty string, which matches none of them.
constexpr char16_t kEnter = 3;
constexpr char16_t kBackspace = 8;
constexpr char16_t kReturn = 13;
constexpr char16_t kLeft = 28;
constexpr char16_t kRight = 29;
constexpr char16_t kUp = 30;
constexpr char16_t kDown = 31;
constexpr char16_t kDelete = 127;

char16_t codeOf(const QString& key)
{
    return key.isEmpty() ? 0 : key.at(0).unicode();
}

// The framework's IsNumeric and Val for a cell's text.
bool numeric(const QString& text, double& value)
{
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok && !text.trimmed().isEmpty();
}

double leadingValue(const QString& text)
{
    // Val reads the longest number at the start and gives 0 when there is none.
    const QString t = text.trimmed();
    // Tries ever shorter beginnings, so the longest one that parses wins: "12kg" fails with 4 and
    // 3 characters and gives 12 with 2.
    for (int n = t.size(); n > 0; --n) {
        bool ok = false;
        const double v = t.left(n).toDouble(&ok);
        if (ok) return v;
    }
    return 0;
}

int32_t compareNumbers(double a, double b)
{
    // Equal values give 0, and so does a comparison with NaN, since both tests are then false.
    return a > b ? 1 : a < b ? -1 : 0;
}

}  // namespace

// ---- keys

QString ListController::KeyText(const QKeyEvent* event)
{
    // The key code is looked at before the text because Qt gives the arrow keys no text, and the
    // keypad's Enter must stay apart from Return (3 against 13). Other keys give the first
    // character of their text; a bare Shift gives an empty string, which both callers ignore.
    switch (event->key()) {
        case Qt::Key_Enter:
            return QString(QChar(kEnter));
        case Qt::Key_Return:
            return QString(QChar(kReturn));
        case Qt::Key_Backspace:
            return QString(QChar(kBackspace));
        case Qt::Key_Delete:
            return QString(QChar(kDelete));
        case Qt::Key_Left:
            return QString(QChar(kLeft));
        case Qt::Key_Right:
            return QString(QChar(kRight));
        case Qt::Key_Up:
            return QString(QChar(kUp));
        case Qt::Key_Down:
            return QString(QChar(kDown));
        case Qt::Key_Space:
            return QStringLiteral(" ");
        default:
            break;
    }
    const QString text = event->text();
    return text.isEmpty() ? QString() : text.left(1);
}

bool ListController::QtKeyPress(QKeyEvent* event)
{
    const QString key = KeyText(event);
    if (key.isEmpty()) return false;
    // In place just while the key is handled, so that a later call made without an event does not
    // see this key's modifiers.
    m_modifiers = event->modifiers();
    const bool used = m_list.Event_KeyDown(key);
    m_modifiers = Qt::NoModifier;
    // Paging and the like go to the scroll area when the list did not use the key.
    return used || codeOf(key) == kUp || codeOf(key) == kDown;
}

void ListController::QtKeyRelease(QKeyEvent* event)
{
    const QString key = KeyText(event);
    // Holding a key makes Qt send repeated releases as well; skipping them lets the list hear one
    // KeyUp, when the key is really let go.
    if (key.isEmpty() || event->isAutoRepeat()) return;
    m_list.Event_KeyUp(key);
}

bool ListController::KeyDown(const QString& key)
{
    SidebarListbox& l = m_list;
    const char16_t code = codeOf(key);
    const int32_t listIndex = l.ListIndex();
    if (code == kUp) {
        if (listIndex == -1) return true;
        int32_t n = -1;
        // Header rows are stepped over: from row 5 with a header at 4, Up goes to row 3. With no
        // such row above, nothing changes, yet the key counts as used.
        for (int32_t r = listIndex - 1; r >= 0; --r) {
            if (!l.RowIsHeader(r)) {
                n = r;
                break;
            }
        }
        if (n == -1) return true;
        if (Shift()) {
            l.SetSelected(n, true);
            if (l.ListIndex() < l.ScrollPosition()) l.SetScrollPosition(l.ListIndex());
        } else {
            l.SetListIndex(n);
        }
        // If the row just reached lies where the heading row is shown, scrolling back by one row
        // uncovers it.
        if (l.VisualRowIsEntireListHeaderBRX(l.ListIndex())) l.SetScrollPosition(l.ScrollPosition() - 1);
        return true;
    }
    if (code == kDown) {
        if (listIndex == -1) return true;
        int32_t i = -1;
        // Down starts below the end of the selection and not below ListIndex, so with rows 2 to 5
        // selected it goes to row 6.
        for (int32_t r = l.SelEndIndex() + 1; r <= l.ListCount() - 1; ++r) {
            if (!l.RowIsHeader(r)) {
                i = r;
                break;
            }
        }
        if (i == -1) return true;
        if (Shift()) {
            l.SetSelected(i, true);
            // The scroll position that puts row i last in view: with a height of 200, rows of 20
            // and i = 15 it is 15 - 10 + 1 = 6, so rows 6 to 15 show.
            const int32_t g = i - l.height() / l.RowHeight() + 1;
            if (g < l.SelEndIndex()) l.SetScrollPosition(g);
        } else {
            l.SetListIndex(i);
        }
        return true;
    }
    // With a row selected, Left and Right fold and unfold it and do not reach RaiseKeyDown.
    // Without one they go the way of other keys: to the owner first, then to the search if that is
    // on.
    if (listIndex != -1 && (code == kRight || code == kLeft)) {
        l.SetExpanded(listIndex, code == kRight);
        return true;
    }
    if (l.RaiseKeyDown(key)) return true;
    if (l.SearchOnKeydown) return l.HandleKeyDownSearch(key);
    return false;
}

// ---- selection

void ListController::Change()
{
    SidebarListbox& l = m_list;
    l.UpdateScrollbar();
    const int32_t listIndex = l.ListIndex();
    if (l.RowInBounds(listIndex)) {
        if (l.SelCount() < 1) {
            l.RaiseChange();
        } else {
            // Header rows may not stay selected. If rows 0 (a header), 3 and 5 are chosen, 0 is
            // dropped and the owner hears Change with 3 and 5 left. If headers are all there is,
            // the selection is cleared and this call raises nothing itself. Headers are collected
            // first and deselected after the loop, so the loop judges the selection as it was
            // made.
            std::vector<int32_t> headers;
            bool others = false;
            for (int32_t r = 0; r < l.ListCount(); ++r) {
                if (!l.Selected(r)) continue;
                if (l.RowIsHeader(r))
                    headers.push_back(r);
                else
                    others = true;
            }
            if (!others) {
                l.SetListIndex(-1);
                return;
            }
            for (int32_t r : headers) l.SetSelected(r, false);
            l.RaiseChange();
        }
    } else {
        // An index outside the rows, such as one left over after rows were removed, is reset to -1
        // before the owner is told.
        if (listIndex != -1) l.SetListIndex(-1);
        l.RaiseChange();
    }
    l.mLastListIndex = l.ListIndex();
}

void ListController::SetSelectionFromXY(int32_t x, int32_t y)
{
    SidebarListbox& l = m_list;
    const int32_t row = l.RowFromXY(x, y);
    if (!l.RowInBounds(row) || l.RowIsHeader(row) || row == l.ListIndex()) return;
    if (Shift()) {
        const int32_t listIndex = l.ListIndex();
        // The current row is left out of the span. With ListIndex 5, reaching row 2 adds rows 2 to
        // 4 and reaching row 8 adds 6 to 8; with no current row (-1) the span starts at row 0.
        const int32_t from = row < listIndex ? row : listIndex + 1;
        const int32_t to = row < listIndex ? listIndex - 1 : row;
        for (int32_t r = from; r <= to; ++r)
            if (!l.RowIsHeader(r)) l.SetSelected(r, true);
    } else if (m_modifiers & (Qt::ControlModifier | Qt::MetaModifier)) {
        l.SetSelected(row, !l.Selected(row));
    } else {
        l.SetListIndex(row);
    }
}

// ---- clicks

bool ListController::CellClick(int32_t row, int32_t column, int32_t x, int32_t y)
{
    SidebarListbox& l = m_list;
    // Kept for DoubleClick, which edits the cell clicked last.
    LastCellClickRow = row;
    LastCellClickColumn = column;
    if (l.RowInBounds(row) && l.ColumnInBounds(column) && l.CellHasCheckboxBRX(row, column)) {
        const int32_t a = l.AbsoluteCellIndentBRX(row, column);
        const PictureBRXPtr p = l.GetCheckboxImage(false);
        const int32_t pw = p ? p->WidthBRX() : 0;
        const int32_t ph = p ? p->HeightBRX() : 0;
        const int32_t t = (l.RowHeight() - ph) / 2;
        // The hit area is the picture plus 4 pixels of width, centred in the row's height: with an
        // indent of 5, rows of 20 and a 14 by 14 picture, x runs from 5 to 23 and y from 3 to 17.
        // Returning true after a hit keeps basePress from also changing the selection.
        if (a <= x && x <= a + 4 + pw && t <= y && y <= t + ph) {
            l.SetCellCheck(row, column, !l.CellCheck(row, column));
            return true;
        }
    }
    return l.events.CellClick && l.events.CellClick(row, column, x, y);
}

bool ListController::resizingAllowed() const
{
    return m_list.ColumnsResizable && m_list.ColumnsResizableFromRows();
}

bool ListController::startColumnResize(int32_t x)
{
    if (!resizingAllowed()) return false;
    // Starts at minus the horizontal scroll, because x is counted in the viewport while the widths
    // add up from the first column.
    int32_t left = -m_list.ScrollPositionX();
    for (int32_t c = 0; c < m_list.ColumnCount(); ++c) {
        const int32_t w = m_list.ColumnWidthActual(c);
        if (left <= x && x <= left + w) {
            ColumnDownLocalStart = left;
            ColumnDownDistToEnd = left + w - x;
            // A column is grabbed by its last 2 pixels. For one from 100 to 180, a press at 179
            // stores a start of 100 and a distance of 1, from which MouseDrag works out the new
            // width. A shared edge is tried for the left column first.
            if (ColumnDownDistToEnd <= 2) {
                ColumnDownNum = c;
                if (m_list.ColumnAt(c).userResizable) {
                    CurrentlyResizingColumn = true;
                    return true;
                }
            }
        }
        left += w;
    }
    return false;
}

bool ListController::MouseDown(int32_t x, int32_t y, bool contextual)
{
    SidebarListbox& l = m_list;
    l.LastClickedRow = l.RowFromXY(x, y);
    l.LastClickedColumn = l.ColumnFromXY(x, y, false);
    MouseDownX = x;
    MouseDownY = y;
    int32_t xInColumn = x;
    for (int32_t c = 0; c < l.LastClickedColumn; ++c) xInColumn -= l.ColumnWidthActual(c);
    // Tested before the header row, because a press on a column's edge in the heading must resize
    // and not sort.
    if (startColumnResize(x)) return true;
    if (l.RowIsHeader(l.LastClickedRow)) {
        if (l.ColumnInBounds(l.LastClickedColumn) && l.VisualRowIsEntireListHeaderBRX(l.LastClickedRow)) {
            if (contextual) {
                MenuItemBRX menu;
                l.RaiseConstructContextualMenu(menu, x, y);
            } else {
                // The press just marks the heading; the sort waits for MouseUp. A column with
                // headerType 1 is not marked, so releasing the button does not sort it.
                if (l.ColumnAt(l.LastClickedColumn).headerType != 1) CurrentlyPressingHeader = true;
                l.InvalidateCell(l.LastClickedRow, l.LastClickedColumn);
            }
        }
        // Presses on other header rows end here too, which keeps basePress from selecting them.
        return true;
    }
    return l.events.MouseDown && l.events.MouseDown(x, y, xInColumn, l.LastClickedRow, l.LastClickedColumn);
}

void ListController::MouseUp(int32_t x, int32_t y)
{
    SidebarListbox& l = m_list;
    // After a resize the owner still hears MouseUp; after a heading press it is not raised, and
    // Event_HeaderPressed is called instead.
    if (CurrentlyResizingColumn) {
        CurrentlyResizingColumn = false;
        l.viewport()->unsetCursor();
        if (l.events.MouseUp) l.events.MouseUp(x, y);
        return;
    }
    if (CurrentlyPressingHeader) {
        CurrentlyPressingHeader = false;
        const int32_t column = l.LastClickedColumn;
        if (l.ColumnInBounds(column) && l.VisualRowIsEntireListHeaderBRX(l.LastClickedRow)) {
            // Pressing the sorted column again turns its direction round: 1 becomes -1, and
            // anything else becomes 1. Event_HeaderPressed follows once the sorted column and
            // direction are set.
            if (l.SortedColumn() == column) {
                l.SetColumnSortDirection(column, l.ColumnSortDirection(column) == 1 ? -1 : 1);
                l.Sort();
            } else {
                l.SetSortedColumn(column);
            }
            l.Event_HeaderPressed(column);
        }
        l.InvalidateCell(l.LastClickedRow, -1);
        return;
    }
    if (l.events.MouseUp) l.events.MouseUp(x, y);
}

void ListController::MouseDrag(int32_t x, int32_t y)
{
    SidebarListbox& l = m_list;
    if (l.events.MouseDrag) l.events.MouseDrag(x, y);
    if (CurrentlyResizingColumn) {
        auto& column = l.ColumnAt(ColumnDownNum);
        // The stored distance keeps the edge under the pointer: with a start of 100 and a distance
        // of 1, dragging to 200 gives 200 + 1 - 100 = 101, or the column's minimum if that is
        // larger.
        l.SetColumnWidthActual(ColumnDownNum,
                               std::max(x + ColumnDownDistToEnd - ColumnDownLocalStart, column.minWidthActual));
        return;
    }
    // A drag that began on a heading leaves the selection alone.
    if (!CurrentlyPressingHeader) SetSelectionFromXY(x, y);
}

void ListController::MouseMove(int32_t x, int32_t y)
{
    SidebarListbox& l = m_list;
    if (l.events.MouseMove) l.events.MouseMove(x, y);
    // The rest picks the cursor from the same 2-pixel zone that startColumnResize uses, so the two
    // must change together. During a resize the cursor is left as it is.
    if (!resizingAllowed() || CurrentlyResizingColumn) return;
    int32_t left = -l.ScrollPositionX();
    for (int32_t c = 0; c < l.ColumnCount(); ++c) {
        const int32_t w = l.ColumnWidthActual(c);
        if (left <= x && x <= left + w) {
            if (left + w - x <= 2)
                l.viewport()->setCursor(Qt::SplitHCursor);
            else
                l.viewport()->unsetCursor();
            return;
        }
        left += w;
    }
    l.viewport()->unsetCursor();
}

void ListController::DoubleClick()
{
    SidebarListbox& l = m_list;
    const int32_t listIndex = l.ListIndex();
    if (listIndex != -1 && l.Hierarchical() && l.RowTypeForIndex(listIndex) == 1)
        l.SetExpanded(listIndex, !l.Expanded(listIndex));
    if (l.CellInBounds(LastCellClickRow, LastCellClickColumn)) {
        const int32_t type = l.CellType(LastCellClickRow, LastCellClickColumn);
        if (type == 3 || type == 4) l.EditCell(LastCellClickRow, LastCellClickColumn);
    }
}

bool ListController::disclosureHit(int32_t row, int32_t x)
{
    SidebarListbox& l = m_list;
    if (!l.Hierarchical() || !l.Model().At(row).folder) return false;
    // Each level moves the area 12 pixels to the right and it is 20 wide, so at level 2 without
    // scrolling it covers x from 24 to 43.
    const int32_t left = 12 * l.RowLevelBRX(row) - l.ScrollPositionX();
    return x >= left && x < left + 20;
}

void ListController::basePress(int32_t x, int32_t y)
{
    SidebarListbox& l = m_list;
    const int32_t row = l.RowFromXY(x, y);
    const int32_t column = l.ColumnFromXY(x, y, true);
    // The press is offered to the disclosure area, then to the cell, then to the selection.
    // Whichever takes it ends it, so unfolding a row or ticking its box does not select the row.
    if (row >= 0 && column == 0 && disclosureHit(row, x)) {
        l.SetExpanded(row, !l.Expanded(row));
        return;
    }
    if (row >= 0 && column >= 0) {
        // Positions are counted from the cell's own corner: with rows of 20 scrolled by 3, y = 50
        // in row 5 gives 50 - 2 * 20 = 10.
        const int32_t cellX = x - (l.Layout().ColumnLeft(column) - l.ScrollPositionX());
        const int32_t cellY = y - (row - l.ScrollPosition()) * l.RowHeight();
        if (l.Event_CellClick(row, column, cellX, cellY)) return;
    }
    ListModel& model = l.Model();
    if (row < 0) {
        // A press off the rows clears the selection, unless there is none or the list requires
        // one; then no Change is raised either.
        if (model.SelCount() == 0 || l.RequiresSelection) return;
        model.SelectOnly(-1);
    } else if (Shift() && l.ListIndex() != -1) {
        const int32_t anchor = l.ListIndex();
        // Both ends belong to the span. Its rows are added, and this loop does not touch rows
        // outside it.
        for (int32_t r = std::min(anchor, row); r <= std::max(anchor, row); ++r) model.SetSelected(r, true);
    } else if (m_modifiers & (Qt::ControlModifier | Qt::MetaModifier)) {
        model.SetSelected(row, !model.At(row).selected);
    } else {
        // The row is already the whole selection, so nothing changes and the owner hears no
        // Change.
        if (model.SelCount() == 1 && model.At(row).selected) return;
        // A press on a row of a selection that may be dragged keeps the selection
        // until the release, so that a drag takes every selected row.
        if (model.At(row).selected && m_list.m_rowDrag->DragPossible()) {
            m_selectOnRelease = row;
            return;
        }
        model.SelectOnly(row);
    }
    l.viewport()->update();
    // Raised once per press, however many rows the span took in.
    l.Event_Change();
}

// ---- Qt's mouse

void ListController::QtMousePress(QMouseEvent* event, bool doubleClick)
{
    const QPoint p = event->position().toPoint();
    m_modifiers = event->modifiers();
    const bool contextual = event->button() == Qt::RightButton;
    MouseButtonDown = !contextual;
    // A press that reaches no cell leaves no cell for a double-click to edit.
    LastCellClickRow = -1;
    LastCellClickColumn = -1;
    m_selectOnRelease = -1;
    const bool handled = MouseDown(p.x(), p.y(), contextual);
    if (!handled && !contextual) basePress(p.x(), p.y());
    // A row drag can start just from a single left press that MouseDown left unused; otherwise -1
    // is passed in place of the row.
    const bool mayDrag = !handled && !contextual && !doubleClick && !CurrentlyResizingColumn &&
                         !CurrentlyPressingHeader && event->button() == Qt::LeftButton;
    m_list.m_rowDrag->Pressed(mayDrag ? m_list.RowFromXY(p.x(), p.y()) : -1, p);
    // Comes after the press has been handled, because CellClick must first record the cell that
    // DoubleClick edits.
    if (doubleClick && !contextual) m_list.Event_DoubleClick();
    m_modifiers = Qt::NoModifier;
}

void ListController::QtMouseMove(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_modifiers = event->modifiers();
    ListRowDrag& rowDrag = *m_list.m_rowDrag;
    if (MouseButtonDown && (event->buttons() & Qt::LeftButton) && rowDrag.Pending()) {
        // The owner hears the drag as ever; the rows do not select while the press
        // may still become a drag of them.
        if (m_list.events.MouseDrag) m_list.events.MouseDrag(p.x(), p.y());
        if (rowDrag.Moved(p)) {
            // The drag took the release: the list sees no more of this press.
            MouseButtonDown = false;
            m_selectOnRelease = -1;
        }
    } else if (MouseButtonDown && (event->buttons() & Qt::LeftButton)) {
        MouseDrag(p.x(), p.y());
    } else {
        MouseMove(p.x(), p.y());
    }
    m_modifiers = Qt::NoModifier;
}

void ListController::QtMouseRelease(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    MouseButtonDown = false;
    m_list.m_rowDrag->Released();
    // A press on a selected row that did not become a drag selects that row alone.
    const int32_t row = m_selectOnRelease;
    // Cleared before Event_Change, so code that runs from it does not meet the old row. The bounds
    // test turns away -1, meaning no row is waiting.
    m_selectOnRelease = -1;
    if (m_list.RowInBounds(row)) {
        m_list.Model().SelectOnly(row);
        m_list.viewport()->update();
        m_list.Event_Change();
    }
    MouseUp(p.x(), p.y());
}

void ListController::QtWheel(QWheelEvent* event)
{
    // One notch (120) scrolls three rows; finer devices add up to whole rows.
    m_wheelRemainder += -event->angleDelta().y();
    // The division cuts towards zero, so the rest keeps its sign and carries over: a movement of
    // 50 gives one row and leaves 10, and 30 more makes 40, which is another row.
    const int32_t rows = m_wheelRemainder / 40;
    m_wheelRemainder -= rows * 40;
    // Sideways movement is passed on in pixels, 30 for a notch of 120.
    const int32_t dx = -event->angleDelta().x() / 4;
    if (rows == 0 && dx == 0) return;
    const QPoint p = event->position().toPoint();
    m_list.Event_MouseWheel(p.x(), p.y(), dx, rows);
    event->accept();
}

bool ListController::MouseWheel(int32_t x, int32_t y, int32_t deltaX, int32_t deltaY)
{
    SidebarListbox& l = m_list;
    if (l.events.MouseWheel && l.events.MouseWheel(x, y, deltaX, deltaY)) return true;
    // With 100 rows and 10 visible, the position stops at 100 - 10 + 1 = 91.
    l.SetScrollPosition(std::min(l.ScrollPosition() + deltaY, l.ListCount() - l.VisibleRowCountBRX() + 1));
    int32_t sx = l.ScrollPositionX() + deltaX;
    // The limit at 0 has to come after this one: columns 200 wide in a viewport of 300 give -100
    // here, which the max then lifts to 0.
    sx = std::min(sx, l.GetTotalColumnWidths() - l.viewport()->width());
    l.SetScrollPositionX(std::max(sx, 0));
    l.UpdateScrollbar();
    return true;
}

// ---- order and dragging

bool ListController::CompareRows(int32_t row1, int32_t row2, int32_t column, int32_t& result)
{
    SidebarListbox& l = m_list;
    const bool h1 = SortHasEntireListHeader && l.ActualRowIsEntireListHeaderBRX(row1);
    const bool h2 = SortHasEntireListHeader && l.ActualRowIsEntireListHeaderBRX(row2);
    const int32_t sorted = l.SortedColumn();
    const bool ascending = sorted == -1 || l.ColumnSortDirection(sorted) == 1;
    if (h1 && h2) {
        result = 0;
        return true;
    }
    if (h1) {
        // Keeps the heading row first in both directions: the sign turns for a descending sort,
        // where the greater row leads.
        result = ascending ? -1 : 1;
        return true;
    }
    if (h2) {
        result = ascending ? 1 : -1;
        return true;
    }
    // The owner's comparison goes before the built-in ones. When this method returns false, it has
    // settled no order for the two rows.
    if (l.RaiseCompareRows(row1, row2, column, result)) return true;
    if (column == -1) return false;
    if (l.CompareRowsCellTag) {
        const Variant a = l.CellTag(row1, column);
        const Variant b = l.CellTag(row2, column);
        // One numeric tag is enough for a comparison by value; two that are not numeric stay
        // undecided.
        if (!a.IsNumeric() && !b.IsNumeric()) return false;
        result = compareNumbers(a.DoubleValue(), b.DoubleValue());
        return true;
    }
    const QString a = l.Cell(row1, column);
    const QString b = l.Cell(row2, column);
    double va = 0;
    double vb = 0;
    const bool na = numeric(a, va);
    const bool nb = numeric(b, vb);
    if (!na && !nb) return false;
    // Values decide, so "10" comes after "9". A side that is not a number counts by its leading
    // one: "12kg" against "7" gives 1, and "abc" counts as 0.
    result = compareNumbers(na ? va : leadingValue(a), nb ? vb : leadingValue(b));
    return true;
}

bool ListController::DragRow(DragItemBRX& drag, int32_t row)
{
    SidebarListbox& l = m_list;
    if (l.events.DragRow && l.events.DragRow(drag, row)) return true;
    if (CurrentlyResizingColumn || !l.EnableDrag) return false;
    QStringList lines;
    // The headings become the first line when the whole list is dragged. Each selected row adds a
    // line, so two rows of three columns give two lines with two tabs each.
    if (l.SelCount() == l.ListCount() && l.HasHeading) {
        QStringList headings;
        for (int32_t c = 0; c < l.ColumnCount(); ++c) headings << l.Heading(c);
        lines << headings.join(QLatin1Char('\t'));
    }
    for (int32_t r = 0; r < l.ListCount(); ++r) {
        if (!l.Selected(r)) continue;
        QStringList cells;
        for (int32_t c = 0; c < l.ColumnCount(); ++c) cells << l.Cell(r, c);
        lines << cells.join(QLatin1Char('\t'));
    }
    drag.Text = lines.join(QLatin1Char('\n'));
    return true;
}

bool ListController::DragReorderRows(int32_t newPosition, int32_t parentRow)
{
    SidebarListbox& l = m_list;
    const int32_t listIndex = l.ListIndex();
    const int32_t from = std::min(newPosition, listIndex);
    const int32_t to = std::max(newPosition, listIndex);
    if (newPosition != listIndex) {
        // A row may not cross a header. Moving from row 2 to 6 with a header at 4 beeps and
        // returns true, so the owner is not asked to move anything. Both ends of the span are
        // tested too.
        for (int32_t r = from; r <= to; ++r) {
            if (l.RowIsHeader(r)) {
                PlatformHooks::DoBeep();
                return true;
            }
        }
    }
    return l.events.DragReorderRows && l.events.DragReorderRows(newPosition, parentRow);
}
