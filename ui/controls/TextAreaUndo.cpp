#include "ui/controls/TextAreaUndo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <cmath>

#include "core/convert/UniversalExtension.h"
#include "core/xml/XMLTextValues.h"
#include "platform/gui/MenuBarBRX.h"
#include "ui/controls/SpeechServiceBRX.h"
#include "ui/controls/TextContextMenuBRX.h"

namespace {

QAction* menuItem(const char* name)
{
    MenuBarBRX* bar = MenuBarBRX::Instance();
    return bar ? bar->Item(QLatin1String(name)) : nullptr;
}

int32_t alignmentCode(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter) return TextAreaUndo::AlignCenter;
    if (a & Qt::AlignRight) return TextAreaUndo::AlignRight;
    if (a & Qt::AlignLeft) return TextAreaUndo::AlignLeft;
    return TextAreaUndo::AlignDefault;
}

Qt::Alignment qtAlignment(int32_t code)
{
    switch (code) {
        case TextAreaUndo::AlignLeft:
            return Qt::AlignLeft | Qt::AlignAbsolute;
        case TextAreaUndo::AlignCenter:
            return Qt::AlignHCenter;
        case TextAreaUndo::AlignRight:
            return Qt::AlignRight | Qt::AlignAbsolute;
        default:
            return Qt::AlignLeading;
    }
}

QString currencyText(double value)
{
    if (!std::isfinite(value)) value = 0;
    QString text = QString::number(value, 'f', 2);
    if (text == QLatin1String("-0.00")) text = QStringLiteral("0.00");
    return text;
}

}  // namespace

TextAreaUndo::TextAreaUndo(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    // The text's own undo stays off until Open has chosen the undo of this area.
    document()->setUndoRedoEnabled(false);
    connect(this, &QTextEdit::textChanged, this, [this] { Event_TextChange(); });
    AddMenuHandler(QStringLiteral("EditUndo"), std::function<bool()>([this] { return EditUndo(); }));
    AddMenuHandler(QStringLiteral("EditPaste"), std::function<bool()>([this] { return EditPaste(); }));
    AddMenuHandler(QStringLiteral("SpeechStopSpeaking"),
                   std::function<bool()>([this] { return SpeechStopSpeaking(); }));
    AddMenuHandler(QStringLiteral("EditSelectAll"), std::function<bool()>([this] { return EditSelectAll(); }));
    AddMenuHandler(QStringLiteral("SpeechStartSpeaking"),
                   std::function<bool()>([this] { return SpeechStartSpeaking(); }));
    AddMenuHandler(QStringLiteral("EditCut"), std::function<bool()>([this] { return EditCut(); }));
    AddMenuHandler(QStringLiteral("EditClear"), std::function<bool()>([this] { return EditClear(); }));
    QTimer::singleShot(0, this, [this] { EnsureOpenBRX(); });
}

TextAreaUndo::~TextAreaUndo() = default;

void TextAreaUndo::EnsureOpenBRX()
{
    if (m_opened) return;
    m_opened = true;
    Event_Open();
}

void TextAreaUndo::showEvent(QShowEvent* e)
{
    EnsureOpenBRX();
    QTextEdit::showEvent(e);
}

