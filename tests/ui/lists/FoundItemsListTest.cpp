// The found-items list: sorting by the chosen key with children under their
// parents, expansion into related items, the keys, the context menu and its
// actions, and what reaches the owner in which order.
#include "platform/gui/FoundFileActions.h"
#include "tests/fixtures/TempHome.h"
#include "tests/ui/lists/ListTestSupport.h"
#include "ui/lists/DarkListboxBRX.h"
#include "ui/lists/MenuItemBRX.h"
#include "ui/lists/QuickLookPanel.h"
#include "ui/lists/SharedEngineQuickLook.h"

#include <gtest/gtest.h>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>

using liststest::CheckboxPictures;
using liststest::fileItem;
using liststest::RecordingOwner;

namespace {

// Drives the found-items list as its owner and user would and compares rows, menus and reported
// events with exact expectations. FoundList pairs a list with a recording owner, attached before
// the list opens, and empties the log afterwards so that a test starts from silence. Tests add
// rows, then act through choose, menuFor or key, and read the outcome from the list's cells or the
// owner's log. Adding rows or setting checks can log events too, so tests clear the log again just
// before the step they measure. Menu actions need a selected row, which is why many steps set the
// list index first.
struct FoundList {
    DarkListboxBRX list;
    RecordingOwner owner;
    explicit FoundList(bool hierarchical = false)
    {
        // With 40-pixel rows this height shows ten rows, 0 to 9 when unscrolled; the menu key test
        // relies on row 25 being out of view.
        list.resize(400, 401);
        list.SetBackgroundStyle(8);
        list.SetRowHeight(40);
        list.SetHierarchical(hierarchical);
        list.SearchOnKeydown = true;
        owner.attach(list);
        list.Open();
        owner.log.clear();
    }
    // Folder rows are the ones the tests expand. The item travels in the row tag, from which the
    // list later finds the file behind the row.
    void add(const TRFoundItemPtr& item, bool folder = false, bool checkBox = true)
    {
        if (folder)
            list.AddFolderSmartBRX(item->GetEnglishName(), false, Variant::FromObject(item), nullptr, 0);
        else
            list.AddRowSmartBRX(item->GetEnglishName(), false, Variant::FromObject(item), nullptr, 0);
        // Works on LastIndex, so it must follow the insertion directly. The check starts out as
        // the item's own UserEnabled.
        if (checkBox) {
            list.SetCellCheck(list.LastIndex(), 0, item->UserEnabled);
            list.SetCellHasCheckBoxBRX(list.LastIndex(), 0, true);
        }
    }
    // Reads the rows from top to bottom, children of expanded rows included.
    QStringList names()
    {
        QStringList out;
        for (int r = 0; r < list.ListCount(); ++r) out << list.Cell(r, 0);
        return out;
    }
    // The menu the list builds for a contextual click on a row, as an outline.
    QString menuFor(int row, const std::function<void(MenuItemBRX&)>& ownerEntries = {})
    {
        // Answering false lets the list go on to add its own entries after those of the owner.
        list.events.ConstructContextualMenu = [&](MenuItemBRX& base, int, int) {
            if (ownerEntries) ownerEntries(base);
            return false;
        };
        MenuItemBRX base;
        // Aims at the middle of the row: row 5 without scrolling gives 5 * 40 + 20 = 220, which
        // lies below the rows of a shorter list.
        const int y = (row - list.ScrollPosition()) * 40 + 20;
        if (!list.Event_ConstructContextualMenu(base, 100, y)) return QStringLiteral("(none)");
        return base.Outline();
    }
    bool choose(const QString& tag)
    {
        // The text "x" is a filler; the tests tell actions apart by the tag.
        MenuItemBRX item(QStringLiteral("x"), tag);
        return list.Event_ContextualMenuAction(item);
    }
};

void key(QWidget& w, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    // Delivers the press straight to the widget and returns when it has been handled, so no focus
    // or running event loop is needed.
    QCoreApplication::sendEvent(&w, &press);
}

}  // namespace

