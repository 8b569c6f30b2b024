// The list's heading, in-place cell editing, rows dragged out as text and rows
// reordered by dragging, each driven through real mouse and key events.
#include "tests/ui/lists/ListTestSupport.h"
#include "ui/lists/ListHeading.h"
#include "ui/lists/SidebarListbox.h"

#include <gtest/gtest.h>
#include <QTest>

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
        list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list.resize(300, 200);
        list.SetRowHeight(30);
        list.SetColumnCount(2);
        list.SetColumnWidths("150,150");
        list.HasHeading = true;
        list.SetHeading(0, "Name");
        list.SetHeading(1, "Size");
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