void TextAreaUndo::SetMultiLine(bool value)
{
    m_multiLine = value;
    setLineWrapMode(value ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

// ---------------------------------------------------------------------------
// Text and selection

QString TextAreaUndo::Text() const
{
    return toPlainText();
}

void TextAreaUndo::SetText(const QString& value)
{
    setPlainText(value);
}

QString TextAreaUndo::SelText() const
{
    QString s = textCursor().selectedText();
    s.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    s.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return s;
}

void TextAreaUndo::SetSelText(const QString& value)
{
    QTextCursor c = textCursor();
    c.insertText(value);
    setTextCursor(c);
}

int32_t TextAreaUndo::SelStart() const
{
    return textCursor().selectionStart();
}

void TextAreaUndo::SetSelStart(int32_t value)
{
    QTextCursor c = textCursor();
    c.setPosition(std::clamp<int32_t>(value, 0, static_cast<int32_t>(Text().size())));
    setTextCursor(c);
}

int32_t TextAreaUndo::SelLength() const
{
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void TextAreaUndo::SetSelLength(int32_t value)
{
    QTextCursor c = textCursor();
    const int start = c.selectionStart();
    c.setPosition(start);
    c.setPosition(std::clamp<int32_t>(start + value, 0, static_cast<int32_t>(Text().size())), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

void TextAreaUndo::AppendText(const QString& value)
{
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    c.insertText(value);
}

void TextAreaUndo::Paste()
{
    QTextEdit::paste();
}

// ---------------------------------------------------------------------------
// Opening, history, undo

void TextAreaUndo::Event_Open()
{
    if (m_multiLine && !isReadOnly())
        document()->setUndoRedoEnabled(true);
    else
        ResetHistory();
    if (events.Open) events.Open();
}

void TextAreaUndo::ResetHistory()
{
    if (m_multiLine || DisableUndo) return;
    UndoString = {Text()};
    UndoStringBinary = {Styled() ? toHtml() : QString()};
    UndoStringParagraphAlignments = {
        UniversalExtension::JoinIntegerArrayBRX(ParaghraphAlignments(), QStringLiteral(","))};
}

void TextAreaUndo::UndoAction()
{
    if (isReadOnly() || DisableUndo) return;
    // A single-line area has nothing earlier than the state its reset recorded.
    if (m_multiLine) QTextEdit::undo();
}

bool TextAreaUndo::CanUndoBRX() const
{
    return document()->isUndoRedoEnabled() && document()->isUndoAvailable();
}

void TextAreaUndo::CocoaBeginEditingBRX()
{
    m_batch = textCursor();
    m_batch.beginEditBlock();
}

void TextAreaUndo::CocoaEndEditingBRX()
{
    if (!m_batch.isNull()) m_batch.endEditBlock();
    m_batch = QTextCursor();
}

// ---------------------------------------------------------------------------
// Keys and text changes

bool TextAreaUndo::Event_KeyDown(const QString& key)
{
    if (events.KeyDown && events.KeyDown(key)) return true;
    const int first = key.isEmpty() ? -1 : key.at(0).unicode();
    if (!m_multiLine && (first == 3 || first == 13) && events.Action) events.Action();
    const bool numeric = TextContextMenuBRX::IsNumericKey(key);
    const bool controlKey = first >= 0 && first <= 31;
    const bool hasPoint = Text().contains(QLatin1Char('.'));
    if (CurrencyField) return !(numeric || (key == QLatin1String(".") && !hasPoint) || key.isEmpty() || controlKey);
    if (NumberField) {
        if (numeric || (key == QLatin1String(".") && !hasPoint && NumberFieldAllowDecimal) || key.isEmpty() ||
            controlKey)
            return false;
        return !(NumberFieldAllowNegative && SelStart() == 0 && key == QLatin1String("-"));
    }
    return false;
}

void TextAreaUndo::keyPressEvent(QKeyEvent* e)
{
    if (TextContextMenuBRX::IsCommandKey(e)) {
        if (e->matches(QKeySequence::Undo)) {
            UndoAction();
            e->accept();
            return;
        }
        if (e->matches(QKeySequence::Redo) && (!m_multiLine || DisableUndo || isReadOnly())) {
            e->accept();
            return;
        }
        QTextEdit::keyPressEvent(e);
        return;
    }
    if (Event_KeyDown(TextContextMenuBRX::FrameworkKeyText(e))) {
        e->accept();
        return;
    }
    QTextEdit::keyPressEvent(e);
}

void TextAreaUndo::Event_TextChange()
{
    if (!m_multiLine) {
        QString t = Text();
        int cut = 0;
        if (t.endsWith(QLatin1String("\r\n")))
            cut = 2;
        else if (t.endsWith(QLatin1Char('\r')) || t.endsWith(QLatin1Char('\n')))
            cut = 1;
        if (cut) {
            const QSignalBlocker quiet(this);  // the shortened text is reported once, below
            SetText(t.left(t.size() - cut));
            SetSelStart(static_cast<int32_t>(Text().size()));
            verticalScrollBar()->setValue(0);
            horizontalScrollBar()->setValue(0);
        }
        if (cut && events.Action) events.Action();
    }
    if (events.TextChange) events.TextChange();
}

void TextAreaUndo::ValidateFieldBRX()
{
    QString wanted;
    if (CurrencyField) {
        wanted = currencyText(XMLTextValues::LeadingNumber(Text()));
    } else if (NumberField) {
        double v = XMLTextValues::LeadingNumber(Text());
        if (!std::isfinite(v)) v = 0;
        if (NumberFieldAllowEmpty && v == 0 && Text().isEmpty()) {
            wanted = QString();
        } else {
            if (!NumberFieldAllowNegative) v = std::fabs(v);
            if (!NumberFieldAllowDecimal) v = std::floor(v);
            if (v == 0) v = 0;
            wanted = UniversalExtension::ToStringBRX(v, false, -1);
        }
    } else {
        return;
    }
    if (Text() != wanted) SetText(wanted);
}

// ---------------------------------------------------------------------------
// Focus and mouse

void TextAreaUndo::focusInEvent(QFocusEvent* e)
{
    QTextEdit::focusInEvent(e);
    if (!HasFocus) Event_GotFocus();
}

void TextAreaUndo::focusOutEvent(QFocusEvent* e)
{
    QTextEdit::focusOutEvent(e);
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason) return;
    if (HasFocus) Event_LostFocus();
}

void TextAreaUndo::Event_GotFocus()
{
    HasFocus = true;
    if (events.GotFocus) events.GotFocus();
}

void TextAreaUndo::Event_LostFocus()
{
    HasFocus = false;
    if (!mKeepSelectionOnLosingFocus && SelLength() > 0) SetSelLength(0);
    ValidateFieldBRX();
    if (events.LostFocus) events.LostFocus();
}

bool TextAreaUndo::Event_MouseDown(int x, int y)
{
    const double previous = LastMouseDownTicks;
    LastMouseDownTicks = TextContextMenuBRX::TickCount();
    if (events.MouseDown && events.MouseDown(x, y)) return true;
    if (LastMouseDownTicks - previous <= 60) {
        if (events.DoubleClick) events.DoubleClick(x, y);
        LastMouseDownTicks = -1;
    }
    return false;
}

void TextAreaUndo::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton && Event_MouseDown(p.x(), p.y())) {
        e->accept();
        return;
    }
    QTextEdit::mousePressEvent(e);
}

void TextAreaUndo::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt reports the second press of a double click here; it is a press all the same.
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton && Event_MouseDown(p.x(), p.y())) {
        e->accept();
        return;
    }
    QTextEdit::mouseDoubleClickEvent(e);
}

