/*
 * Implements a scrolling, multi-column list widget that keeps its rows in a model and its column
 * widths and scroll offsets in a layout, with painting, input, type-to-select, cell editing and
 * row dragging handed to helper objects built around the list. Qt input goes mostly to the
 * controller, while the owner is reached through the callbacks in events, and a callback that is
 * not set is passed over. Row and geometry changes end in syncScrollBars, which first brings the
 * layout up to the widget's present size and then queues one scroll bar update. The list opens
 * once, at its first show or an earlier call to Open, and rows may be added before that.
 */
#include "ui/lists/SidebarListbox.h"

#include "ui/graphics/Graphics.h"
#include "ui/lists/ListCellEditor.h"
#include "ui/lists/ListController.h"
#include "ui/lists/ListHeading.h"
#include "ui/lists/ListPainter.h"
#include "ui/lists/ListRowDrag.h"
#include "ui/lists/MenuItemBRX.h"
#include "ui/lists/OutOfBoundsException.h"
#include "ui/lists/TypeToSelect.h"
#include "ui/window/CoreBasicUI.h"
#include "ui/window/FocusRingBRX.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <string>

namespace {

// The cell's record, made on first use.
SidebarListboxCellData& cellRecord(ListModel::Cell& cell)
{
    if (!cell.tag) cell.tag = std::make_shared<SidebarListboxCellData>();
    return *cell.tag;
}

// One runner serves every list in the program. As a function-local static it is built on the first
// call, so SetMenuRunner can be used before any list exists.
SidebarListbox::MenuRunner& menuRunner()
{
    static SidebarListbox::MenuRunner runner;
    return runner;
}

// exec blocks until the menu closes. The QMenu dies on return, so the chosen action is turned back
// into its MenuItemBRX entry here, and the caller must keep base alive while it uses that entry.
MenuItemBRX* runMenuWithQMenu(QWidget* list, MenuItemBRX& base, const QPoint& globalPos)
{
    QMenu menu(list);
    base.FillMenu(&menu);
    return MenuItemBRX::EntryOf(menu.exec(globalPos));
}

}  // namespace

// The helpers receive a reference to a list that is still being built, so their constructors must
// not count on the other helpers or on the settings made in the body below.
SidebarListbox::SidebarListbox(QWidget* parent)
    : QAbstractScrollArea(parent),
      m_painter(std::make_unique<ListPainter>(*this)),
      m_controller(std::make_unique<ListController>(*this)),
      m_search(std::make_unique<TypeToSelect>(*this)),
      m_cellEditor(std::make_unique<ListCellEditor>(*this)),
      m_rowDrag(std::make_unique<ListRowDrag>(*this))
{
    setFocusPolicy(Qt::StrongFocus);
    FocusRingBRX::DrawRingFor(this);  // the keyboard's focus shows around the list
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, Qt sends move events only while a button is held down.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the viewport before a paint, so PaintView has to fill the whole area
    // itself; any pixel it leaves out shows stale content.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_layout.SetViewport(viewport()->width(), viewport()->height());
}

// Defaulted here rather than in a header because the unique_ptr members can only delete their
// helpers where those classes are complete.
SidebarListbox::~SidebarListbox() = default;

void SidebarListbox::SetMenuRunner(MenuRunner runner)
{
    // Replaces the runner for all lists at once. Passing an empty one brings back the QMenu path
    // in showContextMenuAt.
    menuRunner() = std::move(runner);
}

void SidebarListbox::SetDragRunner(DragRunner runner)
{
    ListRowDrag::SetDragRunner(std::move(runner));
}

void SidebarListbox::Open()
{
    if (m_opened) return;
    // Set before the event is raised, so an Open handler that leads back here, for instance by
    // showing the list, does not open it a second time.
    m_opened = true;
    Event_Open();
}

// ---- records

SidebarListboxData& SidebarListbox::PrivateRowData(int32_t row)
{
    // The record is made on first use, so even a plain getter that comes through here gives the
    // row one. The returned reference lives only as long as the row keeps this record:
    // setUpAddedRow, for example, puts a new one in its place.
    auto& tag = m_model.At(row).tag;
    if (!tag) tag = std::make_shared<SidebarListboxData>();
    return *tag;
}

// Used by getters as well as setters, so asking for a tag or the checkbox flag can create the
// cell's record.
SidebarListboxCellData& SidebarListbox::PrivateCellData(int32_t row, int32_t column)
{
    return cellRecord(checkedCell(row, column));
}

ListModel::Cell& SidebarListbox::checkedCell(int32_t row, int32_t column)
{
    // Both lookups are made for their bounds checks and their results dropped. CellAt alone will
    // not do, since AddRow uses it for cells beyond the last column too.
    static_cast<void>(m_model.At(row));
    static_cast<void>(m_layout.ColumnAt(column));
    return m_model.CellAt(row, column);
}

void SidebarListbox::setUpAddedRow(int32_t row, bool isHeader, const PictureBRXPtr& picture, int32_t type,
                                   const Variant& tag, bool entireListHeader, int32_t indent)
{
    // Replaces the whole record, so anything stored on the row before this call is lost; callers
    // run it straight after Add or Insert, and set further tags later. Folders pass type 1 and
    // plain rows type 0.
    m_model.At(row).tag = std::make_shared<SidebarListboxData>(isHeader, picture, type, tag, entireListHeader);
    m_model.CellAt(row, 0).alignmentOffset = indent;
}

// ---- adding and removing rows

void SidebarListbox::AddRowSmartBRX(const QString& caption, bool isHeader, const Variant& tag,
                                    const PictureBRXPtr& picture, int32_t indent)
{
    const int32_t row = m_model.Add(caption, false);
    setUpAddedRow(row, isHeader, picture, 0, tag, false, indent);
    UpdateScrollbar();
    repaintRow(LastIndex());
}

void SidebarListbox::InsertRowSmartBRX(int32_t index, const QString& caption, bool isHeader, const Variant& tag,
                                       const PictureBRXPtr& picture, int32_t indent, bool isEntireListHeader)
{
    // From here on the index returned by the model counts, not the one that was asked for.
    const int32_t row = m_model.Insert(index, caption, false);
    setUpAddedRow(row, isHeader, picture, 0, tag, isEntireListHeader, indent);
    UpdateScrollbar();
    repaintRow(LastIndex());
}

void SidebarListbox::AddFolderSmartBRX(const QString& caption, bool isHeader, const Variant& tag,
                                       const PictureBRXPtr& picture, int32_t indent)
{
    const int32_t row = m_model.Add(caption, true);
    setUpAddedRow(row, isHeader, picture, 1, tag, false, indent);
    UpdateScrollbar();
    repaintRow(LastIndex());
}

