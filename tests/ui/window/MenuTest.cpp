// The menu bar model: enabling pass, routing, shortcuts and the Window menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include "tests/ui/window/WindowTestSupport.h"

#include <memory>

#include "platform/gui/MenuBarBRX.h"
#include "ui/msgbox/MsgBoxBRX.h"
#include "ui/msgbox/wndMsgBox.h"
#include "ui/window/CoreBasicUI.h"
#include "ui/window/WindowBRX.h"

namespace {

// The parts of the application's menu bar that the window layer serves.
class MenuTest : public ::testing::Test {
protected:
    // Gives every test a fresh bar holding just the File and Window items the tests ask about.
    // WindowMinimize, WindowZoom and the others get no handler here, so what a test sees of them
    // comes from the bar and the front window.
    void SetUp() override
    {
        bar = std::make_unique<MenuBarBRX>();
        QMenu* file = bar->AddMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"));
        bar->AddItem(file, QStringLiteral("FileClose"), QStringLiteral("Close Window"), QStringLiteral("Cmd+W"));
        bar->AddSeparator(file, QStringLiteral("FileDivider1"));
        // The final true marks an item that enables itself. FileQuit therefore stays on after a
        // pass with no window open, while FileClose, added without it, goes off.
        bar->AddItem(file, QStringLiteral("FileQuit"), QStringLiteral("Quit Purgelane"), QStringLiteral("Cmd+Q"), true);
        QMenu* window = bar->AddMenu(QStringLiteral("WindowMenu"), QStringLiteral("&Window"));
        bar->AddItem(window, QStringLiteral("WindowMinimize"), QStringLiteral("Mi&nimize"), QStringLiteral("Cmd+M"));
        bar->AddItem(window, QStringLiteral("WindowZoom"), QStringLiteral("Zoom"));
        bar->AddItem(window, QStringLiteral("WindowBringAlltoFront"), QStringLiteral("Bring All to Front"));
        bar->AddSeparator(window, QStringLiteral("WindowDivider5"));
        // The design item of the window list. It has no text and stays hidden, and the items made
        // for open windows share its name, so Items("WindowArray") returns it first and the
        // windows after it.
        bar->AddItem(window, QStringLiteral("WindowArray"), QString());
        bar->SetApplicationEnabler([] { CoreBasicUI::CreateWindowMenuEnable(); });
        bar->DefaultApplicationTarget().AddMenuHandler(QStringLiteral("WindowArray"),
                                                       &CoreBasicUI::ShowWindowOfMenuItem);
        // Both are static and outlive the bar of the previous test. Resetting them makes the list
        // start empty for the new bar.
        CoreBasicUI::WindowMenuSetup() = false;
        CoreBasicUI::xWindowMenuItems().clear();
    }

    void TearDown() override
    {
        // Windows go first, while the bar they may still call on exists; only then is the bar
        // destroyed.
        CloseAllWindowsForTest();
        bar.reset();
    }

    // Shows a titled window, which lands in front of those shown before it. The caller does not
    // own it: TearDown closes it, and a test that closes it earlier must watch it through a
    // QPointer.
    WindowBRX* document(const QString& title)
    {
        auto* w = new WindowBRX();
        w->setWindowTitle(title);
        w->resize(300, 200);
        w->Show(false);
        return w;
    }

    // Visible window items in menu order, with " *" added to a checked one, so one list comparison
    // covers text, order and check mark. The hidden design item is left out.
    QStringList listedTitles() const
    {
        QStringList titles;
        for (QAction* a : bar->Items(QStringLiteral("WindowArray")))
            if (a->isVisible()) titles << a->text() + (a->isChecked() ? QStringLiteral(" *") : QString());
        return titles;
    }

    // The name must exist: Item gives null for an unknown one, and the result is used unchecked.
    bool enabled(const char* name) const { return bar->Item(QLatin1String(name))->isEnabled(); }

