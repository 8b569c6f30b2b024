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

#include "core/convert/UniversalExtension.h"
#include "ui/controls/SpellCheckHighlighter.h"
#include "ui/controls/SpellChecker.h"
#include "ui/controls/TextContextMenuBRX.h"

namespace {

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

}  // namespace

TextAreaUndo::TextAreaUndo(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    // The text's own undo stays off until Open has chosen the undo of this area.
    document()->setUndoRedoEnabled(false);
    connect(this, &QTextEdit::textChanged, this, [this] { Event_TextChange(); });
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { KeepLongLayouts(position, added); });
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

void TextAreaUndo::KeepLongLayouts(int position, int added)
{
    // Qt drops a paragraph's layout data as soon as the paragraph is laid out, so
    // every later look at it analyses the whole paragraph again and takes buffers
    // for all of it anew: drawing the insertion point and each blink of it, moving
    // it, finding the character under a point. For a pasted log that is megabytes
    // a blink and several times a key. A long paragraph keeps its data; a change
    // lays it out again all the same.
    const QTextBlock last = document()->findBlock(position + added);
    for (QTextBlock b = document()->findBlock(position); b.isValid(); b = b.next()) {
        b.layout()->setCacheEnabled(b.length() - 1 > kKeptLayout);
        if (b == last) break;
    }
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
    updateSpellChecking();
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
    return TextControlRules::RefusesKey(key, numberEntry(), Text(), SelStart());
}

TextControlRules::NumberEntry TextAreaUndo::numberEntry() const
{
    return {CurrencyField,           NumberField,           NumberFieldAllowNegative,
            NumberFieldAllowDecimal, NumberFieldAllowEmpty, false};
}

void TextAreaUndo::keyPressEvent(QKeyEvent* e)
{
    // Only an editable multi-line area has the text's own undo and redo.
    const bool ownUndoOnly = !m_multiLine || DisableUndo || isReadOnly();
    if (TextContextMenuBRX::RouteKey(
            e, [this] { UndoAction(); }, ownUndoOnly, [this](const QString& key) { return Event_KeyDown(key); }))
        return;
    QTextEdit::keyPressEvent(e);
}

