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
#include <QTimer>
#include <QUrl>

#include <cmath>

#include "core/convert/UniversalExtension.h"
#include "core/xml/XMLTextValues.h"
#include "platform/core/values/PlatformHooks.h"
#include "platform/gui/MenuBarBRX.h"
#include "ui/controls/SpeechServiceBRX.h"
#include "ui/controls/TextContextMenuBRX.h"

namespace {

bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QAction* menuItem(const char* name)
{
    MenuBarBRX* bar = MenuBarBRX::Instance();
    return bar ? bar->Item(QLatin1String(name)) : nullptr;
}

// The line end a text ends with, the first that fits of CR LF, CR and LF.
int trailingLineEnd(const QString& text)
{
    if (text.endsWith(QLatin1String("\r\n"))) return 2;
    if (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n'))) return 1;
    return 0;
}

// "0.00": at least one digit before the point, exactly two after it.
QString currencyText(double value)
{
    if (!std::isfinite(value)) value = 0;
    QString text = QString::number(value, 'f', 2);
    if (text == QLatin1String("-0.00")) text = QStringLiteral("0.00");
    return text;
}

}  // namespace

TextFieldUndo::TextFieldUndo(QWidget* parent) : QLineEdit(parent)
{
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
    ResetHistory();
    if (events.Open) events.Open();
}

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
    const QString current = text();
    if (!Undoing && !sameText(current, sLastText)) {
        undoString.append(current);
        while (undoString.size() > kMaxHistory) undoString.removeFirst();
    }
    if (const int cut = trailingLineEnd(current)) {
        setText(current.left(current.size() - cut));  // re-enters for the shortened text
        // The insertion point at the end; a line edit scrolls to keep it in view.
        setCursorPosition(static_cast<int>(text().size()));
        if (events.Action) events.Action();
    }
    sLastText = text();
    if (events.TextChange) events.TextChange();
}

void TextFieldUndo::ResetHistory()
{
    undoString.clear();
    undoString.append(text());
}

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
    if (events.KeyDown && events.KeyDown(key)) return true;
    const int first = key.isEmpty() ? -1 : key.at(0).unicode();
    if (CaptureEnterKey && (first == 13 || first == 3)) {
        if (events.Action) events.Action();
        return true;
    }
    const bool numeric = TextContextMenuBRX::IsNumericKey(key);
    const bool controlKey = first >= 0 && first <= 31;
    const bool hasPoint = text().contains(QLatin1Char('.'));
    const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    if (CurrencyField) {
        if (numeric || (key == QLatin1String(".") && !hasPoint) || key.isEmpty() || controlKey) return false;
        return true;
    }
    if (NumberField) {
        if (numeric || (key == QLatin1String(".") && !hasPoint && NumberFieldAllowDecimal) || key.isEmpty() ||
            controlKey)
            return false;
        if (key == QLatin1String("-") && NumberFieldAllowNegative && selStart == 0) return false;
        if (key == QLatin1String("+") && NumberFieldAllowFirstPlus && selStart == 0) return false;
        return true;
    }
    return false;
}

void TextFieldUndo::keyPressEvent(QKeyEvent* e)
{
    if (TextContextMenuBRX::IsCommandKey(e)) {
        // The field's own history answers Undo; there is no Redo.
        if (e->matches(QKeySequence::Undo)) {
            UndoAction();
            e->accept();
            return;
        }
        if (e->matches(QKeySequence::Redo)) {
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
        return;
    }
    if (Event_KeyDown(TextContextMenuBRX::FrameworkKeyText(e))) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------------------
// Focus

void TextFieldUndo::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    if (!HasFocus) Event_GotFocus();
}

void TextFieldUndo::focusOutEvent(QFocusEvent* e)
{
    // The context menu opening, or another window coming to the front, is no
    // loss of focus for the form.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason) {
        QLineEdit::focusOutEvent(e);
        return;
    }
    QLineEdit::focusOutEvent(e);
    if (HasFocus) Event_LostFocus();
}

void TextFieldUndo::Event_GotFocus()
{
    HasFocus = true;
    if (events.GotFocus) events.GotFocus();
}

void TextFieldUndo::Event_LostFocus()
{
    HasFocus = false;
    if (hasSelectedText()) setCursorPosition(selectionStart());
    ValidateFieldBRX();
    if (events.LostFocus) events.LostFocus();
}

void TextFieldUndo::ValidateFieldBRX()
{
    QString wanted;
    if (CurrencyField) {
        wanted = currencyText(XMLTextValues::LeadingNumber(text()));
    } else if (NumberField) {
        double v = XMLTextValues::LeadingNumber(text());
        if (!std::isfinite(v)) v = 0;
        if (NumberFieldAllowEmpty && v == 0 && text().isEmpty()) {
            wanted = QString();
        } else {
            if (!NumberFieldAllowNegative) v = std::fabs(v);
            if (!NumberFieldAllowDecimal) v = std::floor(v);
            if (v == 0) v = 0;  // no "-0"
            wanted = UniversalExtension::ToStringBRX(v, false, -1);
        }
    } else {
        return;
    }
    if (text() != wanted) setText(wanted);
}