void SidebarListbox::InsertFolder(int32_t index, const QString& caption, bool isHeader, const Variant& tag,
                                  const PictureBRXPtr& picture, int32_t indent)
{
    const int32_t row = m_model.Insert(index, caption, true);
    setUpAddedRow(row, isHeader, picture, 1, tag, false, indent);
    UpdateScrollbar();
}

void SidebarListbox::AddFolder(const QString& caption)
{
    const int32_t row = m_model.Add(caption, true);
    setUpAddedRow(row, false, nullptr, 1, Variant(), false, 0);
    UpdateScrollbar();
    repaintRow(LastIndex());
}

void SidebarListbox::InsertRow(int32_t index, const QString& caption, int32_t indent)
{
    const int32_t row = m_model.Insert(index, caption, false);
    setUpAddedRow(row, false, nullptr, 0, Variant(), false, indent);
    UpdateScrollbar();
    repaintRow(LastIndex());
}

void SidebarListbox::AddRow(const QStringList& texts)
{
    // An empty list adds no row at all, so LastIndex does not move.
    if (texts.isEmpty()) return;
    const int32_t row = m_model.Add(texts.first(), false);
    // The first text became the caption in column 0, so the rest start at column 1: three texts
    // fill columns 0, 1 and 2.
    for (int32_t i = 1; i < texts.size(); ++i) m_model.CellAt(row, i).text = texts[i];
    setUpAddedRow(row, false, nullptr, 0, Variant(), false, 0);
    UpdateScrollbar();
    repaintRow(LastIndex());
}

void SidebarListbox::AddRowWithColumnsBRX(const QStringList& texts)
{
    // Keeps at most the first 65 texts: of 70, those at 0 to 64 are used and the last five
    // dropped. Shorter lists pass through whole.
    AddRow(texts.mid(0, 65));
}

// Like AddRow's texts, the tags are not held to the columns: the row keeps a cell
// for each, ready for columns added later.
void SidebarListbox::AddRowWithCellTagsBRX(const QString& caption, const QList<Variant>& tags)
{
    // AddRow returns no index, so the new row is picked up from LastIndex. The one-entry list is
    // never empty, so a row is certain to have been added.
    AddRow({caption});
    const int32_t row = LastIndex();
    // Goes through cellRecord and not SetCellTag, because SetCellTag would hold the column to the
    // present column count.
    for (int32_t i = 0; i < tags.size(); ++i) cellRecord(m_model.CellAt(row, i)).Tag = tags[i];
}

void SidebarListbox::AddRowWithRowTagAndCellTagsBRX(const QString& caption, const Variant& rowTag,
                                                    const QList<Variant>& tags)
{
    AddRow({caption});
    const int32_t row = LastIndex();
    SetRowTag(row, rowTag);
    for (int32_t i = 0; i < tags.size(); ++i) cellRecord(m_model.CellAt(row, i)).Tag = tags[i];
}

void SidebarListbox::RemoveRow(int32_t row)
{
    // The folder goes too: its selected children hand their selection to nobody.
    if (Expanded(row)) setExpanded(row, false, false);
    // An open folder has been collapsed by now, with its descendants taken out and CollapseRow
    // raised, so only the row itself remains to be removed.
    m_model.Remove(row);
    // The position may now lie past the end: at 10 with 8 rows left, 8 is passed on, together with
    // the new row count, for the layout to settle.
    SetScrollPosition(std::min(ScrollPosition(), ListCount()));
    UpdateScrollbar();
    viewport()->update();
}

void SidebarListbox::DeleteAllRows()
{
    // Goes back to the top while the rows are still there, so UpdateScrollbar finds a position
    // that also suits an empty list.
    SetScrollPosition(0);
    // No CollapseRow or Change is raised from this method, so an owner that keeps row numbers has
    // to drop them itself.
    m_model.Clear();
    UpdateScrollbar();
    viewport()->update();
}

// ---- row records

Variant SidebarListbox::RowTag(int32_t row)
{
    return PrivateRowData(row).RowTag;
}

void SidebarListbox::SetRowTag(int32_t row, const Variant& tag)
{
    PrivateRowData(row).RowTag = tag;
}

int32_t SidebarListbox::RowTypeForIndex(int32_t row)
{
    return PrivateRowData(row).RowType;
}

bool SidebarListbox::RowIsHeader(int32_t row)
{
    // A row out of range counts as not a header, which lets callers ask about -1 without a check
    // of their own.
    if (!RowInBounds(row)) return false;
    return PrivateRowData(row).RowIsHeader;
}

void SidebarListbox::SetRowIsHeader(int32_t row, bool isHeader)
{
    PrivateRowData(row).RowIsHeader = isHeader;
    repaintRow(row);
}

bool SidebarListbox::RowShowCount(int32_t row)
{
    return PrivateRowData(row).RowShowCount;
}

void SidebarListbox::SetRowShowCount(int32_t row, bool show)
{
    PrivateRowData(row).RowShowCount = show;
    repaintRow(row);
    viewport()->update();
}

Variant SidebarListbox::RowCountBoxValue(int32_t row)
{
    return PrivateRowData(row).RowCountBoxValue;
}

void SidebarListbox::SetRowCountBoxValue(int32_t row, const Variant& value)
{
    auto& data = PrivateRowData(row);
    data.RowCountBoxValue = value;
    // The value is stored either way, but a repaint is worth its cost only while the count is
    // being shown.
    if (data.RowShowCount) {
        repaintRow(row);
        viewport()->update();
    }
}

QColor SidebarListbox::RowTextColor(int32_t row)
{
    return PrivateRowData(row).RowTextColor;
}

void SidebarListbox::SetRowTextColor(int32_t row, const QColor& color)
{
    PrivateRowData(row).RowTextColor = color;
    repaintRow(row);
}

bool SidebarListbox::UseAltRowTextColor(int32_t row)
{
    return PrivateRowData(row).UseAltRowTextColor;
}

void SidebarListbox::SetUseAltRowTextColor(int32_t row, bool on)
{
    PrivateRowData(row).UseAltRowTextColor = on;
    repaintRow(row);
}

int32_t SidebarListbox::RowLevelBRX(int32_t row)
{
    return PrivateRowData(row).RowLevel;
}

void SidebarListbox::SetRowLevelBRX(int32_t row, int32_t level)
{
    PrivateRowData(row).RowLevel = level;
    repaintRow(row);
}

PictureBRXPtr SidebarListbox::RowPictureRetina(int32_t row, bool askOwner)
{
    auto& data = PrivateRowData(row);
    // The owner is asked only while the row has no picture. A non-null answer is stored and ends
    // the asking; a null one is not, so the handler runs again on the next such call. The handler
    // must not remove the row, since data refers into its record.
    if (askOwner && !data.RowPicture && events.GetCustomRowIcon) {
        if (PictureBRXPtr answer = events.GetCustomRowIcon(row)) data.RowPicture = answer;
    }
    return data.RowPicture;
}

