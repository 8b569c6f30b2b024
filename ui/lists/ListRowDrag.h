#pragma once
#include <QPoint>
#include <Qt>

#include <cstdint>
#include <functional>

class QDrag;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class SidebarListbox;

// Rows dragged out of the list and rows reordered by dragging. A press on a row
// followed by a move of the drag distance starts a drag when the list allows one:
// with EnableDrag it carries the rows as text (DragRow, owner first); with
// EnableDragReorder the list itself is the drop target, shows where the row will
// land with a line between rows, and on the drop moves the row (with its child
// rows) there once the reorder guard and the owner's DragReorderRows let it. In a
// hierarchical list a row moves among the rows of its own parent.
class ListRowDrag {
public:
    // The MIME type of a reorder drag; it carries nothing but says where from.
    static const char* const kReorderMimeType;

    explicit ListRowDrag(SidebarListbox& list) : m_list(list) {}

    // How a drag is carried out: runs it and answers the action taken. The default
    // is QDrag::exec; tests replace it.
    using DragRunner = std::function<Qt::DropAction(QDrag& drag, Qt::DropActions actions, Qt::DropAction preferred)>;
    static void SetDragRunner(DragRunner runner);

    // A left press at the point of the view; -1 row: nothing to drag.
    void Pressed(int32_t row, const QPoint& at);
    // A move with the button held while a press is pending: true when it started a
    // drag, which has run its course when this returns.
    bool Moved(const QPoint& at);
    void Released() { m_pressedRow = -1; }
    // A press that may still become a drag.
    bool Pending() const { return m_pressedRow >= 0; }
    bool DragPossible() const;

    // The drop side of a reorder drag, in the view's coordinates.
    void DragEnter(QDragEnterEvent* event);
    void DragMove(QDragMoveEvent* event);
    void DragLeave(QDragLeaveEvent* event);
    void Drop(QDropEvent* event);

    // Where a reordered row would land, as the row index it would go before; -1
    // while no reorder drag is over the list.
    int32_t DropLine() const { return m_dropLine; }
    // The row of the reorder drag under way, -1 when none.
    int32_t DraggedRow() const { return m_draggedRow; }
    // The insertion point nearest to y that keeps the row among its siblings;
    // -1 when the row cannot move at all.
    int32_t InsertionFor(int32_t y) const;
    // Moves the dragged row to the insertion point after the guard and the owner
    // let it: true when it moved.
    bool Reorder(int32_t insertion);

private:
    bool start(int32_t row);
    bool accepts(const QDropEvent* event) const;
    void setDropLine(int32_t line);

    SidebarListbox& m_list;
    int32_t m_pressedRow = -1;
    QPoint m_pressedAt;
    int32_t m_draggedRow = -1;  // the row of the reorder drag under way
    int32_t m_dropLine = -1;
};
