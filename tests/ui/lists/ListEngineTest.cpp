// The list engine: rows and their records, selection and its events, columns and
// geometry, keys, mouse, type-to-select, hierarchy and sorting, auto-sizing.
#include "tests/fixtures/ActivationRepaint.h"
#include "tests/ui/controls/ControlTestSupport.h"
#include "tests/ui/lists/ListTestSupport.h"
#include "ui/graphics/Graphics.h"
#include "ui/lists/MenuItemBRX.h"
#include "ui/lists/OutOfBoundsException.h"
#include "ui/lists/SidebarListbox.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

using liststest::CheckboxPictures;
using liststest::RecordingOwner;

namespace {

// A list of the application's design: one column, style 8, rows 40 high.
struct AppList {
    SidebarListbox list;
    RecordingOwner owner;
    // The default height of 401 holds ten whole rows of 40 with one pixel to spare, and the
    // visible row count and scroll limits expected further down are worked out from it. A test
    // that needs another number of slots passes its own size.
    explicit AppList(int width = 300, int height = 401)
    {
        // With both scroll bars off the view does not shrink when rows are added, so click points
        // and row counts worked out from the size stay valid.
        list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list.resize(width, height);
        list.SetBackgroundStyle(8);
        list.SetRowHeight(40);
        list.SearchOnKeydown = true;
        list.CustomRowPictureColumn = -1;
        // The owner is attached before Open runs, so whatever the list raises while opening
        // reaches it. The log is then emptied, and a test starts with no entries left from the
        // setup.
        owner.attach(list);
        list.Open();
        owner.log.clear();
    }
    void addRows(int n)
    {
        // The tag of a row is its own number and its text is "row" with that number, so a test can
        // tell from either one that a row was not moved or overwritten.
        for (int i = 0; i < n; ++i) list.AddRowSmartBRX(QStringLiteral("row %1").arg(i), false, Variant(i), nullptr, 0);
    }
};

void key(SidebarListbox& list, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    // The event goes straight to the list and is handled before sendEvent returns, so the helper
    // needs neither a shown window nor the focus, and the result can be checked on the next line.
    // It sends a press without a release.
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QCoreApplication::sendEvent(&list, &press);
}

}  // namespace

TEST(ListRows, EveryAddOperationMakesItsRecord)
{
    struct Case {
        const char* what;
        std::function<void(SidebarListbox&)> add;
        // The expected answer of RowTypeForIndex: 0 for the operations that add a plain row, 1 for
        // those that add a folder.
        int type;
    };
    const std::vector<Case> cases = {
        {"AddRowSmartBRX", [](SidebarListbox& l) { l.AddRowSmartBRX("a", false, Variant("t"), nullptr, 0); }, 0},
        {"InsertRowSmartBRX",
         [](SidebarListbox& l) { l.InsertRowSmartBRX(0, "a", false, Variant("t"), nullptr, 0, false); }, 0},
        {"AddFolderSmartBRX", [](SidebarListbox& l) { l.AddFolderSmartBRX("a", false, Variant("t"), nullptr, 0); }, 1},
        {"InsertFolder", [](SidebarListbox& l) { l.InsertFolder(0, "a", false, Variant("t"), nullptr, 0); }, 1},
        {"AddFolder", [](SidebarListbox& l) { l.AddFolder("a"); }, 1},
        {"InsertRow", [](SidebarListbox& l) { l.InsertRow(0, "a", 3); }, 0},
        {"AddRow",
         [](SidebarListbox& l) {
             l.AddRow({"a", "b"});
         },
         0},
    };
    for (const Case& c : cases) {
        SidebarListbox list;
        // Two columns, because the AddRow case passes two texts; the other cases fill only the
        // first.
        list.SetColumnCount(2);
        int updates = 0;
        list.events.UpdateScrollbar = [&] { ++updates; };
        c.add(list);
        // A fatal check, because the reads below use row 0 and an index outside the list makes
        // RowTypeForIndex throw.
        ASSERT_EQ(list.ListCount(), 1) << c.what;
        EXPECT_EQ(list.RowTypeForIndex(0), c.type) << c.what;
        EXPECT_EQ(list.Cell(0, 0), QStringLiteral("a")) << c.what;
        // At least one update is asked for, not exactly one, so an operation built on top of
        // another may update the scroll bar more than once.
        EXPECT_GE(updates, 1) << c.what;
        EXPECT_FALSE(list.RowIsHeader(0)) << c.what;
    }
}

TEST(ListRows, RecordsHoldTheCallersTagsAndDefaults)
{
    SidebarListbox list;
    list.AddRowSmartBRX("a", false, Variant("mine"), nullptr, 7);
    EXPECT_EQ(list.RowTag(0), Variant("mine"));
    // The base list's own tag holds the record, not the caller's tag.
    ASSERT_TRUE(list.Model().At(0).tag);
    // The last argument of the add, 7 here, is kept in the record and comes back as the alignment
    // offset of the cell.
    EXPECT_EQ(list.CellAlignmentOffset(0, 0), 7);

    // A row that came in through the base list alone gets a default record.
    list.Model().Add("plain", false);
    // The order of these three lines matters. The row has no record until something asks for it;
    // RowTypeForIndex makes one on its first read, and only then does the tag exist.
    EXPECT_FALSE(list.Model().At(1).tag);
    EXPECT_EQ(list.RowTypeForIndex(1), 0);
    EXPECT_TRUE(list.Model().At(1).tag);
    EXPECT_TRUE(list.RowTag(1).IsNil());
    EXPECT_FALSE(list.RowPictureRetina(1, false));

    list.InsertRowSmartBRX(0, "header", false, Variant(), nullptr, 0, true);
    EXPECT_TRUE(list.ActualRowIsEntireListHeaderBRX(0));
    // ListCount is one past the last row. These two header questions answer false there, unlike
    // RowTypeForIndex or RowTag, which throw for such an index.
    EXPECT_FALSE(list.RowIsHeader(list.ListCount()));
    EXPECT_FALSE(list.ActualRowIsEntireListHeaderBRX(list.ListCount() + 5));
}

