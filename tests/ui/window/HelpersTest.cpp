// Control helpers, the control size check, menu helpers, toolbar commands and
// the GUI's plain message box.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "core/prefs/CorePreferences.h"
#include "platform/core/values/PlatformHooks.h"
#include "platform/core/values/SystemLog.h"
#include "platform/gui/GuiPlatformHooks.h"
#include "platform/gui/MenuBarBRX.h"
#include "tests/fixtures/TempHome.h"
#include "ui/controls/CanvasBRX.h"
#include "ui/graphics/PictureBRX.h"
#include "ui/window/ContainerBRX.h"
#include "ui/window/CoreBasicUI.h"
#include "ui/window/ExtensionMenu.h"
#include "ui/window/ExtensionRectControl.h"
#include "ui/window/WindowBRX.h"
#include "ui/window/WindowToolbarBRX.h"

namespace {

// Without a meta-object of its own, the class name the framework reports is
// the base window's.
class wndSample : public WindowBRX {
public:
    wndSample()
    {
        // The tests keep this window on the stack or delete it themselves, so a close must not
        // free it.
        setAttribute(Qt::WA_DeleteOnClose, false);
        // The content widget gets no object name, and the paths expected below go straight from
        // the window's class to the control's own name.
        setCentralWidget(new QWidget(this));
    }
    QWidget* content() const { return centralWidget(); }
};

// Debug output on for the life of the object.
class DebugOutput {
public:
    // The initialiser list reads the old flag before the body sets it to true, so m_was holds the
    // state from before this object. The flag goes up before the preference is written.
    explicit DebugOutput(bool on) : m_was(CorePreferences::HasInitialized().load())
    {
        CorePreferences::HasInitialized() = true;
        CorePreferences::SetPrefsValue(QStringLiteral("ShowDebugMenu"), on, false);
    }
    // The preference is written while the store still counts as set up, and only then does the
    // flag return to its old state. The preference ends as false whatever it held before, so two
    // of these objects must not overlap: the end of the inner one would switch debug output off
    // for the outer one.
    ~DebugOutput()
    {
        CorePreferences::SetPrefsValue(QStringLiteral("ShowDebugMenu"), false, true);
        CorePreferences::HasInitialized() = m_was;
    }

private:
    bool m_was;
};

TEST(ExtensionRectControl, ClassMatchesThroughTheChainIgnoringCase)
{
    QCheckBox box;
    EXPECT_TRUE(ExtensionRectControl::ControlClassMatchesBRX(&box, QStringLiteral("QCheckBox")));
    EXPECT_TRUE(ExtensionRectControl::ControlClassMatchesBRX(&box, QStringLiteral("qabstractbutton")));
    EXPECT_TRUE(ExtensionRectControl::ControlClassMatchesBRX(&box, QStringLiteral("QWidget")));
    // QLabel is a sibling branch under QWidget, not an ancestor of QCheckBox, so sharing a base
    // class is not a match.
    EXPECT_FALSE(ExtensionRectControl::ControlClassMatchesBRX(&box, QStringLiteral("QLabel")));
}

TEST(ExtensionRectControl, PathRunsFromTheWindowClassDown)
{
    wndSample w;
    auto* lone = new QLabel(w.content());
    lone->setObjectName(QStringLiteral("lblLone"));
    auto* group = new QGroupBox(w.content());
    group->setObjectName(QStringLiteral("grpOptions"));
    auto* inner = new QCheckBox(group);
    inner->setObjectName(QStringLiteral("chkDeep"));
    EXPECT_EQ(ExtensionRectControl::PathToControlBRX(lone), QStringLiteral("WindowBRX.lblLone"));
    // A named control between the window and the target adds its own step to the path, here
    // grpOptions.
    EXPECT_EQ(ExtensionRectControl::PathToControlBRX(inner), QStringLiteral("WindowBRX.grpOptions.chkDeep"));
}

TEST(ExtensionRectControl, BestHeightGrowsWithWrappedText)
{
    QLabel label;
    label.setWordWrap(true);
    ExtensionRectControl::SetControlFontBRX(&label, QStringLiteral("System"));
    label.resize(347, 17);
    // Empty text measures 0, not the label's present height of 17.
    EXPECT_EQ(ExtensionRectControl::GetBestHeightBRX(&label), 0);
    label.setText(QStringLiteral("One line"));
    const int one = ExtensionRectControl::GetBestHeightBRX(&label);
    EXPECT_GT(one, 0);
    label.setText(QString(QStringLiteral("many words that wrap ")).repeated(20));
    // The text is 21 characters repeated 20 times, 420 in all, far more than three lines hold at a
    // width of 347. Comparing with the measured single line keeps the test free of any one font's
    // pixel height.
    EXPECT_GT(ExtensionRectControl::GetBestHeightBRX(&label), 3 * one);
    EXPECT_EQ(label.height(), 17);  // measuring changes nothing
}

TEST(ExtensionRectControl, BackingScaleFactorIsOneOrTwo)
{
    EXPECT_EQ(ExtensionRectControl::BackingScaleFactorBRX(nullptr), 1.0f);
    QWidget w;
    const float f = ExtensionRectControl::BackingScaleFactorBRX(&w);
    // Both values are exact in a float, so comparing with == is sound here.
    EXPECT_TRUE(f == 1.0f || f == 2.0f);
}

TEST(CoreBasicUIHelpers, ParentsEnabledLooksUpTheChain)
{
    wndSample w;
    auto* group = new QGroupBox(w.content());
    auto* button = new QPushButton(group);
    EXPECT_TRUE(CoreBasicUI::ParentsEnabledBRX(button));
    group->setEnabled(false);
    EXPECT_FALSE(CoreBasicUI::ParentsEnabledBRX(button));
    group->setEnabled(true);
    // The group is enabled again first, so the false that follows can only come from the button
    // itself: the control counts along with its parents.
    button->setEnabled(false);
    EXPECT_FALSE(CoreBasicUI::ParentsEnabledBRX(button));
    button->setEnabled(true);
    // Qt passes a window's disabling down, so isEnabled() is now false for the group and the
    // button as well. The expected true therefore has to come from the state below the window, not
    // from isEnabled() alone.
    w.setEnabled(false);  // the window itself is not asked
    EXPECT_TRUE(CoreBasicUI::ParentsEnabledBRX(button));
}

// Tab reaches every control on this desktop; only a home that stores the other
// system's keyboard-access setting with another mode than 3 keeps buttons out.
TEST(CoreBasicUIHelpers, ButtonsAcceptFocusFollowsKeyboardAccess)
{
    // This has to come before DebugOutput, which raises the flag and on its end puts back the
    // false set here. Locals end in reverse order, so that object also writes its last preference
    // while the temporary home still exists.
    CorePreferences::HasInitialized() = false;
    EXPECT_TRUE(CoreBasicUI::ButtonsAcceptFocus());  // store not set up yet
    fixtures::TempHome home;
    DebugOutput prefs(false);
    const QString global = QStringLiteral("Library/Preferences/.GlobalPreferences.plist");
    // Only a stored integer other than 3 gives false. A value of another type, such as the string
    // in the last row, counts like no value at all.
    const struct {
        const char* stored;  // the value element, or none
        bool accept;
    } cases[] = {{nullptr, true},
                 {"<integer>3</integer>", true},
                 {"<integer>0</integer>", false},
                 {"<integer>2</integer>", false},
                 {"<string>all</string>", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "not stored");
        // With nothing stored the file still holds a well-formed dictionary with an unrelated key,
        // so this row tests a missing key and not a missing or broken file.
        const QByteArray dict =
            c.stored ? QByteArray("<key>AppleKeyboardUIMode</key>") + c.stored : QByteArray("<key>Other</key><true/>");
        // The same file is rewritten on each pass, and the expected answers run true, true, false,
        // false, true. An answer remembered from an earlier pass would fail, so the setting has to
        // be read afresh on each call.
        home.writeFile(global, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + dict +
                                   "</dict></plist>\n");
        EXPECT_EQ(CoreBasicUI::ButtonsAcceptFocus(), c.accept);
    }
    CoreBasicUI::AskToRate();  // nothing at all
}

TEST(ExtensionMenuHelpers, AppendAndSeparator)
{
    QMenu menu;
    ExtensionMenu::AppendBRX(&menu, QStringLiteral("Reveal & Open"), QVariant(7), true, nullptr, true,
                             QStringLiteral("mnuReveal"), false, -1);
    ExtensionMenu::AddSeparatorBRX(&menu);
    QImage image(16, 16, QImage::Format_ARGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::red);
    auto icon = PictureBRX::Make(Picture::FromImage(image), nullptr);
    ExtensionMenu::AppendBRX(&menu, QStringLiteral("Copy"), QVariant(), false, icon, false, QStringLiteral("mnuCopy"),
                             true, 3);
    const QList<QAction*> items = menu.actions();
    ASSERT_EQ(items.size(), 3);
    // Qt takes a single ampersand in an action's text as the mark of a shortcut letter, so a
    // literal one has to be doubled.
    EXPECT_EQ(items[0]->text(), QStringLiteral("Reveal && Open"));
    EXPECT_EQ(items[0]->data().toInt(), 7);
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_TRUE(items[0]->icon().isNull());
    // An index of -1 stands for no index: the property is left unset instead of holding -1. The
    // last item, added with 3, does carry it.
    EXPECT_FALSE(items[0]->property("brxIndex").isValid());
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_FALSE(items[1]->isEnabled());
    EXPECT_FALSE(items[2]->isEnabled());
    EXPECT_FALSE(items[2]->icon().isNull());
    EXPECT_EQ(items[2]->objectName(), QStringLiteral("mnuCopy"));
    EXPECT_TRUE(MenuBarBRX::AutoEnable(items[2]));
    EXPECT_EQ(items[2]->property("brxIndex").toInt(), 3);
}

TEST(CoreBasicUIHelpers, AboutWindowIsOpenedOnceAndBroughtForward)
{
    int created = 0;
    CoreBasicUI::SetAboutWindowFactory([&created]() -> WindowBRX* {
        ++created;
        auto* about = new WindowBRX();
        about->setObjectName(QStringLiteral("wndAbout"));
        return about;
    });
    CoreBasicUI::ShowAboutWindow();
    // value(0) gives a null pointer on an empty list, which the assertion below turns into a clean
    // test failure instead of a bad read.
    WindowBRX* about = WindowBRX::WindowsFrontToBack().value(0);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->AnimationStyle(), 4);  // the utility-window style
    // A second window shown in front makes the next call prove something: the About window must
    // come back to the front while the factory's count stays at 1.
    auto* other = new WindowBRX();
    other->Show(false);
    CoreBasicUI::ShowAboutWindow();
    EXPECT_EQ(created, 1);
    EXPECT_EQ(WindowBRX::WindowsFrontToBack().value(0), about);
    // The factory holds a reference to the local counter, so it must be removed before this
    // function returns.
    CoreBasicUI::SetAboutWindowFactory(nullptr);
    about->close();
    other->close();
}