void SidebarListbox::SetRowPictureRetina(int32_t row, const PictureBRXPtr& picture)
{
    // Storing null makes the row ask the owner again the next time its icon is wanted.
    PrivateRowData(row).RowPicture = picture;
    InvalidateCell(row, 0);
}

bool SidebarListbox::ActualRowIsEntireListHeaderBRX(int32_t row)
{
    // When row 0 heads the entire list, the row at the scroll position answers for it. With row 0
    // marked and the list scrolled to 7, asking about row 7 reads row 0's flag and gives true. The
    // count is tested first so that an empty list never looks up row 0.
    if (ListCount() > 0 && PrivateRowData(0).RowIsEntireListHeader && row == ScrollPosition()) row = 0;
    if (!RowInBounds(row)) return false;
    return PrivateRowData(row).RowIsEntireListHeader;
}

void SidebarListbox::SetActualRowIsEntireListHeaderBRX(int32_t row, bool on)
{
    PrivateRowData(row).RowIsEntireListHeader = on;
    repaintRow(row);
}

// ---- cells

Variant SidebarListbox::CellTag(int32_t row, int32_t column)
{
    return PrivateCellData(row, column).Tag;
}

void SidebarListbox::SetCellTag(int32_t row, int32_t column, const Variant& tag)
{
    PrivateCellData(row, column).Tag = tag;
}

bool SidebarListbox::CellHasCheckboxBRX(int32_t row, int32_t column)
{
    return PrivateCellData(row, column).HasCheckbox;
}

void SidebarListbox::SetCellHasCheckBoxBRX(int32_t row, int32_t column, bool on)
{
    PrivateCellData(row, column).HasCheckbox = on;
    InvalidateCell(row, column);
}

bool SidebarListbox::CellCheck(int32_t row, int32_t column) const
{
    // FindCell only looks, so asking about a cell that was never written creates nothing and gives
    // the default. The other const cell getters below work the same way, with 0 or false as the
    // default.
    const auto* cell = m_model.FindCell(row, column);
    return cell && cell->checked;
}

void SidebarListbox::SetCellCheck(int32_t row, int32_t column, bool checked)
{
    checkedCell(row, column).checked = checked;
    InvalidateCell(row, column);
    // Raised on every call, whether the mark changed or not and also when code sets it. A
    // CellAction handler that calls SetCellCheck comes straight back to itself and needs its own
    // stop.
    Event_CellAction(row, column);
}

void SidebarListbox::SetCell(int32_t row, int32_t column, const QString& text)
{
    checkedCell(row, column).text = text;
    InvalidateCell(row, column);
}

int32_t SidebarListbox::CellType(int32_t row, int32_t column) const
{
    const auto* cell = m_model.FindCell(row, column);
    return cell ? cell->type : 0;
}

void SidebarListbox::SetCellType(int32_t row, int32_t column, int32_t type)
{
    checkedCell(row, column).type = type;
    InvalidateCell(row, column);
}

int32_t SidebarListbox::CellAlignment(int32_t row, int32_t column) const
{
    const auto* cell = m_model.FindCell(row, column);
    return cell ? cell->alignment : 0;
}

void SidebarListbox::SetCellAlignment(int32_t row, int32_t column, int32_t alignment)
{
    checkedCell(row, column).alignment = alignment;
    InvalidateCell(row, column);
}

int32_t SidebarListbox::CellAlignmentOffset(int32_t row, int32_t column) const
{
    const auto* cell = m_model.FindCell(row, column);
    return cell ? cell->alignmentOffset : 0;
}

bool SidebarListbox::CellBold(int32_t row, int32_t column) const
{
    const auto* cell = m_model.FindCell(row, column);
    return cell && cell->bold;
}

void SidebarListbox::SetCellBold(int32_t row, int32_t column, bool on)
{
    checkedCell(row, column).bold = on;
    InvalidateCell(row, column);
}

bool SidebarListbox::CellItalic(int32_t row, int32_t column) const
{
    const auto* cell = m_model.FindCell(row, column);
    return cell && cell->italic;
}

void SidebarListbox::SetCellItalic(int32_t row, int32_t column, bool on)
{
    checkedCell(row, column).italic = on;
    InvalidateCell(row, column);
}

bool SidebarListbox::CellUnderline(int32_t row, int32_t column) const
{
    const auto* cell = m_model.FindCell(row, column);
    return cell && cell->underline;
}

void SidebarListbox::SetCellUnderline(int32_t row, int32_t column, bool on)
{
    checkedCell(row, column).underline = on;
    InvalidateCell(row, column);
}

void SidebarListbox::EditCell(int32_t row, int32_t column)
{
    m_cellEditor->EditCell(row, column);
}

QWidget* SidebarListbox::ActiveCell() const
{
    return m_cellEditor->ActiveCell();
}

// ---- selection

void SidebarListbox::SetListIndex(int32_t row)
{
    // -1 clears the selection. Any other row that is out of range or a header is ignored
    // altogether: the old selection stays and no Change is raised.
    if (row != -1 && (!RowInBounds(row) || RowIsHeader(row))) return;
    m_model.SelectOnly(row);
    // As on the base list, a row selected in code is scrolled into view.
    if (row != -1) scrollRowIntoView(row);
    viewport()->update();
    // Goes straight to the owner's callback, past the controller's Change, and is raised even when
    // the row was already selected.
    RaiseChange();
}

void SidebarListbox::scrollRowIntoView(int32_t row)
{
    // A row above the view becomes the top row. The next test reads the scroll position afresh, so
    // it already sees this move.
    if (row < ScrollPosition()) SetScrollPosition(row);
    // A row below the view is brought to the bottom: with 10 rows visible from position 0, row 15
    // gives 15 - 10 + 1 = 6, which shows rows 6 to 15. With no visible rows there is nothing to
    // work from, so the step is skipped.
    if (VisibleRowCountBRX() > 0 && row >= ScrollPosition() + VisibleRowCountBRX())
        SetScrollPosition(row - VisibleRowCountBRX() + 1);
}

void SidebarListbox::SetSelected(int32_t row, bool on)
{
    // Unlike SetListIndex, this neither scrolls, nor turns headers away, nor raises Change.
    m_model.SetSelected(row, on);
    repaintRow(row);
}

void SidebarListbox::SetListboxSelection(const Variant& firstTag, const Variant& secondTag, int32_t fallbackIndex)
{
    // The tags form the outer loop, so a match for firstTag wins wherever it stands: if row 2
    // holds secondTag and row 9 holds firstTag, row 9 is selected. Among rows with the same tag
    // the topmost one wins.
    for (const Variant* tag : {&firstTag, &secondTag}) {
        for (int32_t row = 0; row < ListCount(); ++row) {
            if (RowTag(row) == *tag) {
                // SetListIndex refuses headers, so if the matching row is one, the search still
                // ends here with the selection as it was.
                SetListIndex(row);
                return;
            }
        }
    }
    // The fallback follows SetListIndex's rules: -1 clears the selection, and a row out of range
    // leaves it alone.
    SetListIndex(fallbackIndex);
}

