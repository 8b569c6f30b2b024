#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QTextEdit>

#include <cstdint>
#include <functional>

#include "platform/gui/MenuCommandTarget.h"
#include "ui/controls/TextControlRules.h"
#include "ui/window/UndoCapableControlBRX.h"

class QAction;
class QMenu;
class SpellCheckHighlighter;

// The text area of the forms. An editable multi-line area undoes through its
// text document's own undo (the native text view's undo); a single-line area
// keeps a one-entry history, offers no undo, turns Return and Enter into Action
// and never lets its text end with a line end. It serves the Edit and Speech
// menu-bar commands while it has the focus, filters keys in number and
// currency mode, and offers the text controls' shared context menu.
class TextAreaUndo : public QTextEdit, public UndoCapableControlBRX, public MenuCommandTarget {
    Q_OBJECT
public:
    // The framework's paragraph alignment codes.
    enum Alignment : int32_t { AlignDefault = 0, AlignLeft = 1, AlignCenter = 2, AlignRight = 3 };

    explicit TextAreaUndo(QWidget* parent = nullptr);
    ~TextAreaUndo() override;

    // Paragraphs longer than this keep their layout between changes.
    static constexpr int kKeptLayout = 10000;

    struct Events {
        std::function<void()> Open;
        // True: the owner handled the key; the control does nothing with it.
        std::function<bool(const QString& key)> KeyDown;
        std::function<void()> Action;
        std::function<void()> TextChange;
        std::function<void()> GotFocus;
        std::function<void()> LostFocus;
        std::function<void()> EnableMenuItems;
        std::function<bool(int x, int y)> MouseDown;
        std::function<void(int x, int y)> DoubleClick;
    } events;

    bool DisableUndo = false;
    bool HasFocus = false;
    bool NumberField = false;
    bool NumberFieldAllowNegative = false;
    bool NumberFieldAllowDecimal = false;
    bool NumberFieldAllowEmpty = false;
    bool CurrencyField = false;
    double LastMouseDownTicks = 0;

    bool KeepSelectionOnLosingFocus() const { return mKeepSelectionOnLosingFocus; }
    void SetKeepSelectionOnLosingFocus(bool value) { mKeepSelectionOnLosingFocus = value; }
    // The framework area's design properties. Multi-line is the default.
    bool MultiLine() const { return m_multiLine; }
    void SetMultiLine(bool value);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool value) { setReadOnly(value); }
    bool Styled() const { return acceptRichText(); }
    void SetStyled(bool value) { setAcceptRichText(value); }
    // Spell checking: misspelled words are underlined and the context menu
    // offers the dictionary's guesses for the one under the pointer. Without a
    // dictionary the area does not check.
    bool SpellCheck() const { return m_spellCheck; }
    void SetSpellCheck(bool on);

    // --- text and selection (positions count from 0; a line end is one character)
    QString Text() const;
    virtual void SetText(const QString& value);
    QString SelText() const;
    virtual void SetSelText(const QString& value);
    int32_t SelStart() const;
    void SetSelStart(int32_t value);
    int32_t SelLength() const;
    void SetSelLength(int32_t value);
    virtual void AppendText(const QString& value);
    virtual void Paste();

    // --- framework event handlers
    virtual void Event_Open();
    virtual bool Event_KeyDown(const QString& key);
    virtual void Event_LostFocus();
    virtual void Event_GotFocus();
    virtual void Event_EnableMenuItems();
    virtual bool Event_ContextualMenuAction(QAction* item);
    // False leaves the text controls' shared menu in place.
    virtual bool Event_ConstructContextualMenu(QMenu* base, int x, int y);
    virtual void Event_TextChange();
    virtual bool Event_MouseDown(int x, int y);

    // --- menu-bar handlers; each returns true (handled)
    virtual bool EditUndo();
    virtual bool EditPaste();
    virtual bool SpeechStopSpeaking();
    virtual bool EditSelectAll();
    virtual bool SpeechStartSpeaking();
    virtual bool EditCut();
    virtual bool EditClear();

    virtual void StyleReplace(const QString& find, const QString& replacement);
    virtual void StyleReplaceAll(const QString& find, const QString& replacement);
    void ResetHistory() override;
    virtual QList<int32_t> ParaghraphAlignments() const;
    virtual void SetParaghraphAlignments(const QList<int32_t>& alignments);
    virtual void SaveSelectionBRX();
    virtual void RestoreSelectionBRX();
    // A batch of edits on the text: one step for undo, one change for the view.
    virtual void CocoaBeginEditingBRX();
    virtual void CocoaEndEditingBRX();
    virtual void ValidateFieldBRX();

    // Style of the selection; without one the getters answer false (alignment:
    // left) and the setters do nothing.
    bool SelBold() const;
    void SetSelBold(bool value);
    bool SelItalic() const;
    void SetSelItalic(bool value);
    bool SelUnderline() const;
    void SetSelUnderline(bool value);
    int32_t SelAlignment() const;
    void SetSelAlignment(int32_t value);

    void EnsureOpenBRX();
    // The own history's texts (single-line mode), oldest first.
    const QStringList& UndoHistoryBRX() const { return UndoString; }
    // Whether the text's own undo has a step to go back.
    bool CanUndoBRX() const;

    // MenuCommandTarget
    void EnableMenuItemsBRX() override { Event_EnableMenuItems(); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void UndoAction();
    void HandleMenuAction(const QString& tag);
    TextControlRules::NumberEntry numberEntry() const;
    QString spokenText() const;
    void replace(const QString& find, const QString& replacement, bool all);
    void deleteSelection();
    void updateSpellChecking();
    // Lets the paragraphs an edit of the text reached keep their layout when long.
    void KeepLongLayouts(int position, int added);
    // Tells the spelling underline which part of the text the view shows.
    void UnderlineShownPart();
    // The misspelled word the cursor is in or touches, selected; null when none.
    QTextCursor misspelledWordAt(const QTextCursor& at) const;

    QStringList UndoString;
    QStringList UndoStringBinary;
    QStringList UndoStringParagraphAlignments;
    int32_t SavedSelStart = 0;
    int32_t SavedSelLength = 0;
    bool mKeepSelectionOnLosingFocus = false;
    bool m_multiLine = true;
    bool m_opened = false;
    bool m_spellCheck = false;
    QPointer<SpellCheckHighlighter> m_speller;
    bool m_shownPartPending = false;
    QTextCursor m_batch;
};