TEST(FoundItemsSort, EveryKeyAndTheOrderOfKinds)
{
    FoundList f;
    auto a = fileItem("b-file", "Zed", "Text", 300);
    a->SourceFile->DateCreatedDouble = 30;
    a->SourceFile->DateModifiedDouble = 10;
    auto b = fileItem("a-file", "Yak", "Folder", 100);
    b->SourceFile->DateCreatedDouble = 10;
    b->SourceFile->DateModifiedDouble = 20;
    auto c = fileItem("C-file", "Xen", "Alias", 200);
    c->SourceFile->DateCreatedDouble = 20;
    c->SourceFile->DateModifiedDouble = 30;
    // This item and the plain row below are added last yet expected first under each key, which
    // shows that rows without a file sort ahead of files.
    auto prefs = std::make_shared<TRFoundItem>(QStringLiteral("com.example"), QStringLiteral("key"), false);
    f.add(a);
    f.add(b);
    f.add(c);
    f.add(prefs);
    f.list.AddRowSmartBRX("plain row", false, Variant("other"), nullptr, 0);
    const QString plain = "plain row";
    const QString pname = prefs->GetEnglishName();
    struct Case {
        const char* tag;
        QStringList want;
    };
    // Each order differs from the order of insertion. By size, for example, 100, 200 and 300 give
    // Yak, Xen, Zed, and by modification date 10, 20 and 30 give Zed, Yak, Xen. The name case also
    // shows that letter case is ignored, since "C-file" comes after "b-file".
    const std::vector<Case> cases = {
        // Name is the file's own name, not the shown display name.
        {"kMasterMenuActionSortByName", {plain, pname, "Yak", "Zed", "Xen"}},
        {"kMasterMenuActionSortByKind", {plain, pname, "Xen", "Yak", "Zed"}},
        {"kMasterMenuActionSortBySize", {plain, pname, "Yak", "Xen", "Zed"}},
        {"kMasterMenuActionSortByDateCreated", {plain, pname, "Yak", "Xen", "Zed"}},
        {"kMasterMenuActionSortByDateModified", {plain, pname, "Zed", "Yak", "Xen"}},
    };
    for (const Case& cs : cases) {
        // Sorting moves the rows and an action needs a selection, so each round selects the first
        // row anew.
        f.list.SetListIndex(0);
        EXPECT_TRUE(f.choose(cs.tag)) << cs.tag;
        EXPECT_EQ(f.list.CurrentSortBy(), QString(cs.tag));
        QStringList shown;
        for (int r = 0; r < f.list.ListCount(); ++r) {
            auto item = DarkListboxBRX::GetSourceFile(f.list.RowTag(r));
            // Files are told apart by display name; rows without one fall back to their cell text.
            shown << (item && item->SourceFile ? item->SourceFile->DisplayName : f.list.Cell(r, 0));
        }
        EXPECT_EQ(shown, cs.want) << cs.tag;
    }
}

TEST(FoundItemsExpand, RelatedItemsBecomeCheckedChildRowsQuietly)
{
    FoundList f(true);
    auto app = fileItem("Editor.app", "Editor", "Application", 5000);
    auto p1 = fileItem("com.example.editor.plist", {}, "Property List", 1200);
    p1->UserEnabled = true;
    auto p2 = fileItem("Editor Support", {}, "Folder", 2'500'000);
    p2->UserEnabled = false;
    app->RelatedFiles = {p1, p2};
    auto other = fileItem("Viewer.app", "Viewer", "Application");
    // Added in reverse so that the sort has something to do. Neither application gets a check box,
    // unlike the children the list adds itself.
    f.add(other, true, false);
    f.add(app, true, false);
    f.list.SetSortedColumn(0);
    f.list.Sort();
    ASSERT_EQ(f.names(), (QStringList{"Editor", "Viewer"}));
    f.list.SetExpanded(0, true);
    // The owner hears ExpandRow first and none of the list's own check changes.
    EXPECT_EQ(f.owner.events(), QStringList{"ExpandRow 0"});
    EXPECT_EQ(f.names(), (QStringList{"Editor", "com.example.editor.plist", "Editor Support", "Viewer"}));
    EXPECT_EQ(f.list.RowLevelBRX(1), 1);
    // The two checks follow UserEnabled of p1 and p2, one of each kind.
    EXPECT_TRUE(f.list.CellCheck(1, 0));
    EXPECT_FALSE(f.list.CellCheck(2, 0));
    EXPECT_TRUE(f.list.CellHasCheckboxBRX(2, 0));
    EXPECT_TRUE(f.list.RowShowCount(2));
    // The size appears in the count box without a fraction: 2,500,000 becomes "2 MB".
    EXPECT_EQ(f.list.RowCountBoxValue(2).StringValue(), QStringLiteral("2 MB"));
    // Later check changes do reach the owner.
    f.owner.log.clear();
    f.list.SetCellCheck(2, 0, true);
    EXPECT_EQ(f.owner.events(), QStringList{"CellAction 2,0"});
    // A later sort by another key keeps the children under their application.
    f.list.SetListIndex(1);
    f.choose("kMasterMenuActionSortBySize");
    // Editor is placed by its own 5000, and its children follow it. In a flat sort the child of
    // 1200 would come before its parent.
    EXPECT_EQ(f.names(), (QStringList{"Viewer", "Editor", "com.example.editor.plist", "Editor Support"}));
    f.choose("kMasterMenuCollapseAll");
    EXPECT_EQ(f.names(), (QStringList{"Viewer", "Editor"}));
    // Collapsing has removed the child rows, so a row that surely exists is selected before the
    // next action.
    f.list.SetListIndex(0);
    f.choose("kMasterMenuExpandAll");
    // Two applications and the two children of Editor; Viewer has no related items to add.
    EXPECT_EQ(f.list.ListCount(), 4);
}