void SidebarListbox::SetHighlightRow(int32_t row)
{
    mDragHighlightRow = row;
    // A negative row repaints the whole viewport, which covers both the old and the new highlight.
    InvalidateCell(-1, -1);
}

// ---- hierarchy and sorting

void SidebarListbox::SetExpanded(int32_t row, bool expanded)
{
    setExpanded(row, expanded, true);
}

void SidebarListbox::setExpanded(int32_t row, bool expanded, bool selectFolderForChildren)
{
    if (!m_hierarchical || !m_model.InRange(row) || !m_model.At(row).folder) return;
    // Asking for the state the folder already has raises no events, so the owner is not made to
    // fill it twice.
    if (m_model.At(row).expanded == expanded) return;
    // Set before the owner is called, so a handler that asks for this same state again returns at
    // the test above.
    m_model.At(row).expanded = expanded;
    if (expanded) {
        // Until EndExpand, rows the owner adds are taken as children of this folder, which is why
        // ExpandRow is raised between the two.
        m_model.BeginExpand(row);
        // An owner's exception must not leave rows going under this folder.
        struct EndExpand {
            ListModel& model;
            // Runs at the end of this branch, before the scroll bars are synced, and also when
            // ExpandRow throws.
            ~EndExpand() { model.EndExpand(); }
        } end{m_model};
        Event_ExpandRow(row);
    } else {
        bool childSelected = false;
        // Has to look before RemoveDescendants, after which the children and their selected flags
        // are gone. It stops at the first selected child.
        for (int32_t r = row + 1, end = m_model.SubtreeEnd(row); r < end && !childSelected; ++r)
            childSelected = m_model.At(r).selected;
        // The children are discarded, not hidden: opening the folder again relies on ExpandRow to
        // add them anew.
        m_model.RemoveDescendants(row);
        Event_CollapseRow(row);
        // A selected child that goes away hands its selection to its folder, so the
        // owner and an open preview never hold on to a row that is no longer there.
        if (childSelected && selectFolderForChildren && m_model.InRange(row)) {
            // The row was tested again just before this because the CollapseRow handler may have
            // removed rows. RemoveRow passes false to keep its doomed folder from being selected.
            m_model.SetSelected(row, true);
            Event_Change();
        }
    }
    syncScrollBars();
    viewport()->update();
}

void SidebarListbox::Sort()
{
    // Copied, so a handler that changes the sorted column during the sort cannot switch columns
    // between two comparisons.
    const int32_t column = m_sortedColumn;
    if (column < 0 || !ColumnInBounds(column)) return;
    // Anything but -1 counts as ascending, including a direction of 0.
    const int32_t direction = ColumnSortDirection(column) == -1 ? -1 : 1;
    bool entireListHeader = false;
    for (int32_t row = 0; row < ListCount() && !entireListHeader; ++row) {
        // Reads the tag directly rather than through PrivateRowData, so the scan makes no records
        // for rows that have none.
        const auto& tag = m_model.At(row).tag;
        entireListHeader = tag && tag->RowIsEntireListHeader;
    }
    m_controller->SortHasEntireListHeader = entireListHeader;
    SortStarting();
    // The destructor raises SortEnded even if a comparison throws. On the normal way out it comes
    // last, after the flag is back at true and the repaint has been asked for.
    struct Ended {
        SidebarListbox* list;
        ~Ended() { list->SortEnded(); }
    } ended{this};
    m_model.Sort([&](int32_t a, int32_t b) {
        int32_t result = 0;
        // The controller's comparison comes first; only when it gives no answer are the two texts
        // compared, without regard to case.
        if (!Event_CompareRows(a, b, column, result))
            result = Cell(a, column).compare(Cell(b, column), Qt::CaseInsensitive);
        // Cuts the result down to -1, 0 or 1 before applying the direction: a result of 7 in
        // descending order becomes -1. This also keeps a handler's most negative integer from
        // overflowing when it is negated.
        return (result < 0 ? -1 : result > 0 ? 1 : 0) * direction;
    });
    m_controller->SortHasEntireListHeader = true;
    viewport()->update();
}

// ---- columns and geometry

void SidebarListbox::SetColumnCount(int32_t count)
{
    // Thrown before anything is touched, so a refused count leaves the columns as they were.
    if (count <= 0) throw OutOfBoundsException("a column count of " + std::to_string(count) + " is out of bounds");
    // A marked column that is about to disappear takes its mark with it: going from 5 columns to 3
    // with column 4 sorted, 4 > 2 holds and both indexes become -1. A sorted column that survives
    // keeps its mark.
    if (count < ColumnCount() && (m_headingIndex > count - 1 || m_sortedColumn > count - 1)) {
        SetHeadingIndex(-1);
        SetSortedColumn(-1);
    }
    m_layout.SetColumnCount(count);
    syncScrollBars();
    viewport()->update();
}

void SidebarListbox::SetSortedColumn(int32_t column)
{
    if (column == m_sortedColumn) return;
    // A column past the last one means no sorted column. The setter only moves the mark and does
    // not sort; callers use Sort or PressHeader for that.
    if (column > ColumnCount() - 1) column = -1;
    m_headingIndex = column;
    m_sortedColumn = column;
    updateHeading();
}

void SidebarListbox::SetHeadingIndex(int32_t column)
{
    // Stored as given, without a range check; Sort tests the column itself before using it.
    m_headingIndex = column;
    m_sortedColumn = column;
    updateHeading();
}

void SidebarListbox::PressHeader(int32_t column)
{
    // Pressing the sorted column from code does nothing, whereas a real click on it reverses the
    // direction in headingClicked.
    if (column == m_sortedColumn) return;
    // The base list's own press: a click on that heading sorts by it.
    headingClicked(column);
}

void SidebarListbox::headingClicked(int32_t column)
{
    if (column == m_sortedColumn) {
        // A second click flips the direction: 1 becomes -1, and anything else becomes 1. A newly
        // chosen column keeps the direction it last had.
        SetColumnSortDirection(column, ColumnSortDirection(column) == 1 ? -1 : 1);
    } else {
        m_headingIndex = column;
        m_sortedColumn = column;
    }
    updateHeading();
    // The new column and direction are in place before the owner hears of the press, so its
    // handler can read them. If it returns true, the built-in sort is left out.
    if (!Event_HeaderPressed(column)) Sort();
}

void SidebarListbox::SetColumnSortDirection(int32_t column, int32_t direction)
{
    // Changes the mark only; the rows keep their order until Sort runs.
    m_layout.ColumnAt(column).sortDirection = direction;
    updateHeading();
}

void SidebarListbox::SetHeading(int32_t column, const QString& text)
{
    m_layout.ColumnAt(column).heading = text;
    updateHeading();
}

