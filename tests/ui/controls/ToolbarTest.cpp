/*
 * Drives the toolbar classes through real Qt widgets and checks what the owner, the log and the
 * screen images get to see. A list of items goes into CrossToolbarBRX::CreateToolbar, which builds
 * an NSToolbarBRX on the window; clicks and calls by identifier then come back through the
 * facade's event handlers. The facade answers by identifier both for its own items and for the
 * native ones, and the tests keep the item pointers to tell the two states apart. Later tests
 * build the framework toolbar and the deferred-icon style directly, without the facade.
 */
#include "platform/core/values/SystemLog.h"
#include "tests/ui/pictures/PictureTestHelpers.h"
#include "ui/controls/ButtonInterfaceBRX.h"
#include "ui/controls/CrossToolbarBRX.h"
#include "ui/controls/DeferredIconsStyle.h"
#include "ui/controls/FWToolbarBRX.h"
#include "ui/controls/NSToolbarBRX.h"
#include "ui/controls/NSToolbarItemBRX.h"
#include "ui/controls/VariantMetaType.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace picturetest;

namespace {

using Item = CrossToolbarItemBRX;

// Pictures of one colour each: normal red / selected blue at 1x, their 2x forms
// green / yellow, so an image tells which pair and which resolution it came from.
PictureBRXPtr normalIcon()
{
    // The first picture is the 1x form and the second the 2x form; colourOf reads them back as Pic
    // and Pic2x.
    return PictureBRX::Make(solid(32, 32, QColor(220, 0, 0), 0), solid(64, 64, QColor(0, 220, 0), 0));
}
PictureBRXPtr selectedIcon()
{
    return PictureBRX::Make(solid(32, 32, QColor(0, 0, 220), 0), solid(64, 64, QColor(220, 220, 0), 0));
}

// Spaces carry neither identifier nor icons, so the style alone decides which standard identifier
// the native toolbar reports for them.
CrossToolbarItemBRXPtr space(int32_t style = Item::FlexibleSpace)
{
    return Item::Make(QString(), QString(), Variant(), PictureBRXPtr(), PictureBRXPtr(), style, true, false);
}

// The same two icons go to every item made here, so a test can tell normal from selected but not
// one item's picture from another's.
CrossToolbarItemBRXPtr push(const QString& id, const QString& caption, int32_t style = Item::PushButton)
{
    return Item::Make(id, caption, Variant(), normalIcon(), selectedIcon(), style, true, false);
}

// The main window's list: a flexible space, four push items, a flexible space.
struct MainToolbar {
    // Members are initialised in the order declared, and the facade's initialiser takes the
    // address of the window, so the window has to stay first.
    QMainWindow window;
    CrossToolbarBRX* facade = new CrossToolbarBRX(&window);
    // Tests index this list directly: items[1] is btnUninstall and items[2] is btnApps, because
    // the leading space takes index 0. The facade gets the same shared items, so a change it makes
    // to one is visible here.
    std::vector<CrossToolbarItemBRXPtr> items{space(),
                                              push("btnUninstall", "Uninstall"),
                                              push("btnApps", "Apps"),
                                              push("btnLeftOvers", "Leftovers"),
                                              push("btnUnsupported", "Unsupported"),
                                              space()};
    QStringList actions;
    // Passing false leaves the facade without a native toolbar, which is the state before
    // CreateToolbar.
    explicit MainToolbar(bool create = true)
    {
        window.resize(600, 400);
        // The handler keeps the fixture's address, so a fixture must not be copied or moved. It
        // records the item's own identifier, not the text the caller passed in.
        facade->events.Action = [this](const CrossToolbarItemBRXPtr& item) { actions << item->Identifier; };
        // The null argument means there is no framework toolbar to close. The 1, 1 and true come
        // back later as view mode, view size and visibility.
        if (create) facade->CreateToolbar(nullptr, "main", false, false, 1, 1, true, items);
    }
    // One corner pixel is enough because each picture has a single colour. A missing image gives
    // 0, which none of the test colours equals. The identifier must belong to an item, since the
    // result of the lookup is dereferenced.
    QRgb imageColour(const QString& id) const
    {
        const QPixmap image = facade->GetToolbarItemMac(id)->Image();
        return image.isNull() ? 0 : image.toImage().pixel(0, 0);
    }
};

// Only a scale of 2 picks the 2x picture; any other value reads the 1x one.
QRgb colourOf(const PictureBRXPtr& pair, int scale)
{
    return (scale == 2 ? pair->Pic2x : pair->Pic)->Colour().pixel(0, 0);
}

}  // namespace

