// The single-line text field with its own history: typing, undo, the key filter,
// normalising, the context menu and the menu bar's enabling.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>

#include "platform/core/values/PlatformHooks.h"
#include "tests/ui/controls/ControlTestSupport.h"
#include "tests/ui/controls/TextControlTestSupport.h"
#include "tests/ui/window/WindowTestSupport.h"
#include "ui/controls/SpeechServiceBRX.h"
#include "ui/controls/TextFieldUndo.h"

namespace {

using textcontrols::PopupStandIn;

// Puts the field and a plain button on one form under a menu bar, so a test can move the focus off
// the field and ask the bar what it then offers. The raw pointers are not deleted here: Qt
// destroys the field and the button with their parent, and the fixture itself owns just the bar.
class TextFieldUndoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bar = textcontrols::MakeMenuBar();
        window = textcontrols::MakeForm(&content);
        field = new TextFieldUndo(content);
        other = new QPushButton(QStringLiteral("OK"), content);
        other->move(0, 60);
        field->show();
        other->show();
        // Keyboard focus needs an active window. If this wait fails, the fatal failure in SetUp
        // keeps the test body from running with a field that could never get the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        field->events.Action = [this] { ++actions; };
    }
    void TearDown() override
    {
        // The windows are closed while the menu bar still exists; the bar goes last.
        CloseAllWindowsForTest();
        bar.reset();
    }

    // ASSERT_TRUE returns from the function it stands in, so this helper and leaveField must
    // return void, and a failure ends the helper but not the test that called it.
    void focusField()
    {
        // The reason matters: on a tab reason a QLineEdit selects its whole text, and the next
        // typed key would replace the text instead of adding to it.
        field->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(field->HasFocus);
    }
    // Moves the focus to the button, which is what sets off the field's normalising in the tests
    // below.
    void leaveField()
    {
        other->setFocus(Qt::TabFocusReason);
        ASSERT_FALSE(field->HasFocus);
    }
    // Runs the enabling pass first so that the item's state fits the present focus and text. The
    // result is false for an unknown name, otherwise what Dispatch reports. True does not mean
    // that the text changed: EditClear without a selection gives true as well.
    bool menuCommand(const char* name)
    {
        bar->RunEnablingPass();
        QAction* item = bar->Item(QLatin1String(name));
        return item && bar->Dispatch(item);
    }
    // Reads the item as it stands and runs no enabling pass, so a test calls RunEnablingPass after
    // changing focus, text or selection. The name has to be one the bar knows.
    bool enabled(const char* name) { return bar->Item(QLatin1String(name))->isEnabled(); }
    void chooseFromContextMenu(const QString& caption)
    {
        PopupStandIn popup(caption);
        textcontrols::RightClick(field);
        ASSERT_EQ(popup.shown, 1);
    }

    std::unique_ptr<MenuBarBRX> bar;
    WindowBRX* window = nullptr;
    QWidget* content = nullptr;
    TextFieldUndo* field = nullptr;
    QPushButton* other = nullptr;
    int actions = 0;
};

// Each step acts on a focused field and is followed by the text it leaves.
// "type:x" types keys, "set:x" sets the text by code, "paste:x" pastes through
// the context menu, "undo" uses the Edit menu, "undokey" and "redokey" the keys.
struct HistoryCase {
    const char* name;
    // The text the history starts from; undo can't go behind it.
    const char* initial;
    std::vector<std::pair<const char*, const char*>> steps;
    // Action events expected over the whole run of steps. The case with the pasted line end
    // expects 2, one for the removal at the paste and one for the removal at the first undo.
    int actions;
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const HistoryCase& c, std::ostream* os)
{
    *os << c.name;
}

