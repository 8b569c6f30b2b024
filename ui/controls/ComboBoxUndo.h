#pragma once
#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

#include "ui/window/UndoCapableControlBRX.h"

class QAction;
class QMenu;

// The editable combo box of the control set: a text entry with a list of
// choices, an unbounded undo history of whole texts written only when a change
// went unreported (ForceCheckTextChanged), and the text controls' shared context
// menu, whose commands it chooses by caption.
class ComboBoxUndo : public QComboBox, public UndoCapableControlBRX {
    Q_OBJECT
public:
    explicit ComboBoxUndo(QWidget* parent = nullptr);
    ~ComboBoxUndo() override;

    struct Events {
        std::function<void()> LostFocus;
        std::function<void()> GotFocus;
        // True: the owner handled the press.
        std::function<bool(int x, int y)> MouseDown;
        std::function<void()> TextChanged;
        std::function<void()> Open;
        // True: the owner handled the key; it is not typed.
        std::function<bool(const QString& key)> KeyDown;
    } events;

    QString Text() const { return currentText(); }
    // Sets the text as code does; the framework reports it as a change.
    void SetText(const QString& value) { setEditText(value); }
    int SelStart() const;
    int SelLength() const;

    // --- framework event handlers
    virtual bool Event_ContextualMenuAction(QAction* item);
    virtual bool Event_ConstructContextualMenu(QMenu* base, int x, int y);
    virtual bool Event_MouseDown(int x, int y, bool contextual, const QPoint& globalPos);
    virtual void Event_GotFocus();
    virtual void Event_LostFocus();
    virtual void Event_Open();
    virtual void Event_TextChanged();
    virtual bool Event_KeyDown(const QString& key);

    void ResetHistory() override;
    virtual void AddRowWithTagBRX(const QString& rowText, const QVariant& tag);
    void ForceCheckTextChanged() override;

    void EnsureOpenBRX();
    bool HasFocusBRX() const { return mHasFocus; }
    const QStringList& UndoHistoryBRX() const { return undoString; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void UndoAction();
    void HandleItem(QAction* item);
    void PopulateBase(QMenu* base);
    bool showContextMenu(const QPoint& globalPos);

    QStringList undoString;
    bool Undoing = false;
    bool mHasFocus = false;
    QString LastChangedText;
    bool m_opened = false;
};