void TextAreaUndo::Event_TextChange()
{
    if (!m_multiLine) {
        const QString t = Text();
        const int cut = TextControlRules::TrailingLineEnd(t);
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
    const std::optional<QString> wanted = TextControlRules::NormalisedText(Text(), numberEntry());
    if (wanted && Text() != *wanted) SetText(*wanted);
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
    if (HasFocus && !TextContextMenuBRX::KeepsFormFocus(e)) Event_LostFocus();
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
    return TextControlRules::Press(LastMouseDownTicks, x, y, events.MouseDown, events.DoubleClick);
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
        TextContextMenuBRX::MenuBarState state;
        state.canUndo = m_multiLine && !isReadOnly() && CanUndoBRX();
        state.canSelectAll = SelLength() != Text().size() && !Text().isEmpty();
        state.textEmpty = Text().isEmpty();
        TextContextMenuBRX::EnableMenuBarItems(state);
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
    TextContextMenuBRX::StartSpeaking(spokenText());
    return true;
}

bool TextAreaUndo::SpeechStopSpeaking()
{
    TextContextMenuBRX::StopSpeaking();
    return true;
}

QString TextAreaUndo::spokenText() const
{
    return SelLength() != 0 ? SelText() : Text();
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
    TextContextMenuBRX::MenuState state;
    state.canUndo = m_multiLine && !DisableUndo && CanUndoBRX();
    state.hasSelection = SelLength() > 0;
    state.readOnly = isReadOnly();
    state.textEmpty = Text().isEmpty();
    state.partlySelected = SelLength() < Text().size();
    // A misspelled word under the pointer (or at the insertion point, for the
    // keyboard's menu key) puts the dictionary's guesses first.
    const QTextCursor word =
        misspelledWordAt(e->reason() == QContextMenuEvent::Keyboard ? textCursor() : cursorForPosition(e->pos()));
    const char* const guessProperty = "spellingGuess";
    auto guesses = [&word, guessProperty](QMenu* m) {
        if (word.isNull()) return;
        const QStringList found = SpellChecker::Guesses(word.selectedText());
        for (const QString& guess : found.mid(0, 8)) {
            QAction* item = m->addAction(QString(guess).replace(QLatin1String("&"), QLatin1String("&&")));
            item->setProperty(guessProperty, guess);
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
        if (found.isEmpty()) m->addAction(QStringLiteral("No Guesses Found"))->setEnabled(false);
        m->addSeparator();
    };
    QMenu menu(this);
    QAction* chosen = TextContextMenuBRX::RunControlMenu(
        menu, *e, state, [this](QMenu* m, int x, int y) { return Event_ConstructContextualMenu(m, x, y); }, guesses);
    if (chosen && chosen->property(guessProperty).isValid()) {
        // An edit of the text like any other: undone by Undo, reported as a change.
        QTextCursor replace = word;
        replace.insertText(chosen->property(guessProperty).toString());
    } else {
        Event_ContextualMenuAction(chosen);
    }
    e->accept();
}

void TextAreaUndo::SetSpellCheck(bool on)
{
    m_spellCheck = on;
    if (m_opened) updateSpellChecking();
}

void TextAreaUndo::updateSpellChecking()
{
    // The dictionary is read the first time an area that checks opens.
    const bool checking = m_spellCheck && SpellChecker::Available();
    if (checking && !m_speller) {
        m_speller = new SpellCheckHighlighter(document());
        // A long paragraph is underlined around the part shown, which moves
        // with scrolling, with a change of size and with edits; the view has
        // settled once the events of the move are handled.
        const auto shownPartMoved = [this] {
            if (m_shownPartPending) return;
            m_shownPartPending = true;
            QTimer::singleShot(0, this, [this] {
                m_shownPartPending = false;
                UnderlineShownPart();
            });
        };
        for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
            connect(bar, &QScrollBar::valueChanged, m_speller, shownPartMoved);
            connect(bar, &QScrollBar::rangeChanged, m_speller, shownPartMoved);
        }
        connect(document(), &QTextDocument::contentsChanged, m_speller, shownPartMoved);
        shownPartMoved();
    }
    if (!checking && m_speller) delete m_speller.data();
}

void TextAreaUndo::UnderlineShownPart()
{
    if (!m_speller) return;
    const QRect shown = viewport()->rect();
    m_speller->ShowPart(cursorForPosition(shown.topLeft()).position(),
                        cursorForPosition(shown.bottomRight()).position());
}

QTextCursor TextAreaUndo::misspelledWordAt(const QTextCursor& at) const
{
    if (!m_speller || isReadOnly()) return QTextCursor();
    const QTextBlock block = at.block();
    const qsizetype inBlock = at.position() - block.position();
    for (const SpellChecker::Word& w : SpellChecker::Misspellings(block.text())) {
        if (inBlock < w.start || inBlock > w.start + w.length) continue;
        QTextCursor word(document());
        word.setPosition(block.position() + static_cast<int>(w.start));
        word.setPosition(block.position() + static_cast<int>(w.start + w.length), QTextCursor::KeepAnchor);
        return word;
    }
    return QTextCursor();
}

void TextAreaUndo::HandleMenuAction(const QString& tag)
{
    // A multi-line area edits through its text's own commands, so its undo
    // records them; a single-line area through its own setter.
    QClipboard* clipboard = QApplication::clipboard();
    TextContextMenuBRX::Commands commands;
    commands.undo = [this] { UndoAction(); };
    commands.cut = [this, clipboard] {
        if (m_multiLine) {
            cut();
        } else if (!isReadOnly()) {
            if (clipboard) clipboard->setText(SelText());
            SetSelText(QString());
        }
    };
    commands.copy = [this, clipboard] {
        if (m_multiLine)
            copy();
        else if (clipboard)
            clipboard->setText(SelText());
    };
    commands.paste = [this, clipboard] {
        if (m_multiLine)
            paste();
        else if (!isReadOnly() && clipboard)
            SetSelText(clipboard->text());
    };
    commands.erase = [this] { deleteSelection(); };
    commands.selectAll = [this] { selectAll(); };
    commands.spokenText = [this] { return spokenText(); };
    TextContextMenuBRX::RunCommand(tag, commands);
}

// ---------------------------------------------------------------------------
// Replacing, selection keeping, styles

void TextAreaUndo::StyleReplace(const QString& find, const QString& replacement)
{
    replace(find, replacement, false);
}

void TextAreaUndo::StyleReplaceAll(const QString& find, const QString& replacement)
{
    replace(find, replacement, true);
}

void TextAreaUndo::replace(const QString& find, const QString& replacement, bool all)
{
    if (isReadOnly()) return;
    TextControlRules::Replace(
        find, replacement, all, [this] { return Text(); },
        [this, &replacement](qsizetype at, qsizetype length) {
            SetSelStart(static_cast<int32_t>(at));
            SetSelLength(static_cast<int32_t>(length));
            SetSelText(replacement);
        });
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