TEST(ListRows, RowsAddedWhileHiddenKeepTheirRecordsWhenTheListFirstShows)
{
    SidebarListbox list;
    int opens = 0;
    list.events.Open = [&] { ++opens; };
    // Everything set from here on lives in the record of row 0 or its cells, so the checks after
    // the first show would fail if opening the list replaced existing records by default ones.
    list.AddRowSmartBRX("filled while hidden", false, Variant("mine"), nullptr, 2);
    list.SetCellHasCheckBoxBRX(0, 0, true);
    list.SetCellCheck(0, 0, true);
    list.SetRowShowCount(0, true);
    list.SetRowCountBoxValue(0, Variant(12));
    list.Model().Add("bare", false);  // through the base list alone: no record yet
    ASSERT_FALSE(list.Model().At(1).tag);

    list.resize(200, 100);
    list.show();
    // Waiting for the window lets Qt deliver the show events, so the first opening has happened by
    // the time the count of opens is checked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(list.RowTag(0), Variant("mine"));
    EXPECT_EQ(list.CellAlignmentOffset(0, 0), 2);
    EXPECT_TRUE(list.CellCheck(0, 0));
    EXPECT_TRUE(list.RowShowCount(0));
    EXPECT_EQ(list.RowCountBoxValue(0), Variant(12));
    // Showing the list must have made the missing record. This is tested before the reads below,
    // since RowTypeForIndex would make the record itself and hide the difference.
    ASSERT_TRUE(list.Model().At(1).tag);
    EXPECT_TRUE(list.RowTag(1).IsNil());
    EXPECT_EQ(list.RowTypeForIndex(1), 0);
}

// An index outside the list is the caller's mistake: it throws the out-of-bounds
// error and the list stays as it was, never writing past its rows.
TEST(ListBounds, IndexesOutsideTheListThrowAndChangeNothing)
{
    AppList a;
    a.addRows(3);
    // Gives row 1 a cell record that the failing calls could damage; it is checked again at the
    // end, box present and unmarked.
    a.list.SetCellHasCheckBoxBRX(1, 0, true);
    a.owner.log.clear();
    for (int i = 0; i < 200; ++i) EXPECT_THROW(a.list.SetRowTag(1000 + i, Variant(i)), OutOfBoundsException) << i;

    struct Case {
        const char* what;
        std::function<void(SidebarListbox&)> call;
    };
    // The list has three rows and one column, so row 3 and column 1 are the first indexes outside
    // it, and -1 is the nearest one on the other side. SetColumnCount(-1) throws the same error
    // although it takes a count and not an index.
    const std::vector<Case> cases = {
        {"RowTag(-1)", [](SidebarListbox& l) { l.RowTag(-1); }},
        {"RowTag(ListCount)", [](SidebarListbox& l) { l.RowTag(l.ListCount()); }},
        {"RowTypeForIndex", [](SidebarListbox& l) { l.RowTypeForIndex(3); }},
        {"SetRowIsHeader", [](SidebarListbox& l) { l.SetRowIsHeader(3, true); }},
        {"SetRowShowCount", [](SidebarListbox& l) { l.SetRowShowCount(-5, true); }},
        {"SetRowCountBoxValue", [](SidebarListbox& l) { l.SetRowCountBoxValue(9, Variant(1)); }},
        {"SetRowLevelBRX", [](SidebarListbox& l) { l.SetRowLevelBRX(3, 2); }},
        {"SetRowPictureRetina", [](SidebarListbox& l) { l.SetRowPictureRetina(3, nullptr); }},
        {"SetCellCheck row", [](SidebarListbox& l) { l.SetCellCheck(3, 0, true); }},
        {"SetCellCheck column", [](SidebarListbox& l) { l.SetCellCheck(1, -1, true); }},
        {"SetCellTag column", [](SidebarListbox& l) { l.SetCellTag(0, -1, Variant(1)); }},
        {"CellHasCheckboxBRX", [](SidebarListbox& l) { l.CellHasCheckboxBRX(7, 0); }},
        {"SetCell", [](SidebarListbox& l) { l.SetCell(3, 0, QStringLiteral("x")); }},
        {"SetCellType", [](SidebarListbox& l) { l.SetCellType(1, -2, 3); }},
        {"RemoveRow", [](SidebarListbox& l) { l.RemoveRow(3); }},
        {"ColumnAlignment", [](SidebarListbox& l) { l.SetColumnAlignment(1, 3); }},
        {"Heading", [](SidebarListbox& l) { l.Heading(-1); }},
        {"SetColumnCount", [](SidebarListbox& l) { l.SetColumnCount(-1); }},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(c.call(a.list), OutOfBoundsException) << c.what;
        EXPECT_EQ(a.list.ListCount(), 3) << c.what;
        EXPECT_EQ(a.list.ColumnCount(), 1) << c.what;
    }
    // A successful SetCellCheck raises CellAction, so an empty log shows that the failing calls
    // threw before they told the owner anything.
    EXPECT_TRUE(a.owner.events().isEmpty()) << a.owner.events().join(",").toStdString();
    for (int r = 0; r < 3; ++r) EXPECT_EQ(a.list.RowTag(r), Variant(r));
    EXPECT_TRUE(a.list.CellHasCheckboxBRX(1, 0));
    EXPECT_FALSE(a.list.CellCheck(1, 0));
    // The bounds tests and the reads that answer for every position never throw.
    EXPECT_FALSE(a.list.RowIsHeader(3));
    EXPECT_FALSE(a.list.Selected(-1));
    EXPECT_EQ(a.list.Cell(10, 0), QString());
    EXPECT_EQ(a.list.AbsoluteCellIndentBRX(10, 0), 0);
}