QString SidebarListbox::GetActualColumnWidths(int32_t minimum) const
{
    QStringList parts;
    // The floor applies to the text alone and leaves the columns untouched: widths 30 and 120 with
    // a minimum of 50 give "50,120".
    for (int32_t i = 0; i < ColumnCount(); ++i) parts << QString::number(std::max(ColumnWidthActual(i), minimum));
    return parts.join(QLatin1Char(','));
}

int32_t SidebarListbox::ColumnFromXY(int32_t x, int32_t y, bool useBaseList) const
{
    if (useBaseList) return y < 0 ? -1 : m_layout.BaseColumnFromX(x);
    // Starts at the scrolled left edge, so x is a viewport coordinate: with 100-wide columns
    // scrolled by 30, column 0 covers -30 to 70.
    int32_t left = -ScrollPositionX();
    for (int32_t i = 0; i < ColumnCount(); ++i) {
        const int32_t w = ColumnWidthActual(i);
        // Both ends are included, so an edge shared by two columns belongs to the left one; in the
        // case above x = 70 gives column 0. On this path y plays no part.
        if (left <= x && x <= left + w) return i;
        left += w;
    }
    return -1;
}

int32_t SidebarListbox::AbsoluteCellIndentBRX(int32_t row, int32_t column)
{
    if (!RowInBounds(row) || !ColumnInBounds(column)) return 0;
    // An entire-list header sits at a fixed 4 pixels, whatever its level or the background style.
    if (VisualRowIsEntireListHeaderBRX(row)) return 4;
    // The parts add up. In a hierarchical list, column 0 of a plain row at level 2 under
    // background style 2 gets 20 + 24 + 12 = 56, provided SkipDefaultIndent is off; a cell of type
    // 2 adds 20 more.
    int32_t indent = m_hierarchical && column == 0 ? 20 : 4;
    if (CellType(row, column) == 2) indent += 20;
    if (column == 0) {
        indent += 12 * RowLevelBRX(row);
        if (mBackgroundStyle == 2 && !RowIsHeader(row) && !SkipDefaultIndent) indent += 12;
    }
    return indent;
}

int32_t SidebarListbox::AbsoluteCellExtrasWidthBRX(int32_t row, int32_t column)
{
    if (!RowInBounds(row) || !ColumnInBounds(column)) return 0;
    const bool pinned = VisualRowIsEntireListHeaderBRX(row);
    int32_t w = 0;
    if (column == 0 && !pinned) {
        // Passing true means that merely measuring a cell may call the owner's GetCustomRowIcon.
        if (PictureBRXPtr icon = RowPictureRetina(row, true)) w = icon->WidthBRX() + 4;
    }
    if (CellHasCheckboxBRX(row, column) && !pinned) {
        // The unchecked image stands for both states, so the text does not shift when the box is
        // ticked. Each extra brings a 4-pixel gap: a 16-wide icon and a 14-wide box take 20 + 18 =
        // 38.
        const PictureBRXPtr box = GetCheckboxImage(false);
        w += (box ? box->WidthBRX() : 0) + 4;
    }
    return w;
}

int32_t SidebarListbox::AbsoluteCellTextIndentBRX(int32_t row, int32_t column)
{
    if (!RowInBounds(row) || !ColumnInBounds(column)) return 0;
    // Columns with alignment 3 ignore indent, icon and checkbox and start at 4.
    if (ColumnAlignment(column) == 3) return 4;
    return AbsoluteCellIndentBRX(row, column) + AbsoluteCellExtrasWidthBRX(row, column);
}

bool SidebarListbox::VisualRowIsEntireListHeaderBRX(int32_t row)
{
    // The answer depends on the scroll position, so the same row can give another one after
    // scrolling; do not keep it.
    if (ListCount() > 0 && PrivateRowData(0).RowIsEntireListHeader && row == ScrollPosition()) return true;
    return ActualRowIsEntireListHeaderBRX(row);
}

void SidebarListbox::UpdateScrollbar()
{
    // The owner is told first, so its handler still sees the position before the correction below.
    RaiseUpdateScrollbar();
    if (ListCount() < ScrollPosition()) SetScrollPosition(ListCount());
    syncScrollBars();
    // With an entire-list header in row 0, the top visible row is drawn as that header. After
    // scrolling from 3 to 5, row 3 must be drawn as itself again and row 5 as the header, so both
    // are repainted.
    if (ListCount() > 0 && ActualRowIsEntireListHeaderBRX(0) && LastCustomHeaderRowDrawnAs != ScrollPosition()) {
        repaintRow(LastCustomHeaderRowDrawnAs);
        LastCustomHeaderRowDrawnAs = ScrollPosition();
        repaintRow(LastCustomHeaderRowDrawnAs);
    }
}

void SidebarListbox::AdjustColumnWidths()
{
    // A one-pixel image is enough: it only gives Graphics something to measure text with, and
    // nothing is drawn on it.
    QImage context(1, 1, QImage::Format_RGB32);
    Graphics g(&context);
    g.SetTextFont(mCellTextFont);
    g.SetTextSize(mCellTextSize);
    QStringList widths;
    for (int32_t c = 0; c < ColumnCount(); ++c) {
        double w = 0;
        for (int32_t r = 0; r < ListCount(); ++r) {
            int32_t cw = 0;
            if (events.GetCustomCellWidth && events.GetCustomCellWidth(r, c, cw)) {
                // The owner's width replaces the measurement entirely, so it has to allow for
                // indent, icon and checkbox itself.
                w = std::max(w, static_cast<double>(cw));
                continue;
            }
            // Bold text runs wider, so the style is set for each cell before it is measured.
            g.SetBold(CellBold(r, c));
            const double measured =
                static_cast<int32_t>(AbsoluteCellTextIndentBRX(r, c) + g.StringWidth(Cell(r, c)) + 4);
            w = std::max(w, measured);
        }
        const auto& col = m_layout.ColumnAt(c);
        // With no rows the present width is kept: 100 becomes 96 here and gets its 4 back on the
        // next line, unless the heading needs more.
        if (ListCount() == 0) w = col.widthActual - 4;
        // Cells and heading compete: a cell measured at 88 against a heading 50 wide is max(88,
        // 62) + 4 = 92.
        int32_t width = static_cast<int32_t>(std::max(w, g.StringWidth(col.heading) + 12) + 4);
        // -1 means no limit. The minimum is applied after the maximum, so it wins if the two
        // contradict each other.
        if (col.maxWidthActual != -1) width = std::min(width, col.maxWidthActual);
        if (col.minWidthActual != -1) width = std::max(width, col.minWidthActual);
        // Added after the limits, so column 0 of a hierarchical list can end up 13 past its
        // maximum: 200 becomes 213.
        if (c == 0 && m_hierarchical) width += 13;
        widths << QString::number(width);
    }
    SetColumnWidths(widths.join(QLatin1Char(',')));
}