// ---------------------------------------------------------------------------
// Menus

void TextAreaUndo::Event_EnableMenuItems()
{
    if (HasFocus) {
        const bool voice = SpeechServiceBRX::IsAvailable();
        if (QAction* undo = menuItem("EditUndo"); undo && m_multiLine && !isReadOnly() && CanUndoBRX())
            undo->setEnabled(true);
        if (QAction* all = menuItem("EditSelectAll"))
            all->setEnabled(SelLength() != Text().size() && !Text().isEmpty());
        if (QAction* start = menuItem("SpeechStartSpeaking"); start && voice && !Text().isEmpty())
            start->setEnabled(true);
        if (QAction* stop = menuItem("SpeechStopSpeaking"); stop && voice) stop->setEnabled(true);
    }
    if (events.EnableMenuItems) events.EnableMenuItems();
}

bool TextAreaUndo::EditUndo()
{
    UndoAction();
    return true;
}

bool TextAreaUndo::EditPaste()
{
    Paste();
    return true;
}

bool TextAreaUndo::EditCut()
{
    if (m_multiLine) {
        cut();
    } else {
        if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(SelText());
        deleteSelection();
    }
    return true;
}

bool TextAreaUndo::EditClear()
{
    deleteSelection();
    return true;
}

bool TextAreaUndo::EditSelectAll()
{
    selectAll();
    return true;
}

bool TextAreaUndo::SpeechStartSpeaking()
{
    speakSelectionOrText();
    return true;
}

bool TextAreaUndo::SpeechStopSpeaking()
{
    SpeechServiceBRX::SpeakBRX(QStringLiteral(" "), true);
    return true;
}

void TextAreaUndo::speakSelectionOrText()
{
    SpeechServiceBRX::SpeakBRX(SelLength() != 0 ? SelText() : Text(), true);
}

void TextAreaUndo::deleteSelection()
{
    if (isReadOnly()) return;
    SetSelText(QString());
}

bool TextAreaUndo::Event_ConstructContextualMenu(QMenu*, int, int)
{
    return false;
}

bool TextAreaUndo::Event_ContextualMenuAction(QAction* item)
{
    if (item) HandleMenuAction(TextContextMenuBRX::CommandOf(item));
    return true;
}

void TextAreaUndo::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu menu(this);
    if (!Event_ConstructContextualMenu(&menu, e->pos().x(), e->pos().y())) {
        TextContextMenuBRX::MenuState state;
        state.canUndo = m_multiLine && !DisableUndo && CanUndoBRX();
        state.hasSelection = SelLength() > 0;
        state.readOnly = isReadOnly();
        state.textEmpty = Text().isEmpty();
        state.partlySelected = SelLength() < Text().size();
        TextContextMenuBRX::PopulateBase(&menu, state);
    }
    QAction* chosen = TextContextMenuBRX::PopUp(menu, e->globalPos());
    Event_ContextualMenuAction(chosen);
    e->accept();
}