// A column past the list's columns is the same mistake as a row past its rows: the
// cell and column setters throw before the row grows a cell for it, and the cell
// records behind the tags and check boxes are not made for it either.
TEST(ListBounds, ColumnsOutsideTheListThrowAndLeaveTheRowAsItWas)
{
    AppList a;
    a.addRows(3);
    a.list.SetCellHasCheckBoxBRX(1, 0, true);
    a.list.SetCellTag(1, 0, Variant("tag"));
    a.list.SetColumnWidthActual(0, 120);
    // The widths are kept as text before the failing calls, so that each case can be compared with
    // the state it started from.
    const QString widths = a.list.ColumnWidths();
    a.owner.log.clear();

    struct Case {
        const char* what;
        std::function<void(SidebarListbox&)> call;
    };
    const std::vector<Case> cases = {
        {"SetCell", [](SidebarListbox& l) { l.SetCell(0, 99, QStringLiteral("x")); }},
        {"SetCellType", [](SidebarListbox& l) { l.SetCellType(0, 5, 3); }},
        {"SetCellAlignment", [](SidebarListbox& l) { l.SetCellAlignment(1, 1, 3); }},
        {"SetCellBold", [](SidebarListbox& l) { l.SetCellBold(2, 1, true); }},
        {"SetCellItalic", [](SidebarListbox& l) { l.SetCellItalic(0, 2, true); }},
        {"SetCellUnderline", [](SidebarListbox& l) { l.SetCellUnderline(1, 64, true); }},
        {"SetCellCheck", [](SidebarListbox& l) { l.SetCellCheck(1, 1, true); }},
        {"SetCellHasCheckBoxBRX", [](SidebarListbox& l) { l.SetCellHasCheckBoxBRX(1, 1, true); }},
        {"CellHasCheckboxBRX", [](SidebarListbox& l) { l.CellHasCheckboxBRX(1, 3); }},
        {"SetCellTag", [](SidebarListbox& l) { l.SetCellTag(1, 1, Variant(5)); }},
        {"CellTag", [](SidebarListbox& l) { l.CellTag(2, 7); }},
        {"SetColumnWidthActual", [](SidebarListbox& l) { l.SetColumnWidthActual(9, 50); }},
        {"SetColumnWidthActual(-1)", [](SidebarListbox& l) { l.SetColumnWidthActual(-1, 50); }},
        {"SetColumnWidthActual(ColumnCount)", [](SidebarListbox& l) { l.SetColumnWidthActual(l.ColumnCount(), 50); }},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(c.call(a.list), OutOfBoundsException) << c.what;
        EXPECT_EQ(a.list.ColumnCount(), 1) << c.what;
        EXPECT_EQ(a.list.ColumnWidths(), widths) << c.what;
        for (int r = 0; r < 3; ++r) {
            // The number of cells is read from the model itself, because Cell answers an empty
            // text for a column that does not exist, and a row that had grown to reach column 99
            // would look the same through it.
            EXPECT_EQ(a.list.Model().At(r).cells.size(), 1u) << c.what << " row " << r;
            EXPECT_EQ(a.list.Cell(r, 0), QStringLiteral("row %1").arg(r)) << c.what;
        }
    }
    EXPECT_TRUE(a.owner.events().isEmpty()) << a.owner.events().join(",").toStdString();
    EXPECT_TRUE(a.list.CellHasCheckboxBRX(1, 0));
    EXPECT_EQ(a.list.CellTag(1, 0), Variant("tag"));
    EXPECT_FALSE(a.list.CellCheck(1, 0));
    // The reads that answer for every position still answer the defaults.
    EXPECT_EQ(a.list.Cell(0, 99), QString());
    EXPECT_EQ(a.list.CellType(0, 5), 0);
    EXPECT_FALSE(a.list.CellCheck(1, 1));
    EXPECT_FALSE(a.list.CellBold(2, 1));

    // Within the columns the same setters work, a second column's cells made as
    // they are first set.
    a.list.SetColumnCount(2);
    a.list.SetCell(0, 1, QStringLiteral("b"));
    a.list.SetCellType(0, 1, 3);
    a.list.SetCellCheck(1, 1, true);
    a.list.SetCellTag(2, 1, Variant(5));
    a.list.SetColumnWidthActual(1, 40);
    EXPECT_EQ(a.list.Cell(0, 1), QStringLiteral("b"));
    EXPECT_EQ(a.list.CellType(0, 1), 3);
    EXPECT_TRUE(a.list.CellCheck(1, 1));
    EXPECT_EQ(a.list.CellTag(2, 1), Variant(5));
    EXPECT_EQ(a.list.ColumnWidthActual(1), 40);
    // Row 0 was written through SetCell and SetCellType, row 1 through SetCellCheck and row 2
    // through SetCellTag, so the second cell must be there whichever of these setters touched the
    // row.
    for (int r = 0; r < 3; ++r) EXPECT_EQ(a.list.Model().At(r).cells.size(), 2u) << r;
}