TEST(ToolbarFacade, MainWindowListGivesSixItemsAndTheDelegateAnswers)
{
    MainToolbar t;
    NSToolbarBRX* bar = t.facade->xMacToolbar();
    // Everything below dereferences the toolbar, so a null one has to end the test here.
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->parentWidget(), &t.window);  // attached to the window
    const QStringList expected = {
        NSToolbarItemBRX::FlexibleSpaceIdentifier, "btnUninstall", "btnApps", "btnLeftOvers", "btnUnsupported",
        NSToolbarItemBRX::FlexibleSpaceIdentifier};
    EXPECT_EQ(bar->toolbarAllowedItemIdentifiers(), expected);
    EXPECT_EQ(bar->toolbarDefaultItemIdentifiers(), expected);
    // Push items can be clicked but not selected, and spaces can be neither, so this list is
    // empty.
    EXPECT_TRUE(bar->toolbarSelectableItemIdentifiers().isEmpty());
    // Both flexible spaces share one identifier, so a lookup by it can give only one of them: the
    // first.
    EXPECT_EQ(bar->itemForItemIdentifier(NSToolbarItemBRX::FlexibleSpaceIdentifier, true), bar->xItems().first());
    EXPECT_EQ(bar->itemForItemIdentifier("nothing", true), nullptr);
    EXPECT_EQ(t.facade->xItems().size(), 6u);
    EXPECT_EQ(bar->actions().size(), 6);
    // A click on the item's button reaches the owner once, with the item.
    auto* button = bar->findChild<QToolButton*>("btnApps");
    ASSERT_TRUE(button);
    button->click();
    EXPECT_EQ(t.actions, QStringList({"btnApps"}));
    // Identifiers match regardless of case.
    t.facade->ButtonPressed("BTNAPPS");
    // The second entry reads btnApps although BTNAPPS was asked for, because the handler receives
    // the stored item.
    EXPECT_EQ(t.actions, QStringList({"btnApps", "btnApps"}));
}

TEST(ToolbarFacade, UnknownIdentifierGoesToTheLogOnly)
{
    MainToolbar t;
    // Capturing starts after the toolbar is built, so the single line counted below comes from the
    // unknown identifier and not from the setup.
    SystemLog::Capture log;
    t.facade->ButtonPressed("btnNothing");
    EXPECT_TRUE(t.actions.isEmpty());
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.contains("btnNothing"));
}

TEST(ToolbarFacade, HighlightMovesTheSelectedPictureAtTheWindowsScale)
{
    MainToolbar t;
    const int scale = t.facade->Scaling;
    ASSERT_TRUE(scale == 1 || scale == 2);
    // The window's ratio is rounded to the nearest whole number: 1.25 gives 1 and 1.5 gives 2.
    EXPECT_EQ(scale, int(t.window.devicePixelRatioF() + 0.5));
    // The expected colours follow the scale of the screen the test runs on: red and blue at 1x,
    // green and yellow at 2x.
    const QRgb normal = colourOf(normalIcon(), scale), selected = colourOf(selectedIcon(), scale);
    EXPECT_EQ(t.imageColour("btnApps"), normal);
    t.facade->SetButtonHighlighted("btnApps", true);
    EXPECT_EQ(t.imageColour("btnApps"), selected);
    t.facade->SetButtonHighlighted("btnUninstall", false);  // the value is not consulted
    EXPECT_EQ(t.imageColour("btnUninstall"), selected);
    EXPECT_EQ(t.imageColour("btnApps"), normal);
    // The highlight is stored in the shared item as well as shown in the image, and moving it
    // clears the flag of the item that had it.
    EXPECT_TRUE(t.items[1]->Highlighted);
    EXPECT_FALSE(t.items[2]->Highlighted);
    // The image carries the scale as its pixel ratio, so the 64-pixel picture at scale 2 still
    // takes up 32 units in the toolbar.
    EXPECT_EQ(t.facade->GetToolbarItemMac("btnApps")->Image().devicePixelRatio(), scale);
    // An identifier no item has: nothing highlighted, every image normal again.
    t.facade->SetButtonHighlighted("btnNothing", true);
    EXPECT_EQ(t.imageColour("btnUninstall"), normal);
}