void SidebarListbox::SetColumnWidths(const QString& widths)
{
    m_layout.SetColumnWidths(widths);
    syncScrollBars();
    viewport()->update();
}

void SidebarListbox::SetColumnWidthActual(int32_t column, int32_t width)
{
    m_layout.SetWidthActual(column, width);
    syncScrollBars();
    viewport()->update();
}

void SidebarListbox::SetColumnAlignment(int32_t column, int32_t alignment)
{
    m_layout.ColumnAt(column).alignment = alignment;
    viewport()->update();
}

void SidebarListbox::SetRowHeight(int32_t height)
{
    m_layout.SetRowHeight(height);
    // A new height changes how many rows fit, so the present position is put through the layout
    // again.
    SetScrollPosition(ScrollPosition());
    viewport()->update();
}

void SidebarListbox::SetScrollPosition(int32_t position)
{
    // The position is worked out against the viewport's size, so an outstanding heading or size
    // change has to be applied first.
    ensureLayout();
    m_layout.SetScrollPosition(position, ListCount());
    syncScrollBars();
    viewport()->update();
}

void SidebarListbox::SetScrollPositionX(int32_t position)
{
    m_layout.SetScrollPositionX(position);
    syncScrollBars();
    viewport()->update();
}

// ---- properties

void SidebarListbox::SetBackgroundStyle(int32_t style)
{
    mBackgroundStyle = style;
    InvalidateCell(-1, -1);
}

void SidebarListbox::SetHasRightBorder(bool on)
{
    mHasRightBorder = on;
    InvalidateCell(-1, -1);
}

void SidebarListbox::SetShowGridLines(bool on)
{
    mShowGridLines = on;
    InvalidateCell(-1, -1);
}

void SidebarListbox::SetCellTextSize(int32_t size)
{
    mCellTextSize = size;
    InvalidateCell(-1, -1);
}

void SidebarListbox::SetCellTextFont(const QString& font)
{
    mCellTextFont = font;
    InvalidateCell(-1, -1);
}

void SidebarListbox::SetTextSize(double size)
{
    m_textSize = size;
    // The cell size is a whole number, so 12.8 becomes 12 for the cells while m_textSize keeps the
    // fraction.
    SetCellTextSize(static_cast<int32_t>(size));
}

bool SidebarListbox::IsLive() const
{
    // The override replaces only the window test; a disabled list or parent still makes the list
    // not live.
    const bool active = m_activeOverride ? m_activeOverride() : isActiveWindow();
    return active && isEnabled() && CoreBasicUI::ParentsEnabledBRX(this);
}

void SidebarListbox::InvalidateCell(int32_t row, int32_t column)
{
    if (row < 0) {
        viewport()->update();
        return;
    }
    const int32_t slot = row - ScrollPosition();
    // Rows scrolled out above or lying well below the view need no repaint.
    if (slot < 0 || slot > m_layout.RowSlots()) return;
    // Rows are placed by their slot from the top of the view: row 12 at scroll position 10 with a
    // height of 20 is slot 2, so y is 40.
    const int32_t y = slot * RowHeight();
    // A column that does not exist widens the repaint to the full row.
    if (column < 0 || !ColumnInBounds(column)) {
        viewport()->update(0, y, viewport()->width(), RowHeight());
        return;
    }
    const int32_t x = m_layout.ColumnLeft(column) - ScrollPositionX();
    viewport()->update(x, y, ColumnWidthActual(column), RowHeight());
}

// ---- painting

PictureBRXPtr SidebarListbox::GetCheckboxImage(bool checked) const
{
    return m_painter->GetCheckboxImage(checked);
}

void SidebarListbox::PaintGradient(Graphics& g, const QColor& lineColor, const QColor& topColor,
                                   const QColor& bottomColor)
{
    m_painter->PaintGradient(g, lineColor, topColor, bottomColor);
}

bool SidebarListbox::PaintCell(Graphics& g, int32_t row, int32_t column)
{
    return m_painter->Event_CellBackgroundPaint(g, row, column);
}

void SidebarListbox::SetProperListTextStyle(Graphics& g, int32_t row, int32_t column)
{
    m_painter->SetProperListTextStyle(g, row, column);
}

bool SidebarListbox::event(QEvent* event)
{
    // The selection draws in its inactive colour in a window that is not active; Qt
    // repaints on activation only when the palette differs, and tells a window's
    // children of it by these two events alone (never ActivationChange).
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) viewport()->update();
    return QAbstractScrollArea::event(event);
}

void SidebarListbox::paintEvent(QPaintEvent*)
{
    // The heading shows the columns as the rows do: whatever moved them repaints.
    updateHeading();
    // So does the cell editor, which follows its row once the paint is over.
    if (ActiveCell() && !m_editorPlacementPending) {
        // Keeps it to one queued placement, however many paints come before it runs.
        m_editorPlacementPending = true;
        // Queued, so the editor is not moved in the middle of a paint. With this as the context
        // object, Qt drops the call if the list is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before Place, so a paint that Place sets off can ask for another round.
                m_editorPlacementPending = false;
                m_cellEditor->Place();
            },
            Qt::QueuedConnection);
    }
    QPainter painter(viewport());
    m_painter->PaintView(painter, viewport()->width(), viewport()->height());
}

// ---- scrolling

void SidebarListbox::ensureLayout() const
{
    auto* self = const_cast<SidebarListbox*>(this);
    // HasHeading is a plain field with no setter to react to it, so a change is noticed here and
    // in showEvent.
    if (HasHeading != m_headingShown) self->applyHeading();
    // Qt holds back a hidden widget's resize event until it is shown, so rows added before then
    // would otherwise be laid out against an old viewport size.
    if (m_laidOutSize == size()) return;
    // The scroll area lays out its viewport on its own resize event; the list's
    // geometry follows the viewport.
    QResizeEvent resize(size(), m_laidOutSize);
    // sendEvent delivers at once, so the viewport has its new size by the time it is read below.
    QCoreApplication::sendEvent(self, &resize);
    m_laidOutSize = size();
    self->m_layout.SetViewport(viewport()->width(), viewport()->height());
}

void SidebarListbox::applyHeading()
{
    // Must come first: syncScrollBars below calls ensureLayout, which would enter this method
    // again while the two flags differ.
    m_headingShown = HasHeading;
    // Made when first needed and then kept; switching the heading off only hides it.
    if (m_headingShown && !m_heading) m_heading = new ListHeading(*this);
    // The top margin pushes the viewport down to make room. Rows lose that height, so the viewport
    // size and scroll position are given to the layout again.
    setViewportMargins(0, m_headingShown ? ListHeading::kHeight : 0, 0, 0);
    placeHeading();
    m_layout.SetViewport(viewport()->width(), viewport()->height());
    m_layout.SetScrollPosition(ScrollPosition(), ListCount());
    syncScrollBars();
    viewport()->update();
}