// --- control size check

struct SizeCase {
    const char* name;
    // Builds the control under the given parent, which then owns it.
    std::function<QWidget*(QWidget* parent)> make;
    bool reported;
    // Text the single log line must contain; it is read only when a report is expected, so the
    // silent cases leave it empty.
    const char* fragment;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of SizeCase; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

// A size of 0 leaves the size to the named font, while another value sets it outright. The cases
// rely on this: a System label 34 high passes with 0 and is reported with 20.
QLabel* label(QWidget* parent, const QString& font, double size, int height, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("lblInfo"));
    l->setWordWrap(true);
    ExtensionRectControl::SetControlFontBRX(l, font, size);
    l->setGeometry(10, 10, 300, height);
    return l;
}

// T needs a constructor that takes only a parent widget. The height is the figure under test;
// position and width are the same for each control.
template <class T>
T* sized(QWidget* parent, const char* name, int height, const QString& font = QStringLiteral("System"))
{
    auto* c = new T(parent);
    c->setObjectName(QLatin1String(name));
    ExtensionRectControl::SetControlFontBRX(c, font);
    c->setGeometry(10, 10, 120, height);
    return c;
}

class SizeCheckTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeCheckTest, ReportsOnlyWhatDiffersFromTheStandard)
{
    const SizeCase& c = GetParam();
    // Debug output and the log capture must both be in place before the check runs, or a report
    // would be missed.
    DebugOutput debug(true);
    SystemLog::Capture log;
    wndSample w;
    QWidget* control = c.make(w.content());
    WindowBRX::DebugCheckControlHeightsMacBRX(control);
    const QStringList lines = log.lines();
    if (!c.reported) {
        EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
        return;
    }
    // A hard assertion, because the lines below read the first entry and would run past the end of
    // an empty list.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QLatin1String(c.fragment))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Invalid Control Height (is: ")));
}

