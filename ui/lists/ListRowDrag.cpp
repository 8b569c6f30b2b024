/*
 * Carries a row drag from the press to the drop. Pressed remembers a candidate row, Moved turns it
 * into a drag once the pointer has gone far enough, and start runs that drag to its end before
 * returning. While a reorder drag runs, the drag events come back to the same list, which picks
 * the insertion point, shows it through the drop line and moves the rows on the drop. The dragged
 * row index ties both halves together and is valid only during that run.
 */
#include "ui/lists/ListRowDrag.h"

#include "ui/lists/SidebarListbox.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>
#include <vector>

const char* const ListRowDrag::kReorderMimeType = "application/x-purgelane-list-rows";

namespace {

ListRowDrag::DragRunner& dragRunner()
{
    // Empty until SetDragRunner fills it; start uses QDrag::exec as long as it is empty.
    static ListRowDrag::DragRunner runner;
    return runner;
}

// What a reorder drag carries: which list of which process it left.
QByteArray reorderToken(const SidebarListbox& list)
{
    // The address only serves as an identity to compare and is not turned back into a pointer. The
    // process id tells apart lists of two processes that happen to share an address.
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
           QByteArray::number(reinterpret_cast<quintptr>(&list));
}

}  // namespace

void ListRowDrag::SetDragRunner(DragRunner runner)
{
    dragRunner() = std::move(runner);
}

bool ListRowDrag::DragPossible() const
{
    return m_list.EnableDrag || m_list.EnableDragReorder;
}

void ListRowDrag::Pressed(int32_t row, const QPoint& at)
{
    // Headers, rows outside the data and lists without dragging store -1, which also drops an
    // earlier pending press.
    m_pressedRow = DragPossible() && m_list.RowInBounds(row) && !m_list.RowIsHeader(row) ? row : -1;
    m_pressedAt = at;
}

bool ListRowDrag::Moved(const QPoint& at)
{
    if (m_pressedRow < 0) return false;
    // Until the pointer has moved the drag distance the press may still be a click.
    if ((at - m_pressedAt).manhattanLength() < QApplication::startDragDistance()) return false;
    const int32_t row = m_pressedRow;
    // Cleared before start, which blocks for the whole drag, so one press leads to one drag at
    // most.
    m_pressedRow = -1;
    // Checked again, as the rows may have changed since the press.
    return m_list.RowInBounds(row) && start(row);
}

bool ListRowDrag::start(int32_t row)
{
    DragItemBRX item;
    const bool carriesText = m_list.DragRowText(item, row);
    const bool reorder = m_list.EnableDragReorder && m_list.RowInBounds(row);
    if (!carriesText && !reorder) return false;
    // The reorder guard and the owner look at the selection for the dragged row.
    if (reorder && m_list.ListIndex() != row) m_list.SetListIndex(row);

    auto* mime = new QMimeData;
    if (carriesText) mime->setText(item.Text);
    if (reorder) mime->setData(QString::fromLatin1(kReorderMimeType), reorderToken(m_list));

    auto* drag = new QDrag(&m_list);
    drag->setMimeData(mime);
    const int32_t rh = m_list.RowHeight();
    const QRect rowRect(0, (row - m_list.ScrollPosition()) * rh, m_list.viewport()->width(), rh);
    // A row scrolled out of the view cannot be grabbed, and the drag then goes without a picture.
    if (rowRect.intersects(m_list.viewport()->rect())) {
        // The row itself follows the pointer, a little faded.
        const QPixmap shot = m_list.viewport()->grab(rowRect);
        QPixmap faded(shot.size());
        // Set before painting so that the shot keeps its logical size on screens with a higher
        // pixel ratio.
        faded.setDevicePixelRatio(shot.devicePixelRatio());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(0.7);
        painter.drawPixmap(0, 0, shot);
        painter.end();
        drag->setPixmap(faded);
        // The hot spot is relative to the row: a press at (50, 47) on a row whose top is 40 gives
        // (50, 7), so the picture stays under the pointer where it was taken.
        drag->setHotSpot(m_pressedAt - rowRect.topLeft());
    }

    Qt::DropActions actions;
    if (carriesText) actions |= Qt::CopyAction;
    if (reorder) actions |= Qt::MoveAction;
    const Qt::DropAction preferred = reorder ? Qt::MoveAction : Qt::CopyAction;
    // Must be in place before the drag runs: accepts refuses events without a dragged row, and the
    // viewport takes drops only for this time.
    if (reorder) {
        m_draggedRow = row;
        m_list.viewport()->setAcceptDrops(true);
    }
    if (dragRunner())
        dragRunner()(*drag, actions, preferred);
    else
        drag->exec(actions, preferred);
    drag->deleteLater();
    // Runs after a cancelled drag as well, where no Drop has cleared the line.
    if (reorder) {
        m_list.viewport()->setAcceptDrops(false);
        m_draggedRow = -1;
        setDropLine(-1);
    }
    return true;
}