void SidebarListbox::placeHeading()
{
    if (!m_heading) return;
    m_heading->setVisible(m_headingShown);
    if (!m_headingShown) return;
    const QRect view = viewport()->geometry();
    // The heading lies in the margin just above the viewport and has its width, so the two share
    // the same left edge for the columns.
    m_heading->setGeometry(view.left(), view.top() - ListHeading::kHeight, view.width(), ListHeading::kHeight);
}

void SidebarListbox::updateHeading()
{
    if (m_heading && m_headingShown) m_heading->update();
}

void SidebarListbox::syncScrollBars()
{
    ensureLayout();
    // The scroll bars follow once the current batch of changes is done: a fill of
    // thousands of rows must not lay the scroll area out again for every row.
    if (m_scrollSyncPending) return;
    m_scrollSyncPending = true;
    QMetaObject::invokeMethod(
        this, [this] { applyScrollBars(); }, Qt::QueuedConnection);
}

void SidebarListbox::applyScrollBars()
{
    // Cleared first, so a change made while the bars are being set can queue another round.
    m_scrollSyncPending = false;
    // Setting a bar makes the scroll area call scrollContentsBy. Without this flag, moving the
    // vertical bar would read the horizontal bar's old value back into the layout.
    m_syncingScrollBars = true;
    // The range goes before the value because a bar clamps what it is given: moving to 50 while
    // the maximum is still 40 would stop at 40. Below, the vertical bar counts rows and the
    // horizontal one pixels.
    const auto set = [](QScrollBar* bar, int maximum, int page, int single, int value) {
        if (bar->maximum() != maximum || bar->minimum() != 0) bar->setRange(0, maximum);
        if (bar->pageStep() != page) bar->setPageStep(page);
        if (bar->singleStep() != single) bar->setSingleStep(single);
        if (bar->value() != value) bar->setValue(value);
    };
    set(verticalScrollBar(), m_layout.MaxScrollPosition(ListCount()), std::max(1, m_layout.VisibleRowCount()), 1,
        ScrollPosition());
    set(horizontalScrollBar(), m_layout.MaxScrollPositionX(), std::max(1, viewport()->width()), 16, ScrollPositionX());
    m_syncingScrollBars = false;
}

void SidebarListbox::scrollContentsBy(int, int)
{
    // Only moves made through the bars go on from here; those from applyScrollBars come out of the
    // layout already.
    if (m_syncingScrollBars) return;
    m_layout.SetScrollPosition(verticalScrollBar()->value(), ListCount());
    m_layout.SetScrollPositionX(horizontalScrollBar()->value());
    // Tells the owner, moves an entire-list header to its new row and queues a sync, which puts
    // the bars right if the layout settled on other values.
    UpdateScrollbar();
    viewport()->update();
}

void SidebarListbox::resizeEvent(QResizeEvent* event)
{
    // Both the list's and its viewport's resizes come here.
    QAbstractScrollArea::resizeEvent(event);
    placeHeading();
    // Recorded before syncScrollBars, whose ensureLayout would otherwise see a different size and
    // send another resize event.
    m_laidOutSize = size();
    m_layout.SetViewport(viewport()->width(), viewport()->height());
    m_layout.SetScrollPosition(ScrollPosition(), ListCount());
    syncScrollBars();
}

void SidebarListbox::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // The heading is settled before Open, so the owner's Open handler meets the final geometry.
    if (HasHeading != m_headingShown) applyHeading();
    Open();
}

// ---- events raised to the owner

Qt::KeyboardModifiers SidebarListbox::CurrentModifiers() const
{
    return m_controller->Modifiers();
}

bool SidebarListbox::RaiseKeyDown(const QString& key)
{
    // True only if a handler is set and reports the key as handled. The other bool callbacks here
    // follow the same rule, so an unset one reads as not handled.
    return events.KeyDown && events.KeyDown(key);
}

void SidebarListbox::RaiseChange()
{
    if (events.Change) events.Change();
}

void SidebarListbox::RaiseOpen()
{
    if (events.Open) events.Open();
}

bool SidebarListbox::RaiseCompareRows(int32_t row1, int32_t row2, int32_t column, int32_t& result)
{
    return events.CompareRows && events.CompareRows(row1, row2, column, result);
}

bool SidebarListbox::RaiseConstructContextualMenu(MenuItemBRX& base, int32_t x, int32_t y)
{
    return events.ConstructContextualMenu && events.ConstructContextualMenu(base, x, y);
}

void SidebarListbox::RaiseExpandRow(int32_t row)
{
    if (events.ExpandRow) events.ExpandRow(row);
}

void SidebarListbox::RaiseCellAction(int32_t row, int32_t column)
{
    if (events.CellAction) events.CellAction(row, column);
}

bool SidebarListbox::RaiseCellTextPaint(Graphics& g, int32_t row, int32_t column, int32_t x, int32_t y)
{
    return events.CellTextPaint && events.CellTextPaint(g, row, column, x, y);
}

void SidebarListbox::RaiseUpdateScrollbar()
{
    if (events.UpdateScrollbar) events.UpdateScrollbar();
}

// ---- the framework's events

bool SidebarListbox::Event_KeyDown(const QString& key)
{
    return m_controller->KeyDown(key);
}

void SidebarListbox::Event_Change()
{
    m_controller->Change();
}

bool SidebarListbox::Event_CellClick(int32_t row, int32_t column, int32_t x, int32_t y)
{
    return m_controller->CellClick(row, column, x, y);
}

void SidebarListbox::Event_DoubleClick()
{
    // The list's own handling comes first, so the owner's handler sees its effects.
    Handle_DoubleClick();
    if (events.DoubleClick) events.DoubleClick();
}

void SidebarListbox::Handle_DoubleClick()
{
    m_controller->DoubleClick();
}

void SidebarListbox::Event_Open()
{
    mDragHighlightRow = -1;
    // Rows that came in through the base list alone get their default record here.
    // The list opens at its first show, so rows the code added while it was hidden
    // are already here with records of their own: those keep their tags and marks.
    for (int32_t row = 0; row < ListCount(); ++row)
        if (!m_model.At(row).tag) m_model.At(row).tag = std::make_shared<SidebarListboxData>();
    // Overwrites any minimum set before opening, but only if the heading is on at that moment.
    if (HasHeading)
        for (int32_t c = 0; c < ColumnCount(); ++c) m_layout.ColumnAt(c).minWidthActual = 20;
    // An empty font means none was chosen for the cells, so font and size are both taken from the
    // list's own text. Once a font is set, the cell size is left as it is.
    if (mCellTextFont.isEmpty()) {
        mCellTextFont = m_textFont;
        mCellTextSize = static_cast<int32_t>(m_textSize);
    }
    UpdateScrollbar();
    // Comes last, so the owner's handler finds records, fonts and scroll position ready.
    RaiseOpen();
}

