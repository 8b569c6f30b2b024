/*
 * Extends a line edit with its own history of whole texts, entry rules for keys and for leaving
 * the field, clickable addresses and menu commands. Every change of text, typed or set by code,
 * arrives at Event_TextChange, which records it, strips a trailing line end and tells the owner.
 * Keys pass the owner and then the shared entry rules before the line edit sees them. Leaving the
 * field normalises its text before the owner hears of the lost focus. A press that is claimed is
 * kept from the line edit until its release. The hidden insertion point is state shared by the
 * text, key, focus, mouse and menu handlers, each of which must settle or forget it first.
 */
#include "ui/controls/TextFieldUndo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QUrl>

#include "platform/core/values/PlatformHooks.h"
#include "ui/controls/SpeechServiceBRX.h"
#include "ui/controls/TextContextMenuBRX.h"
#include "ui/controls/TextControlRules.h"

namespace {

// Letter case is ignored, so a change from "Abc" to "abc" adds no entry to the history.
bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The field's own look with an insertion point of no width.
class HiddenCaretStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // Only the cursor width is overridden; the other metrics come from the proxied style, so
        // the field's layout stays as it was.
        return metric == PM_TextCursorWidth ? 0 : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

TextFieldUndo::TextFieldUndo(QWidget* parent) : QLineEdit(parent)
{
    // textChanged, unlike textEdited, also fires for setText, so texts set by code are recorded
    // too. The lambda calls the virtual handler, so an override in a subclass takes part.
    connect(this, &QLineEdit::textChanged, this, [this] { Event_TextChange(); });
    AddMenuHandler(QStringLiteral("EditSelectAll"), std::function<bool()>([this] { return EditSelectAll(); }));
    AddMenuHandler(QStringLiteral("EditUndo"), std::function<bool()>([this] { return EditUndo(); }));
    AddMenuHandler(QStringLiteral("SpeechStartSpeaking"),
                   std::function<bool()>([this] { return SpeechStartSpeaking(); }));
    AddMenuHandler(QStringLiteral("SpeechStopSpeaking"),
                   std::function<bool()>([this] { return SpeechStopSpeaking(); }));
    // Open runs when the form first shows, or on the next pass of the loop.
    QTimer::singleShot(0, this, [this] { EnsureOpenBRX(); });
}

TextFieldUndo::~TextFieldUndo() = default;

// Reached from both showEvent and the timer set in the constructor; whichever comes first runs
// Open. The flag is set before the call, so an Open handler that leads back here does not run Open
// a second time.
void TextFieldUndo::EnsureOpenBRX()
{
    if (m_opened) return;
    m_opened = true;
    Event_Open();
}

void TextFieldUndo::showEvent(QShowEvent* e)
{
    EnsureOpenBRX();
    QLineEdit::showEvent(e);
}

void TextFieldUndo::Event_Open()
{
    if (URLField) colourText("#0000FF");
    // The history starts over from the text present now, dropping what was recorded before
    // opening. The owner's Open runs afterwards, so a text it sets becomes an undoable change.
    ResetHistory();
    if (events.Open) events.Open();
}

// Besides the colour this turns underlining on, and nothing here turns it off again, so an address
// stays underlined through its changes between blue and red.
void TextFieldUndo::colourText(const char* rgb)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, QColor(QLatin1String(rgb)));
    setPalette(p);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
}

void TextFieldUndo::Event_TextChange()
{
    // Must come before showTextStart can run again: otherwise the hidden style itself would be
    // remembered as the style to go back to.
    forgetWaitingCaret();
    const QString current = text();
    // While UndoAction sets an older text, nothing may be appended, or the undone text would come
    // back as a new entry.
    if (!Undoing && !sameText(current, sLastText)) {
        undoString.append(current);
        while (undoString.size() > kMaxHistory) undoString.removeFirst();
    }
    // For "abc" followed by CR LF the cut is 2. The nested call made by setText stores the
    // shortened text and raises TextChange, and the outer call raises TextChange again at its end.
    // Action fires once, from the outer call, as if Enter had ended the entry.
    if (const int cut = TextControlRules::TrailingLineEnd(current)) {
        setText(current.left(current.size() - cut));  // re-enters for the shortened text
        setCursorPosition(static_cast<int>(text().size()));
        showTextStart();
        if (events.Action) events.Action();
    }
    // Read afresh rather than taken from current, which may still carry the line end cut above.
    sLastText = text();
    if (events.TextChange) events.TextChange();
}