// With no native toolbar the getters give false, 0 or an empty caption, and the setters are
// accepted without effect. Callers may therefore use the facade before the toolbar exists.
TEST(ToolbarFacade, BeforeCreateToolbarEverythingReadsEmpty)
{
    MainToolbar t(false);
    EXPECT_FALSE(t.facade->Visible());
    EXPECT_FALSE(t.facade->IsCustomizable());
    EXPECT_EQ(t.facade->ViewMode(), 0);
    EXPECT_EQ(t.facade->ViewSize(), 0);
    EXPECT_EQ(t.facade->GetButtonCaption("btnApps"), "");
    EXPECT_FALSE(t.facade->GetButtonPushed("btnApps"));
    // These calls must neither crash nor be remembered: Visible still reads false afterwards.
    t.facade->SetVisible(true);
    t.facade->SetButtonEnabled("btnApps", false);
    t.facade->ShowCustomizationSheet();
    EXPECT_FALSE(t.facade->Visible());
}

TEST(ToolbarFacade, StateByIdentifier)
{
    MainToolbar t;
    // Qt counts a child widget as visible only while its window is shown, so the window comes up
    // before visibility is read.
    t.window.show();
    EXPECT_TRUE(t.facade->Visible());
    EXPECT_EQ(t.facade->ViewMode(), 1);
    EXPECT_EQ(t.facade->ViewSize(), 1);
    t.facade->SetVisible(false);
    EXPECT_FALSE(t.facade->Visible());
    EXPECT_EQ(t.facade->GetButtonCaption("btnapps"), "Apps");
    // The new caption is compared without regard to case, so a change of case alone counts as no
    // change.
    t.facade->SetButtonCaption("btnApps", "APPS");  // differs only in case: unchanged
    EXPECT_EQ(t.facade->GetButtonCaption("btnApps"), "Apps");
    t.facade->SetButtonCaption("btnApps", "R&D");
    EXPECT_EQ(t.facade->GetButtonCaption("btnApps"), "R&D");
    // Qt reads a single ampersand in an action's text as a shortcut mark. The action therefore
    // holds a doubled one, while GetButtonCaption returns the caption as it was set.
    EXPECT_EQ(t.facade->GetToolbarItemMac("btnApps")->ToolAction()->text(), "R&&D");  // shown literally
    EXPECT_EQ(t.items[2]->Caption, "Apps");                                           // the facade item keeps its own
    t.facade->SetButtonEnabled("btnApps", false);
    EXPECT_FALSE(t.facade->GetToolbarItemMac("btnApps")->ToolAction()->isEnabled());
    // Enabling works on the native item alone, unlike highlighting, which writes to the shared
    // item too.
    EXPECT_TRUE(t.items[2]->Enabled);
    t.facade->SetButtonPushed("btnLeftOvers", false);  // selects all the same
    EXPECT_TRUE(t.facade->GetButtonPushed("btnleftovers"));
    EXPECT_FALSE(t.facade->GetButtonPushed("btnApps"));
    // This compares pointers: the facade returns the very item it was given, not a copy.
    EXPECT_EQ(t.facade->GetToolbarItemCross("BTNAPPS"), t.items[2]);
}

TEST(ToolbarFacade, DropDownItemRunsItsMenuAndNeverActs)
{
    QMainWindow window;
    auto* facade = new CrossToolbarBRX(&window);
    auto item = push("btnMore", "More", Item::DropDownButton);
    facade->CreateToolbar(nullptr, "t", false, false, 0, 0, true, {item, push("btnToggle", "T", Item::ToggleButton)});
    // Of the two styles here only the toggle can be selected; a drop-down button is left out just
    // as a push button is.
    EXPECT_EQ(facade->xMacToolbar()->toolbarSelectableItemIdentifiers(), QStringList({"btnToggle"}));
    int actions = 0;
    QStringList chosen;
    facade->events.Action = [&](const CrossToolbarItemBRXPtr&) { ++actions; };
    // The menu arrives already made, by reference, and the handler only fills it.
    facade->events.CreateMenuForItem = [](const CrossToolbarItemBRXPtr&, QMenu*& menu) {
        menu->addAction("First");
        menu->addAction("Second");
    };
    facade->events.DropDownMenuAction = [&](const CrossToolbarItemBRXPtr& i, QAction* entry) {
        chosen << i->Identifier + ":" + entry->text();
    };
    // A real menu would block until someone chose an entry, so the runner is replaced by one that
    // returns the second entry at once. value(1) gives null if the menu has fewer than two.
    auto previous = CrossToolbarBRX::SetMenuRunner([](QMenu& menu) { return menu.actions().value(1); });
    facade->ButtonPressed("btnMore");
    CrossToolbarBRX::SetMenuRunner([](QMenu&) { return nullptr; });  // dismissed
    facade->ButtonPressed("btnMore");
    // The runner is static and shared by every facade in the process, so it is put back before the
    // checks. Otherwise later tests would run menus through the stub.
    CrossToolbarBRX::SetMenuRunner(previous);
    // One entry for two presses: the dismissed menu returned null and reported nothing.
    EXPECT_EQ(chosen, QStringList({"btnMore:Second"}));
    EXPECT_EQ(actions, 0);
}