    std::unique_ptr<MenuBarBRX> bar;
};

TEST_F(MenuTest, ItemsAreFoundByNameAndMissingOnesGiveNothing)
{
    // Lookup ignores case, so "fileclose" finds FileClose.
    EXPECT_NE(bar->Item(QStringLiteral("fileclose")), nullptr);
    EXPECT_EQ(bar->Item(QStringLiteral("HelpAbout")), nullptr);
    EXPECT_EQ(bar->Item(QStringLiteral("FileClose"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+W")));
    EXPECT_EQ(MenuBarBRX::MenuOf(bar->Item(QStringLiteral("WindowZoom"))), bar->Menu(QStringLiteral("WindowMenu")));
    EXPECT_EQ(MenuBarBRX::Instance(), bar.get());
}

TEST_F(MenuTest, DesignShortcutsBecomeControlShortcuts)
{
    QMenu* view = bar->AddMenu(QStringLiteral("ViewMenu"), QStringLiteral("&View"), true);
    const struct {
        const char* design;
        const char* qt;
    } cases[] = {{"Cmd+|", "Ctrl+|"}, {"Cmd+,", "Ctrl+,"}, {"Cmd+?", "Ctrl+?"}, {"Cmd+Q", "Ctrl+Q"}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.design);
        // All five items get the same name, so the checks use the returned action; a lookup by
        // name could not tell them apart.
        QAction* a = bar->AddItem(view, QStringLiteral("Item"), QStringLiteral("x"), QLatin1String(c.design));
        EXPECT_EQ(a->shortcut(), QKeySequence::fromString(QLatin1String(c.qt), QKeySequence::PortableText));
        // Without this, a shortcut that parsed to nothing on both sides would pass the comparison
        // above. Only the empty design text may give an empty shortcut.
        EXPECT_EQ(a->shortcut().isEmpty(), QByteArray(c.qt).isEmpty());
    }
}

TEST_F(MenuTest, EnablingPassRunsBeforeAMenuShows)
{
    document(QStringLiteral("Purgelane - Apps"));
    const int before = bar->EnablingPassCount();
    // Emitting the signal by hand stands for opening the menu, with no popup to close afterwards.
    // It must cause exactly one pass.
    emit bar->Menu(QStringLiteral("WindowMenu"))->aboutToShow();
    EXPECT_EQ(bar->EnablingPassCount(), before + 1);
    // "Purgelane - Apps" is listed as "Apps", because the leading application name is dropped, and
    // it is starred as the front window.
    EXPECT_EQ(listedTitles(), QStringList{"Apps *"});
    // The main window shows the same model in a menu bar of its own.
    auto* main = document(QStringLiteral("Main"));
    QMenuBar* menuBar = bar->CreateMenuBarWidget(main);
    // One entry each for FileMenu and WindowMenu. The second must hold the very same QMenu object,
    // so that enabling and the window list show up in both places.
    ASSERT_EQ(menuBar->actions().size(), 2);
    EXPECT_EQ(menuBar->actions()[1]->menu(), bar->Menu(QStringLiteral("WindowMenu")));
}

TEST_F(MenuTest, EnablingPassStartsFromTheItemsOwnRule)
{
    // Everything is switched on first, so a disabled item below proves that the pass turned it
    // off.
    for (QAction* a : bar->AllItems()) a->setEnabled(true);
    bar->RunEnablingPass();  // no window open
    EXPECT_FALSE(enabled("FileClose"));
    EXPECT_FALSE(enabled("WindowMinimize"));
    EXPECT_FALSE(enabled("WindowZoom"));
    EXPECT_FALSE(enabled("WindowBringAlltoFront"));
    EXPECT_TRUE(enabled("FileQuit"));  // enables itself
}

TEST_F(MenuTest, TextEditingItemsNeedATextControlWithTheFocus)
{
    QMenu* edit = bar->AddMenu(QStringLiteral("EditMenu"), QStringLiteral("&Edit"));
    QAction* copy =
        bar->AddItem(edit, QStringLiteral("EditCopy"), QStringLiteral("&Copy"), QStringLiteral("Cmd+C"), true);
    WindowBRX* w = document(QStringLiteral("Form"));
    auto* content = new QWidget(w);
    w->setCentralWidget(content);
    auto* field = new QLineEdit(QStringLiteral("some text"), content);
    auto* button = new QPushButton(QStringLiteral("OK"), content);
    button->move(0, 40);
    // Qt leaves children hidden when they are created under a window already on screen. Showing
    // the content also shows the field and the button, which must be visible to take the focus.
    content->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    button->setFocus();
    bar->RunEnablingPass();
    // Copy enables itself just as FileQuit does, yet stays off while a button has the focus. The
    // rule for text editing items comes on top of the item's own.
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(enabled("FileQuit"));
    field->setFocus();
    bar->RunEnablingPass();
    EXPECT_TRUE(copy->isEnabled());
    // Nobody handles it: the field's own editing does.
    QAction* selectAll =
        bar->AddItem(edit, QStringLiteral("EditSelectAll"), QStringLiteral("Select &All"), QString(), true);
    bar->RunEnablingPass();
    EXPECT_TRUE(bar->Dispatch(selectAll));
    EXPECT_EQ(field->selectedText(), QStringLiteral("some text"));
}

TEST_F(MenuTest, FrontWindowEnablesWhatItsButtonsAllow)
{
    WindowBRX* w = document(QStringLiteral("Alpha"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    bar->RunEnablingPass();
    EXPECT_TRUE(enabled("FileClose"));
    EXPECT_TRUE(enabled("WindowMinimize"));
    EXPECT_TRUE(enabled("WindowZoom"));
    w->SetHasCloseBoxBRX(false);
    w->SetHasMinimizeBoxBRX(false);
    // The pass looks at the front window, so w must be active again after its buttons changed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    bar->RunEnablingPass();
    EXPECT_FALSE(enabled("FileClose"));
    EXPECT_FALSE(enabled("WindowMinimize"));
    EXPECT_TRUE(enabled("WindowZoom"));
}

TEST_F(MenuTest, ShortcutsReachTheWindowThroughTheRouting)
{
    WindowBRX* keep = document(QStringLiteral("Stays"));
    WindowBRX* w = document(QStringLiteral("Closes"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // Closing may delete the window at once or later. The guard becomes null in the first case,
    // and ClosedForSureBRX tells in the second.
    QPointer<WindowBRX> guard(w);
    QTest::keyClick(w, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(w->IsMinimizedBRX());
    // Keys need an active window, so the minimised one is restored and shown before the next
    // shortcut.
    w->setWindowState(Qt::WindowNoState);
    w->Show(false);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(guard.isNull() || guard->ClosedForSureBRX);
    EXPECT_FALSE(keep->ClosedForSureBRX);
}

TEST_F(MenuTest, ShortcutsAreRefusedWithoutTheWindowsButtons)
{
    WindowBRX* w = document(QStringLiteral("No buttons"));
    w->SetHasCloseBoxBRX(false);
    w->SetHasMinimizeBoxBRX(false);
    w->Show(false);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    int closeAttempts = 0;
    // Counting here tells a shortcut that was refused outright from one that started to close the
    // window and was stopped later.
    w->events.CancelClose = [&](bool) {
        ++closeAttempts;
        return false;
    };
    // Qt ignores the shortcut of a disabled action. Forcing both items on makes the refusal depend
    // on the window's own buttons.
    bar->Item(QStringLiteral("FileClose"))->setEnabled(true);  // left over from another window
    bar->Item(QStringLiteral("WindowMinimize"))->setEnabled(true);
    QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(closeAttempts, 0);
    EXPECT_FALSE(w->ClosedForSureBRX);
    EXPECT_FALSE(w->IsMinimizedBRX());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(MenuTest, MessageWindowClosesWithCloseWindow)
{
    // This message window has a close box, unlike the modal and sheet kinds, so Close Window
    // applies to it.
    auto* box = new wndMsgBox();
    CoreBasicUI::MsgBoxBRX_Setup(box->ctnMsgBox(), QStringLiteral("Hello"), false);
    box->Show(false);
    ASSERT_TRUE(QTest::qWaitForWindowActive(box));
    QPointer<WindowBRX> guard(box);
    QTest::keyClick(box, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(guard.isNull() || guard->ClosedForSureBRX);
}

// A control and a window that record which of them was asked.
class RoutingField : public QLineEdit, public MenuCommandTarget {
public:
    using QLineEdit::QLineEdit;
};

TEST_F(MenuTest, CommandsTravelFromControlToWindowToApplication)
{
    QMenu* edit = bar->AddMenu(QStringLiteral("EditMenu"), QStringLiteral("&Edit"));
    QAction* item = bar->AddItem(edit, QStringLiteral("EditSelectAll"), QStringLiteral("Select &All"), QString(), true);
    WindowBRX* w = document(QStringLiteral("Form"));
    auto* content = new QWidget(w);
    w->setCentralWidget(content);
    auto* field = new RoutingField(content);
    field->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);

    QStringList asked;
    // The handlers read these by reference, so each dispatch below can change who takes the
    // command without registering again.
    bool controlTakes = true, windowTakes = true;
    field->AddMenuHandler(QStringLiteral("EditSelectAll"), std::function<bool()>([&] {
                              asked << QStringLiteral("control");
                              return controlTakes;
                          }));
    w->AddMenuHandler(QStringLiteral("EditSelectAll"), std::function<bool()>([&] {
                          asked << QStringLiteral("window");
                          return windowTakes;
                      }));
    bar->DefaultApplicationTarget().AddMenuHandler(QStringLiteral("EditSelectAll"), std::function<bool()>([&] {
                                                       asked << QStringLiteral("application");
                                                       return true;
                                                   }));
    // Dispatch refuses a disabled item, so the pass has to enable it first.
    bar->RunEnablingPass();
    EXPECT_TRUE(bar->Dispatch(item));
    controlTakes = false;
    EXPECT_TRUE(bar->Dispatch(item));
    windowTakes = false;
    EXPECT_TRUE(bar->Dispatch(item));
    // A handler that returns false hands the command on. The three dispatches ask one, two and
    // three targets in turn, which makes six entries.
    EXPECT_EQ(asked, (QStringList{"control", "control", "window", "control", "window", "application"}));

    // A disabled item goes nowhere.
    asked.clear();
    item->setEnabled(false);
    EXPECT_FALSE(bar->Dispatch(item));
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(MenuTest, WindowMenuListsDocumentWindowsFrontToBack)
{
    document(QStringLiteral("Purgelane - Uninstall"));
    WindowBRX* report = document(QStringLiteral("Report from Purgelane - x"));
    auto* hidden = new WindowBRX();
    hidden->setWindowTitle(QStringLiteral("Hidden"));
    auto* floater = new WindowBRX(WindowBRX::FloatingWindow);
    floater->setWindowTitle(QStringLiteral("Floater"));
    floater->Show(false);
    WindowBRX* prefs = document(QStringLiteral("Preferences"));
    // Set after the window is already shown: the flag counts when the list is built, not when the
    // window opens.
    prefs->IncludeInWindowMenu = false;
    WindowBRX* amp = document(QStringLiteral("Tom & Jerry"));

    CoreBasicUI::CreateWindowMenuEnable();
    // The front window (Tom & Jerry) is checked; the design item stays hidden.
    EXPECT_EQ(listedTitles(), (QStringList{"Tom && Jerry *", "Report from Purgelane - x", "Uninstall"}));
    EXPECT_FALSE(bar->Items(QStringLiteral("WindowArray")).first()->isVisible());
    EXPECT_TRUE(enabled("WindowBringAlltoFront"));

    // Two passes in a row leave one item per window.
    bar->RunEnablingPass();
    bar->RunEnablingPass();
    EXPECT_EQ(listedTitles().size(), 3);
    // Three window items plus the hidden design item.
    EXPECT_EQ(bar->Items(QStringLiteral("WindowArray")).size(), 4);

    // Choosing an item brings that window forward.
    QAction* reportItem = nullptr;
    // An item carries the handle of its window as data, so the match does not depend on the
    // shortened and escaped title.
    for (QAction* a : bar->Items(QStringLiteral("WindowArray")))
        if (a->data().toInt() == report->HandleBRX()) reportItem = a;
    ASSERT_NE(reportItem, nullptr);
    reportItem->trigger();
    EXPECT_EQ(WindowBRX::WindowsFrontToBack().value(0), report);
    bar->RunEnablingPass();
    EXPECT_EQ(listedTitles().value(0), QStringLiteral("Report from Purgelane - x *"));
    (void)amp;
}

TEST_F(MenuTest, UnlistedOrMinimisedFrontWindowChecksNothing)
{
    WindowBRX* doc = document(QStringLiteral("Purgelane - Leftovers"));
    auto* box = new wndMsgBox();
    CoreBasicUI::MsgBoxBRX_Setup(box->ctnMsgBox(), QStringLiteral("Hello"), false);
    box->Show(false);
    QCoreApplication::processEvents();  // the box's Open takes it off the list
    CoreBasicUI::CreateWindowMenuEnable();
    // The message box is in front but not listed, so no item gets the check mark; it does not fall
    // to the next window.
    EXPECT_EQ(listedTitles(), QStringList{"Leftovers"});
    box->close();

    doc->Show(false);
    doc->MinimizeBRX();
    bar->RunEnablingPass();
    EXPECT_EQ(listedTitles(), QStringList{"Leftovers"});
    // A minimised window keeps its place in the list, but as the only window left it gives nothing
    // to bring forward.
    EXPECT_FALSE(enabled("WindowBringAlltoFront"));
}

TEST_F(MenuTest, WithoutAMenuBarNothingFails)
{
    // Destroyed before the window is made, so showing, enabling and list building all run with no
    // bar. The reset in TearDown then finds an empty pointer, which is harmless.
    bar.reset();
    WindowBRX* w = document(QStringLiteral("Alone"));
    w->EnableMenuItemsBRX();
    CoreBasicUI::CreateWindowMenuEnable();
    EXPECT_TRUE(w->isVisible());
}

}  // namespace