bool SidebarListbox::Event_CompareRows(int32_t row1, int32_t row2, int32_t column, int32_t& result)
{
    // When this returns false, Sort falls back to comparing the cells' text.
    return m_controller->CompareRows(row1, row2, column, result);
}

bool SidebarListbox::Event_ConstructContextualMenu(MenuItemBRX& base, int32_t x, int32_t y)
{
    return RaiseConstructContextualMenu(base, x, y);
}

bool SidebarListbox::Event_ContextualMenuAction(MenuItemBRX& hitItem)
{
    return events.ContextualMenuAction && events.ContextualMenuAction(hitItem);
}

void SidebarListbox::Event_ExpandRow(int32_t row)
{
    RaiseExpandRow(row);
    // Follows the owner's handler, so the children it has just added are counted.
    UpdateScrollbar();
    viewport()->update();
}

void SidebarListbox::Event_CollapseRow(int32_t row)
{
    if (events.CollapseRow) events.CollapseRow(row);
    UpdateScrollbar();
}

void SidebarListbox::Event_CellAction(int32_t row, int32_t column)
{
    RaiseCellAction(row, column);
}

bool SidebarListbox::Event_CellTextPaint(Graphics& g, int32_t row, int32_t column, int32_t x, int32_t y)
{
    return RaiseCellTextPaint(g, row, column, x, y);
}

bool SidebarListbox::Event_MouseWheel(int32_t x, int32_t y, int32_t deltaX, int32_t deltaY)
{
    return m_controller->MouseWheel(x, y, deltaX, deltaY);
}

bool SidebarListbox::Event_DragReorderRows(int32_t newPosition, int32_t parentRow)
{
    return m_controller->DragReorderRows(newPosition, parentRow);
}

bool SidebarListbox::Event_HeaderPressed(int32_t column)
{
    return events.HeaderPressed && events.HeaderPressed(column);
}

void SidebarListbox::Event_KeyUp(const QString& key)
{
    UpdateScrollbar();
    if (events.KeyUp) events.KeyUp(key);
}

bool SidebarListbox::HandleKeyDownSearch(const QString& key)
{
    return m_search->HandleKeyDownSearch(key);
}

bool SidebarListbox::DragRowText(DragItemBRX& drag, int32_t row)
{
    return m_controller->DragRow(drag, row);
}

// ---- Qt input, handed to the controller

void SidebarListbox::keyPressEvent(QKeyEvent* event)
{
    // Shift+F10 is the desktop's other key for the context menu.
    if (event->key() == Qt::Key_F10 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        event->accept();
        showSelectionContextMenu();
        return;
    }
    // Keys the controller does not take keep the scroll area's standard behaviour.
    if (!m_controller->QtKeyPress(event)) QAbstractScrollArea::keyPressEvent(event);
}

void SidebarListbox::keyReleaseEvent(QKeyEvent* event)
{
    m_controller->QtKeyRelease(event);
}

void SidebarListbox::mousePressEvent(QMouseEvent* event)
{
    m_controller->QtMousePress(event, false);
}

void SidebarListbox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press, so both go down the same path and the flag
    // tells them apart.
    m_controller->QtMousePress(event, true);
}

void SidebarListbox::mouseMoveEvent(QMouseEvent* event)
{
    m_controller->QtMouseMove(event);
}

void SidebarListbox::mouseReleaseEvent(QMouseEvent* event)
{
    m_controller->QtMouseRelease(event);
}

void SidebarListbox::wheelEvent(QWheelEvent* event)
{
    m_controller->QtWheel(event);
}

void SidebarListbox::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted even if no menu follows, so the request does not travel on to the parent widget.
    event->accept();
    // The Menu key comes at the middle of the list; it means the selection.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        showSelectionContextMenu();
        return;
    }
    showContextMenuAt(event->pos());  // the viewport hands its events on in its own coordinates
}

void SidebarListbox::showContextMenuAt(const QPoint& p)
{
    MenuItemBRX base;
    // The owner must both return true and have added at least one entry; otherwise no menu
    // appears.
    if (!Event_ConstructContextualMenu(base, p.x(), p.y()) || base.Count() == 0) return;
    const QPoint globalPos = viewport()->mapToGlobal(p);
    MenuRunner& runner = menuRunner();
    MenuItemBRX* chosen = runner ? runner(this, base, globalPos) : runMenuWithQMenu(this, base, globalPos);
    // The result is null when nothing was chosen. Otherwise it points to an entry belonging to
    // base, so it must not be kept after this method returns.
    if (chosen) Event_ContextualMenuAction(*chosen);
}

void SidebarListbox::showSelectionContextMenu()
{
    const int32_t row = ListIndex();
    if (row == -1) return;  // nothing is selected, so nothing to act on
    // Must precede the coordinates below, which are worked out from the scroll position.
    scrollRowIntoView(row);
    // Where a click would have been: on the row, where its text starts in column 0.
    const int32_t left = -ScrollPositionX();
    const int32_t right = left + ColumnWidthActual(0) - 1;
    // Keeps the point inside both column 0 and the viewport. Scrolled by 30 with a text indent of
    // 24, the text starts at -6 and x becomes 0. If column 0 is scrolled out entirely, both bounds
    // are 0, so the lower never exceeds the upper, as std::clamp requires.
    const int32_t x = std::clamp(left + AbsoluteCellTextIndentBRX(row, 0), std::max(left, 0),
                                 std::max(std::min(right, viewport()->width() - 1), 0));
    // The middle of the row: row 12 at position 10 with a height of 20 gives 40 + 10 = 50.
    const int32_t y = (row - ScrollPosition()) * RowHeight() + RowHeight() / 2;
    showContextMenuAt(QPoint(x, y));
}

void SidebarListbox::dragEnterEvent(QDragEnterEvent* event)
{
    m_rowDrag->DragEnter(event);
}

void SidebarListbox::dragMoveEvent(QDragMoveEvent* event)
{
    m_rowDrag->DragMove(event);
}

void SidebarListbox::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_rowDrag->DragLeave(event);
}

void SidebarListbox::dropEvent(QDropEvent* event)
{
    m_rowDrag->Drop(event);
}

void SidebarListbox::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    HasFocus = true;
    viewport()->update();
}

void SidebarListbox::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    HasFocus = false;
    viewport()->update();
}

void SidebarListbox::enterEvent(QEnterEvent* event)
{
    QAbstractScrollArea::enterEvent(event);
    // Unlike the focus flag above, this one asks for no repaint, so any drawing that depends on it
    // needs an update of its own.
    MouseWithinBounds = true;
}

void SidebarListbox::leaveEvent(QEvent* event)
{
    QAbstractScrollArea::leaveEvent(event);
    MouseWithinBounds = false;
}
