/*
 * Wraps an editable combo box so that focus, key, mouse and text changes reach the owner in a
 * fixed order, and keeps a list of whole texts to step back through. Ordinary edits arrive through
 * editTextChanged and only refresh LastChangedText; ForceCheckTextChanged, also run on focus loss,
 * compares the entry with that field and records what slipped by. An event filter on the inner
 * line edit and the box's own handlers both feed Event_MouseDown, which also opens the context
 * menu. The chosen menu item comes back to HandleItem, which edits the entry by caption.
 */
#include "ui/controls/ComboBoxUndo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include "ui/controls/SpeechServiceBRX.h"
#include "ui/controls/TextContextMenuBRX.h"

ComboBoxUndo::ComboBoxUndo(QWidget* parent) : QComboBox(parent)
{
    // Comes first: lineEdit() is null until the box is editable, and the completer removed below
    // only arrives with the entry.
    setEditable(true);
    // Return does not add the text to the list, and the list does not complete
    // what is typed: the framework's combo box does neither.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    lineEdit()->installEventFilter(this);
    connect(this, &QComboBox::editTextChanged, this, [this] { Event_TextChanged(); });
    LastChangedText = currentText();
    ResetHistory();
    // Opens from the event loop even if the box is never shown. By then construction is over, so
    // an overridden Event_Open is reached and the owner has had time to set its handlers.
    QTimer::singleShot(0, this, [this] { EnsureOpenBRX(); });
}

ComboBoxUndo::~ComboBoxUndo() = default;

void ComboBoxUndo::EnsureOpenBRX()
{
    if (m_opened) return;
    // Set before the event, so a handler that shows the box does not open it a second time.
    m_opened = true;
    Event_Open();
}

void ComboBoxUndo::showEvent(QShowEvent* e)
{
    EnsureOpenBRX();
    QComboBox::showEvent(e);
}