void TextAreaUndo::HandleMenuAction(const QString& tag)
{
    QClipboard* clipboard = QApplication::clipboard();
    auto is = [&tag](const char* name) { return tag.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("Undo")) {
        UndoAction();
    } else if (is("Cut")) {
        if (m_multiLine) {
            cut();
        } else if (!isReadOnly()) {
            if (clipboard) clipboard->setText(SelText());
            SetSelText(QString());
        }
    } else if (is("Copy")) {
        if (m_multiLine)
            copy();
        else if (clipboard)
            clipboard->setText(SelText());
    } else if (is("Paste")) {
        if (m_multiLine)
            paste();
        else if (!isReadOnly() && clipboard)
            SetSelText(clipboard->text());
    } else if (is("Delete")) {
        if (m_multiLine || !isReadOnly()) deleteSelection();
    } else if (is("Select All")) {
        selectAll();
    } else if (is("Start Speaking")) {
        speakSelectionOrText();
    } else if (is("Stop Speaking")) {
        SpeechServiceBRX::SpeakBRX(QStringLiteral(" "), true);
    }
}

// ---------------------------------------------------------------------------
// Replacing, selection keeping, styles

void TextAreaUndo::StyleReplace(const QString& find, const QString& replacement)
{
    if (isReadOnly() || find.isEmpty()) return;
    const qsizetype at = Text().indexOf(find, 0, Qt::CaseInsensitive);
    if (at < 0) return;
    SetSelStart(static_cast<int32_t>(at));
    SetSelLength(static_cast<int32_t>(find.size()));
    SetSelText(replacement);
}

void TextAreaUndo::StyleReplaceAll(const QString& find, const QString& replacement)
{
    // An empty search text would match everywhere and never end.
    if (isReadOnly() || find.isEmpty()) return;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = Text().indexOf(find, start, Qt::CaseInsensitive);
        if (at < 0) break;
        SetSelStart(static_cast<int32_t>(at));
        SetSelLength(static_cast<int32_t>(find.size()));
        SetSelText(replacement);
        start = at + replacement.size();
    }
}

void TextAreaUndo::SaveSelectionBRX()
{
    SavedSelStart = SelStart();
    SavedSelLength = SelLength();
}

void TextAreaUndo::RestoreSelectionBRX()
{
    SetSelStart(SavedSelStart);
    SetSelLength(SavedSelLength);
}

QList<int32_t> TextAreaUndo::ParaghraphAlignments() const
{
    QList<int32_t> out;
    if (!Styled()) return out;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        out.append(alignmentCode(b.blockFormat().alignment()));
    return out;
}

void TextAreaUndo::SetParaghraphAlignments(const QList<int32_t>& alignments)
{
    if (!Styled()) return;
    qsizetype i = 0;
    for (QTextBlock b = document()->begin(); b.isValid() && i < alignments.size(); b = b.next(), ++i) {
        QTextCursor c(b);
        QTextBlockFormat f = b.blockFormat();
        f.setAlignment(qtAlignment(alignments.at(i)));
        c.setBlockFormat(f);
    }
}

bool TextAreaUndo::SelBold() const
{
    return SelLength() != 0 && textCursor().charFormat().fontWeight() >= QFont::Bold;
}

void TextAreaUndo::SetSelBold(bool value)
{
    if (SelLength() == 0) return;
    QTextCharFormat f;
    f.setFontWeight(value ? QFont::Bold : QFont::Normal);
    textCursor().mergeCharFormat(f);
}

bool TextAreaUndo::SelItalic() const
{
    return SelLength() != 0 && textCursor().charFormat().fontItalic();
}

void TextAreaUndo::SetSelItalic(bool value)
{
    if (SelLength() == 0) return;
    QTextCharFormat f;
    f.setFontItalic(value);
    textCursor().mergeCharFormat(f);
}

bool TextAreaUndo::SelUnderline() const
{
    return SelLength() != 0 && textCursor().charFormat().fontUnderline();
}

void TextAreaUndo::SetSelUnderline(bool value)
{
    if (SelLength() == 0) return;
    QTextCharFormat f;
    f.setFontUnderline(value);
    textCursor().mergeCharFormat(f);
}

int32_t TextAreaUndo::SelAlignment() const
{
    if (SelLength() == 0) return AlignLeft;
    return alignmentCode(textCursor().blockFormat().alignment());
}

void TextAreaUndo::SetSelAlignment(int32_t value)
{
    if (SelLength() == 0) return;
    QTextBlockFormat f;
    f.setAlignment(qtAlignment(value));
    textCursor().mergeBlockFormat(f);
}