// Joins the fixture with a parameter, so the test body reaches both the field and GetParam(). The
// suites further down are built the same way.
class HistoryCases : public TextFieldUndoTest, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(HistoryCases, StepsLeaveTheseTexts)
{
    const HistoryCase& c = GetParam();
    // Filled before the reset, so that the initial text becomes the oldest entry. In the other
    // order an undo could go back to the empty field.
    field->setText(QString::fromUtf8(c.initial));
    window->ResetUndo();  // as a form does after filling itself
    focusField();
    for (const auto& [step, expected] : c.steps) {
        const QString s = QString::fromUtf8(step);
        // Takes all that follows the first colon, so an argument may hold colons itself. A step
        // without a colon, such as "undo", gets an empty argument.
        const QString arg = s.section(QLatin1Char(':'), 1);
        if (s.startsWith(QLatin1String("type:"))) {
            QTest::keyClicks(field, arg);
        } else if (s.startsWith(QLatin1String("set:"))) {
            field->setText(arg);
        } else if (s.startsWith(QLatin1String("paste:"))) {
            // The steps spell line ends as a backslash and a letter, which keeps the failure
            // message on one line. Here they become the real characters: "abc\\r\\n" in the table
            // reaches the clipboard as abc, carriage return, line feed.
            QApplication::clipboard()->setText(QString(arg)
                                                   .replace(QLatin1String("\\r"), QLatin1String("\r"))
                                                   .replace(QLatin1String("\\n"), QLatin1String("\n")));
            chooseFromContextMenu(QStringLiteral("Paste"));
        } else if (s == QLatin1String("undo")) {
            // The result is ignored on purpose, as some steps ask for an undo with nothing left to
            // undo and expect the text to stay.
            menuCommand("EditUndo");
        } else if (s == QLatin1String("undokey")) {
            QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        } else if (s == QLatin1String("redokey")) {
            // There is no redo, so the expected text after this key is the one before it.
            QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        }
        EXPECT_EQ(field->text(), QString::fromUtf8(expected)) << "after " << step;
    }
    EXPECT_EQ(actions, c.actions);
}

// Undo goes one key at a time: "de" typed after "abc" takes two undos to remove. Setting "ABC"
// over "abc" changes the text but adds no entry, so the undo after it has nothing to go back to.
// In the paste case the history holds the empty text and the pasted text with its line end; the
// first undo returns to the latter, which is stripped to "abc" again, and the second reaches the
// empty text.
INSTANTIATE_TEST_SUITE_P(
    TextField, HistoryCases,
    ::testing::Values(HistoryCase{"TypingThenUndo",
                                  "abc",
                                  {{"undo", "abc"},
                                   {"type:d", "abcd"},
                                   {"type:e", "abcde"},
                                   {"undo", "abcd"},
                                   {"undo", "abc"},
                                   {"undo", "abc"}},
                                  0},
                      HistoryCase{"KeysUseTheOwnHistoryAndThereIsNoRedo",
                                  "abc",
                                  {{"type:de", "abcde"}, {"undokey", "abcd"}, {"redokey", "abcd"}, {"undokey", "abc"}},
                                  0},
                      HistoryCase{"LetterCaseAloneRecordsNoStep", "abc", {{"set:ABC", "ABC"}, {"undo", "ABC"}}, 0},
                      HistoryCase{
                          "TextSetByCodeIsRecorded", "", {{"set:one", "one"}, {"set:two", "two"}, {"undo", "one"}}, 0},
                      // The line end is removed on paste and again on the first undo.
                      HistoryCase{"PastedLineEndIsRemoved",
                                  "",
                                  {{"paste:abc\\r\\n", "abc"}, {"undo", "abc"}, {"undo", ""}, {"undo", ""}},
                                  2}),
    [](const ::testing::TestParamInfo<HistoryCase>& info) { return std::string(info.param.name); });

TEST_F(TextFieldUndoTest, HistoryKeepsTheCurrentTextAndTwentyBefore)
{
    field->EnsureOpenBRX();
    focusField();
    // Types a to y. With the empty start that makes 26 texts, more than the history holds, so the
    // oldest ones must drop out.
    for (int i = 0; i < 25; ++i) QTest::keyClick(field, static_cast<char>('a' + i));
    EXPECT_EQ(field->UndoHistoryBRX().size(), TextFieldUndo::kMaxHistory);
    // Twenty steps back from 25 letters leave 5, which is "abcde".
    for (int i = 0; i < 20; ++i) menuCommand("EditUndo");
    EXPECT_EQ(field->text(), QStringLiteral("abcde"));  // the oldest text kept
    bar->RunEnablingPass();
    EXPECT_FALSE(enabled("EditUndo"));
    // Asks once more with the item disabled, to show that the text stays even when the command is
    // dispatched.
    menuCommand("EditUndo");
    EXPECT_EQ(field->text(), QStringLiteral("abcde"));
}

