// The list's heading, in-place cell editing, rows dragged out as text and rows
// reordered by dragging, each driven through real mouse and key events.
#include "platform/core/values/PlatformHooks.h"
#include "tests/ui/lists/ListTestSupport.h"
#include "ui/lists/ListHeading.h"
#include "ui/lists/ListRowDrag.h"
#include "ui/lists/SidebarListbox.h"

#include <gtest/gtest.h>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>

#include <optional>

using liststest::RecordingOwner;

namespace {

QStringList column(SidebarListbox& list, int c)
{
    QStringList out;
    for (int r = 0; r < list.ListCount(); ++r) out << list.Cell(r, c);
    return out;
}

// A two-column list with a heading, shown, its rows 30 high.
struct HeadedList {
    SidebarListbox list;
    RecordingOwner owner;
    QStringList pressed;
    bool handled = false;
    HeadedList()
    {
        liststest::headedTwoColumns(list, 30);
        owner.attach(list);
        list.events.HeaderPressed = [this](int c) {
            pressed << QString::number(c);
            return handled;
        };
        for (const auto& [name, size] :
             std::vector<std::pair<const char*, const char*>>{{"cello", "20"}, {"alto", "3"}, {"bass", "100"}})
            list.AddRow({name, size});
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    ListHeading* heading() { return list.findChild<ListHeading*>(); }
    void click(int x) { QTest::mouseClick(heading(), Qt::LeftButton, {}, QPoint(x, ListHeading::kHeight / 2)); }
};

}  // namespace

TEST(ListHeadingClicks, AClickRaisesHeaderPressedAndSorts)
{
    HeadedList h;
    ASSERT_TRUE(h.heading());
    EXPECT_TRUE(h.heading()->isVisible());
    // The rows start below the heading; the view's coordinates stay the rows'.
    EXPECT_EQ(h.list.viewport()->geometry().top(), ListHeading::kHeight);
    EXPECT_EQ(h.heading()->geometry(), QRect(0, 0, h.list.viewport()->width(), ListHeading::kHeight));
    EXPECT_EQ(h.list.RowFromXY(10, 5), 0);

    struct Step {
        int x;
        QStringList names;
        int sorted;
        int direction;
    };
    const std::vector<Step> steps = {
        {200, {"alto", "cello", "bass"}, 1, 1},   // Size, by value: 3, 20, 100
        {210, {"bass", "cello", "alto"}, 1, -1},  // the sorted heading again: the other way
        {20, {"alto", "bass", "cello"}, 0, 1},
        {149, {"cello", "bass", "alto"}, 0, -1},
    };
    for (const Step& s : steps) {
        h.pressed.clear();
        h.click(s.x);
        EXPECT_EQ(h.pressed, QStringList{QString::number(s.sorted)}) << s.x;
        EXPECT_EQ(h.list.SortedColumn(), s.sorted) << s.x;
        EXPECT_EQ(h.list.ColumnSortDirection(s.sorted), s.direction) << s.x;
        EXPECT_EQ(column(h.list, 0), s.names) << s.x;
    }

    // An owner that answers true sorts for itself: the list only records the choice.
    h.handled = true;
    h.click(200);
    EXPECT_EQ(h.list.SortedColumn(), 1);
    EXPECT_EQ(column(h.list, 0), (QStringList{"cello", "bass", "alto"}));

    // A press taken off its heading before the release is no click.
    h.handled = false;
    h.pressed.clear();
    QTest::mousePress(h.heading(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(h.heading()->PressedColumn(), 0);
    QTest::mouseMove(h.heading(), QPoint(200, 10));
    QTest::mouseRelease(h.heading(), Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_TRUE(h.pressed.isEmpty());
    EXPECT_EQ(h.list.SortedColumn(), 1);

    // A heading of header type 1 is never pressed.
    h.list.ColumnAt(0).headerType = 1;
    h.click(20);
    EXPECT_TRUE(h.pressed.isEmpty());
    EXPECT_EQ(h.list.SortedColumn(), 1);

    // PressHeader acts as a click on another column, and not at all on the sorted one.
    h.list.PressHeader(1);
    EXPECT_TRUE(h.pressed.isEmpty());
    h.list.PressHeader(0);
    EXPECT_EQ(h.pressed, QStringList{"0"});
    EXPECT_EQ(h.list.SortedColumn(), 0);

    // Without a heading the rows take the whole height again.
    h.list.HasHeading = false;
    h.list.UpdateScrollbar();
    EXPECT_FALSE(h.heading()->isVisible());
    EXPECT_EQ(h.list.viewport()->geometry().top(), 0);
}

namespace {

// A shown two-column list of four rows, 30 high, with its window active.
struct ShownList {
    QWidget window;
    SidebarListbox* list;
    RecordingOwner owner;
    ShownList()
    {
        window.resize(320, 200);
        list = new SidebarListbox(&window);
        list->setGeometry(0, 0, 300, 200);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->SetRowHeight(30);
        list->SetColumnCount(2);
        list->SetColumnWidths("150,150");
        for (int r = 0; r < 4; ++r) list->AddRow({QStringLiteral("r%1c0").arg(r), QStringLiteral("r%1c1").arg(r)});
        owner.attach(*list);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        list->setFocus();
        owner.log.clear();
    }
    QPoint cell(int row, int column) const { return QPoint(column * 150 + 75, row * 30 + 15); }
    QWidget* viewport() const { return list->viewport(); }
};

}  // namespace

TEST(ListCellEditing, ADoubleClickOnAnEditableCellEditsItInPlace)
{
    ShownList s;
    SidebarListbox& l = *s.list;
    l.SetCellType(1, 1, 3);
    l.SetCellType(2, 0, 4);
    l.SetCellType(3, 1, 3);

    struct Case {
        const char* what;
        int row;
        int column;
        std::function<void(QWidget* editor)> act;
        QString want;
        QStringList events;
    };
    const auto type = [](const QString& text) { return [text](QWidget* e) { QTest::keyClicks(e, text); }; };
    const std::vector<Case> cases = {
        {"Return finishes a field",
         1,
         1,
         [&](QWidget* e) {
             type("42")(e);
             QTest::keyClick(e, Qt::Key_Return);
         },
         "42",
         {"CellAction 1,1"}},
        {"Escape takes it back",
         1,
         1,
         [&](QWidget* e) {
             type("gone")(e);
             QTest::keyClick(e, Qt::Key_Escape);
         },
         "42",
         {}},
        {"a click elsewhere in the list finishes it",
         3,
         1,
         [&](QWidget* e) {
             type("clicked away")(e);
             QTest::mouseClick(s.viewport(), Qt::LeftButton, {}, s.cell(0, 0));
         },
         "clicked away",
         {"CellAction 3,1", "CellClick 0,0", "Change"}},
        {"a text area keeps Return as a line break and finishes on Tab",
         2,
         0,
         [&](QWidget* e) {
             type("one")(e);
             QTest::keyClick(e, Qt::Key_Return);
             type("two")(e);
             QTest::keyClick(e, Qt::Key_Tab);
         },
         "one\ntwo",
         {"CellAction 2,0"}},
    };
    for (const Case& c : cases) {
        s.owner.log.clear();
        QTest::mouseDClick(s.viewport(), Qt::LeftButton, {}, s.cell(c.row, c.column));
        QWidget* editor = l.ActiveCell();
        ASSERT_TRUE(editor) << c.what;
        EXPECT_EQ(bool(qobject_cast<QPlainTextEdit*>(editor)), l.CellType(c.row, c.column) == 4) << c.what;
        // Over the cell's text, with the text there to replace.
        const QRect cellRect(c.column * 150, c.row * 30, 150, 30);
        EXPECT_TRUE(cellRect.contains(editor->geometry().topLeft())) << c.what;
        EXPECT_TRUE(editor->hasFocus()) << c.what;
        s.owner.log.clear();
        c.act(editor);
        EXPECT_FALSE(l.ActiveCell()) << c.what;
        EXPECT_EQ(l.Cell(c.row, c.column), c.want) << c.what;
        EXPECT_EQ(s.owner.events(), c.events) << c.what;
    }

    // A cell that is not editable opens nothing.
    QTest::mouseDClick(s.viewport(), Qt::LeftButton, {}, s.cell(0, 1));
    EXPECT_FALSE(l.ActiveCell());

    // The edit follows its row when the rows move under it.
    QTest::mouseDClick(s.viewport(), Qt::LeftButton, {}, s.cell(1, 1));
    ASSERT_TRUE(l.ActiveCell());
    l.InsertRow(0, "new first", 0);
    QTest::keyClicks(l.ActiveCell(), "moved");
    s.owner.log.clear();
    QTest::keyClick(l.ActiveCell(), Qt::Key_Enter);
    EXPECT_EQ(l.Cell(2, 1), QStringLiteral("moved"));
    EXPECT_EQ(s.owner.events(), QStringList{"CellAction 2,1"});
    // When its row goes, the edit goes with it, quietly.
    l.EditCell(2, 1);
    ASSERT_TRUE(l.ActiveCell());
    l.RemoveRow(2);
    // The editor follows its row after the next paint, which a busy machine may
    // bring late: the wait is bounded only against a hang.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !l.ActiveCell(); }, 30000));
}

namespace {

// Stands in for the desktop's drag: records what the list put on the drag and,
// when told to, carries it over the list and drops it at a point of the view, as
// the window system does with the events of a real drag.
struct DragDesk {
    QString text;
    bool reorder = false;
    Qt::DropActions actions;
    int started = 0;
    std::optional<QPoint> dropAt;
    QImage whileOver;  // the view as painted while the drag is over the drop point
    SidebarListbox* list = nullptr;

    explicit DragDesk(SidebarListbox* target) : list(target)
    {
        SidebarListbox::SetDragRunner([this](QDrag& drag, Qt::DropActions supported, Qt::DropAction) {
            ++started;
            text = drag.mimeData()->text();
            reorder = drag.mimeData()->hasFormat(QString::fromLatin1(ListRowDrag::kReorderMimeType));
            actions = supported;
            if (!dropAt) return Qt::IgnoreAction;
            QWidget* view = list->viewport();
            QDragEnterEvent enter(*dropAt, supported, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &enter);
            QDragMoveEvent move(*dropAt, supported, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &move);
            whileOver = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QDropEvent drop(QPointF(*dropAt), supported, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &drop);
            return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        });
    }
    ~DragDesk() { SidebarListbox::SetDragRunner(nullptr); }
    void reset()
    {
        text.clear();
        reorder = false;
        actions = {};
        started = 0;
        whileOver = QImage();
    }
};

// A press on the row, then a move past the drag distance with the button held.
void dragFrom(QWidget* view, const QPoint& from, const QPoint& to)
{
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, from + QPoint(0, 2));
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
}

}  // namespace

TEST(ListRowDrags, ADragCarriesTheSelectedRowsAsText)
{
    ShownList s;
    SidebarListbox& l = *s.list;
    DragDesk desk(&l);
    // Without EnableDrag a press and move selects by dragging; nothing leaves the list.
    dragFrom(s.viewport(), s.cell(0, 0), s.cell(2, 0));
    EXPECT_EQ(desk.started, 0);
    EXPECT_EQ(l.ListIndex(), 2);

    l.EnableDrag = true;
    l.HasHeading = true;
    l.SetHeading(0, "First");
    l.SetHeading(1, "Second");
    struct Case {
        const char* what;
        std::vector<int> selected;
        int pressRow;
        QString text;
    };
    const std::vector<Case> cases = {
        {"one row", {2}, 2, "r2c0\tr2c1"},
        {"two rows, pressed on the second: both go", {1, 3}, 3, "r1c0\tr1c1\nr3c0\tr3c1"},
        {"a row pressed outside the selection goes alone", {1, 3}, 0, "r0c0\tr0c1"},
        {"every row with a heading: the headings first",
         {0, 1, 2, 3},
         1,
         "First\tSecond\nr0c0\tr0c1\nr1c0\tr1c1\nr2c0\tr2c1\nr3c0\tr3c1"},
    };
    for (const Case& c : cases) {
        l.SetListIndex(-1);
        for (int r : c.selected) l.SetSelected(r, true);
        desk.reset();
        dragFrom(s.viewport(), s.cell(c.pressRow, 0), s.cell(c.pressRow, 0) + QPoint(40, 60));
        EXPECT_EQ(desk.started, 1) << c.what;
        EXPECT_EQ(desk.text, c.text) << c.what;
        EXPECT_FALSE(desk.reorder) << c.what;
        EXPECT_EQ(desk.actions, Qt::DropActions(Qt::CopyAction)) << c.what;
    }
    // The selection a drag took along is still there after it.
    EXPECT_EQ(l.SelCount(), 4);

    // The owner may fill the drag itself.
    l.events.DragRow = [](DragItemBRX& drag, int row) {
        drag.Text = QStringLiteral("owner's row %1").arg(row);
        return true;
    };
    l.SetListIndex(1);
    desk.reset();
    dragFrom(s.viewport(), s.cell(1, 0), s.cell(3, 0));
    EXPECT_EQ(desk.started, 1);
    EXPECT_EQ(desk.text, QStringLiteral("owner's row 1"));
}

TEST(ListRowDrags, DraggingARowReordersTheList)
{
    ShownList s;
    SidebarListbox& l = *s.list;
    l.EnableDragReorder = true;
    DragDesk desk(&l);
    QStringList asked;
    bool refuse = false;
    l.events.DragReorderRows = [&](int newPosition, int parentRow) {
        asked << QStringLiteral("%1,%2").arg(newPosition).arg(parentRow);
        return refuse;
    };
    int beeps = 0;
    PlatformHooks::SetBeep([&] { ++beeps; });
    const auto reset = [&] {
        l.DeleteAllRows();
        for (const char* t : {"a", "b", "c", "d", "e", "f"}) l.AddRow({t, t});
        desk.reset();
        asked.clear();
        beeps = 0;
    };
    struct Case {
        const char* what;
        int from;
        int dropY;   // where the drop lands in the view
        int header;  // a header row, -1 none
        bool refused;
        QStringList order;
        QStringList asked;
        int line;  // the row boundary the line shows while over the drop point, -1 none
    };
    const std::vector<Case> cases = {
        {"down, between d and e", 1, 4 * 30 - 6, -1, false, {"a", "c", "d", "b", "e", "f"}, {"3,-1"}, 4},
        {"up, to the top", 3, 4, -1, false, {"d", "a", "b", "c", "e", "f"}, {"0,-1"}, 0},
        {"to the end", 0, 6 * 30 - 3, -1, false, {"b", "c", "d", "e", "f", "a"}, {"5,-1"}, 6},
        {"onto its own place", 2, 2 * 30 + 2, -1, false, {"a", "b", "c", "d", "e", "f"}, {}, 2},
        {"across a header row", 0, 4 * 30, 2, false, {"a", "b", "c", "d", "e", "f"}, {}, 4},
        {"refused by the owner", 0, 4 * 30, -1, true, {"a", "b", "c", "d", "e", "f"}, {"3,-1"}, 4},
    };
    for (const Case& c : cases) {
        reset();
        if (c.header >= 0) l.SetRowIsHeader(c.header, true);
        refuse = c.refused;
        desk.dropAt = QPoint(200, c.dropY);
        dragFrom(s.viewport(), s.cell(c.from, 0), s.cell(c.from, 0) + QPoint(0, 20));
        ASSERT_EQ(desk.started, 1) << c.what;
        EXPECT_TRUE(desk.reorder) << c.what;
        EXPECT_EQ(column(l, 0), c.order) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
        EXPECT_EQ(beeps, c.header >= 0 ? 1 : 0) << c.what;
        // The line between the rows where the row would land, in the selection's blue.
        const double dpr = l.viewport()->devicePixelRatioF();
        const int y = std::clamp(c.line * 30, 2, l.viewport()->height() - 2);
        const QRgb at = desk.whileOver.pixel(int(150 * dpr), int(y * dpr));
        EXPECT_LT(std::abs(qBlue(at) - 0xD4) + std::abs(qRed(at) - 0x4D), 40) << c.what << " " << std::hex << at;
        // The moved row stays the selected one.
        const int moved = column(l, 0).indexOf(QString(QChar('a' + c.from)));
        EXPECT_EQ(l.ListIndex(), moved) << c.what;
    }
    PlatformHooks::SetBeep(nullptr);

    // In a hierarchical list a row moves among the rows of its own parent.
    l.DeleteAllRows();
    l.SetHierarchical(true);
    l.events.ExpandRow = [&](int row) {
        if (l.Cell(row, 0) != "folder") return;
        for (const char* t : {"x", "y", "z"}) l.AddRow({t, t});
    };
    for (const char* t : {"top", "folder", "bottom"}) l.AddFolder(t);
    l.SetCell(1, 0, "folder");
    l.SetExpanded(1, true);
    ASSERT_EQ(column(l, 0), (QStringList{"top", "folder", "x", "y", "z", "bottom"}));
    asked.clear();
    refuse = false;
    desk.reset();
    desk.dropAt = QPoint(200, 2);  // above "top": as near as it can go is before "x"
    dragFrom(s.viewport(), s.cell(4, 0), s.cell(4, 0) + QPoint(0, -20));
    EXPECT_EQ(column(l, 0), (QStringList{"top", "folder", "z", "x", "y", "bottom"}));
    EXPECT_EQ(asked, QStringList{"2,1"});
    EXPECT_EQ(l.Model().At(2).depth, 1);
    // A folder takes its child rows along.
    asked.clear();
    desk.reset();
    desk.dropAt = QPoint(200, 6 * 30 - 3);
    dragFrom(s.viewport(), s.cell(1, 0) + QPoint(60, 0), s.cell(1, 0) + QPoint(60, 40));
    EXPECT_EQ(column(l, 0), (QStringList{"top", "bottom", "folder", "z", "x", "y"}));
    EXPECT_EQ(asked, QStringList{"2,-1"});
}