// The selection's colour follows the window's activation, which Qt tells the list
// only by WindowActivate and WindowDeactivate: the list must repaint on both.
TEST(ListSelection, RepaintsWhenItsWindowGainsOrLosesActivation)
{
    QWidget window;
    window.resize(220, 120);
    SidebarListbox list(&window);
    list.setGeometry(0, 0, 200, 100);
    list.setFocusPolicy(Qt::NoFocus);  // a focus change would repaint it anyway
    list.AddRowSmartBRX("a", false, Variant(), nullptr, 0);
    // A row has to be selected, since the selection's colour is what changes with the activation.
    list.SetListIndex(0);
    int paints = 0;
    // Painting the cell calls this handler, so the count grows with each repaint and shows one
    // that changes nothing else.
    list.events.CellBackgroundPaint = [&paints](Graphics&, int32_t, int32_t) {
        ++paints;
        return false;
    };
    fixtures::ExpectRepaintOnEachActivationChange(window, paints);
}

TEST(ListRows, MultiValueAdds)
{
    SidebarListbox list;
    // There are more columns than the call will fill. Of the 70 texts the first 65 are taken,
    // columns 0 to 64, and column 65 stays empty although both the column and a text for it exist.
    list.SetColumnCount(70);
    QStringList texts;
    for (int i = 0; i < 70; ++i) texts << QString::number(i);
    list.AddRowWithColumnsBRX(texts);
    ASSERT_EQ(list.ListCount(), 1);
    EXPECT_EQ(list.Cell(0, 64), QStringLiteral("64"));
    EXPECT_EQ(list.Cell(0, 65), QString());
    // An empty list of texts adds no row at all, so the row added next gets index 1.
    list.AddRowWithColumnsBRX({});
    EXPECT_EQ(list.ListCount(), 1);
    list.AddRowWithRowTagAndCellTagsBRX("c", Variant("row"), {Variant(1), Variant(2)});
    EXPECT_EQ(list.RowTag(1), Variant("row"));
    // The cell tags go to the columns in order: the second of the two, 2, belongs to column 1.
    EXPECT_EQ(list.CellTag(1, 1), Variant(2));
}

TEST(ListRows, RowIconIsAskedUntilTheOwnerAnswers)
{
    SidebarListbox list;
    list.AddRowSmartBRX("a", false, Variant(), nullptr, 0);
    int asked = 0;
    PictureBRXPtr answer;
    // The second argument of RowPictureRetina decides whether the owner may be asked. An empty
    // answer is not remembered, so the question comes again; a picture is kept and ends the
    // questions.
    list.events.GetCustomRowIcon = [&](int) {
        ++asked;
        return answer;
    };
    EXPECT_FALSE(list.RowPictureRetina(0, false));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(list.RowPictureRetina(0, true));
    EXPECT_FALSE(list.RowPictureRetina(0, true));
    EXPECT_EQ(asked, 2);
    answer = PictureBRX::Make(Picture::Create(8, 8), nullptr);
    EXPECT_EQ(list.RowPictureRetina(0, true), answer);
    EXPECT_EQ(list.RowPictureRetina(0, true), answer);
    // Four reads allowed the question but it was asked three times: twice without an answer, once
    // with the picture, and the last read used the picture already kept.
    EXPECT_EQ(asked, 3);
}

TEST(ListSelection, ListIndexAndItsEvents)
{
    AppList a;
    a.addRows(4);
    a.list.SetRowIsHeader(2, true);
    EXPECT_EQ(a.list.LastListIndex(), -1);

    struct Step {
        int set;
        int want;
        QStringList events;
    };
    // The steps run on one list and each starts from the selection the step before left. A refused
    // index, the header row 2 or the 4 past the end, leaves row 1 selected and raises no Change,
    // while -1 is a valid way to clear the selection.
    const std::vector<Step> steps = {
        {1, 1, {"Change"}},   {2, 1, {}},  // a header row is never selected
        {4, 1, {}},                        // ListCount: outside
        {-1, -1, {"Change"}}, {3, 3, {"Change"}},
    };
    for (const Step& s : steps) {
        a.owner.log.clear();
        a.list.SetListIndex(s.set);
        EXPECT_EQ(a.list.ListIndex(), s.want) << s.set;
        EXPECT_EQ(a.owner.events(), s.events) << s.set;
    }
}

TEST(ListSelection, SelectingByTagAndSelEnd)
{
    AppList a;
    a.addRows(6);
    a.list.SetRowTag(1, Variant("b"));
    a.list.SetRowTag(4, Variant("a"));
    // The first tag is preferred to the second wherever they stand: "a" in row 4 wins although "b"
    // is found earlier, in row 1.
    a.list.SetListboxSelection(Variant("a"), Variant("b"), 3);
    EXPECT_EQ(a.list.ListIndex(), 4);
    // Neither tag is in the list, so the third argument is used as the row to select.
    a.list.SetListboxSelection(Variant("x"), Variant("y"), 3);
    EXPECT_EQ(a.list.ListIndex(), 3);
    a.list.SetRowIsHeader(5, true);
    // The fallback row is a header this time, so the call has no effect and row 3 stays selected.
    a.list.SetListboxSelection(Variant("x"), Variant("y"), 5);
    EXPECT_EQ(a.list.ListIndex(), 3);

    a.list.SetListIndex(-1);
    EXPECT_EQ(a.list.SelEndIndex(), -1);
    a.list.SetSelected(2, true);
    a.list.SetSelected(5, true);
    EXPECT_EQ(a.list.SelEndIndex(), 5);
}