int ComboBoxUndo::SelStart() const
{
    const QLineEdit* edit = lineEdit();
    // selectionStart() is -1 without a selection, so the caret position stands in for it.
    return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

int ComboBoxUndo::SelLength() const
{
    return static_cast<int>(lineEdit()->selectedText().size());
}

// ---------------------------------------------------------------------------
// History

void ComboBoxUndo::ResetHistory()
{
    // The current text becomes the baseline entry, so the list is not empty and one entry means
    // there is nothing to undo.
    undoString = {currentText()};
}

void ComboBoxUndo::Event_TextChanged()
{
    // Updated before the owner is told, so a ForceCheckTextChanged from its handler finds no
    // difference and does not report the same change twice.
    LastChangedText = currentText();
    if (events.TextChanged) events.TextChanged();
}

void ComboBoxUndo::ForceCheckTextChanged()
{
    const QString current = currentText();
    // Case is ignored: going from "abc" to "ABC" is no change here and adds no history entry.
    if (current.compare(LastChangedText, Qt::CaseInsensitive) == 0) return;
    if (!Undoing) undoString.append(current);
    LastChangedText = current;
    if (events.TextChanged) events.TextChanged();
}

// The last entry stands for the present text and the one before it is restored. With {"a", "b",
// "c"} the entry becomes "b" and {"a", "b"} remains. Undoing keeps ForceCheckTextChanged from
// appending the restored text while setEditText raises its change.
void ComboBoxUndo::UndoAction()
{
    if (undoString.size() < 2) return;
    Undoing = true;
    setEditText(undoString.at(undoString.size() - 2));
    undoString.removeLast();
    lineEdit()->setCursorPosition(static_cast<int>(currentText().size()));
    Undoing = false;
}

void ComboBoxUndo::AddRowWithTagBRX(const QString& rowText, const QVariant& tag)
{
    // Adding the first row must not put its text into the entry.
    const QString before = currentText();
    {
        // Silences the box while the row goes in. The text is put back before the block ends, so
        // LastChangedText still fits and the owner sees no change.
        const QSignalBlocker quiet(this);
        addItem(rowText);
        setItemData(count() - 1, tag, Qt::UserRole);
        if (currentText() != before) {
            // Deselecting empties the entry, so it has to come before the old text is restored.
            setCurrentIndex(-1);
            setEditText(before);
        }
    }
}

// ---------------------------------------------------------------------------
// Focus, keys, mouse

void ComboBoxUndo::focusInEvent(QFocusEvent* e)
{
    QComboBox::focusInEvent(e);
    // The flag is still set after a popup or a window switch, so coming back from one raises no
    // second GotFocus.
    if (!mHasFocus) Event_GotFocus();
}

void ComboBoxUndo::focusOutEvent(QFocusEvent* e)
{
    QComboBox::focusOutEvent(e);
    // A popup such as the list or the context menu, or another window becoming active, does not
    // count as leaving the box; mHasFocus stays set.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason) return;
    if (mHasFocus) Event_LostFocus();
}

void ComboBoxUndo::Event_GotFocus()
{
    mHasFocus = true;
    if (events.GotFocus) events.GotFocus();
}

void ComboBoxUndo::Event_LostFocus()
{
    mHasFocus = false;
    // Runs before LostFocus, so the owner hears of an unreported change before it is told that the
    // editing has ended.
    ForceCheckTextChanged();
    if (events.LostFocus) events.LostFocus();
}

void ComboBoxUndo::Event_Open()
{
    if (events.Open) events.Open();
}

bool ComboBoxUndo::Event_KeyDown(const QString& key)
{
    return events.KeyDown ? events.KeyDown(key) : false;
}

void ComboBoxUndo::keyPressEvent(QKeyEvent* e)
{
    // Command keys skip the owner and go straight to the base class; for the others, an answer of
    // true stops the key from being typed.
    if (!TextContextMenuBRX::IsCommandKey(e) && Event_KeyDown(TextContextMenuBRX::FrameworkKeyText(e))) {
        e->accept();
        return;
    }
    QComboBox::keyPressEvent(e);
}

bool ComboBoxUndo::Event_MouseDown(int x, int y, bool contextual, const QPoint& globalPos)
{
    // Focus is requested first, so that GotFocus can come before the press or the menu. A
    // contextual press goes to the menu and does not raise MouseDown.
    if (!mHasFocus) setFocus(Qt::MouseFocusReason);
    if (contextual) return showContextMenu(globalPos);
    return events.MouseDown ? events.MouseDown(x, y) : false;
}

bool ComboBoxUndo::showContextMenu(const QPoint& globalPos)
{
    QMenu menu(this);
    // An override that returns false gets the standard items added after its own; the default
    // fills the menu itself and returns true.
    if (!Event_ConstructContextualMenu(&menu, 0, 0)) PopulateBase(&menu);
    if (QAction* chosen = TextContextMenuBRX::PopUp(menu, globalPos)) Event_ContextualMenuAction(chosen);
    return true;
}

void ComboBoxUndo::contextMenuEvent(QContextMenuEvent* e)
{
    const QPoint p = e->pos();
    Event_MouseDown(p.x(), p.y(), true, e->globalPos());
    e->accept();
}

bool ComboBoxUndo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit()) {
        switch (event->type()) {
            case QEvent::ContextMenu: {
                auto* e = static_cast<QContextMenuEvent*>(event);
                // Mapped from the entry to the box, so handlers get the same coordinates as from
                // contextMenuEvent.
                const QPoint p = lineEdit()->mapTo(this, e->pos());
                Event_MouseDown(p.x(), p.y(), true, e->globalPos());
                // Consumed, or the line edit would open its own menu as well.
                return true;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                auto* e = static_cast<QMouseEvent*>(event);
                if (e->button() != Qt::LeftButton) break;
                const QPoint p = lineEdit()->mapTo(this, e->position().toPoint());
                // When the owner handled the press the entry does not see it, so the caret and the
                // selection stay as they were.
                if (Event_MouseDown(p.x(), p.y(), false, e->globalPosition().toPoint())) return true;
                break;
            }
            case QEvent::KeyPress: {
                // The entry's own editing undo never stands in for the history.
                auto* e = static_cast<QKeyEvent*>(event);
                if (e->matches(QKeySequence::Undo)) {
                    UndoAction();
                    return true;
                }
                // Swallowed, because UndoAction drops the entry it leaves and nothing is kept to
                // redo.
                if (e->matches(QKeySequence::Redo)) return true;
                break;
            }
            default:
                break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The menu

bool ComboBoxUndo::Event_ConstructContextualMenu(QMenu* base, int, int)
{
    PopulateBase(base);
    return true;
}

bool ComboBoxUndo::Event_ContextualMenuAction(QAction* item)
{
    HandleItem(item);
    return true;
}

void ComboBoxUndo::PopulateBase(QMenu* base)
{
    TextContextMenuBRX::MenuState state;
    // The same limit as in UndoAction, so the menu offers Undo just when it would do something.
    state.canUndo = undoString.size() >= 2;
    state.hasSelection = SelLength() > 0;
    state.textEmpty = currentText().isEmpty();
    // True also with no selection in a non-empty text: 0 of 5 or 2 of 5 characters give true, 5 of
    // 5 or an empty text false.
    state.partlySelected = SelLength() < currentText().size();
    TextContextMenuBRX::PopulateBase(base, state);
}

void ComboBoxUndo::HandleItem(QAction* item)
{
    if (!item) return;
    QString caption = item->text();
    // Menu texts double a literal ampersand; this turns it back before the captions are compared.
    caption.replace(QLatin1String("&&"), QLatin1String("&"));
    auto is = [&caption](const char* name) { return caption.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    QClipboard* clipboard = QApplication::clipboard();
    const QString text = currentText();
    const int start = SelStart();
    const int length = SelLength();
    // The text is split in three before any command changes it. "hello world" with start 5 and
    // length 6 gives "hello", " world" and an empty rest; pasting "!" then yields "hello!" with
    // the caret at 6.
    const QString before = text.left(start);
    const QString selected = text.mid(start, length);
    const QString after = text.mid(start + length);
    if (is("Undo")) {
        UndoAction();
    } else if (is("Cut")) {
        if (clipboard) clipboard->setText(selected);
        setEditText(before + after);
        // setEditText leaves the caret at the end of the text, so it is moved back to where the
        // cut part began.
        lineEdit()->setCursorPosition(start);
    } else if (is("Copy")) {
        if (clipboard) clipboard->setText(selected);
    } else if (is("Paste")) {
        const QString pasted = clipboard ? clipboard->text() : QString();
        setEditText(before + pasted + after);
        lineEdit()->setCursorPosition(static_cast<int>(start + pasted.size()));
    } else if (is("Delete")) {
        setEditText(before + after);
        lineEdit()->setCursorPosition(start);
    } else if (is("Select All")) {
        lineEdit()->selectAll();
    } else if (is("Start Speaking")) {
        // Speaks the selection, or the whole text when nothing is selected.
        SpeechServiceBRX::SpeakBRX(length > 0 ? selected : text, true);
    } else if (is("Stop Speaking")) {
        SpeechServiceBRX::SpeakBRX(QStringLiteral(" "), true);
    }
}