TEST(ToolbarFacade, CreateToolbarClosesTheFrameworkToolbarAndAcceptsNoItems)
{
    QMainWindow window;
    auto* facade = new CrossToolbarBRX(&window);
    // The guarded pointer turns null when the toolbar is destroyed, which lets the test see the
    // deletion without touching freed memory.
    QPointer<FWToolbarBRX> fw = new FWToolbarBRX(&window);
    facade->CreateToolbar(fw, "empty", false, false, 0, 0, true, {});
    // No event loop runs in this test, so a deletion put off with deleteLater has to be delivered
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(fw.isNull());
    ASSERT_TRUE(facade->xMacToolbar());
    // An empty list still makes a native toolbar and attaches it to the window; it just has no
    // items.
    EXPECT_TRUE(facade->xMacToolbar()->xItems().isEmpty());
    EXPECT_EQ(facade->xMacToolbar()->parentWidget(), &window);
}

TEST(NativeToolbar, ItemWithOnlyASelectedIconGetsNoImageUntilHighlighted)
{
    auto item =
        Item::Make("btnX", "X", Variant(), PictureBRXPtr(), selectedIcon(), int32_t(Item::PushButton), true, false);
    QMainWindow window;
    auto* facade = new CrossToolbarBRX(&window);
    facade->CreateToolbar(nullptr, "t", false, false, 0, 0, true, {item, space(Item::Separator), space(Item::Space)});
    // The selected icon is not used in place of a missing normal one: while the item is not
    // highlighted, its image stays null.
    EXPECT_TRUE(facade->GetToolbarItemMac("btnX")->Image().isNull());
    // The flag is set straight on the item, past the facade, and the image is then asked for
    // directly, so the toolbar's refresh plays no part.
    item->Highlighted = true;
    EXPECT_EQ(NSToolbarBRX::CreateImageBRX(1, *item).toImage().pixel(0, 0), colourOf(selectedIcon(), 1));
    EXPECT_EQ(NSToolbarBRX::CreateImageBRX(2, *item).toImage().pixel(0, 0), colourOf(selectedIcon(), 2));
    // A scale of 0 falls back to the 1x picture instead of giving an empty image.
    EXPECT_EQ(NSToolbarBRX::CreateImageBRX(0, *item).toImage().pixel(0, 0), colourOf(selectedIcon(), 1));
    // A separator is a space on every system this emulates (10.7 and later).
    EXPECT_EQ(facade->xMacToolbar()->toolbarAllowedItemIdentifiers(),
              QStringList({"btnX", NSToolbarItemBRX::SpaceIdentifier, NSToolbarItemBRX::SpaceIdentifier}));
}

TEST(NativeToolbar, ToggleItemsKeepOneSelectedItem)
{
    QMainWindow window;
    auto* facade = new CrossToolbarBRX(&window);
    facade->CreateToolbar(nullptr, "t", false, false, 0, 0, true,
                          {push("btnOne", "One", Item::ToggleButton), push("btnTwo", "Two", Item::ToggleButton),
                           push("btnPush", "Push")});
    QStringList pressed;
    facade->events.Action = [&](const CrossToolbarItemBRXPtr& item) { pressed << item->Identifier; };
    NSToolbarBRX* bar = facade->xMacToolbar();
    // The tool buttons are found by object name, which is the item's identifier.
    auto click = [bar](const char* id) { bar->findChild<QToolButton*>(QLatin1String(id))->click(); };
    // Collecting every checked item, instead of asking about one, also catches two items checked
    // together or none at all.
    auto checked = [bar] {
        QStringList ids;
        for (NSToolbarItemBRX* item : bar->xItems())
            if (item->ToolAction()->isChecked()) ids << item->ItemIdentifier();
        return ids;
    };
    // Each click selects its item and unselects the other; clicking the selected
    // item again keeps it selected. A push item never changes the selection.
    const struct {
        const char* click;
        const char* selected;
    } steps[] = {{"btnOne", "btnOne"}, {"btnTwo", "btnTwo"}, {"btnTwo", "btnTwo"}, {"btnPush", "btnTwo"}};
    for (const auto& step : steps) {
        // Names the step in a failure message, as all steps share the same checks.
        SCOPED_TRACE(step.click);
        click(step.click);
        EXPECT_EQ(bar->SelectedItemIdentifier(), QString(step.selected));
        EXPECT_EQ(checked(), QStringList{step.selected});
        EXPECT_TRUE(facade->GetButtonPushed(step.selected));
    }
    // Clicking the item that is already selected still reports an action, so btnTwo appears twice.
    EXPECT_EQ(pressed, QStringList({"btnOne", "btnTwo", "btnTwo", "btnPush"}));
    // Code selects the same way.
    facade->SetButtonPushed("btnOne", true);
    EXPECT_EQ(checked(), QStringList{"btnOne"});
}