TEST(ListSelection, FrameworkChangeNeverKeepsHeaderRows)
{
    AppList a;
    a.addRows(4);
    a.list.SetRowIsHeader(0, true);
    // Header and other rows: the header row is dropped before the owner hears Change.
    a.list.Model().SetSelected(0, true);
    a.list.Model().SetSelected(2, true);
    // The model is set directly, which goes round the refusal that SetListIndex gives header rows,
    // and the change is then reported by hand. Event_Change has to clean up the selection before
    // it passes the event on.
    a.list.Event_Change();
    EXPECT_FALSE(a.list.Selected(0));
    EXPECT_TRUE(a.list.Selected(2));
    EXPECT_EQ(a.owner.events(), QStringList{"Change"});
    EXPECT_EQ(a.list.LastListIndex(), 2);
    // Only header rows: no selection at all.
    a.owner.log.clear();
    a.list.Model().SelectOnly(0);
    a.list.Event_Change();
    EXPECT_EQ(a.list.ListIndex(), -1);
    // Dropping the header row empties the selection, but the owner still hears one Change, not a
    // second one for the correction.
    EXPECT_EQ(a.owner.events(), QStringList{"Change"});
}

TEST(ListCells, CheckMarksRaiseCellActionEveryTime)
{
    AppList a;
    a.addRows(2);
    a.list.SetCellCheck(1, 0, true);
    a.list.SetCellCheck(1, 0, true);
    EXPECT_TRUE(a.list.CellCheck(1, 0));
    // The second call sets the value the cell already has and raises the event again, so an owner
    // cannot take CellAction to mean that the mark has changed.
    EXPECT_EQ(a.owner.events(), (QStringList{"CellAction 1,0", "CellAction 1,0"}));
}

TEST(ListCells, CheckBoxClickToggleAndMargins)
{
    CheckboxPictures pictures;
    AppList a;
    a.addRows(2);
    a.list.SetCellHasCheckBoxBRX(1, 0, true);
    const int left = a.list.AbsoluteCellIndentBRX(1, 0);
    // The picture is centred in the height of the row, 40, so its top is half of what is left
    // over.
    const int top = (40 - CheckboxPictures::kSize) / 2;
    struct Case {
        int x;
        int y;
        bool toggles;
    };
    // The sensitive area starts exactly at the picture's left and top edges. It reaches 4 past the
    // picture's width on the right, that point included, and on the lower side it includes the
    // point one picture height down.
    const std::vector<Case> cases = {
        {left, top, true},
        {left + CheckboxPictures::kSize + 4, top + CheckboxPictures::kSize, true},  // 4 right of the picture
        {left + CheckboxPictures::kSize + 5, top, false},
        {left - 1, top, false},
        {left, top - 1, false},
    };
    for (const Case& c : cases) {
        a.owner.log.clear();
        // The mark carries over from case to case, so a toggle is seen by comparing with the value
        // just before the click and not with a fixed one.
        const bool before = a.list.CellCheck(1, 0);
        // The point is given relative to the cell, so row 1 needs no offset here, while the real
        // click further down adds 40 for the row above it.
        a.list.Event_CellClick(1, 0, c.x, c.y);
        EXPECT_EQ(a.list.CellCheck(1, 0) != before, c.toggles) << c.x << "," << c.y;
        // A click that hits the box is used up by it: the owner gets CellAction in place of
        // CellClick, never both.
        EXPECT_EQ(a.owner.events(), c.toggles ? QStringList{"CellAction 1,0"} : QStringList{"CellClick 1,0"})
            << c.x << "," << c.y;
    }
    // A real click in the box toggles without selecting the row.
    a.owner.log.clear();
    QTest::mouseClick(a.list.viewport(), Qt::LeftButton, {}, QPoint(left + 2, 40 + top + 2));
    EXPECT_EQ(a.owner.events(), QStringList{"CellAction 1,0"});
    EXPECT_EQ(a.list.ListIndex(), -1);
    // Elsewhere in the row: the owner's CellClick, then the selection and Change.
    QTest::mouseClick(a.list.viewport(), Qt::LeftButton, {}, QPoint(200, 50));
    EXPECT_EQ(a.list.ListIndex(), 1);
    // The log was not emptied after the click in the box, so its first entry is that CellAction
    // and is skipped.
    EXPECT_EQ(a.owner.events().mid(1), (QStringList{"CellClick 1,0", "Change"}));
}

TEST(ListColumns, CountSortAndHeadingStayInStep)
{
    SidebarListbox list;
    list.SetColumnCount(3);
    // Column 2 is the last of three. Cutting the list to two columns takes it away, and the sort
    // column falls back to -1; column 0, tried next, survives the same cut.
    list.SetSortedColumn(2);
    list.SetColumnCount(2);
    EXPECT_EQ(list.SortedColumn(), -1);
    EXPECT_EQ(list.HeadingIndex(), -1);
    list.SetColumnCount(3);
    list.SetSortedColumn(0);
    list.SetColumnCount(2);
    EXPECT_EQ(list.SortedColumn(), 0);
    list.SetSortedColumn(2);  // = ColumnCount
    EXPECT_EQ(list.SortedColumn(), -1);
    // At least one column must remain. The refused call leaves the count at 2.
    EXPECT_THROW(list.SetColumnCount(0), OutOfBoundsException);
    EXPECT_EQ(list.ColumnCount(), 2);
}