TEST(FoundItemsKeys, SpaceShiftSpaceAndDelete)
{
    FoundList f;
    for (int i = 0; i < 4; ++i) {
        auto item = fileItem(QStringLiteral("f%1").arg(i));
        item->UserEnabled = true;
        f.add(item);
    }
    // Shift+space and delete with nothing selected are not used.
    f.owner.log.clear();
    // 127 is the delete character, the same code the owner sees below when the Delete key is
    // pressed.
    EXPECT_FALSE(f.list.Event_KeyDown(QString(QChar(127))));
    // Leaves row 1 out of the selection, so that it can show that only selected rows are changed.
    f.list.SetListIndex(0);
    f.list.SetSelected(2, true);
    f.list.SetSelected(3, true);
    f.owner.log.clear();
    key(f.list, Qt::Key_Delete);
    // The owner hears of the key before any check changes, and the rows are then unchecked from
    // the bottom up.
    EXPECT_EQ(f.owner.events(), (QStringList{"KeyDown 127", "CellAction 3,0", "CellAction 2,0", "CellAction 0,0"}));
    EXPECT_FALSE(f.list.CellCheck(2, 0));
    EXPECT_TRUE(f.list.CellCheck(1, 0));
    f.owner.log.clear();
    // Checks the selected rows again; row 1 was checked throughout and stays so.
    key(f.list, Qt::Key_Space, Qt::ShiftModifier, " ");
    EXPECT_TRUE(f.list.CellCheck(0, 0));
    EXPECT_TRUE(f.list.CellCheck(3, 0));
    EXPECT_TRUE(f.list.CellCheck(1, 0));
    // The owner answering true stops the list: no preview opens.
    f.owner.keyDownAnswer = true;
    // Emptied first, so that a preview found afterwards could only come from this key press.
    SharedEngine::xQuickLook().reset();
    key(f.list, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_FALSE(SharedEngine::xQuickLook());
}

TEST(FoundItemsMenu, EntriesByRowAndList)
{
    CheckboxPictures pictures;
    {
        // A flat list of checked file rows (the Leftovers pane).
        FoundList f;
        auto item = fileItem("x");
        item->UserEnabled = true;
        f.add(item);
        // The first entry offers the opposite of the row's state, here "Uncheck" because the item
        // is enabled.
        EXPECT_EQ(f.menuFor(0),
                  "Uncheck,Check All,Uncheck All,-,Reveal in Finder,QuickLook,Open,-,"
                  "Sort by[Name,Kind,Size,-,Date Created,Date Modified]");
        // Building the menu also selects the clicked row, which the actions then work on.
        EXPECT_EQ(f.list.ListIndex(), 0);
        // Every entry the list adds is enabled and enables itself; separators are neither.
        MenuItemBRX base;
        ASSERT_TRUE(f.list.Event_ConstructContextualMenu(base, 100, 20));
        for (int i = 0; i < base.Count(); ++i) {
            const MenuItemBRX* e = base.Item(i);
            EXPECT_EQ(e->Enabled, !e->IsSeparator()) << e->Text.toStdString();
            EXPECT_EQ(e->AutoEnable, !e->IsSeparator()) << e->Text.toStdString();
        }
        // A click below the rows clears the selection and shows nothing.
        EXPECT_EQ(f.menuFor(5), "(none)");
        EXPECT_EQ(f.list.ListIndex(), -1);
        // With reordering by hand switched on, the sort submenu and the separator before it are
        // left out.
        f.list.EnableDragReorder = true;
        EXPECT_EQ(f.menuFor(0), "Uncheck,Check All,Uncheck All,-,Reveal in Finder,QuickLook,Open");
    }
    {
        // The hierarchical Uninstall list whose owner adds its two entries.
        FoundList f(true);
        auto app = fileItem("App.app");
        app->RelatedFiles = {fileItem("child")};
        f.add(app, true, false);
        // Brings the child up as row 1, which has a check box, while the application in row 0 has
        // none.
        f.list.SetExpanded(0, true);
        const auto ownerEntries = [](MenuItemBRX& base) {
            base.AppendBRX("Check All", "kMasterMenuActionCheckAll");
            base.AppendBRX("Uncheck All", "kMasterMenuActionUncheckAll");
        };
        // The owner's entries come first, and the list does not add a second Check All and Uncheck
        // All of its own.
        EXPECT_EQ(f.menuFor(1, ownerEntries),
                  "Check All,Uncheck All,Check,-,Reveal in Finder,QuickLook,Open,-,"
                  "Sort by[Name,Kind,Size,-,Date Created,Date Modified],-,Expand All,Collapse All");
        // Without a check box the Check entry and the separator after it drop out.
        EXPECT_EQ(f.menuFor(0, ownerEntries),
                  "Check All,Uncheck All,Reveal in Finder,QuickLook,Open,-,"
                  "Sort by[Name,Kind,Size,-,Date Created,Date Modified],-,Expand All,Collapse All");
    }
    {
        // Rows with check boxes that carry no found item get only the check group.
        FoundList f;
        f.list.AddRowSmartBRX("plain", false, Variant("t"), nullptr, 0);
        f.list.SetCellHasCheckBoxBRX(0, 0, true);
        EXPECT_EQ(f.menuFor(0), "Check,Check All,Uncheck All");
        // Taking away the check box leaves the list no entry to offer, so it reports that there is
        // no menu.
        f.list.SetCellHasCheckBoxBRX(0, 0, false);
        EXPECT_EQ(f.menuFor(0), "(none)");
    }
}

TEST(FoundItemsMenu, ActionsGoToTheOwnerFirstAndCheckAllRunsBackwards)
{
    FoundList f;
    for (int i = 0; i < 3; ++i) f.add(fileItem(QStringLiteral("f%1").arg(i)));
    f.list.SetListIndex(-1);
    QStringList asked;
    // Claims just the tag "mine" and records each tag it is asked about, so a true result for
    // another tag must come from the list itself.
    f.list.events.ContextualMenuAction = [&](MenuItemBRX& item) {
        asked << item.Tag.toString();
        return item.Tag.toString() == QLatin1String("mine");
    };
    // No selection: nothing, the owner is not asked.
    EXPECT_FALSE(f.choose("kMasterMenuActionCheck"));
    EXPECT_TRUE(asked.isEmpty());
    f.list.SetListIndex(1);
    f.owner.log.clear();
    EXPECT_TRUE(f.choose("kMasterMenuActionCheckAll"));
    // Only row 1 is selected, yet all three rows are checked, from the last to the first.
    EXPECT_EQ(f.owner.events(), (QStringList{"CellAction 2,0", "CellAction 1,0", "CellAction 0,0"}));
    // True here is the owner's own answer, passed on by the list.
    EXPECT_TRUE(f.choose("mine"));
    // A tag the list does not know goes to the owner a second time.
    asked.clear();
    EXPECT_FALSE(f.choose("unknown"));
    EXPECT_EQ(asked, (QStringList{"unknown", "unknown"}));
    // The owner declines this tag as well, but the list knows it and reports it as handled.
    EXPECT_TRUE(f.choose("kMasterMenuAddToExclusionsList"));
}

TEST(FoundItemsMenu, OpenAndRevealGoToTheDesktopOnly)
{
    fixtures::TempHome home;
    // An executable file that would leave a mark if anything ran it.
    const QString marker = home.path() + "/ran";
    const QString script = home.writeFile("tool.sh", QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    // Adds the execute bits to the existing ones, so that the script really could run and the
    // missing marker means something.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    QList<QUrl> opened;
    QStringList shown;
    FoundFileActions::SetOpenUrlHook([&](const QUrl& url) {
        opened << url;
        return true;
    });
    FoundFileActions::SetShowItemsHook([&](const QString& path) {
        shown << path;
        return false;  // no file manager: the parent folder opens
    });
    FoundList f;
    f.add(fileItem("tool.sh", {}, "Document", 10, script));
    f.list.SetListIndex(0);
    EXPECT_TRUE(f.choose("kMasterMenuOpen"));
    EXPECT_TRUE(f.choose("kMasterMenuRevealInFinder"));
    // The hooks are shared by the whole program and write to this test's local lists, so they are
    // removed before those lists go out of scope.
    FoundFileActions::SetOpenUrlHook(nullptr);
    FoundFileActions::SetShowItemsHook(nullptr);
    // The first URL comes from Open, the second from Reveal, which falls back to the parent folder
    // after its hook has answered false.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(script), QUrl::fromLocalFile(home.path())}));
    EXPECT_EQ(shown, QStringList{script});
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(FoundItemsEvents, OpenSetsTheSortAndScrollUpdatesAskForTheScrollbar)
{
    DarkListboxBRX list;
    QStringList log;
    // Reads the sort key and column inside the event, which shows that both are already set when
    // the owner hears of it.
    list.events.Open = [&] { log << "Open " + list.CurrentSortBy() + " " + QString::number(list.SortedColumn()); };
    list.events.UpdateScrollbar = [&] { log << "owner UpdateScrollbar"; };
    list.AcquireCustomScrollbar = [&]() -> QObject* {
        log << "AcquireCustomScrollbar";
        return nullptr;
    };
    list.Open();
    // The scrollbar is asked for before the owner's Open. As the whole log is compared, this also
    // shows that a null scrollbar leads to no UpdateScrollbar event here.
    EXPECT_EQ(log, (QStringList{"AcquireCustomScrollbar", "Open kMasterMenuActionSortByName 0"}));
}

// The Menu key and Shift+F10 bring up the menu of the selected row, scrolled into
// view, not of whatever row sits in the middle of the list.
TEST(FoundItemsMenu, TheMenuKeyAndShiftF10ActOnTheSelection)
{
    CheckboxPictures pictures;
    FoundList f;
    for (int i = 0; i < 30; ++i) {
        // Pads the numbers to f00 to f29, so that name order and row order agree.
        auto item = fileItem(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')));
        // Only row 25 starts unchecked, so a menu that begins with "Check" must belong to that
        // row.
        item->UserEnabled = i != 25;
        f.add(item);
    }
    QString shown;
    QPoint shownAt;
    QString pick;
    // Stands in for the popup: it notes what would be shown and where, then returns the entry
    // tagged with pick, or null as if the menu had been dismissed.
    SidebarListbox::SetMenuRunner([&](QWidget* list, MenuItemBRX& base, const QPoint& globalPos) -> MenuItemBRX* {
        shown = base.Outline();
        // Turned back into viewport coordinates, which RowFromXY is given below.
        shownAt = static_cast<SidebarListbox*>(list)->viewport()->mapFromGlobal(globalPos);
        for (int i = 0; i < base.Count(); ++i)
            if (base.Item(i)->Tag.toString() == pick) return base.Item(i);
        return nullptr;
    });
    const auto menuKey = [&f] {
        // The middle is at y 200, which is row 5 in an unscrolled list, so acting on this point
        // would pick the wrong row.
        const QPoint middle(f.list.width() / 2, f.list.height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Keyboard, middle, f.list.mapToGlobal(middle));
        QCoreApplication::sendEvent(&f.list, &event);
    };
    const auto shiftF10 = [&f] { key(f.list, Qt::Key_F10, Qt::ShiftModifier); };
    for (const auto& press : {std::function<void()>(menuKey), std::function<void()>(shiftF10)}) {
        f.list.SetListIndex(25);
        // Done after the selection, so that row 25 is out of view again and the key has to scroll
        // to it.
        f.list.SetScrollPosition(0);
        f.owner.log.clear();
        shown.clear();
        pick = QStringLiteral("kMasterMenuActionCheck");
        press();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Check,Check All,Uncheck All,-,Reveal in Finder")))
            << shown.toStdString();
        EXPECT_EQ(f.list.ListIndex(), 25);
        EXPECT_EQ(f.list.RowFromXY(shownAt.x(), shownAt.y()), 25);
        // Filtered because the selection and key events of the same press may be logged too.
        EXPECT_EQ(f.owner.events().filter("CellAction"), QStringList{"CellAction 25,0"});
        EXPECT_TRUE(f.list.CellCheck(25, 0));
        // Unchecks the row again so that the second key finds the same state as the first.
        f.list.SetCellCheck(25, 0, false);
    }
    // With nothing selected there is nothing to act on: no menu, no event.
    f.list.SetListIndex(-1);
    f.owner.log.clear();
    shown.clear();
    menuKey();
    shiftF10();
    EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
    EXPECT_TRUE(f.owner.events().isEmpty()) << f.owner.events().join(",").toStdString();
    // The runner is static and refers to local variables, so it is cleared before they are gone.
    SidebarListbox::SetMenuRunner(nullptr);
}
