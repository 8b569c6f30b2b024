#pragma once
#include <QString>
#include <Qt>

#include <cstdint>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class SidebarListbox;
struct DragItemBRX;

// The list's interaction rules: arrow keys that skip header rows, a selection that
// never keeps a header row, check boxes that toggle on a click, the pinned header
// row that chooses the sort, column resizing from the rows, drag selection,
// double-click expansion, the default row order, rows dragged as text, the reorder
// guard and wheel scrolling by rows. It also turns Qt's input into the framework's
// events of the list.
class ListController {
public:
    explicit ListController(SidebarListbox& list) : m_list(list) {}

    // The framework's events of the list.
    bool KeyDown(const QString& key);
    void Change();
    bool CellClick(int32_t row, int32_t column, int32_t x, int32_t y);
    bool MouseDown(int32_t x, int32_t y, bool contextual);
    void MouseUp(int32_t x, int32_t y);
    void MouseDrag(int32_t x, int32_t y);
    void MouseMove(int32_t x, int32_t y);
    void DoubleClick();
    bool CompareRows(int32_t row1, int32_t row2, int32_t column, int32_t& result);
    bool DragRow(DragItemBRX& drag, int32_t row);
    bool DragReorderRows(int32_t newPosition, int32_t parentRow);
    bool MouseWheel(int32_t x, int32_t y, int32_t deltaX, int32_t deltaY);
    void SetSelectionFromXY(int32_t x, int32_t y);

    // Qt's input.
    bool QtKeyPress(QKeyEvent* event);
    void QtKeyRelease(QKeyEvent* event);
    void QtMousePress(QMouseEvent* event, bool doubleClick);
    void QtMouseMove(QMouseEvent* event);
    void QtMouseRelease(QMouseEvent* event);
    void QtWheel(QWheelEvent* event);

    // The keys held during the event being handled.
    Qt::KeyboardModifiers Modifiers() const { return m_modifiers; }
    void SetModifiers(Qt::KeyboardModifiers modifiers) { m_modifiers = modifiers; }
    bool Shift() const { return m_modifiers & Qt::ShiftModifier; }

    // The key text the framework hands its KeyDown for a Qt key; empty for none.
    static QString KeyText(const QKeyEvent* event);

    int32_t MouseDownX = 0;
    int32_t MouseDownY = 0;
    int32_t LastCellClickRow = 0;
    int32_t LastCellClickColumn = 0;
    bool CurrentlyResizingColumn = false;
    int32_t ColumnDownNum = 0;
    int32_t ColumnDownLocalStart = 0;
    int32_t ColumnDownDistToEnd = 0;
    bool CurrentlyPressingHeader = false;
    bool MouseButtonDown = false;
    // False while a sort runs over rows none of which is an entire-list header,
    // so the comparisons can leave that test out.
    bool SortHasEntireListHeader = true;

private:
    bool resizingAllowed() const;
    bool startColumnResize(int32_t x);
    // The base list's own press: the disclosure triangle, the cell click and the
    // selection by click.
    void basePress(int32_t x, int32_t y);
    bool disclosureHit(int32_t row, int32_t x);

    SidebarListbox& m_list;
    Qt::KeyboardModifiers m_modifiers = Qt::NoModifier;
    int m_wheelRemainder = 0;
    int32_t m_selectOnRelease = -1;  // the pressed row of a selection kept for a drag
};