TEST(ListColumns, WidthsTextAndColumnFromXY)
{
    SidebarListbox list;
    list.resize(300, 200);
    list.SetColumnCount(2);
    list.SetColumnWidths("120,80");
    // With 100 passed the last column comes out as 100 where 80 was set, and the first keeps its
    // 120. With 0 passed, as at the end of this test, the set width comes back unchanged.
    EXPECT_EQ(list.GetActualColumnWidths(100), QStringLiteral("120,100"));
    list.SetColumnWidths("100,200");
    struct Case {
        int scrollX;
        int x;
        int want;
    };
    // The columns cover 0 to 300 with the border at 100. The border itself still belongs to column
    // 0, and 101 is the first point of column 1. In the last case the scroll position counts too:
    // 50 + 60 = 110, which is in column 1.
    for (const Case& c : std::vector<Case>{{0, 100, 0}, {0, 101, 1}, {0, 301, -1}, {0, -1, -1}, {50, 60, 1}}) {
        list.Layout().SetViewport(100, 200);  // room to scroll sideways
        list.SetScrollPositionX(c.scrollX);
        EXPECT_EQ(list.ColumnFromXY(c.x, 0, false), c.want) << c.scrollX << "/" << c.x;
    }
    SidebarListbox one;
    one.SetColumnWidths("560");
    EXPECT_EQ(one.GetActualColumnWidths(0), QStringLiteral("560"));
}

TEST(ListGeometry, IndentsOfTheApplicationsLists)
{
    CheckboxPictures pictures;
    SidebarListbox list;
    list.SetBackgroundStyle(8);
    list.AddRowSmartBRX("a", false, Variant(), nullptr, 0);
    // The expected indents build on each other: 4 is the base, a hierarchical list adds 16 to make
    // 20, and one level of depth adds 12 to make 32.
    EXPECT_EQ(list.AbsoluteCellIndentBRX(0, 0), 4);
    list.SetHierarchical(true);
    EXPECT_EQ(list.AbsoluteCellIndentBRX(0, 0), 20);
    list.SetRowLevelBRX(0, 1);
    EXPECT_EQ(list.AbsoluteCellIndentBRX(0, 0), 32);
    // Back to level 0, so that the text indent below starts from 20 again.
    list.SetRowLevelBRX(0, 0);
    list.SetRowPictureRetina(0, PictureBRX::Make(Picture::Create(32, 32), nullptr));
    list.SetCellHasCheckBoxBRX(0, 0, true);
    // The text begins after the indent of 20, the picture with its gap, 32 + 4 = 36, and the check
    // box with its gap of 4.
    EXPECT_EQ(list.AbsoluteCellTextIndentBRX(0, 0), 20 + 36 + CheckboxPictures::kSize + 4);
    // Style 2 adds 12 to an ordinary row, not to a header row or with the switch.
    list.SetHierarchical(false);
    list.SetBackgroundStyle(2);
    EXPECT_EQ(list.AbsoluteCellIndentBRX(0, 0), 16);
    list.SkipDefaultIndent = true;
    EXPECT_EQ(list.AbsoluteCellIndentBRX(0, 0), 4);
    list.SkipDefaultIndent = false;
    list.SetRowIsHeader(0, true);
    EXPECT_EQ(list.AbsoluteCellIndentBRX(0, 0), 4);
    EXPECT_EQ(list.AbsoluteCellIndentBRX(5, 0), 0);
    // The pinned header row: indent 4, no extras.
    list.InsertRowSmartBRX(0, "head", false, Variant(), nullptr, 0, true);
    // Style 2 is still set and its extra indent switched on, so the 4 shows that the pinned header
    // is exempt from it.
    EXPECT_EQ(list.AbsoluteCellIndentBRX(0, 0), 4);
    EXPECT_EQ(list.AbsoluteCellExtrasWidthBRX(0, 0), 0);
}

TEST(ListGeometry, VisibleRowsAndScrollClamping)
{
    AppList a(300, 401);
    // The count comes from the height alone, 401 / 40 rounded down, and is the same while the list
    // has no rows.
    EXPECT_EQ(a.list.VisibleRowCountBRX(), 10);
    a.addRows(30);
    a.list.SetScrollPosition(-5);
    EXPECT_EQ(a.list.ScrollPosition(), 0);
    a.list.SetScrollPosition(1000);
    // The last position is the one that fills the view: 30 rows less 10 visible ones gives 20.
    EXPECT_EQ(a.list.ScrollPosition(), 20);
    // Removing rows at the end of a scrolled list keeps the position within them.
    for (int i = 0; i < 25; ++i) a.list.RemoveRow(a.list.ListCount() - 1);
    EXPECT_LE(a.list.ScrollPosition(), a.list.ListCount());
    // The five rows left fit into ten slots, so there is nothing to scroll and the position must
    // be back at 0.
    EXPECT_EQ(a.list.ScrollPosition(), 0);
}