// The insertion point is at the end, and the field shows the start of its text.
// A line edit always keeps its insertion point in view, so where the text is
// wider than the field the insertion point waits at the start, not drawn, until
// the next key or edit command puts it at the end.
void TextFieldUndo::showTextStart()
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    // With a content area 100 pixels wide, a text of 95 fits (96 against 96) and the insertion
    // point stays visible at the end; a text of 96 does not fit and goes on to the waiting state.
    const QRect area =
        style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    // The line edit's own measure: the text's width and one pixel, inside a
    // margin of two pixels on either side.
    if (fontMetrics().horizontalAdvance(text()) + 1 <= area.width() - 4) return;
    if (!m_hiddenCaret) {
        // Made at the first need and then reused. setStyle does not take ownership, so the field
        // is made its parent and deletes it.
        m_hiddenCaret = new HiddenCaretStyle;
        m_hiddenCaret->setParent(this);
    }
    // Null stands for "no style of its own": setStyle(nullptr) later returns the field to the
    // inherited style instead of pinning the current one to it.
    m_styleBeforeWait = testAttribute(Qt::WA_SetStyle) ? style() : nullptr;
    setStyle(m_hiddenCaret);
    m_caretWaits = true;
    setCursorPosition(0);
}

// Ends the wait and moves the insertion point to the end, where it logically was. Needed before
// anything that edits or acts at the insertion point, or typed text would land at the start.
void TextFieldUndo::settleCaret()
{
    if (!m_caretWaits) return;
    forgetWaitingCaret();
    setCursorPosition(static_cast<int>(text().size()));
}

// Ends the wait by restoring the style but leaves the insertion point where it is, for callers
// that place it themselves or no longer need it.
void TextFieldUndo::forgetWaitingCaret()
{
    if (!m_caretWaits) return;
    m_caretWaits = false;
    setStyle(m_styleBeforeWait);
}

void TextFieldUndo::ResetHistory()
{
    undoString.clear();
    undoString.append(text());
}

// The last entry is the current text, so undoing needs at least two. From "a", "ab", "abc" it sets
// "ab" and then drops "abc", leaving "ab" as the last entry again.
void TextFieldUndo::UndoAction()
{
    if (undoString.size() < 2 || isReadOnly()) return;
    Undoing = true;
    setText(undoString.at(undoString.size() - 2));
    undoString.removeLast();
    setCursorPosition(static_cast<int>(text().size()));
    Undoing = false;
}

// ---------------------------------------------------------------------------
// Keys

bool TextFieldUndo::Event_KeyDown(const QString& key)
{
    // The owner is asked first and can swallow a key before the Enter capture and the number rules
    // see it.
    if (events.KeyDown && events.KeyDown(key)) return true;
    const int first = key.isEmpty() ? -1 : key.at(0).unicode();
    // 13 is Return and 3 is Enter. A captured one raises Action and is never typed.
    if (CaptureEnterKey && (first == 13 || first == 3)) {
        if (events.Action) events.Action();
        return true;
    }
    // selectionStart() is -1 without a selection, so the cursor position stands in. With a
    // selection from 0, a "-" counts as typed at the start, since it will replace that selection.
    const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    return TextControlRules::RefusesKey(key, numberEntry(), text(), selStart);
}

TextControlRules::NumberEntry TextFieldUndo::numberEntry() const
{
    // Filled by position: the order must match the fields of NumberEntry. All are bool, so a swap
    // would compile without complaint.
    return {CurrencyField,           NumberField,           NumberFieldAllowNegative,
            NumberFieldAllowDecimal, NumberFieldAllowEmpty, NumberFieldAllowFirstPlus};
}

void TextFieldUndo::keyPressEvent(QKeyEvent* e)
{
    // Comes before the routing because Event_KeyDown judges signs by the insertion point, which
    // would be 0 while it waits.
    settleCaret();
    // The field's own history answers Undo; there is no Redo.
    const bool ownUndoOnly = true;
    if (TextContextMenuBRX::RouteKey(
            e, [this] { UndoAction(); }, ownUndoOnly, [this](const QString& key) { return Event_KeyDown(key); }))
        return;
    QLineEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------------------
// Focus

void TextFieldUndo::inputMethodEvent(QInputMethodEvent* e)
{
    // Composed text arrives here rather than as a key press, so the insertion point has to be
    // settled here as well.
    settleCaret();
    QLineEdit::inputMethodEvent(e);
}

void TextFieldUndo::focusInEvent(QFocusEvent* e)
{
    // Coming back by the keyboard selects the whole text: the waiting insertion
    // point has nothing left to wait for.
    if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
        e->reason() == Qt::ShortcutFocusReason)
        forgetWaitingCaret();
    QLineEdit::focusInEvent(e);
    // HasFocus is still true when the last focus loss was one that KeepsFormFocus accepted; then
    // the owner gets no second GotFocus, and the text was not normalised in between.
    if (!HasFocus) Event_GotFocus();
}

