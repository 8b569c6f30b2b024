#pragma once
#include "platform/core/values/Variant.h"
#include "ui/graphics/PictureBRX.h"
#include "ui/lists/ListLayout.h"
#include "ui/lists/ListModel.h"
#include "ui/lists/SidebarListboxCellData.h"
#include "ui/lists/SidebarListboxData.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class Graphics;
class ListBackgroundPainter;
class ListCellEditor;
class ListController;
class ListHeading;
class ListRowDrag;
class QDrag;
class ListPainter;
class ListTextStyle;
class MenuItemBRX;
class TypeToSelect;

// What a row drag carries: the rows as text.
struct DragItemBRX {
    QString Text;
};

// The application's list control: a list that keeps its own record for every row
// and cell, paints every cell itself (also the row slots below the last row),
// handles keys and the mouse itself and raises its events to its owner. Rows can
// be group headers, folders whose expansion adds child rows and whose collapse
// removes them, and carry check boxes, count boxes, icons and indent levels.
//
// The work is split by concern: ListModel keeps the rows, ListLayout the columns
// and scrolling, ListPainter (with ListTextStyle and ListBackgroundPainter) paints,
// ListController handles keys, the mouse and the selection rules, TypeToSelect
// the keyboard search, ListHeading the column heading, ListCellEditor the editing
// of a cell in place and ListRowDrag rows dragged out or to a new place. This
// class is their façade and the owner's interface.
//
// Indices are not tested by the record operations: callers test with RowInBounds
// and CellInBounds first. A row, cell or column outside the list throws
// OutOfBoundsException before anything of the list is touched.
class SidebarListbox : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit SidebarListbox(QWidget* parent = nullptr);
    ~SidebarListbox() override;

    // Events raised to the owner; a missing handler answers false (no picture).
    struct Events {
        std::function<bool(const QString& key)> KeyDown;
        std::function<void()> Change;
        std::function<void()> DoubleClick;
        std::function<void()> Open;
        std::function<bool(Graphics& g, int32_t row, int32_t column, int32_t x, int32_t y)> CellTextPaint;
        std::function<bool(Graphics& g, int32_t row, int32_t column)> CellBackgroundPaint;
        std::function<PictureBRXPtr(int32_t row)> GetCustomRowIcon;
        std::function<bool(int32_t newPosition, int32_t parentRow)> DragReorderRows;
        std::function<bool(int32_t x, int32_t y, int32_t xInColumn, int32_t row, int32_t column)> MouseDown;
        std::function<void(int32_t x, int32_t y)> MouseUp;
        std::function<void(int32_t x, int32_t y)> MouseDrag;
        std::function<bool(int32_t row, int32_t column, int32_t x, int32_t y)> CellClick;
        std::function<void(int32_t row)> CollapseRow;
        std::function<bool(DragItemBRX& drag, int32_t row)> DragRow;
        std::function<bool(int32_t row1, int32_t row2, int32_t column, int32_t& result)> CompareRows;
        std::function<bool(int32_t row, int32_t column, int32_t& width)> GetCustomCellWidth;
        std::function<void(int32_t x, int32_t y)> MouseMove;
        std::function<bool(MenuItemBRX& base, int32_t x, int32_t y)> ConstructContextualMenu;
        std::function<bool(int32_t column)> HeaderPressed;
        std::function<void(int32_t row)> ExpandRow;
        std::function<void(const QString& key)> KeyUp;
        std::function<void(int32_t row, int32_t column)> CellAction;
        std::function<void()> UpdateScrollbar;
        std::function<bool(int32_t x, int32_t y, int32_t deltaX, int32_t deltaY)> MouseWheel;
        // Raised when the user picks an entry of a context menu the list showed.
        std::function<bool(MenuItemBRX& hitItem)> ContextualMenuAction;
    } events;

    // How a context menu is shown: answers the chosen entry or nullptr. The default
    // shows a QMenu made from the tree at the global point; tests replace it.
    using MenuRunner = std::function<MenuItemBRX*(QWidget* list, MenuItemBRX& base, const QPoint& globalPos)>;
    static void SetMenuRunner(MenuRunner runner);
    // How a row drag is carried out: runs the drag and answers the action taken. The
    // default is QDrag::exec; tests replace it (nullptr restores it).
    using DragRunner = std::function<Qt::DropAction(QDrag& drag, Qt::DropActions actions, Qt::DropAction preferred)>;
    static void SetDragRunner(DragRunner runner);

    // The framework's Open: runs once, at the first show or when called.
    void Open();

    // ---- rows (Part: rows and cells)
    void AddRowSmartBRX(const QString& caption, bool isHeader, const Variant& tag, const PictureBRXPtr& picture,
                        int32_t indent);
    void InsertRowSmartBRX(int32_t index, const QString& caption, bool isHeader, const Variant& tag,
                           const PictureBRXPtr& picture, int32_t indent, bool isEntireListHeader);
    void AddFolderSmartBRX(const QString& caption, bool isHeader, const Variant& tag, const PictureBRXPtr& picture,
                           int32_t indent);
    void InsertFolder(int32_t index, const QString& caption, bool isHeader, const Variant& tag,
                      const PictureBRXPtr& picture, int32_t indent);
    void AddFolder(const QString& caption);
    void InsertRow(int32_t index, const QString& caption, int32_t indent);
    void AddRow(const QStringList& texts);
    void AddRowWithColumnsBRX(const QStringList& texts);
    void AddRowWithCellTagsBRX(const QString& caption, const QList<Variant>& tags);
    void AddRowWithRowTagAndCellTagsBRX(const QString& caption, const Variant& rowTag, const QList<Variant>& tags);
    virtual void RemoveRow(int32_t row);
    virtual void DeleteAllRows();

    int32_t ListCount() const { return m_model.Count(); }
    int32_t LastIndex() const { return m_model.LastIndex(); }
    bool RowInBounds(int32_t row) const { return row >= 0 && row <= ListCount() - 1; }
    bool ColumnInBounds(int32_t column) const { return column >= 0 && column <= ColumnCount() - 1; }
    bool CellInBounds(int32_t row, int32_t column) const { return RowInBounds(row) && ColumnInBounds(column); }

    Variant RowTag(int32_t row);
    void SetRowTag(int32_t row, const Variant& tag);
    int32_t RowTypeForIndex(int32_t row);
    bool RowIsHeader(int32_t row);
    void SetRowIsHeader(int32_t row, bool isHeader);
    bool RowShowCount(int32_t row);
    void SetRowShowCount(int32_t row, bool show);
    Variant RowCountBoxValue(int32_t row);
    void SetRowCountBoxValue(int32_t row, const Variant& value);
    QColor RowTextColor(int32_t row);
    void SetRowTextColor(int32_t row, const QColor& color);
    bool UseAltRowTextColor(int32_t row);
    void SetUseAltRowTextColor(int32_t row, bool on);
    int32_t RowLevelBRX(int32_t row);
    void SetRowLevelBRX(int32_t row, int32_t level);
    PictureBRXPtr RowPictureRetina(int32_t row, bool askOwner);
    void SetRowPictureRetina(int32_t row, const PictureBRXPtr& picture);
    bool ActualRowIsEntireListHeaderBRX(int32_t row);
    void SetActualRowIsEntireListHeaderBRX(int32_t row, bool on);

    Variant CellTag(int32_t row, int32_t column);
    void SetCellTag(int32_t row, int32_t column, const Variant& tag);
    bool CellHasCheckboxBRX(int32_t row, int32_t column);
    void SetCellHasCheckBoxBRX(int32_t row, int32_t column, bool on);
    bool CellCheck(int32_t row, int32_t column) const;
    // Sets the mark and raises CellAction, also when the mark did not change.
    void SetCellCheck(int32_t row, int32_t column, bool checked);

    // The base list's cells.
    QString Cell(int32_t row, int32_t column) const { return m_model.Text(row, column); }
    void SetCell(int32_t row, int32_t column, const QString& text);
    int32_t CellType(int32_t row, int32_t column) const;
    void SetCellType(int32_t row, int32_t column, int32_t type);
    int32_t CellAlignment(int32_t row, int32_t column) const;
    void SetCellAlignment(int32_t row, int32_t column, int32_t alignment);
    int32_t CellAlignmentOffset(int32_t row, int32_t column) const;
    // Opens the in-place editor on the cell (a text area for cell type 4, else a
    // one-line field); finishing it sets the cell's text and raises CellAction.
    void EditCell(int32_t row, int32_t column);
    // The editor of the cell being edited, else nullptr.
    QWidget* ActiveCell() const;
    bool CellBold(int32_t row, int32_t column) const;
    void SetCellBold(int32_t row, int32_t column, bool on);
    bool CellItalic(int32_t row, int32_t column) const;
    void SetCellItalic(int32_t row, int32_t column, bool on);
    bool CellUnderline(int32_t row, int32_t column) const;
    void SetCellUnderline(int32_t row, int32_t column, bool on);

    // ---- selection
    int32_t ListIndex() const { return m_model.FirstSelected(); }
    void SetListIndex(int32_t row);
    bool Selected(int32_t row) const { return m_model.InRange(row) && m_model.At(row).selected; }
    void SetSelected(int32_t row, bool on);
    int32_t SelCount() const { return m_model.SelCount(); }
    int32_t SelEndIndex() const { return m_model.LastSelected(); }
    int32_t LastListIndex() const { return mLastListIndex; }
    void SetListboxSelection(const Variant& firstTag, const Variant& secondTag, int32_t fallbackIndex);
    void SetHighlightRow(int32_t row);
    int32_t GetHighlightRow() const { return mDragHighlightRow; }

    // ---- hierarchy and sorting
    bool Hierarchical() const { return m_hierarchical; }
    void SetHierarchical(bool on) { m_hierarchical = on; }
    bool Expanded(int32_t row) const { return m_model.InRange(row) && m_model.At(row).expanded; }
    void SetExpanded(int32_t row, bool expanded);
    // Sorts by the sorted column in its direction; children stay under their parents.
    void Sort();

    // ---- columns and geometry (Part: columns and geometry)
    int32_t ColumnCount() const { return m_layout.ColumnCount(); }
    void SetColumnCount(int32_t count);
    int32_t SortedColumn() const { return m_sortedColumn; }
    void SetSortedColumn(int32_t column);
    int32_t HeadingIndex() const { return m_headingIndex; }
    void SetHeadingIndex(int32_t column);
    virtual void PressHeader(int32_t column);
    QString GetActualColumnWidths(int32_t minimum) const;
    int32_t GetTotalColumnWidths() const { return m_layout.TotalColumnWidths(); }
    int32_t ColumnFromXY(int32_t x, int32_t y, bool useBaseList) const;
    int32_t RowFromXY(int32_t x, int32_t y) const
    {
        ensureLayout();
        return m_layout.RowFromXY(x, y, ListCount());
    }
    int32_t VisibleRowCountBRX() const
    {
        ensureLayout();
        return m_layout.VisibleRowCount();
    }
    int32_t AbsoluteCellIndentBRX(int32_t row, int32_t column);
    int32_t AbsoluteCellExtrasWidthBRX(int32_t row, int32_t column);
    int32_t AbsoluteCellTextIndentBRX(int32_t row, int32_t column);
    bool VisualRowIsEntireListHeaderBRX(int32_t row);
    void UpdateScrollbar();
    virtual void AdjustColumnWidths();

    QString ColumnWidths() const { return m_layout.ColumnWidths(); }
    void SetColumnWidths(const QString& widths);
    int32_t ColumnWidthActual(int32_t column) const { return m_layout.ColumnAt(column).widthActual; }
    void SetColumnWidthActual(int32_t column, int32_t width);
    ListLayout::Column& ColumnAt(int32_t column) { return m_layout.ColumnAt(column); }
    int32_t ColumnAlignment(int32_t column) const { return m_layout.ColumnAt(column).alignment; }
    void SetColumnAlignment(int32_t column, int32_t alignment);
    int32_t ColumnSortDirection(int32_t column) const { return m_layout.ColumnAt(column).sortDirection; }
    void SetColumnSortDirection(int32_t column, int32_t direction);
    QString Heading(int32_t column) const { return m_layout.ColumnAt(column).heading; }
    void SetHeading(int32_t column, const QString& text);

    int32_t RowHeight() const { return m_layout.RowHeight(); }
    void SetRowHeight(int32_t height);
    int32_t ScrollPosition() const { return m_layout.ScrollPosition(); }
    void SetScrollPosition(int32_t position);
    int32_t ScrollPositionX() const { return m_layout.ScrollPositionX(); }
    void SetScrollPositionX(int32_t position);

    // ---- properties
    int32_t BackgroundStyle() const { return mBackgroundStyle; }
    void SetBackgroundStyle(int32_t style);
    bool HasRightBorder() const { return mHasRightBorder; }
    void SetHasRightBorder(bool on);
    bool ColumnsResizableFromRows() const { return mColumnsResizableFromRows; }
    void SetColumnsResizableFromRows(bool on) { mColumnsResizableFromRows = on; }
    bool ShowGridLines() const { return mShowGridLines; }
    void SetShowGridLines(bool on);
    int32_t CellTextSize() const { return mCellTextSize; }
    void SetCellTextSize(int32_t size);
    QString CellTextFont() const { return mCellTextFont; }
    void SetCellTextFont(const QString& font);
    double TextSize() const { return m_textSize; }
    void SetTextSize(double size);
    QString TextFont() const { return m_textFont; }
    void SetTextFont(const QString& font) { m_textFont = font; }
    QColor OddRowColor() const { return m_oddRowColor; }
    QColor EvenRowColor() const { return m_evenRowColor; }

    // Base-list switches. HasHeading shows the column heading above the rows; the
    // list takes a change of it at its next layout.
    bool HasHeading = false;
    bool ColumnsResizable = false;
    bool EnableDrag = false;
    bool EnableDragReorder = false;
    bool RequiresSelection = false;

    // Public state of the control.
    bool SearchOnKeydown = false;
    int32_t DefaultSearchColumn = 0;
    int32_t CustomRowPictureColumn = 0;
    bool HasFocus = false;
    bool SkipDefaultIndent = false;
    bool MouseWithinBounds = false;
    int32_t LastClickedRow = 0;
    int32_t LastClickedColumn = 0;
    QColor TextShadowColor = QColor(0, 0, 0);
    bool TextShadowEnabled = false;
    bool CompareRowsCellTag = false;
    QString SmallTextFontFont;
    double SmallTextFontSize = 0;
    QColor SmallTextShadowColor = QColor(0, 0, 0);
    bool SmallTextShadowEnabled = false;
    QColor SmallTextColor = QColor(0, 0, 0);

    // Painting helpers other Parts call.
    void SetProperListTextStyle(Graphics& g, int32_t row, int32_t column);
    PictureBRXPtr GetCheckboxImage(bool checked) const;
    void PaintGradient(Graphics& g, const QColor& lineColor, const QColor& topColor, const QColor& bottomColor);
    // Paints one cell as the framework's CellBackgroundPaint asks; always true.
    bool PaintCell(Graphics& g, int32_t row, int32_t column);
    // The rows' text for a drag (the framework's DragRow): true when the drag goes ahead.
    bool DragRowText(DragItemBRX& drag, int32_t row);
    // The list is live: its window active, it and its parents enabled.
    bool IsLive() const;
    // Replaces the window-activity test (tests; nullptr restores it).
    void SetActiveOverride(std::function<bool()> active) { m_activeOverride = std::move(active); }
    // Repaints one cell; -1 stands for every row or every column.
    void InvalidateCell(int32_t row, int32_t column);

    // The backing store of the base list, for the layers above.
    ListModel& Model() { return m_model; }
    ListLayout& Layout() { return m_layout; }

    // The framework's event handlers, overridable by subclasses.
    virtual bool Event_KeyDown(const QString& key);
    virtual void Event_Change();
    virtual bool Event_CellClick(int32_t row, int32_t column, int32_t x, int32_t y);
    virtual void Event_DoubleClick();
    virtual void Event_Open();
    virtual bool Event_CompareRows(int32_t row1, int32_t row2, int32_t column, int32_t& result);
    virtual bool Event_ConstructContextualMenu(MenuItemBRX& base, int32_t x, int32_t y);
    virtual bool Event_ContextualMenuAction(MenuItemBRX& hitItem);
    virtual void Event_ExpandRow(int32_t row);
    virtual void Event_CollapseRow(int32_t row);
    virtual void Event_CellAction(int32_t row, int32_t column);
    virtual bool Event_CellTextPaint(Graphics& g, int32_t row, int32_t column, int32_t x, int32_t y);
    virtual bool Event_MouseWheel(int32_t x, int32_t y, int32_t deltaX, int32_t deltaY);
    virtual void Event_KeyUp(const QString& key);
    // A click on the list's own heading; true keeps the list from sorting.
    virtual bool Event_HeaderPressed(int32_t column);
    // Rows dropped at a new place; true refuses the move.
    virtual bool Event_DragReorderRows(int32_t newPosition, int32_t parentRow);