// ---------------------------------------------------------------------------
// Mouse

bool TextFieldUndo::Event_MouseDown(int x, int y)
{
    const double previous = LastMouseDownTicks;
    LastMouseDownTicks = TextContextMenuBRX::TickCount();
    if (events.MouseDown && events.MouseDown(x, y)) return true;
    if (LastMouseDownTicks - previous <= 60) {
        if (events.DoubleClick) events.DoubleClick(x, y);
        LastMouseDownTicks = -1;
    }
    const bool command =
        (QGuiApplication::queryKeyboardModifiers() | QGuiApplication::keyboardModifiers()) & Qt::ControlModifier;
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
    if (e->button() != Qt::LeftButton) return false;
    const QPoint p = e->position().toPoint();
    m_pressModifiers = e->modifiers();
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
    if (HasFocus) {
        const bool voice = SpeechServiceBRX::IsAvailable() && !Password();
        if (QAction* undo = menuItem("EditUndo"); undo && !isReadOnly() && undoString.size() >= 2)
            undo->setEnabled(true);
        if (QAction* all = menuItem("EditSelectAll"))
            all->setEnabled(selectedText().size() < text().size() && !text().isEmpty());
        if (QAction* start = menuItem("SpeechStartSpeaking"); start && voice && !text().isEmpty())
            start->setEnabled(true);
        if (QAction* stop = menuItem("SpeechStopSpeaking"); stop && voice) stop->setEnabled(true);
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
    speakSelectionOrText();
    return true;
}

bool TextFieldUndo::SpeechStopSpeaking()
{
    SpeechServiceBRX::SpeakBRX(QStringLiteral(" "), true);
    return true;
}

void TextFieldUndo::speakSelectionOrText()
{
    if (Password()) return;  // a password is never read aloud
    SpeechServiceBRX::SpeakBRX(hasSelectedText() ? selectedText() : text(), true);
}

bool TextFieldUndo::Event_ConstructContextualMenu(QMenu*, int, int)
{
    return false;
}

bool TextFieldUndo::Event_ContextualMenuAction(QAction* item)
{
    if (item) HandleMenuAction(TextContextMenuBRX::CommandOf(item));
    return true;
}

void TextFieldUndo::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu menu(this);
    if (!Event_ConstructContextualMenu(&menu, e->pos().x(), e->pos().y())) {
        TextContextMenuBRX::MenuState state;
        state.canUndo = undoString.size() >= 2;
        state.hasSelection = hasSelectedText();
        state.readOnly = isReadOnly();
        state.password = Password();
        state.textEmpty = text().isEmpty();
        state.partlySelected = selectedText().size() < text().size();
        TextContextMenuBRX::PopulateBase(&menu, state);
    }
    QAction* chosen = TextContextMenuBRX::PopUp(menu, e->globalPos());
    Event_ContextualMenuAction(chosen);
    e->accept();
}

void TextFieldUndo::HandleMenuAction(const QString& tag)
{
    QClipboard* clipboard = QApplication::clipboard();
    auto is = [&tag](const char* name) { return sameText(tag, QLatin1String(name)); };
    if (is("Undo")) {
        UndoAction();
    } else if (is("Cut")) {
        if (!isReadOnly() && !Password()) {
            if (clipboard) clipboard->setText(selectedText());
            insert(QString());
        }
    } else if (is("Copy")) {
        if (!Password() && clipboard) clipboard->setText(selectedText());
    } else if (is("Paste")) {
        if (!isReadOnly() && clipboard) insert(clipboard->text());
    } else if (is("Delete")) {
        if (!isReadOnly()) insert(QString());
    } else if (is("Select All")) {
        selectAll();
    } else if (is("Start Speaking")) {
        speakSelectionOrText();
    } else if (is("Stop Speaking")) {
        SpeechServiceBRX::SpeakBRX(QStringLiteral(" "), true);
    }
}

// ---------------------------------------------------------------------------
// Replacing and password

void TextFieldUndo::StyleReplace(const QString& find, const QString& replacement)
{
    if (isReadOnly() || find.isEmpty()) return;
    const qsizetype at = text().indexOf(find, 0, Qt::CaseInsensitive);
    if (at < 0) return;
    setSelection(static_cast<int>(at), static_cast<int>(find.size()));
    insert(replacement);
}

void TextFieldUndo::StyleReplaceAll(const QString& find, const QString& replacement)
{
    // An empty search text would match everywhere and never end.
    if (isReadOnly() || find.isEmpty()) return;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = text().indexOf(find, start, Qt::CaseInsensitive);
        if (at < 0) break;
        setSelection(static_cast<int>(at), static_cast<int>(find.size()));
        insert(replacement);
        start = at + replacement.size();
    }
}

void TextFieldUndo::SetPassword(bool value)
{
    const bool focusRing = testAttribute(Qt::WA_MacShowFocusRect);
    const bool readOnly = isReadOnly();
    setEchoMode(value ? QLineEdit::Password : QLineEdit::Normal);
    setAttribute(Qt::WA_MacShowFocusRect, focusRing);
    setReadOnly(readOnly);
}

bool TextFieldUndo::Password() const
{
    return echoMode() == QLineEdit::Password;
}