void TextFieldUndo::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    if (HasFocus && !TextContextMenuBRX::KeepsFormFocus(e)) Event_LostFocus();
}

void TextFieldUndo::Event_GotFocus()
{
    HasFocus = true;
    if (events.GotFocus) events.GotFocus();
}

void TextFieldUndo::Event_LostFocus()
{
    HasFocus = false;
    // Moving the cursor drops the selection, leaving the insertion point where the selection
    // began.
    if (hasSelectedText()) setCursorPosition(selectionStart());
    // Runs before the owner's LostFocus, so the owner reads the normalised text.
    ValidateFieldBRX();
    if (events.LostFocus) events.LostFocus();
}

void TextFieldUndo::ValidateFieldBRX()
{
    const std::optional<QString> wanted = TextControlRules::NormalisedText(text(), numberEntry());
    // Set only when different, so an already normal text causes no TextChange. In a currency field
    // a value of 3.5 becomes "3.50", which enters the history like any other change.
    if (wanted && text() != *wanted) setText(*wanted);
}

// ---------------------------------------------------------------------------
// Mouse

bool TextFieldUndo::Event_MouseDown(int x, int y)
{
    // Press also updates LastMouseDownTicks and raises DoubleClick; true means the owner took the
    // press, and the address handling is skipped.
    if (TextControlRules::Press(LastMouseDownTicks, x, y, events.MouseDown, events.DoubleClick)) return true;
    const bool command =
        (QGuiApplication::queryKeyboardModifiers() | QGuiApplication::keyboardModifiers()) & Qt::ControlModifier;
    // Red marks the held press. Returning true claims it, so that Event_MouseUp follows, opens the
    // address and turns the text blue again.
    if (URLField && !text().isEmpty() && command) {
        colourText("#FF0000");
        return true;
    }
    return false;
}

void TextFieldUndo::Event_MouseUp(int, int)
{
    if (!URLField) return;
    colourText("#0000FF");
    const QString t = text();
    QString address;
    // The whole text is percent-encoded for mail, which turns "@" into "%40". A text without "://"
    // gets the http scheme in front; one that has it is passed on as it is.
    if (t.contains(QLatin1Char('@')))
        address = QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(t));
    else if (!t.contains(QLatin1String("://")))
        address = QStringLiteral("http://") + t;
    else
        address = t;
    PlatformHooks::OpenURL(address);
}

bool TextFieldUndo::handlePress(QMouseEvent* e)
{
    forgetWaitingCaret();  // the press places the insertion point
    if (e->button() != Qt::LeftButton) return false;
    const QPoint p = e->position().toPoint();
    m_pressModifiers = e->modifiers();
    // The result is kept until the release, so that moves and the release of a claimed press stay
    // away from the line edit.
    m_pressClaimed = Event_MouseDown(p.x(), p.y());
    m_pressModifiers = Qt::NoModifier;
    return m_pressClaimed;
}

void TextFieldUndo::mousePressEvent(QMouseEvent* e)
{
    if (handlePress(e)) {
        e->accept();
        return;
    }
    QLineEdit::mousePressEvent(e);
}

void TextFieldUndo::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt reports the second press of a double click here; it is a press all the same.
    if (handlePress(e)) {
        e->accept();
        return;
    }
    QLineEdit::mouseDoubleClickEvent(e);
}

void TextFieldUndo::mouseMoveEvent(QMouseEvent* e)
{
    // The line edit never saw the claimed press, so a move must not start or extend a selection
    // from it.
    if (m_pressClaimed) return;
    QLineEdit::mouseMoveEvent(e);
}

void TextFieldUndo::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_pressClaimed && e->button() == Qt::LeftButton) {
        m_pressClaimed = false;
        const QPoint p = e->position().toPoint();
        Event_MouseUp(p.x(), p.y());
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}

// ---------------------------------------------------------------------------
// Menus

void TextFieldUndo::Event_EnableMenuItems()
{
    // Without the focus the menu bar is left alone, but the owner's handler below is called either
    // way.
    if (HasFocus) {
        settleCaret();  // the menu's commands act at the insertion point
        TextContextMenuBRX::MenuBarState state;
        state.canUndo = !isReadOnly() && undoString.size() >= 2;
        // Offered only while some of the text is still unselected.
        state.canSelectAll = selectedText().size() < text().size() && !text().isEmpty();
        state.textEmpty = text().isEmpty();
        state.maySpeak = !Password();
        TextContextMenuBRX::EnableMenuBarItems(state);
    }
    if (events.EnableMenuItems) events.EnableMenuItems();
}