TEST_F(TextFieldUndoTest, ResetUndoOfTheWindowRestartsTheHistory)
{
    field->EnsureOpenBRX();
    focusField();
    QTest::keyClicks(field, QStringLiteral("xy"));
    field->setText(QStringLiteral("filled by code"));
    window->ResetUndo();
    // One entry is left, the text at the time of the reset. The typed "xy" and the step to the
    // text set by code are both gone, so the undo below changes nothing.
    EXPECT_EQ(field->UndoHistoryBRX(), QStringList{QStringLiteral("filled by code")});
    menuCommand("EditUndo");
    EXPECT_EQ(field->text(), QStringLiteral("filled by code"));
}

TEST_F(TextFieldUndoTest, ReadOnlyFieldDoesNotUndo)
{
    field->EnsureOpenBRX();
    focusField();
    QTest::keyClicks(field, QStringLiteral("ab"));
    field->setReadOnly(true);
    bar->RunEnablingPass();
    EXPECT_FALSE(enabled("EditUndo"));
    // Called directly, past the disabled menu item: the field itself has to refuse, as "a" would
    // otherwise come back from the history.
    field->EditUndo();
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
}

// --- keys

struct KeyCase {
    const char* name;
    // Copied one by one into the field's public settings, in this order; a row of the table gives
    // all six.
    bool currency, number, negative, decimal, firstPlus, captureEnter;
    const char* text;
    int cursor;
    // Sent when ch is 0. With a character given, the test sends that character and this value is
    // not used.
    Qt::Key key;
    char ch;  // 0 for keys that type nothing themselves
    // True if the key changed the text in any way, so a Backspace that removes a digit counts as
    // typed too.
    bool typed;
    int actions;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyCases : public TextFieldUndoTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyCases, FilterDecidesWhatIsTyped)
{
    const KeyCase& c = GetParam();
    field->CurrencyField = c.currency;
    field->NumberField = c.number;
    field->NumberFieldAllowNegative = c.negative;
    field->NumberFieldAllowDecimal = c.decimal;
    field->NumberFieldAllowFirstPlus = c.firstPlus;
    field->CaptureEnterKey = c.captureEnter;
    // Text set by code does not pass the key filter, so a case can start from any text, such as
    // "-3".
    field->setText(QString::fromUtf8(c.text));
    field->EnsureOpenBRX();
    focusField();
    field->setCursorPosition(c.cursor);
    // Read after the focus has arrived and the cursor is placed, so that the comparison shows the
    // effect of the key alone.
    const QString before = field->text();
    // The two calls are different overloads: one takes a character and finds its key, the other
    // takes a key that has no character of its own.
    if (c.ch)
        QTest::keyClick(field, c.ch);
    else
        QTest::keyClick(field, c.key);
    EXPECT_EQ(field->text() != before, c.typed) << field->text().toStdString();
    EXPECT_EQ(actions, c.actions);
}