protected:
    // The keys held during the input event being handled.
    Qt::KeyboardModifiers CurrentModifiers() const;
    // The caller's row tag without a copy (sorting reads it for every comparison).
    const Variant& RowTagRef(int32_t row) { return PrivateRowData(row).RowTag; }

    // The events as this control raises them to its owner. A subclass that
    // stands between the list and the owner overrides these.
    virtual bool RaiseKeyDown(const QString& key);
    virtual void RaiseChange();
    virtual void RaiseOpen();
    virtual bool RaiseCompareRows(int32_t row1, int32_t row2, int32_t column, int32_t& result);
    virtual bool RaiseConstructContextualMenu(MenuItemBRX& base, int32_t x, int32_t y);
    virtual void RaiseExpandRow(int32_t row);
    virtual void RaiseCellAction(int32_t row, int32_t column);
    virtual bool RaiseCellTextPaint(Graphics& g, int32_t row, int32_t column, int32_t x, int32_t y);
    virtual void RaiseUpdateScrollbar();
    // Around every sort: a subclass may read what its comparisons need once.
    virtual void SortStarting() {}
    virtual void SortEnded() {}

    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class ListCellEditor;
    friend class ListController;
    friend class ListHeading;
    friend class ListRowDrag;
    friend class ListPainter;
    friend class ListTextStyle;
    friend class ListBackgroundPainter;
    friend class TypeToSelect;

    SidebarListboxData& PrivateRowData(int32_t row);
    SidebarListboxCellData& PrivateCellData(int32_t row, int32_t column);
    // The cell a setter writes. A row outside the rows or a column outside the
    // columns throws OutOfBoundsException before the row grows a cell for it.
    ListModel::Cell& checkedCell(int32_t row, int32_t column);
    void setUpAddedRow(int32_t row, bool isHeader, const PictureBRXPtr& picture, int32_t type, const Variant& tag,
                       bool entireListHeader, int32_t indent);
    void syncScrollBars();
    void applyScrollBars();
    // Brings the geometry up to the control's size: a hidden control gets its
    // resize event only when it shows, but its rows and scrolling count before.
    void ensureLayout() const;
    // Shows or hides the heading as HasHeading says and makes room for it.
    void applyHeading();
    void placeHeading();
    void updateHeading();
    // A click on the heading of the column: the sorted column's direction turns,
    // another column becomes the sorted one; then HeaderPressed, and the sort
    // unless the owner answered true.
    void headingClicked(int32_t column);
    void repaintRow(int32_t row) { InvalidateCell(row, -1); }
    void scrollRowIntoView(int32_t row);
    // The context menu for a point of the view, shown there.
    void showContextMenuAt(const QPoint& point);
    // The context menu of the keyboard: for the selected row, brought into view.
    void showSelectionContextMenu();
    // Collapsing a folder whose child is selected selects the folder and raises
    // Change, unless the folder itself is about to go.
    void setExpanded(int32_t row, bool expanded, bool selectFolderForChildren);
    bool HandleKeyDownSearch(const QString& key);
    void Handle_DoubleClick();

    ListModel m_model;
    ListLayout m_layout;
    std::unique_ptr<ListPainter> m_painter;
    std::unique_ptr<ListController> m_controller;
    std::unique_ptr<TypeToSelect> m_search;
    std::unique_ptr<ListCellEditor> m_cellEditor;
    std::unique_ptr<ListRowDrag> m_rowDrag;
    bool m_editorPlacementPending = false;
    ListHeading* m_heading = nullptr;  // a child widget, made when first shown
    bool m_headingShown = false;
    std::function<bool()> m_activeOverride;

    bool m_opened = false;
    bool m_hierarchical = false;
    bool m_syncingScrollBars = false;
    bool m_scrollSyncPending = false;
    mutable QSize m_laidOutSize;
    int32_t m_sortedColumn = -1;
    int32_t m_headingIndex = -1;
    double m_textSize = 0;
    QString m_textFont = QStringLiteral("System");

    int32_t mBackgroundStyle = 0;
    bool mHasRightBorder = false;
    int32_t mDragHighlightRow = -1;
    int32_t mLastListIndex = -1;
    QColor m_oddRowColor = QColor(0xF9, 0xF9, 0xF9);
    QColor m_evenRowColor = QColor(0xED, 0xF1, 0xF5);
    bool mColumnsResizableFromRows = false;
    bool mShowGridLines = false;
    QString mCellTextFont;
    int32_t mCellTextSize = 0;
    int32_t LastCustomHeaderRowDrawnAs = -1;
};