bool TextFieldUndo::EditSelectAll()
{
    selectAll();
    return true;
}

bool TextFieldUndo::EditUndo()
{
    UndoAction();
    return true;
}

bool TextFieldUndo::SpeechStartSpeaking()
{
    if (!Password()) TextContextMenuBRX::StartSpeaking(spokenText());
    return true;
}

bool TextFieldUndo::SpeechStopSpeaking()
{
    TextContextMenuBRX::StopSpeaking();
    return true;
}

QString TextFieldUndo::spokenText() const
{
    return hasSelectedText() ? selectedText() : text();
}

bool TextFieldUndo::Event_ConstructContextualMenu(QMenu*, int, int)
{
    // The default adds nothing and returns false; a subclass overrides this to change the menu.
    return false;
}

bool TextFieldUndo::Event_ContextualMenuAction(QAction* item)
{
    // No item means that nothing was chosen.
    if (item) HandleMenuAction(TextContextMenuBRX::CommandOf(item));
    return true;
}

void TextFieldUndo::contextMenuEvent(QContextMenuEvent* e)
{
    settleCaret();
    TextContextMenuBRX::MenuState state;
    state.canUndo = undoString.size() >= 2;
    state.hasSelection = hasSelectedText();
    state.readOnly = isReadOnly();
    state.password = Password();
    state.textEmpty = text().isEmpty();
    state.partlySelected = selectedText().size() < text().size();
    QMenu menu(this);
    // The chosen item is handled while the menu still exists on the stack.
    Event_ContextualMenuAction(TextContextMenuBRX::RunControlMenu(
        menu, *e, state, [this](QMenu* m, int x, int y) { return Event_ConstructContextualMenu(m, x, y); }));
    e->accept();
}

void TextFieldUndo::HandleMenuAction(const QString& tag)
{
    // A password never reaches the clipboard or the voice.
    QClipboard* clipboard = QApplication::clipboard();
    // RunCommand picks the command by tag. Each editing command checks for read-only itself,
    // because insert() called from code also changes a read-only field. Inserting an empty string
    // deletes the selection.
    TextContextMenuBRX::Commands commands;
    commands.undo = [this] { UndoAction(); };
    commands.cut = [this, clipboard] {
        if (isReadOnly() || Password()) return;
        if (clipboard) clipboard->setText(selectedText());
        insert(QString());
    };
    commands.copy = [this, clipboard] {
        if (!Password() && clipboard) clipboard->setText(selectedText());
    };
    commands.paste = [this, clipboard] {
        if (!isReadOnly() && clipboard) insert(clipboard->text());
    };
    commands.erase = [this] {
        if (!isReadOnly()) insert(QString());
    };
    commands.selectAll = [this] { selectAll(); };
    // Left unset for a password, so RunCommand is given no text to speak.
    if (!Password()) commands.spokenText = [this] { return spokenText(); };
    TextContextMenuBRX::RunCommand(tag, commands);
}

// ---------------------------------------------------------------------------
// Replacing and password

void TextFieldUndo::StyleReplace(const QString& find, const QString& replacement)
{
    replace(find, replacement, false);
}

void TextFieldUndo::StyleReplaceAll(const QString& find, const QString& replacement)
{
    replace(find, replacement, true);
}

void TextFieldUndo::replace(const QString& find, const QString& replacement, bool all)
{
    if (isReadOnly()) return;
    // The text is read again for each search, as every insertion changes it. Each insertion is a
    // change of its own in the history: replacing "a" by "bb" in "a-a" records "bb-a" and then
    // "bb-bb", so it takes two undos to get back.
    TextControlRules::Replace(
        find, replacement, all, [this] { return text(); },
        [this, &replacement](qsizetype at, qsizetype length) {
            setSelection(static_cast<int>(at), static_cast<int>(length));
            insert(replacement);
        });
}

void TextFieldUndo::SetPassword(bool value)
{
    // The focus ring and read-only state are saved and put back around the switch, so that only
    // the echo mode changes.
    const bool focusRing = testAttribute(Qt::WA_MacShowFocusRect);
    const bool readOnly = isReadOnly();
    setEchoMode(value ? QLineEdit::Password : QLineEdit::Normal);
    setAttribute(Qt::WA_MacShowFocusRect, focusRing);
    setReadOnly(readOnly);
}

bool TextFieldUndo::Password() const
{
    // The echo mode is the only record of the password state; there is no separate flag to keep in
    // step.
    return echoMode() == QLineEdit::Password;
}