// Some rows belong together. The point is taken in "12" but refused in "12.5", which has one
// already. At position 0 of "12" the forward Delete is refused although a digit follows, while
// Backspace at the end works. With both the currency and the number setting on, the currency rules
// decide: the point passes, which a number field without decimals refuses. A permitted sign
// depends on the cursor: at position 0 it is taken, after the "3" it is not. Captured Return and
// Enter fire Action and leave the text alone.
INSTANTIATE_TEST_SUITE_P(
    TextField, KeyCases,
    ::testing::Values(
        //       name                     cur    num    neg    dec    plus   enter  text    pos key ch  typed acts
        KeyCase{"CurrencyDigit", true, false, false, false, false, false, "12", 2, Qt::Key_5, '5', true, 0},
        KeyCase{"CurrencyFirstPoint", true, false, false, false, false, false, "12", 2, Qt::Key_Period, '.', true, 0},
        KeyCase{"CurrencySecondPoint", true, false, false, false, false, false, "12.5", 4, Qt::Key_Period, '.', false,
                0},
        KeyCase{"CurrencyMinus", true, false, false, false, false, false, "12", 0, Qt::Key_Minus, '-', false, 0},
        KeyCase{"CurrencyBackspace", true, false, false, false, false, false, "12", 2, Qt::Key_Backspace, 0, true, 0},
        KeyCase{"CurrencyForwardDelete", true, false, false, false, false, false, "12", 0, Qt::Key_Delete, 0, false, 0},
        KeyCase{"CurrencyWinsOverNumber", true, true, false, false, false, false, "1", 1, Qt::Key_Period, '.', true, 0},
        KeyCase{"NumberPlainMinus", false, true, false, false, false, false, "", 0, Qt::Key_Minus, '-', false, 0},
        KeyCase{"NumberPlainPlus", false, true, false, false, false, false, "", 0, Qt::Key_Plus, '+', false, 0},
        KeyCase{"NumberPlainPoint", false, true, false, false, false, false, "3", 1, Qt::Key_Period, '.', false, 0},
        KeyCase{"NumberPlainLetter", false, true, false, false, false, false, "3", 1, Qt::Key_A, 'a', false, 0},
        KeyCase{"NumberDecimalPoint", false, true, false, true, false, false, "3", 1, Qt::Key_Period, '.', true, 0},
        KeyCase{"NumberNegativeAtStart", false, true, true, false, false, false, "-3", 0, Qt::Key_Minus, '-', true, 0},
        KeyCase{"NumberNegativeInside", false, true, true, false, false, false, "3", 1, Qt::Key_Minus, '-', false, 0},
        KeyCase{"NumberFirstPlus", false, true, false, false, true, false, "3", 0, Qt::Key_Plus, '+', true, 0},
        KeyCase{"PlainFieldTakesAnything", false, false, false, false, false, false, "", 0, Qt::Key_Minus, '-', true,
                0},
        KeyCase{"CapturedReturnIsAction", false, false, false, false, false, true, "x", 1, Qt::Key_Return, 0, false, 1},
        KeyCase{"CapturedEnterIsAction", false, false, false, false, false, true, "x", 1, Qt::Key_Enter, 0, false, 1}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(TextFieldUndoTest, OwnerKeyDownTakesTheKeyFirst)
{
    field->EnsureOpenBRX();
    focusField();
    // Returning true uses the key up before the field sees it. Of "xyx" just the "y" gets through.
    field->events.KeyDown = [](const QString& key) { return key == QLatin1String("x"); };
    QTest::keyClicks(field, QStringLiteral("xyx"));
    EXPECT_EQ(field->text(), QStringLiteral("y"));
}

// --- normalising on leaving

struct LeaveCase {
    const char* name;
    bool currency, number, negative, decimal, allowEmpty;
    const char* text;
    // The exact text after the focus has left, including trailing zeros such as those of "12.50".
    const char* expected;
};

void PrintTo(const LeaveCase& c, std::ostream* os)
{
    *os << c.name;
}

class LeaveCases : public TextFieldUndoTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveCases, LeavingNormalisesTheText)
{
    const LeaveCase& c = GetParam();
    field->CurrencyField = c.currency;
    field->NumberField = c.number;
    field->NumberFieldAllowNegative = c.negative;
    field->NumberFieldAllowDecimal = c.decimal;
    field->NumberFieldAllowEmpty = c.allowEmpty;
    field->EnsureOpenBRX();
    focusField();
    // Set while the field has the focus and without going through the key filter, so that letters
    // or a minus can reach the normalising even where typing them would be refused.
    field->setText(QString::fromUtf8(c.text));
    leaveField();
    EXPECT_EQ(field->text(), QString::fromUtf8(c.expected));
}

// Where negatives are not allowed the sign is dropped before rounding down: -3.7 becomes 3.7 and
// then 3. Where they are allowed the value goes down to the next lower whole number, so -3.7 gives
// -4 and not -3. With decimals allowed the fraction stays and just the sign goes. Text that is no
// amount becomes 0.00 in a currency field. An empty number field becomes 0 unless empty is
// allowed, and a plain field keeps its text.
INSTANTIATE_TEST_SUITE_P(
    TextField, LeaveCases,
    ::testing::Values(LeaveCase{"CurrencyTwoDecimals", true, false, false, false, false, "12.5", "12.50"},
                      LeaveCase{"CurrencyLetters", true, false, false, false, false, "abc", "0.00"},
                      LeaveCase{"NumberAbsoluteThenDown", false, true, false, false, false, "-3.7", "3"},
                      LeaveCase{"NumberNegativeDown", false, true, true, false, false, "-3.7", "-4"},
                      LeaveCase{"NumberDecimalAbsolute", false, true, false, true, false, "-3.75", "3.75"},
                      LeaveCase{"NumberEmptyKept", false, true, false, false, true, "", ""},
                      LeaveCase{"NumberEmptyBecomesZero", false, true, false, false, false, "", "0"},
                      LeaveCase{"PlainUntouched", false, false, false, false, false, "-3.7", "-3.7"}),
    [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

TEST_F(TextFieldUndoTest, ANumberFieldReadsWhatItWroteInEveryLocale)
{
    // A decimal comma, whatever the suite's own locale: what the field writes on
    // leaving reads back the same at the next leave.
    const QLocale before;
    // The default locale holds for the whole process. In German the point separates groups of
    // digits, so a field that read its text by the locale would not take "3.75" as three and three
    // quarters.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    field->NumberField = true;
    field->NumberFieldAllowDecimal = true;
    field->NumberFieldAllowNegative = true;
    field->EnsureOpenBRX();
    // The values cover a fraction, a negative below one, a number long enough to show group
    // separators if any were written, and a whole number that must not gain decimals.
    for (const char* typed : {"3.75", "-0.5", "1234.25", "12"}) {
        SCOPED_TRACE(typed);
        focusField();
        field->setText(QString::fromUtf8(typed));
        leaveField();
        const QString first = field->text();
        // The second round enters and leaves without an edit, so the field has to read its own
        // output. A misreading would show here as a changed text.
        focusField();
        leaveField();
        EXPECT_EQ(field->text(), first);
        EXPECT_EQ(first, QString::fromUtf8(typed));
    }
    // Its keys take the point it writes.
    focusField();
    field->setText(QString());
    QTest::keyClicks(field, QStringLiteral("2.5"));
    leaveField();
    EXPECT_EQ(field->text(), QStringLiteral("2.5"));
    // Put back so that the tests that follow in this process do not run with the German locale.
    QLocale::setDefault(before);
}

TEST_F(TextFieldUndoTest, LeavingCollapsesTheSelectionAndIsRecorded)
{
    field->NumberField = true;
    field->EnsureOpenBRX();
    focusField();
    QTest::keyClicks(field, QStringLiteral("42"));
    // A negative value in a field that allows none, so that leaving has something to change. The
    // typed "42" lies below it in the history.
    field->setText(QStringLiteral("-7"));  // pasted, not filtered
    field->selectAll();
    leaveField();
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_EQ(field->text(), QStringLiteral("7"));
    // One undo returns to "-7" and not to "42", which shows that the normalised "7" was recorded
    // as a step of its own. The field has lost the focus by now, so the restored text is not
    // normalised again.
    field->EditUndo();
    EXPECT_EQ(field->text(), QStringLiteral("-7"));
}

// --- context menu

struct MenuCase {
    const char* name;
    const char* text;
    int selStart, selLength;  // -1: no selection
    // edited types a "!" at the end of the text before the menu opens, which gives Undo something
    // to take back.
    bool edited, readOnly, password;
    const char* clipboard;
    // The whole menu as one string: disabled entries stand in parentheses, " - " is a separator,
    // and brackets hold the entries of a submenu.
    const char* expected;
};

void PrintTo(const MenuCase& c, std::ostream* os)
{
    *os << c.name;
}

class MenuCases : public TextFieldUndoTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuCases, ContextMenuShowsTheseEntries)
{
    const MenuCase& c = GetParam();
    // Expected menus contain the Speech submenu, so the test stops here with its reason when no
    // speech service is found.
    ASSERT_TRUE(SpeechServiceBRX::IsAvailable()) << "the flite voices are part of the setup";
    field->setText(QString::fromUtf8(c.text));
    window->ResetUndo();
    focusField();
    // Typed before the field is made read-only, as it would take no keys afterwards, and before
    // the selection is set, as the key would replace the selected text.
    if (c.edited) QTest::keyClicks(field, QStringLiteral("!"));
    field->SetPassword(c.password);
    field->setReadOnly(c.readOnly);
    if (c.selStart >= 0) field->setSelection(c.selStart, c.selLength);
    QApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
    PopupStandIn popup;
    textcontrols::RightClick(field);
    EXPECT_EQ(popup.described, QString::fromUtf8(c.expected));
}

// Select All is off when the text is empty or wholly selected: 3 characters of "abc" turn it off,
// 2 of "abc!" do not. Paste needs text on the clipboard and a field that can be edited. The
// read-only case was edited first and still offers no Undo, but Copy stays. A password field
// leaves out Cut, Copy and Speech altogether instead of disabling them.
INSTANTIATE_TEST_SUITE_P(
    TextField, MenuCases,
    ::testing::Values(
        MenuCase{"FreshEmptyField", "", -1, 0, false, false, false, "",
                 "(Undo) - (Cut) (Copy) (Paste) (Delete) - (Select All) - Speech[(Start Speaking) Stop Speaking]"},
        MenuCase{"EditedWithSelectionAndClipboard", "abc", 0, 2, true, false, false, "x",
                 "Undo - Cut Copy Paste Delete - Select All - Speech[Start Speaking Stop Speaking]"},
        MenuCase{"AllSelected", "abc", 0, 3, false, false, false, "",
                 "(Undo) - Cut Copy (Paste) Delete - (Select All) - Speech[Start Speaking Stop Speaking]"},
        MenuCase{"ReadOnly", "abc", 0, 1, true, true, false, "x",
                 "(Undo) - (Cut) Copy (Paste) (Delete) - Select All - Speech[Start Speaking Stop Speaking]"},
        MenuCase{"PasswordOffersNoCopyNorSpeech", "secret", 0, 2, false, false, true, "x",
                 "(Undo) - Paste Delete - Select All"}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

TEST_F(TextFieldUndoTest, ContextMenuCommandsActOnTheSelection)
{
    field->setText(QStringLiteral("abcd"));
    field->EnsureOpenBRX();
    focusField();
    // Two characters from position 1, the "bc" of "abcd". Pasting them back at position 1 of "ad"
    // restores the text for the steps below.
    field->setSelection(1, 2);
    chooseFromContextMenu(QStringLiteral("Cut"));
    EXPECT_EQ(field->text(), QStringLiteral("ad"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("bc"));
    field->setCursorPosition(1);
    chooseFromContextMenu(QStringLiteral("Paste"));
    EXPECT_EQ(field->text(), QStringLiteral("abcd"));
    chooseFromContextMenu(QStringLiteral("Select All"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("abcd"));
    chooseFromContextMenu(QStringLiteral("Delete"));
    EXPECT_EQ(field->text(), QString());
    chooseFromContextMenu(QStringLiteral("Undo"));
    EXPECT_EQ(field->text(), QStringLiteral("abcd"));
}

TEST_F(TextFieldUndoTest, PasswordFieldNeverCopiesItsText)
{
    field->setText(QStringLiteral("secret"));
    field->EnsureOpenBRX();
    focusField();
    field->SetPassword(true);
    // A known text on the clipboard, so that a copy of the secret, or a clearing of the clipboard,
    // would be noticed.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    bar->RunEnablingPass();
    // The field has text and the focus, which is enough for speech in a plain field; the password
    // setting alone turns it off.
    EXPECT_FALSE(enabled("SpeechStartSpeaking"));
}

TEST_F(TextFieldUndoTest, PasswordSwitchKeepsReadOnly)
{
    // Set first, so that switching the password display on and then off again has a state it could
    // lose.
    field->setReadOnly(true);
    field->SetPassword(true);
    EXPECT_TRUE(field->Password());
    EXPECT_TRUE(field->isReadOnly());
    field->SetPassword(false);
    EXPECT_FALSE(field->Password());
    EXPECT_TRUE(field->isReadOnly());
}

// --- the menu bar

TEST_F(TextFieldUndoTest, EditMenuFollowsTheFocusedField)
{
    // A second field, left empty, at a height between the first field and the button. Its parent
    // deletes it with the form.
    auto* second = new TextFieldUndo(content);
    second->move(0, 30);
    second->show();
    field->setText(QStringLiteral("abc"));
    field->EnsureOpenBRX();
    second->EnsureOpenBRX();
    focusField();
    QTest::keyClicks(field, QStringLiteral("d"));
    bar->RunEnablingPass();
    EXPECT_TRUE(enabled("EditUndo"));
    EXPECT_TRUE(enabled("EditSelectAll"));
    EXPECT_TRUE(enabled("SpeechStartSpeaking"));
    EXPECT_TRUE(enabled("SpeechStopSpeaking"));

    // The first field still has a step to undo, yet the menu must now answer for the empty one.
    // Stop Speaking stays on, as it needs a focused text field but no text in it.
    second->setFocus(Qt::TabFocusReason);
    bar->RunEnablingPass();
    EXPECT_FALSE(enabled("EditUndo"));
    EXPECT_FALSE(enabled("EditSelectAll"));  // empty
    EXPECT_FALSE(enabled("SpeechStartSpeaking"));
    EXPECT_TRUE(enabled("SpeechStopSpeaking"));

    // With the focus on a button no text field answers, so even Stop Speaking goes off.
    other->setFocus(Qt::TabFocusReason);
    bar->RunEnablingPass();
    EXPECT_FALSE(enabled("SpeechStopSpeaking"));
}

TEST_F(TextFieldUndoTest, SelectAllFromTheMenu)
{
    field->setText(QStringLiteral("abc"));
    focusField();
    EXPECT_TRUE(menuCommand("EditSelectAll"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("abc"));
    bar->RunEnablingPass();
    EXPECT_FALSE(enabled("EditSelectAll"));  // all of it is selected already
}

TEST_F(TextFieldUndoTest, DeleteOfTheEditMenuServesTheFocusedField)
{
    field->setText(QStringLiteral("keep this"));
    field->EnsureOpenBRX();
    bar->RunEnablingPass();
    EXPECT_FALSE(enabled("EditClear"));  // no text control has the focus
    focusField();
    // Five characters from position 4, the space and "this", which leaves "keep".
    field->setSelection(4, 5);
    EXPECT_TRUE(menuCommand("EditClear"));
    EXPECT_EQ(field->text(), QStringLiteral("keep"));
    // An edit like any other: it is recorded, and Undo brings the text back.
    EXPECT_TRUE(menuCommand("EditUndo"));
    EXPECT_EQ(field->text(), QStringLiteral("keep this"));
    // Without a selection, or in a read-only field, it deletes nothing.
    field->setCursorPosition(0);
    EXPECT_TRUE(menuCommand("EditClear"));
    field->setReadOnly(true);
    field->selectAll();
    // Everything is selected, so nothing but the read-only setting can keep the text from being
    // deleted.
    EXPECT_TRUE(menuCommand("EditClear"));
    EXPECT_EQ(field->text(), QStringLiteral("keep this"));
    other->setFocus(Qt::TabFocusReason);
    bar->RunEnablingPass();
    EXPECT_FALSE(enabled("EditClear"));
}

TEST_F(TextFieldUndoTest, ReplaceAllDoesNotSearchWhatItInserted)
{
    field->setText(QStringLiteral("banana"));
    field->EnsureOpenBRX();
    // The search ignores letter case, so "A" finds the three "a" of "banana" and each becomes
    // "aa". Searching the inserted text again would find a new match every time and never end.
    field->StyleReplaceAll(QStringLiteral("A"), QStringLiteral("aa"));
    EXPECT_EQ(field->text(), QStringLiteral("baanaanaa"));
    field->StyleReplaceAll(QString(), QStringLiteral("x"));  // ends
    // Replaces the first match alone: "baanaanaa" becomes "baa-naa", with the second "naa" left in
    // place.
    field->StyleReplace(QStringLiteral("NAA"), QStringLiteral("-"));
    EXPECT_EQ(field->text(), QStringLiteral("baa-naa"));
    // One step back undoes this replacement and no more. The call with the empty search text has
    // left no step in between.
    field->EditUndo();
    EXPECT_EQ(field->text(), QStringLiteral("baanaanaa"));
}

// Time comes from a fake clock that the test moves by hand. The second press, 60 ticks after the
// first, still makes a double click. The third follows after just 10, but the pair before it is
// used up, so it does not count as another. The fourth comes 61 ticks after the third, which is
// too late. That leaves one.
TEST_F(TextFieldUndoTest, TwoQuickPressesAreOneDoubleClick)
{
    controltest::FakeTicks ticks;
    double& now = ticks.now;
    int doubles = 0;
    field->events.DoubleClick = [&doubles](int, int) { ++doubles; };
    QTest::mousePress(field, Qt::LeftButton);
    QTest::mouseRelease(field, Qt::LeftButton);
    now += 60;
    QTest::mousePress(field, Qt::LeftButton);
    QTest::mouseRelease(field, Qt::LeftButton);
    now += 10;
    QTest::mousePress(field, Qt::LeftButton);
    QTest::mouseRelease(field, Qt::LeftButton);
    now += 61;
    QTest::mousePress(field, Qt::LeftButton);
    QTest::mouseRelease(field, Qt::LeftButton);
    EXPECT_EQ(doubles, 1);
}

TEST_F(TextFieldUndoTest, RemovedLineEndShowsTheStartOfTheText)
{
    // The inside of a field's picture: its text, without the frame that shows the focus.
    // The margin is in points; the grab holds the screen's device pixels.
    auto inside = [](QWidget& w) {
        const QPixmap grab = w.grab();
        const qreal d = grab.devicePixelRatio();
        const QRect points = w.rect().adjusted(4, 4, -4, -4);
        return grab.toImage().copy(QRect(points.topLeft() * d, points.size() * d));
    };
    const QString address = QStringLiteral("https://www.example.org/support/a/rather/long/address/for/this/field");
    field->resize(140, field->sizeHint().height());
    // Two reference fields of the same size and text, one showing the start and one the end. They
    // are local objects with a parent, so they are destroyed at the end of the test, before the
    // form closes.
    TextFieldUndo start(content);
    start.setGeometry(field->geometry().translated(0, 60));
    start.setText(address);
    start.setCursorPosition(0);
    start.show();
    TextFieldUndo end(content);
    end.setGeometry(field->geometry().translated(0, 90));
    end.setText(address);
    end.show();
    // The address must be too long for the field. If both ends looked alike, the picture
    // comparisons below would prove nothing.
    ASSERT_NE(inside(start), inside(end));

    focusField();
    QApplication::clipboard()->setText(address + QStringLiteral("\r\n"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), address);
    EXPECT_EQ(actions, 1);
    // Scrolled to its left edge, the insertion point not drawn there.
    EXPECT_EQ(inside(*field), inside(start));
    // The insertion point is at the end: typing goes there, and shows it.
    QTest::keyClicks(field, QStringLiteral("/x"));
    EXPECT_EQ(field->text(), address + QStringLiteral("/x"));
    EXPECT_EQ(field->cursorPosition(), field->text().size());
    end.setText(address + QStringLiteral("/x"));
    // Without the focus no insertion point is drawn, so the picture can match that of the
    // reference field, which never had it.
    field->clearFocus();
    EXPECT_EQ(inside(*field), inside(end));
}

TEST_F(TextFieldUndoTest, FirstPressOnTheSystemClockIsNoDoubleClick)
{
    // The tick clock counts from the system's start: a first press is never
    // within a second of the "last" one, whatever ran before it.
    int doubles = 0;
    field->events.DoubleClick = [&doubles](int, int) { ++doubles; };
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(doubles, 0);
    // Follows at once, so on the real clock it falls within the time of a double click.
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(doubles, 1);
}

struct AddressCase {
    const char* text;
    // The one address expected at the opener, after any prefix and encoding.
    const char* opened;
};

void PrintTo(const AddressCase& c, std::ostream* os)
{
    *os << c.text;
}

class AddressCases : public TextFieldUndoTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(AddressCases, CommandClickOpensTheAddress)
{
    QStringList opened;
    // The opener is shared by the process and the new one refers to a local list. The previous one
    // is therefore kept and put back before the list goes out of scope.
    PlatformHooks::UrlOpener previous =
        PlatformHooks::SetUrlOpener([&opened](const QString& url, const PlatformHooks::OpenDone& done) {
            opened << url;
            done(true);
        });
    field->URLField = true;
    field->setText(QString::fromUtf8(GetParam().text));
    // Had this click opened the address too, the list would hold two entries and the comparison
    // would fail.
    QTest::mouseClick(field, Qt::LeftButton);  // a plain click edits
    QTest::mouseClick(field, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    PlatformHooks::SetUrlOpener(std::move(previous));
    EXPECT_EQ(opened, QStringList{QString::fromUtf8(GetParam().opened)});
}

INSTANTIATE_TEST_SUITE_P(TextField, AddressCases,
                         ::testing::Values(AddressCase{"dana@example.org", "mailto:dana%40example.org"},
                                           AddressCase{"www.brellix.example", "http://www.brellix.example"},
                                           AddressCase{"https://www.brellix.example", "https://www.brellix.example"},
                                           AddressCase{"https://dana@example.org",
                                                       "mailto:https%3A%2F%2Fdana%40example.org"}));

}  // namespace
