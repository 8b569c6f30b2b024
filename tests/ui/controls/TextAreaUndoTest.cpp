// The text area: the text's own undo in multi-line mode, no undo and no
// trailing line end in single-line mode, and the menu commands it serves.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <climits>
#include <functional>

#include "tests/fixtures/TempHome.h"
#include "tests/ui/controls/TextControlTestSupport.h"
#include "tests/ui/window/WindowTestSupport.h"
#include "ui/controls/SpellCheckHighlighter.h"
#include "ui/controls/SpellChecker.h"
#include "ui/controls/TextAreaUndo.h"

namespace {

class TextAreaUndoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bar = textcontrols::MakeMenuBar();
        window = textcontrols::MakeForm(&content);
        area = new TextAreaUndo(content);
        // Opening decides the kind of undo, from the design's settings.
        area->SetMultiLine(multiLine);
        area->resize(200, 100);
        other = new QPushButton(QStringLiteral("OK"), content);
        other->move(0, 120);
        other->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        area->events.Action = [this] { ++actions; };
    }
    void TearDown() override
    {
        CloseAllWindowsForTest();
        bar.reset();
    }
    void open()
    {
        area->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        area->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(area->HasFocus);
    }
    bool menuCommand(const char* name)
    {
        bar->RunEnablingPass();
        QAction* item = bar->Item(QLatin1String(name));
        return item && bar->Dispatch(item);
    }
    bool enabled(const char* name) { return bar->Item(QLatin1String(name))->isEnabled(); }

    std::unique_ptr<MenuBarBRX> bar;
    WindowBRX* window = nullptr;
    QWidget* content = nullptr;
    TextAreaUndo* area = nullptr;
    QPushButton* other = nullptr;
    int actions = 0;
    bool multiLine = true;
};

class SingleLineTextAreaTest : public TextAreaUndoTest {
protected:
    void SetUp() override
    {
        multiLine = false;
        TextAreaUndoTest::SetUp();
    }
};

TEST_F(TextAreaUndoTest, MultiLineUndoesTypingThroughTheEditMenu)
{
    area->SetText(QStringLiteral("filled"));
    open();
    bar->RunEnablingPass();
    EXPECT_FALSE(enabled("EditUndo"));
    area->SetSelStart(6);
    QTest::keyClicks(area, QStringLiteral(" in"));
    bar->RunEnablingPass();
    EXPECT_TRUE(enabled("EditUndo"));
    EXPECT_TRUE(menuCommand("EditUndo"));
    EXPECT_EQ(area->Text(), QStringLiteral("filled"));
    // A read-only area neither enables nor performs it.
    QTest::keyClicks(area, QStringLiteral("!"));
    area->SetReadOnly(true);
    bar->RunEnablingPass();
    EXPECT_FALSE(enabled("EditUndo"));
    area->EditUndo();
    EXPECT_EQ(area->Text(), QStringLiteral("filled!"));
}

TEST_F(TextAreaUndoTest, DisableUndoStopsUndoButNotTheMenuItem)
{
    open();
    area->DisableUndo = true;
    QTest::keyClicks(area, QStringLiteral("ab"));
    bar->RunEnablingPass();
    EXPECT_TRUE(enabled("EditUndo"));
    menuCommand("EditUndo");
    EXPECT_EQ(area->Text(), QStringLiteral("ab"));
}

TEST_F(SingleLineTextAreaTest, NeverUndoesAndDropsTheTrailingLineEnd)
{
    open();
    EXPECT_EQ(area->UndoHistoryBRX(), QStringList{QString()});
    QTest::keyClicks(area, QStringLiteral("abc"));
    bar->RunEnablingPass();
    EXPECT_FALSE(enabled("EditUndo"));
    area->EditUndo();
    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(area->Text(), QStringLiteral("abc"));

    // Return raises Action as a key and again when its line end is removed.
    QTest::keyClick(area, Qt::Key_Return);
    EXPECT_EQ(area->Text(), QStringLiteral("abc"));
    EXPECT_EQ(actions, 2);
    EXPECT_EQ(area->SelStart(), 3);

    QApplication::clipboard()->setText(QStringLiteral("de\r\n"));
    area->EditPaste();
    EXPECT_EQ(area->Text(), QStringLiteral("abcde"));
    EXPECT_EQ(actions, 3);

    area->SetText(QStringLiteral("one\ntwo"));  // a line end inside stays
    EXPECT_EQ(area->Text(), QStringLiteral("one\ntwo"));
    window->ResetUndo();
    EXPECT_EQ(area->UndoHistoryBRX(), QStringList{QStringLiteral("one\ntwo")});
}