TEST(ListKeys, ArrowsSkipHeadersAndAskNobodyWithoutSelection)
{
    AppList a;
    a.addRows(6);
    a.list.SetRowIsHeader(0, true);
    a.list.SetRowIsHeader(3, true);
    struct Case {
        int start;  // -1: no selection
        Qt::Key key;
        int want;
    };
    // Rows 0 and 3 are headers. Going down from 2 passes over 3 to 4, and up from 4 comes back to
    // 2. From 1 there is only a header above, and from 5 nothing below, so the selection stays.
    const std::vector<Case> cases = {
        {-1, Qt::Key_Up, -1}, {-1, Qt::Key_Down, -1}, {1, Qt::Key_Up, 1},
        {2, Qt::Key_Down, 4}, {4, Qt::Key_Up, 2},     {5, Qt::Key_Down, 5},
    };
    for (const Case& c : cases) {
        a.list.SetListIndex(c.start);
        a.owner.log.clear();
        key(a.list, c.key);
        EXPECT_EQ(a.list.ListIndex(), c.want) << c.start << " " << c.key;
        // The list keeps up and down to itself even when they move nothing, so the owner's KeyDown
        // must not appear in the log.
        EXPECT_FALSE(a.owner.log.join(",").contains("KeyDown")) << c.start;
    }
    // Left and right with no selection go to the owner's KeyDown.
    a.list.SetListIndex(-1);
    a.owner.log.clear();
    key(a.list, Qt::Key_Left);
    EXPECT_TRUE(a.owner.events().contains("KeyDown 28"));
}