bool ListRowDrag::accepts(const QDropEvent* event) const
{
    // The token must match this very list, so a reorder drag from another list is refused even
    // though its MIME type is the same.
    return m_draggedRow >= 0 && m_list.EnableDragReorder && event->mimeData() &&
           event->mimeData()->data(QString::fromLatin1(kReorderMimeType)) == reorderToken(m_list);
}

void ListRowDrag::setDropLine(int32_t line)
{
    // The view is repainted only when the line changes, not on every pointer move.
    if (line == m_dropLine) return;
    m_dropLine = line;
    m_list.viewport()->update();
}

int32_t ListRowDrag::InsertionFor(int32_t y) const
{
    const ListModel& model = m_list.Model();
    const int32_t s = m_draggedRow;
    if (!model.InRange(s)) return -1;
    // The rows of the dragged row's parent: it moves among them.
    const int32_t depth = model.At(s).depth;
    // The nearest earlier row with a smaller depth is the parent; -1 means the row is at the top
    // level.
    int32_t parent = s - 1;
    while (parent >= 0 && model.At(parent).depth >= depth) --parent;
    const int32_t first = parent + 1;
    const int32_t end = parent >= 0 ? model.SubtreeEnd(parent) : model.Count();
    // Collects the places before, between and after the siblings, jumping over their subtrees.
    // With depths 0, 1, 1, 0 and row 2 dragged, the parent is 0 and the points are 1, 2 and 3.
    std::vector<int32_t> points{first};
    for (int32_t r = first; r < end; r = model.SubtreeEnd(r)) points.push_back(model.SubtreeEnd(r));

    const int32_t rh = m_list.RowHeight();
    // Half a row is added to round to the nearest boundary: with rows of 20 and no scrolling, y =
    // 45 gives 2 and y = 55 gives 3. On a tie below, the earlier point wins.
    const int32_t wanted = std::clamp(m_list.ScrollPosition() + (y + rh / 2) / rh, 0, model.Count());
    int32_t best = points.front();
    for (int32_t p : points)
        if (std::abs(p - wanted) < std::abs(best - wanted)) best = p;
    return best;
}

bool ListRowDrag::Reorder(int32_t insertion)
{
    ListModel& model = m_list.Model();
    const int32_t s = m_draggedRow;
    if (!model.InRange(s) || insertion < 0 || insertion > model.Count()) return false;
    const int32_t count = model.SubtreeEnd(s) - s;
    if (insertion >= s && insertion <= s + count) return false;  // where it is already
    // Taking the rows out first shifts everything after them: moving 2 rows from 1 to insertion
    // point 5 makes them start at 3.
    const int32_t newPosition = insertion > s ? insertion - count : insertion;
    const int32_t depth = model.At(s).depth;
    int32_t parent = s - 1;
    while (parent >= 0 && model.At(parent).depth >= depth) --parent;
    // The parent sits above both places, so its index stays as it is.
    if (m_list.Event_DragReorderRows(newPosition, parent)) return false;
    // The event above may have changed the model, so row, insertion point and subtree size are
    // checked again before the move relies on them.
    if (!model.InRange(s) || insertion > model.Count() || model.SubtreeEnd(s) - s != count) return false;
    m_draggedRow = model.MoveRows(s, count, insertion);
    m_list.UpdateScrollbar();
    m_list.viewport()->update();
    return true;
}

void ListRowDrag::DragEnter(QDragEnterEvent* event)
{
    if (!accepts(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ListRowDrag::DragMove(QDragMoveEvent* event)
{
    if (!accepts(event)) {
        event->ignore();
        return;
    }
    const int32_t y = event->position().toPoint().y();
    const int32_t rh = m_list.RowHeight();
    // Near the top or the bottom edge the list scrolls a row at a time.
    if (y < rh / 3 && m_list.ScrollPosition() > 0)
        m_list.SetScrollPosition(m_list.ScrollPosition() - 1);
    else if (y > m_list.viewport()->height() - rh / 3)
        m_list.SetScrollPosition(m_list.ScrollPosition() + 1);
    // Worked out after scrolling, so the line fits the rows now under the pointer.
    const int32_t insertion = InsertionFor(y);
    setDropLine(insertion);
    if (insertion < 0) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ListRowDrag::DragLeave(QDragLeaveEvent*)
{
    setDropLine(-1);
}

void ListRowDrag::Drop(QDropEvent* event)
{
    if (!accepts(event)) {
        event->ignore();
        return;
    }
    // Computed anew from the drop point, because the last DragMove may have been elsewhere.
    const int32_t insertion = InsertionFor(event->position().toPoint().y());
    setDropLine(-1);
    if (!Reorder(insertion)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}