// The fragments give the expected height only where it is fixed, such as 20 for a check box or 19
// for a small popup. For a System label of 30 the fragment stops before the number, which depends
// on the font. The function at the end turns each name into part of the test's name, so names must
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SizeCheckTest,
    ::testing::Values(
        SizeCase{"SystemLabelTwoLinesAllowed", [](QWidget* p) { return label(p, "System", 0, 34, "short"); }, false,
                 ""},
        SizeCase{"SystemLabelOddHeight", [](QWidget* p) { return label(p, "System", 0, 30, "short"); }, true,
                 "(is: 30; should be: "},
        SizeCase{"LabelPathAndContents", [](QWidget* p) { return label(p, "System", 0, 30, "short"); }, true,
                 ") on WindowBRX.lblInfo; Contents: short"},
        SizeCase{"ExplicitSizeNoAllowance", [](QWidget* p) { return label(p, "System", 20, 34, "x"); }, true, "is: 34"},
        SizeCase{"EmptyLabelEndsWithContents", [](QWidget* p) { return label(p, "SmallSystem", 0, 13, ""); }, true,
                 "should be: 0) on WindowBRX.lblInfo; Contents: "},
        SizeCase{"CheckBox22", [](QWidget* p) { return sized<QCheckBox>(p, "chkA", 22); }, true, "should be: 20"},
        SizeCase{"CheckBox20", [](QWidget* p) { return sized<QCheckBox>(p, "chkA", 20); }, false, ""},
        SizeCase{"PopupSmall20", [](QWidget* p) { return sized<QComboBox>(p, "popA", 20, "SmallSystem"); }, true,
                 "should be: 19"},
        SizeCase{"PopupSystem20", [](QWidget* p) { return sized<QComboBox>(p, "popA", 20); }, false, ""},
        SizeCase{"PushButtonSystemAnyHeight", [](QWidget* p) { return sized<QPushButton>(p, "btnA", 31); }, false, ""},
        SizeCase{"PushButtonSmall", [](QWidget* p) { return sized<QPushButton>(p, "btnA", 22, "SmallSystem"); }, true,
                 "should be: 19"},
        SizeCase{"CanvasNever", [](QWidget* p) { return sized<CanvasBRX>(p, "cvsA", 3); }, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SizeCheck, SilentWithDebugOutputOffAndChangesNothing)
{
    DebugOutput debug(false);
    SystemLog::Capture log;
    wndSample w;
    // A height of 22 is one the check reports when debug output is on, so the silence below is due
    // to the switch and not to a fitting height.
    auto* box = sized<QCheckBox>(w.content(), "chkA", 22);
    WindowBRX::AdjustControlHeightForWin32BRX(box);
    WindowBRX::DebugCheckControlHeightsMacBRX(box);
    w.EnsureOpenBRX();
    auto* pane = new ContainerBRX(w.content());
    sized<QCheckBox>(pane, "chkB", 22);
    pane->EnsureOpenBRX();
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(box->height(), 22);
}

TEST(SizeCheck, WindowAndContainerCheckTheirControlsWhenTheyOpen)
{
    DebugOutput debug(true);
    SystemLog::Capture log;
    auto* w = new wndSample();
    sized<QCheckBox>(w->content(), "chkWindow", 22);
    auto* pane = new ContainerBRX(w->content());
    pane->setObjectName(QStringLiteral("ctnPane"));
    sized<QCheckBox>(pane, "chkPane", 22);
    bool openSeenAfterCheck = false;
    // Two lines are expected by the time the handler runs: one for the window's own box and one
    // for the box in the container. The container is never opened here by hand, so opening the
    // window has to reach it too.
    w->events.Open = [&] { openSeenAfterCheck = log.lines().size() == 2; };
    w->EnsureOpenBRX();
    EXPECT_TRUE(openSeenAfterCheck);
    EXPECT_TRUE(log.contains(QStringLiteral("on WindowBRX.chkWindow")));
    EXPECT_TRUE(log.contains(QStringLiteral("on WindowBRX.ctnPane.chkPane")));
    // The handler refers to locals of this test, and the window does not delete itself on close,
    // so it is deleted here while they still exist.
    delete w;
}

TEST(PositioningLog, CompletionIsLoggedOnlyWithDebugOutput)
{
    wndSample w;
    {
        // The inner block ends this object before the next one begins, as its end switches debug
        // output off.
        DebugOutput debug(false);
        SystemLog::Capture log;
        w.PositioningComplete();
        EXPECT_FALSE(log.contains(QStringLiteral("WindowBRX.PositioningComplete")));
    }
    DebugOutput debug(true);
    SystemLog::Capture log;
    w.PositioningComplete();
    EXPECT_TRUE(log.contains(QStringLiteral("WindowBRX.PositioningComplete")));
}

// --- toolbar commands

class FakeToolbar : public QWidget, public WindowToolbarBRX {
public:
    using QWidget::QWidget;
    // The toolbar's whole state, which the window reads and changes through the overrides and the
    // test sets and checks directly.
    bool visible = true;
    bool customizable = false;
    int customizations = 0;
    bool ToolbarVisibleBRX() const override { return visible; }
    void SetToolbarVisibleBRX(bool v) override { visible = v; }
    bool ToolbarIsCustomizableBRX() const override { return customizable; }
    void ShowToolbarCustomizationBRX() override { ++customizations; }
    int32_t ToolbarViewSizeBRX() const override { return 1; }
    int32_t ToolbarViewModeBRX() const override { return 1; }
};

TEST(ToolbarCommands, MenuTextFollowsTheToolbarAndWindowsWithoutOneStayQuiet)
{
    MenuBarBRX bar;
    QMenu* view = bar.AddMenu(QStringLiteral("ViewMenu"), QStringLiteral("&View"), true);
    QAction* hideShow = bar.AddItem(view, QStringLiteral("ViewHideShowToolbar"), QStringLiteral("Show Toolbar"));
    QAction* customize =
        bar.AddItem(view, QStringLiteral("ViewCustomizeToolbar"), QStringLiteral("Customize Toolbar..."));
    // Starts hidden, so that its later appearance can only come from EnableMenuItemsBRX.
    customize->setVisible(false);

    wndSample plain;
    plain.EnableMenuItemsBRX();
    EXPECT_EQ(hideShow->text(), QStringLiteral("Show Toolbar"));
    EXPECT_FALSE(hideShow->isEnabled());
    // Both commands return true even with no toolbar to act on.
    EXPECT_TRUE(plain.ViewHideShowToolbar());
    EXPECT_TRUE(plain.ViewCustomizeToolbar());

    wndSample w;
    // Being a child of the window is the only link made here between the toolbar and the window.
    auto* toolbar = new FakeToolbar(&w);
    w.EnableMenuItemsBRX();
    EXPECT_EQ(hideShow->text(), QStringLiteral("Hide Toolbar"));
    EXPECT_TRUE(hideShow->isEnabled());
    EXPECT_FALSE(customize->isVisible());
    EXPECT_TRUE(w.ViewHideShowToolbar());
    EXPECT_FALSE(toolbar->visible);
    // The command changes only the toolbar; the menu text is compared after the items have been
    // enabled again, which brings it up to date.
    w.EnableMenuItemsBRX();
    EXPECT_EQ(hideShow->text(), QStringLiteral("Show Toolbar"));
    toolbar->customizable = true;
    w.EnableMenuItemsBRX();
    EXPECT_TRUE(customize->isVisible());
    EXPECT_TRUE(customize->isEnabled());
    w.ViewCustomizeToolbar();
    EXPECT_EQ(toolbar->customizations, 1);
}

// --- the framework's plain message box

TEST(GuiPlatformHooks, PlainMessageBoxShowsPlainTextAndWaitsForOk)
{
    GuiPlatformHooks::Install();
    QString shownText;
    Qt::TextFormat format = Qt::AutoText;
    // Queued before the call below because that call waits until the box is closed. The timer
    // fires inside that wait, copies what the box shows and then clicks OK; without the click the
    // test would hang.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                shownText = box->text();
                format = box->textFormat();
                box->button(QMessageBox::Ok)->click();
            }
    });
    PlatformHooks::ShowPlainMessageBox(QStringLiteral("<b>/tmp/x</b>"));
    // The hooks belong to the whole process, so they are cleared for the tests that follow.
    PlatformHooks::SetPlainMessageBox(nullptr);
    PlatformHooks::SetBeep(nullptr);
    EXPECT_EQ(shownText, QStringLiteral("<b>/tmp/x</b>"));
    // The tags must reach the user as typed; under Qt::AutoText the same string would be taken for
    // rich text and show a bold path.
    EXPECT_EQ(format, Qt::PlainText);
}

}  // namespace