TEST(ListKeys, ShiftDownScrollsTheNewRowIntoTheLastWholeSlot)
{
    AppList a(300, 400);
    a.addRows(40);
    a.list.SetScrollPosition(20);
    a.list.SetListIndex(22);
    // The position is set once more because selecting a row may scroll the list, and the expected
    // result depends on starting from 20.
    a.list.SetScrollPosition(20);
    key(a.list, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(a.list.Selected(22));
    EXPECT_TRUE(a.list.Selected(23));
    // The height of 400 gives ten slots, and row 23 goes into the last one: 23 - 9 = 14. The list
    // scrolls there although row 23 was already in view, between 20 and 29.
    EXPECT_EQ(a.list.ScrollPosition(), 14);
}

TEST(ListWheel, ScrollsByRowsWithinTheRows)
{
    AppList a(300, 400);
    a.addRows(15);
    // The fourth argument is the number of rows to move, positive for down.
    EXPECT_TRUE(a.list.Event_MouseWheel(0, 0, 0, 3));
    EXPECT_EQ(a.list.ScrollPosition(), 3);
    a.list.Event_MouseWheel(0, 0, 0, 50);
    // Fifteen rows less the ten visible ones leave 5 as the last position, however far the wheel
    // turns.
    EXPECT_EQ(a.list.ScrollPosition(), 5);
    a.list.Event_MouseWheel(0, 0, 0, -50);
    EXPECT_EQ(a.list.ScrollPosition(), 0);
    // An owner that answers true has dealt with the wheel, so the list must not scroll as well.
    a.list.events.MouseWheel = [](int, int, int, int) { return true; };
    a.list.Event_MouseWheel(0, 0, 0, 3);
    EXPECT_EQ(a.list.ScrollPosition(), 0);
}

TEST(ListSearch, TypeToSelectOnTheTickClock)
{
    AppList a;
    for (const char* t : {"Alpha", "brew", "Bread", "BREEZE", "cello", "echo"})
        a.list.AddRowSmartBRX(t, false, Variant(), nullptr, 0);
    a.list.SetRowIsHeader(1, true);  // "brew" is passed over
    // The list reads its time from this replaced clock, so the pauses between keys are exact and
    // do not depend on how fast the test runs.
    controltest::FakeTicks ticks;
    const double start = ticks.now;
    struct Step {
        double at;
        const char* text;
        Qt::KeyboardModifiers mods;
        int want;
        bool used;
    };
    // The typed text is carried from step to step. Gaps of about 30 ticks add a letter to it,
    // while the 100 ticks between 1100 and 1200 start a new one. The repeated "e" at 1070 comes 11
    // ticks after the last and is dropped, so the text is still "bre" when the next one makes it
    // "bree".
    const std::vector<Step> steps = {
        {1000, "b", {}, 2, true},                     // Bread: the header "brew" is skipped
        {1030, "r", {}, 2, true},                     // "br"
        {1059, "e", {}, 2, true},                     // "bre": Bread still comes first
        {1070, "e", {}, 2, false},                    // the same key within 20 ticks: ignored
        {1100, "e", {}, 3, true},                     // "bree": BREEZE
        {1200, "e", {}, 5, true},                     // a pause: "e" alone
        {1230, "e", {}, -1, false},                   // "ee": nothing, the selection is cleared
        {1400, "c", Qt::ControlModifier, -1, false},  // a command key never searches
    };
    for (const Step& s : steps) {
        ticks.now = start + s.at;
        // Qt's key codes for letters equal the codes of the capital letters, so the lower-case
        // text has to be raised first. The search itself uses the text and ignores case, as "bree"
        // finds BREEZE.
        const Qt::Key k = Qt::Key(QChar(s.text[0]).toUpper().unicode());
        QKeyEvent press(QEvent::KeyPress, k, s.mods, QString::fromLatin1(s.text));
        QCoreApplication::sendEvent(&a.list, &press);
        EXPECT_EQ(a.list.ListIndex(), s.want) << s.at << s.text;
    }
    // A list sorted by column 1 searches column 1.
    SidebarListbox two;
    two.SetColumnCount(2);
    two.SearchOnKeydown = true;
    two.AddRow({"zz", "kilo"});
    // "kilo" stands in column 0 here and in column 1 of row 0, so the row that is found tells
    // which column was searched.
    two.AddRow({"kilo", "aa"});
    two.SetSortedColumn(1);
    // A time far past the last key, so nothing typed into the first list can count as the start of
    // this search.
    ticks.now = start + 5000;
    EXPECT_TRUE(two.Event_KeyDown("k"));
    EXPECT_EQ(two.ListIndex(), 0);
}

TEST(ListHierarchy, ExpandAddsChildrenAndCollapseRemovesThem)
{
    AppList a;
    a.list.SetHierarchical(true);
    a.list.AddFolderSmartBRX("one", false, Variant(1), nullptr, 0);
    a.list.AddFolderSmartBRX("two", false, Variant(2), nullptr, 0);
    // The list does not store the children of a closed folder; it asks for them each time one
    // opens. Rows added while this handler runs go in below the expanding row, one level deeper,
    // and not at the end of the list.
    a.list.events.ExpandRow = [&](int row) {
        a.owner.log << QStringLiteral("ExpandRow %1").arg(row);
        for (const char* c : {"c2", "c1"}) a.list.AddRowSmartBRX(c, false, Variant(), nullptr, 0);
    };
    a.list.SetExpanded(0, true);
    QStringList cells;
    for (int r = 0; r < a.list.ListCount(); ++r) cells << a.list.Cell(r, 0);
    EXPECT_EQ(cells, (QStringList{"one", "c2", "c1", "two"}));
    EXPECT_EQ(a.list.Model().At(1).depth, 1);
    // Sorting keeps the children under their parent.
    a.list.SetSortedColumn(0);
    a.list.SetColumnSortDirection(0, -1);
    a.list.Sort();
    cells.clear();
    for (int r = 0; r < a.list.ListCount(); ++r) cells << a.list.Cell(r, 0);
    // The folders change places and the children are sorted among themselves, but "c2" and "c1"
    // stay directly below "one" and do not mix with the folders.
    EXPECT_EQ(cells, (QStringList{"two", "one", "c2", "c1"}));
    a.list.SetColumnSortDirection(0, 1);
    a.list.Sort();
    cells.clear();
    for (int r = 0; r < a.list.ListCount(); ++r) cells << a.list.Cell(r, 0);
    EXPECT_EQ(cells, (QStringList{"one", "c1", "c2", "two"}));
    // Removing the expanded folder takes its children along.
    a.list.RemoveRow(0);
    EXPECT_EQ(a.list.ListCount(), 1);
    EXPECT_EQ(a.list.Cell(0, 0), QStringLiteral("two"));
    // Double-click on a selected folder row toggles it; right and left arrows too.
    a.list.SetListIndex(0);
    a.list.Event_DoubleClick();
    EXPECT_TRUE(a.list.Expanded(0));
    // Opening the folder runs the same handler again, so the one row left gains two children,
    // which the left arrow then removes.
    EXPECT_EQ(a.list.ListCount(), 3);
    key(a.list, Qt::Key_Left);
    EXPECT_FALSE(a.list.Expanded(0));
    EXPECT_EQ(a.list.ListCount(), 1);
    EXPECT_TRUE(a.owner.events().contains("CollapseRow 0"));
}

TEST(ListSorting, DefaultOrderComparesNumbersByValue)
{
    SidebarListbox list;
    for (const char* t : {"10", "9", "apple", "2"}) list.AddRow({t});
    list.SetSortedColumn(0);
    list.Sort();
    QStringList cells;
    for (int r = 0; r < list.ListCount(); ++r) cells << list.Cell(r, 0);
    // By text "10" would come before "2"; by value the order is 2, 9, 10. The entry that is not a
    // number comes ahead of them.
    EXPECT_EQ(cells, (QStringList{"apple", "2", "9", "10"}));
    // The entire-list header row stays first in either direction.
    list.InsertRowSmartBRX(2, "header", false, Variant(), nullptr, 0, true);
    list.SetColumnSortDirection(0, -1);
    list.Sort();
    // The header was inserted at position 2, so it is the sort that puts it first, even with the
    // direction reversed.
    EXPECT_EQ(list.Cell(0, 0), QStringLiteral("header"));
}

TEST(ListColumns, AutoSizing)
{
    SidebarListbox list;
    list.resize(500, 300);
    list.SetCellTextFont("System");
    list.SetCellTextSize(13);
    list.AddRow({"some wide text"});
    int measured = 0;
    {
        // The text is measured here on a small image with the same font and size as the list's
        // cells, because its width differs between machines and cannot be written down as a
        // number.
        QImage probe(1, 1, QImage::Format_RGB32);
        Graphics g(&probe);
        g.SetTextFont("System");
        g.SetTextSize(13);
        measured = int(g.StringWidth("some wide text"));
    }
    list.AdjustColumnWidths();
    const int want = int(4 + measured + 4) + 4;  // indent 4 and the final 4
    // One pixel of difference is allowed, since the measured width is cut to a whole number before
    // the sum.
    EXPECT_NEAR(list.ColumnWidthActual(0), want, 1);
    // The owner's width is used unchanged, 0 included; the minimum wins over the maximum.
    list.events.GetCustomCellWidth = [](int, int, int& w) {
        w = 0;
        // Answering true means that w is the width to use, even when it is 0.
        return true;
    };
    list.ColumnAt(0).minWidthActual = 90;
    list.ColumnAt(0).maxWidthActual = 60;
    list.AdjustColumnWidths();
    // The owner gives 0 and the limits contradict each other, minimum 90 and maximum 60. The
    // minimum is applied last in effect, so the column gets 90.
    EXPECT_EQ(list.ColumnWidthActual(0), 90);
    list.ColumnAt(0).minWidthActual = -1;
    list.ColumnAt(0).maxWidthActual = 10;
    list.SetHierarchical(true);
    list.AdjustColumnWidths();
    // With the minimum off at -1 and the maximum at 10, the hierarchical list still comes out at
    // 10 + 13 = 23.
    EXPECT_EQ(list.ColumnWidthActual(0), 23);  // past the maximum by 13
}