TEST_F(TextAreaUndoTest, FormCommandsOfTheMenuBar)
{
    area->SetText(QStringLiteral("hello world"));
    open();
    EXPECT_TRUE(menuCommand("EditSelectAll"));
    EXPECT_EQ(area->SelLength(), 11);
    bar->RunEnablingPass();
    EXPECT_FALSE(enabled("EditSelectAll"));
    area->SetSelStart(0);
    area->SetSelLength(6);
    EXPECT_TRUE(menuCommand("EditCut"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello "));
    area->SetSelStart(0);
    area->SetSelLength(5);
    EXPECT_TRUE(menuCommand("EditClear"));
    EXPECT_EQ(area->Text(), QString());
    EXPECT_TRUE(menuCommand("EditPaste"));
    EXPECT_EQ(area->Text(), QStringLiteral("hello "));
}

TEST_F(TextAreaUndoTest, FirstPressOnTheSystemClockIsNoDoubleClick)
{
    open();
    int doubles = 0;
    area->events.DoubleClick = [&doubles](int, int) { ++doubles; };
    QTest::mouseClick(area->viewport(), Qt::LeftButton);
    EXPECT_EQ(doubles, 0);
    QTest::mouseClick(area->viewport(), Qt::LeftButton);
    EXPECT_EQ(doubles, 1);
}

TEST_F(TextAreaUndoTest, LeavingNormalisesNumbersAndCollapsesTheSelection)
{
    area->NumberField = true;
    area->NumberFieldAllowNegative = true;
    area->SetText(QStringLiteral("-3.7"));
    open();
    area->selectAll();
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(area->Text(), QStringLiteral("-4"));
    EXPECT_EQ(area->SelLength(), 0);

    area->CurrencyField = true;
    area->SetText(QStringLiteral("letters"));
    area->setFocus(Qt::OtherFocusReason);
    area->SetKeepSelectionOnLosingFocus(true);
    area->SetSelLength(2);
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(area->Text(), QStringLiteral("0.00"));
}

TEST_F(SingleLineTextAreaTest, CurrencyKeysAreFiltered)
{
    area->CurrencyField = true;
    open();
    QTest::keyClicks(area, QStringLiteral("7.a-.5"));
    EXPECT_EQ(area->Text(), QStringLiteral("7.5"));
    QTest::keyClick(area, Qt::Key_Backspace);
    EXPECT_EQ(area->Text(), QStringLiteral("7."));
}

TEST_F(TextAreaUndoTest, ContextMenuIsTheSharedOne)
{
    area->SetText(QStringLiteral("abc"));
    open();
    QApplication::clipboard()->setText(QString());
    area->SetSelStart(0);
    area->SetSelLength(1);
    textcontrols::PopupStandIn popup(QStringLiteral("Copy"));
    textcontrols::RightClick(area->viewport());
    EXPECT_EQ(popup.described,
              QStringLiteral("(Undo) - Cut Copy (Paste) Delete - Select All - Speech[Start Speaking Stop Speaking]"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a"));
}

TEST_F(TextAreaUndoTest, ReplaceAllAndStylesOfTheSelection)
{
    area->SetStyled(true);
    area->SetText(QStringLiteral("banana"));
    open();
    area->StyleReplaceAll(QStringLiteral("a"), QStringLiteral("aa"));
    EXPECT_EQ(area->Text(), QStringLiteral("baanaanaa"));
    area->SetSelLength(0);
    EXPECT_FALSE(area->SelBold());
    EXPECT_EQ(area->SelAlignment(), TextAreaUndo::AlignLeft);
    area->SetSelItalic(true);  // nothing selected: nothing changes
    area->selectAll();
    EXPECT_FALSE(area->SelItalic());
    area->SetSelBold(true);
    area->SetSelAlignment(TextAreaUndo::AlignCenter);
    EXPECT_TRUE(area->SelBold());
    EXPECT_EQ(area->ParaghraphAlignments(), QList<int32_t>{TextAreaUndo::AlignCenter});
}

// The words of the area's text that are drawn with the spelling underline.
QStringList underlined(TextAreaUndo& area)
{
    QStringList words;
    for (QTextBlock b = area.document()->begin(); b.isValid(); b = b.next())
        for (const QTextLayout::FormatRange& r : b.layout()->formats())
            if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                words << b.text().mid(r.start, r.length);
    return words;
}

// The underlines follow the text and the view by calls the event loop makes
// later (the highlighter's first pass, the layout of a long text piece by piece
// on its own timer, the part shown once a move has settled): a check first lets
// through all the loop holds, then runs it until what it expects has come, or
// until only a hang could be the cause.
template <typename Done>
bool settles(Done done)
{
    QCoreApplication::processEvents();
    return QTest::qWaitFor(done, 30000);
}

// A right click on the middle of the first occurrence of the word.
void rightClickOn(TextAreaUndo& area, const QString& word)
{
    QTextCursor at(area.document());
    at.setPosition(static_cast<int>(area.Text().indexOf(word) + word.size() / 2));
    const QPoint pos = area.cursorRect(at).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, area.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(area.viewport(), &event);
}

TEST_F(TextAreaUndoTest, SpellingIsUnderlinedAndItsGuessesOffered)
{
    ASSERT_TRUE(SpellChecker::Available()) << "the en_US dictionary (hunspell-en-us) is missing";
    int changes = 0;
    area->events.TextChange = [&changes] { ++changes; };
    area->SetSpellCheck(true);
    area->SetText(
        QStringLiteral("A sentense with one mispelled word,\nthe Leftovers pane's list, 10th of www.exmple.org."));
    changes = 0;
    open();
    const QStringList misspelled({"sentense", "mispelled"});
    settles([&] { return underlined(*area) == misspelled; });
    // Only the misspellings, and only drawn: no change of the text and nothing to undo.
    EXPECT_EQ(underlined(*area), misspelled);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(area->CanUndoBRX());

    // The guesses come first; choosing one replaces the word as an edit of its own.
    textcontrols::PopupStandIn popup(QStringLiteral("sentence"));
    rightClickOn(*area, QStringLiteral("sentense"));
    EXPECT_TRUE(popup.described.startsWith(QStringLiteral("sentence ")));
    EXPECT_TRUE(popup.described.endsWith(QStringLiteral(
        " - (Undo) - (Cut) (Copy) (Paste) (Delete) - Select All - Speech[Start Speaking Stop Speaking]")))
        << popup.described.toStdString();
    EXPECT_TRUE(area->Text().startsWith(QStringLiteral("A sentence with one mispelled word")));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(underlined(*area), QStringList({"mispelled"}));
    EXPECT_TRUE(menuCommand("EditUndo"));
    EXPECT_TRUE(area->Text().startsWith(QStringLiteral("A sentense")));

    // A word spelt right gets the shared menu alone.
    popup.choose(QString());
    rightClickOn(*area, QStringLiteral("pane's"));
    EXPECT_TRUE(popup.described.startsWith(QStringLiteral("(Undo) - "))) << popup.described.toStdString();

    // Switched off, nothing is underlined.
    area->SetSpellCheck(false);
    EXPECT_TRUE(underlined(*area).isEmpty());
}

// "position word" for each word drawn with the spelling underline that starts
// within [from, to) of the text.
QStringList underlinedAt(TextAreaUndo& area, int from = 0, int to = INT_MAX)
{
    QStringList words;
    for (QTextBlock b = area.document()->begin(); b.isValid(); b = b.next())
        for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
            const int at = b.position() + r.start;
            if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline && at >= from && at < to)
                words << QStringLiteral("%1 %2").arg(at).arg(b.text().mid(r.start, r.length));
        }
    return words;
}

// The same for the misspellings that checking each paragraph whole finds.
QStringList misspelledAt(TextAreaUndo& area, int from = 0, int to = INT_MAX)
{
    QStringList words;
    for (QTextBlock b = area.document()->begin(); b.isValid(); b = b.next())
        for (const SpellChecker::Word& w : SpellChecker::Misspellings(b.text())) {
            const int at = b.position() + static_cast<int>(w.start);
            if (at >= from && at < to) words << QStringLiteral("%1 %2").arg(at).arg(b.text().mid(w.start, w.length));
        }
    return words;
}

// The part of the text the area shows: the positions at its viewport's corners.
std::pair<int, int> shownPart(TextAreaUndo& area)
{
    const QRect shown = area.viewport()->rect();
    return {area.cursorForPosition(shown.topLeft()).position(),
            area.cursorForPosition(shown.bottomRight()).position() + 1};
}

const QString kSentence =
    QStringLiteral("The scan found a cache foldr of the removed app, see ~/Library/Logs for the detials. ");

TEST_F(TextAreaUndoTest, AnEditChecksOnlyTheWordsAroundIt)
{
    ASSERT_TRUE(SpellChecker::Available()) << "the en_US dictionary (hunspell-en-us) is missing";
    // Two paragraphs of 560 words each, with a short one between them.
    area->SetSpellCheck(true);
    area->SetText(kSentence.repeated(40) + QStringLiteral("\nA secnd paragraph.\n") + kSentence.repeated(40));
    open();
    settles([&] { return underlinedAt(*area) == misspelledAt(*area); });
    ASSERT_EQ(underlinedAt(*area), misspelledAt(*area));
    // Where the text of the sentence numbered `n` is, `offset` characters on.
    const auto in = [](int n, const char* text, int offset = 0) {
        return n * static_cast<int>(kSentence.size()) + static_cast<int>(kSentence.indexOf(QLatin1String(text))) +
               offset;
    };
    const auto place = [this](int position, int selected = 0) {
        area->SetSelStart(position);
        area->SetSelLength(selected);
    };
    const auto type = [this](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(area, key, modifiers);
    };
    struct Case {
        const char* name;
        std::function<void()> edit;
    } cases[] = {
        {"a letter mends a misspelled word",
         [&] {
             place(in(10, "foldr", 4));
             type(Qt::Key_E);
         }},
        {"a letter misspells a word",
         [&] {
             place(in(11, "found", 3));
             type(Qt::Key_X);
         }},
        {"a space splits a word",
         [&] {
             place(in(12, "removed", 3));
             type(Qt::Key_Space);
         }},
        {"Backspace joins two words",
         [&] {
             place(in(13, "foldr"));
             type(Qt::Key_Backspace);
         }},
        {"a slash makes the run a path",
         [&] {
             place(in(14, "detials", 7));
             type(Qt::Key_Slash);
         }},
        {"a digit next to a word",
         [&] {
             place(in(15, "foldr", 5));
             type(Qt::Key_2);
         }},
        {"Return splits the paragraph inside a word",
         [&] {
             place(in(16, "detials", 3));
             type(Qt::Key_Return);
         }},
        {"Backspace joins the paragraphs again", [&] { type(Qt::Key_Backspace); }},
        {"typing over a selection ending inside a word",
         [&] {
             place(in(17, "cache"), 9);
             type(Qt::Key_Q);
         }},
        {"pasting two lines into a word",
         [&] {
             QApplication::clipboard()->setText(QStringLiteral("mispeled words\nand moore"));
             place(in(18, "scan", 1));
             area->EditPaste();
         }},
        {"deleting across the end of a paragraph",
         [&] {
             place(static_cast<int>(area->Text().indexOf(QLatin1String("\nA secnd"))) - 4, 8);
             type(Qt::Key_Delete);
         }},
        {"undo", [&] { EXPECT_TRUE(menuCommand("EditUndo")); }},
        {"redo", [&] { type(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"two more undos take back the deletion and the paste",
         [&] {
             EXPECT_TRUE(menuCommand("EditUndo"));
             EXPECT_TRUE(menuCommand("EditUndo"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = area->Text();
        const qsizetype lookedUp = SpellChecker::WordsLookedUp();
        c.edit();
        ASSERT_NE(area->Text(), before);
        EXPECT_LE(SpellChecker::WordsLookedUp() - lookedUp, 12);
        EXPECT_EQ(underlinedAt(*area), misspelledAt(*area));
    }
}

// Words joined by white space other than ASCII's, with an address and an e-mail
// address among them: a key typed next to such a space checks the piece it
// lands in as checking the whole paragraph does, so both underline alike.
TEST_F(TextAreaUndoTest, AKeyBesideAnyWhiteSpaceUnderlinesWhatTheWholeCheckDoes)
{
    ASSERT_TRUE(SpellChecker::Available()) << "the en_US dictionary (hunspell-en-us) is missing";
    area->SetSpellCheck(true);
    open();
    const QStringList pieces = {
        QStringLiteral("Plese"), QStringLiteral("see"),  QStringLiteral("https://exmple.org/foldr"),
        QStringLiteral("or"),    QStringLiteral("mail"), QStringLiteral("help@exmple.org"),
        QStringLiteral("for"),   QStringLiteral("the"),  QStringLiteral("detials")};
    const struct {
        const char* name;
        QChar space;
    } cases[] = {
        {"a space", QChar(0x0020)},
        {"a no-break space", QChar(0x00A0)},
        {"a narrow no-break space", QChar(0x202F)},
        {"a thin space", QChar(0x2009)},
        {"an ideographic space", QChar(0x3000)},
        {"a line separator", QChar(0x2028)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        area->SetText(pieces.join(c.space));
        const auto at = [this](const QString& piece, int offset = 0) {
            return static_cast<int>(area->document()->begin().text().indexOf(piece)) + offset;
        };
        const QStringList misspelled(
            {QStringLiteral("0 Plese"), QStringLiteral("%1 detials").arg(at(QStringLiteral("detials")))});
        settles([&] { return underlinedAt(*area) == misspelled; });
        const auto typeAt = [this](int position, Qt::Key key) {
            area->SetSelStart(position);
            area->SetSelLength(0);
            QTest::keyClick(area, key);
        };
        EXPECT_EQ(underlinedAt(*area), misspelled);
        // After the space before a misspelled word, before the space after an
        // address, after the space before an e-mail address, before the space
        // after a word spelt right (which it misspells).
        typeAt(at(QStringLiteral("detials")), Qt::Key_X);
        EXPECT_EQ(underlinedAt(*area), misspelledAt(*area));
        typeAt(at(QStringLiteral("foldr"), 5), Qt::Key_Q);
        EXPECT_EQ(underlinedAt(*area), misspelledAt(*area));
        typeAt(at(QStringLiteral("help")), Qt::Key_Z);
        EXPECT_EQ(underlinedAt(*area), misspelledAt(*area));
        typeAt(at(QStringLiteral("see"), 3), Qt::Key_Q);
        EXPECT_EQ(underlinedAt(*area), misspelledAt(*area));
        EXPECT_EQ(underlinedAt(*area),
                  QStringList({QStringLiteral("0 Plese"), QStringLiteral("6 seeq"),
                               QStringLiteral("%1 xdetials").arg(at(QStringLiteral("xdetials")))}));
    }
}

TEST_F(TextAreaUndoTest, ALongParagraphIsUnderlinedWhereverItIsShown)
{
    ASSERT_TRUE(SpellChecker::Available()) << "the en_US dictionary (hunspell-en-us) is missing";
    const int sentences = 3 * SpellCheckHighlighter::kLongParagraph / static_cast<int>(kSentence.size());
    const int length = sentences * static_cast<int>(kSentence.size());
    area->SetSpellCheck(true);
    area->SetText(kSentence.repeated(sentences) + QStringLiteral("\nA shrt one."));
    open();
    // The part shown has the underlines of the whole check. The words the check
    // looks up here are the test's, not the area's: they are kept apart.
    qsizetype testsLookups = 0;
    const auto shownUnderlined = [this, &testsLookups] {
        const qsizetype before = SpellChecker::WordsLookedUp();
        const auto [from, to] = shownPart(*area);
        const bool underlined = underlinedAt(*area, from, to) == misspelledAt(*area, from, to);
        testsLookups += SpellChecker::WordsLookedUp() - before;
        return underlined;
    };
    struct Case {
        const char* name;
        std::function<void()> move;
    } cases[] = {
        {"the start", [] {}},
        {"the middle, by the insertion point",
         [&] {
             area->SetSelStart(length / 2);
             area->ensureCursorVisible();
         }},
        {"the end, by the scroll bar",
         [&] { area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum()); }},
        {"a third in, by the insertion point",
         [&] {
             area->SetSelStart(length / 3);
             area->ensureCursorVisible();
         }},
    };
    int changes = 0;
    area->events.TextChange = [&changes] { ++changes; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.move();
        settles(shownUnderlined);
        // Underlines that come with the view are drawn only: no change of the text.
        EXPECT_EQ(changes, 0);
        auto [from, to] = shownPart(*area);
        EXPECT_FALSE(misspelledAt(*area, from, to).isEmpty());
        EXPECT_EQ(underlinedAt(*area, from, to), misspelledAt(*area, from, to));
        // A key there checks the word it is typed into.
        const qsizetype lookedUp = SpellChecker::WordsLookedUp();
        testsLookups = 0;
        area->SetSelStart(from + 5);
        QTest::keyClicks(area, QStringLiteral("x"));
        settles(shownUnderlined);
        EXPECT_EQ(changes, 1);
        changes = 0;
        EXPECT_LE(SpellChecker::WordsLookedUp() - lookedUp - testsLookups, 2);
        std::tie(from, to) = shownPart(*area);
        EXPECT_EQ(underlinedAt(*area, from, to), misspelledAt(*area, from, to));
    }
}

// "length kept" for each paragraph, between bars: its length and whether its
// layout keeps its data between uses; "!" after it where its lines do not cover
// its text.
QString keptLayouts(TextAreaUndo& area)
{
    QStringList paragraphs;
    for (QTextBlock b = area.document()->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        QString entry = QStringLiteral("%1 %2").arg(b.length() - 1).arg(layout->cacheEnabled() ? "kept" : "dropped");
        const QTextLine last = layout->lineAt(layout->lineCount() - 1);
        if (!last.isValid() || last.textStart() + last.textLength() != b.length() - 1) entry += QLatin1Char('!');
        paragraphs << entry;
    }
    return paragraphs.join(QLatin1String(" | "));
}

TEST_F(TextAreaUndoTest, ALongParagraphKeepsItsLayoutBetweenKeys)
{
    // Qt drops a paragraph's layout data once it is laid out: without keeping it,
    // each blink of the insertion point analyses a pasted log of 200,000
    // characters whole again, and each key does so a few times more.
    const int sentences = 3 * TextAreaUndo::kKeptLayout / static_cast<int>(kSentence.size());
    const int length = sentences * static_cast<int>(kSentence.size());
    const QString log = kSentence.repeated(sentences).trimmed();
    const auto kept = [](int n) { return QStringLiteral("%1 kept").arg(n); };
    const auto dropped = [](int n) { return QStringLiteral("%1 dropped").arg(n); };
    area->SetSpellCheck(true);  // as the bug report's message does
    open();
    const auto type = [this](Qt::Key key) { QTest::keyClick(area, key); };
    struct Case {
        const char* name;
        std::function<void()> edit;
        QStringList paragraphs;
    } cases[] = {
        {"a long paragraph pasted",
         [&] {
             QApplication::clipboard()->setText(log);
             area->EditPaste();
         },
         {kept(length - 1)}},
        {"a key typed in its middle",
         [&] {
             area->SetSelStart(length / 2);
             type(Qt::Key_X);
         },
         {kept(length)}},
        {"Return in its middle makes two long ones",
         [&] { type(Qt::Key_Return); },
         {kept(length / 2 + 1), kept(length / 2 - 1)}},
        {"Return near the start of the first leaves a short one before a long one",
         [&] {
             area->SetSelStart(20);
             type(Qt::Key_Return);
         },
         {dropped(20), kept(length / 2 - 19), kept(length / 2 - 1)}},
        {"Backspace joins them again", [&] { type(Qt::Key_Backspace); }, {kept(length / 2 + 1), kept(length / 2 - 1)}},
        {"undo",
         [&] { EXPECT_TRUE(menuCommand("EditUndo")); },
         {dropped(20), kept(length / 2 - 19), kept(length / 2 - 1)}},
        {"a short text set in their place", [&] { area->SetText(QStringLiteral("Short.")); }, {dropped(6)}},
        {"a long and a short paragraph set",
         [&] { area->SetText(log + QStringLiteral("\nShort.")); },
         {kept(length - 1), dropped(6)}},
        {"most of the long one cut",
         [&] {
             area->SetSelStart(10);
             area->SetSelLength(length - 20);
             EXPECT_TRUE(menuCommand("EditCut"));
         },
         {dropped(19), dropped(6)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        const QString expected = c.paragraphs.join(QLatin1String(" | "));
        settles([&] { return keptLayouts(*area) == expected; });
        EXPECT_EQ(keptLayouts(*area), expected);
    }
}

TEST_F(TextAreaUndoTest, WithoutADictionaryNothingIsChecked)
{
    fixtures::TempHome empty;
    SpellChecker::SetDictionaryFolder(empty.path());
    area->SetSpellCheck(true);
    area->SetText(QStringLiteral("A sentense"));
    open();
    textcontrols::PopupStandIn popup;
    rightClickOn(*area, QStringLiteral("sentense"));
    SpellChecker::SetDictionaryFolder(QString());
    EXPECT_TRUE(underlined(*area).isEmpty());
    EXPECT_TRUE(popup.described.startsWith(QStringLiteral("(Undo) - ")));
}

}  // namespace
