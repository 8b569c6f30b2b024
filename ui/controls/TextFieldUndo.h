#pragma once
#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/gui/MenuCommandTarget.h"
#include "ui/controls/TextControlRules.h"
#include "ui/window/UndoCapableControlBRX.h"

class QAction;
class QMenu;
class QStyle;

// The single-line text entry of the forms: a text field with an undo history of
// whole texts of its own (never Qt's editing undo), optional number, currency
// and address modes, capture of Return and Enter, removal of a trailing line
// end, the Edit and Speech menu-bar commands while it has the focus, and the
// context menu the text controls share.
class TextFieldUndo : public QLineEdit, public UndoCapableControlBRX, public MenuCommandTarget {
    Q_OBJECT
public:
    // The history keeps the current text and the 20 before it.
    static constexpr int kMaxHistory = 21;

    explicit TextFieldUndo(QWidget* parent = nullptr);
    ~TextFieldUndo() override;

    struct Events {
        std::function<void()> TextChange;
        std::function<void()> EnableMenuItems;
        std::function<void()> Open;
        std::function<void()> GotFocus;
        std::function<void()> LostFocus;
        std::function<void()> Action;
        // True: the owner handled the key; it is not typed.
        std::function<bool(const QString& key)> KeyDown;
        // True: the owner handled the press.
        std::function<bool(int x, int y)> MouseDown;
        std::function<void(int x, int y)> DoubleClick;
    } events;

    bool HasFocus = false;
    bool CaptureEnterKey = false;
    double LastMouseDownTicks = 0;
    bool URLField = false;
    bool CurrencyField = false;
    bool NumberField = false;
    bool NumberFieldAllowNegative = false;
    bool NumberFieldAllowDecimal = false;
    bool NumberFieldAllowEmpty = false;
    bool NumberFieldAllowFirstPlus = false;

    // --- framework event handlers
    virtual void Event_Open();
    virtual void Event_TextChange();
    virtual void Event_EnableMenuItems();
    virtual void Event_LostFocus();
    // False leaves the text controls' shared menu in place.
    virtual bool Event_ConstructContextualMenu(QMenu* base, int x, int y);
    virtual bool Event_ContextualMenuAction(QAction* item);
    virtual void Event_GotFocus();
    // True: the key is not typed.
    virtual bool Event_KeyDown(const QString& key);
    // True: the press is claimed and MouseUp follows.
    virtual bool Event_MouseDown(int x, int y);
    virtual void Event_MouseUp(int x, int y);

    // --- menu-bar handlers; each returns true (handled)
    virtual bool EditSelectAll();
    virtual bool EditUndo();
    virtual bool SpeechStartSpeaking();
    virtual bool SpeechStopSpeaking();

    virtual void StyleReplace(const QString& find, const QString& replacement);
    virtual void StyleReplaceAll(const QString& find, const QString& replacement);
    void ResetHistory() override;
    virtual void SetPassword(bool value);
    virtual bool Password() const;
    // Normalises the text of a currency or number field.
    virtual void ValidateFieldBRX();

    // Runs Open now if it has not run yet.
    void EnsureOpenBRX();
    // The recorded texts, oldest first.
    const QStringList& UndoHistoryBRX() const { return undoString; }

    // MenuCommandTarget
    void EnableMenuItemsBRX() override { Event_EnableMenuItems(); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void UndoAction();
    void HandleMenuAction(const QString& tag);
    TextControlRules::NumberEntry numberEntry() const;
    QString spokenText() const;
    void replace(const QString& find, const QString& replacement, bool all);
    void colourText(const char* rgb);
    bool handlePress(QMouseEvent* e);
    void showTextStart();
    void settleCaret();
    void forgetWaitingCaret();

    QStringList undoString;
    bool Undoing = false;
    QString sLastText;
    bool m_opened = false;
    bool m_pressClaimed = false;
    // The insertion point waits at the start of a text shown from its start (showTextStart).
    bool m_caretWaits = false;
    QStyle* m_hiddenCaret = nullptr;
    QStyle* m_styleBeforeWait = nullptr;
    Qt::KeyboardModifiers m_pressModifiers;
};