namespace {

// Writes each callback down as one line of text, so a test can compare the calls, their arguments
// and their order in one go.
struct RecordingInterface : ButtonInterfaceBRX {
    QStringList log;
    void ButtonPressed(const QString& identifier) override { log << "pressed " + identifier; }
    void DropDownMenuAction(QAction* toolItem, QAction* menuItem) override
    {
        log << "menu " + toolItem->objectName() + " " + menuItem->text();
    }
};

}  // namespace

TEST(FrameworkToolbar, ButtonsFromItems)
{
    FWToolbarBRX bar;
    RecordingInterface sink;
    // The toolbar holds a plain pointer to the sink, so the sink has to live for as long as
    // buttons can be clicked.
    bar.ButtonInterface = &sink;
    auto toggle = push("btnToggle", "A & B", Item::ToggleButton);
    // Pushed is set before the item is added, because AddItemBRX reads the item's state at that
    // moment.
    toggle->Pushed = true;
    auto pushed = push("btnPush", "Plain");
    pushed->Pushed = true;
    // This item has no normal icon, is disabled and carries a value, which covers the three cases
    // the other items leave out.
    auto noIcon = Item::Make("btnBare", "Bare", Variant(int32_t(4)), PictureBRXPtr(), selectedIcon(),
                             int32_t(Item::PushButton), false, false);
    for (const auto& item : {toggle, pushed, noIcon, space(Item::Separator), space(Item::Space), space()})
        bar.AddItemBRX(nullptr, *item);
    QAction* t = bar.ToolItem("btnToggle");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text(), "A && B");
    EXPECT_TRUE(t->isCheckable());
    EXPECT_TRUE(t->isChecked());
    EXPECT_FALSE(bar.ToolItem("btnPush")->isCheckable());  // a push item's Pushed is never applied
    EXPECT_TRUE(bar.ToolItem("btnBare")->icon().isNull());
    EXPECT_FALSE(bar.ToolItem("btnBare")->isEnabled());
    // The item's value travels as the action's data, wrapped in a QVariant, and has to come out
    // with type and content unchanged.
    EXPECT_EQ(bar.ToolItem("btnBare")->data().value<Variant>(), Variant(int32_t(4)));
    QStringList styles;
    for (QAction* a : bar.actions()) styles << a->property("toolStyle").toString();
    // The styles follow the order of adding: toggle 2, two push items 0, separator and space both
    // 5, flexible space 6.
    EXPECT_EQ(styles, QStringList({"2", "0", "0", "5", "5", "6"}));
    bar.findChild<QToolButton*>("btnPush")->click();
    EXPECT_EQ(sink.log, QStringList({"pressed btnPush"}));
}

// The overflow icons the style hands out late are the base style's own, and the
// style's other icons are untouched.
TEST(DeferredIconsStyle, OverflowIconsAreTheBaseStylesOnFirstUse)
{
    DeferredIconsStyle style;
    // The first two are the overflow icons; the OK button's icon stands for those the style passes
    // through.
    for (QStyle::StandardPixmap which : {QStyle::SP_ToolBarHorizontalExtensionButton,
                                         QStyle::SP_ToolBarVerticalExtensionButton, QStyle::SP_DialogOkButton}) {
        const QIcon deferred = style.standardIcon(which);
        const QIcon base = style.baseStyle()->standardIcon(which);
        // A platform style may have no icon for one of these, so the two must agree on being null
        // before sizes and pixels mean anything.
        EXPECT_EQ(deferred.isNull(), base.isNull()) << which;
        for (int size : {8, 16, 32}) {
            EXPECT_EQ(deferred.actualSize(QSize(size, size)), base.actualSize(QSize(size, size))) << which;
            EXPECT_EQ(deferred.pixmap(size).toImage(), base.pixmap(size).toImage()) << which << " " << size;
        }
    }
    // A tool bar made under the style has an overflow button with an icon.
    QMainWindow window;
    // setStyle does not take ownership. The style is declared before the window, so it is
    // destroyed after it and outlasts every widget using it.
    window.setStyle(&style);
    auto* bar = new NSToolbarBRX(QStringLiteral("bar"), &window);
    bar->setStyle(&style);
    window.addToolBar(bar);
    EXPECT_FALSE(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16).isNull());
}
