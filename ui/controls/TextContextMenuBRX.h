#pragma once
#include <QPoint>
#include <QString>

#include <functional>

class QAction;
class QContextMenuEvent;
class QFocusEvent;
class QKeyEvent;
class QMenu;

// What the undo-capable text controls share: their context menu (the same
// entries in every control, each tagged with its caption), the pop-up call that
// shows it, the commands its tags name, the menu bar's Edit and Speech items
// while a control has the focus, and the framework's text for a key.
namespace TextContextMenuBRX {

// What the menu's enabling depends on, read from the control when it opens.
struct MenuState {
    bool canUndo = false;
    bool hasSelection = false;
    bool readOnly = false;
    // A password field offers nothing that copies or speaks its text.
    bool password = false;
    bool textEmpty = true;
    // The selection is shorter than the text.
    bool partlySelected = false;
};

// Appends, in this order: "Undo", a separator, "Cut", "Copy", "Paste",
// "Delete", a separator, "Select All", a separator and the "Speech" submenu with
// "Start Speaking" and "Stop Speaking". No item has a shortcut. A password
// field gets neither "Cut" and "Copy" nor the speech entries; the speech entries
// are disabled while no voice can be loaded.
void PopulateBase(QMenu* menu, const MenuState& state);

// The command an item stands for: its tag as text, else its caption.
QString CommandOf(const QAction* item);

// Shows a control's context menu for the event: the owner's, when construct
// fills `menu` and answers true, else the shared entries after what ownFirst
// puts at the top (when given). Answers the chosen item, or null.
QAction* RunControlMenu(QMenu& menu, const QContextMenuEvent& event, const MenuState& state,
                        const std::function<bool(QMenu* menu, int x, int y)>& construct,
                        const std::function<void(QMenu* menu)>& ownFirst = {});

// What a control does for the commands of the shared menu. A missing action
// does nothing.
struct Commands {
    std::function<void()> undo;
    std::function<void()> cut;
    std::function<void()> copy;
    std::function<void()> paste;
    std::function<void()> erase;
    std::function<void()> selectAll;
    // The text "Start Speaking" speaks: the selection, else the whole text.
    std::function<QString()> spokenText;
};
// Runs the command a menu item's tag names (letter case ignored); an unknown
// tag does nothing.
void RunCommand(const QString& tag, const Commands& commands);

// Speaks the text, interrupting speech in progress; StopSpeaking speaks a
// single space, which stops it.
void StartSpeaking(const QString& text);
void StopSpeaking();

// The menu bar's part while a text control has the focus: EditUndo and the
// speech items are only ever enabled here, EditSelectAll is set either way.
struct MenuBarState {
    bool canUndo = false;
    // The text is not empty and not all of it is selected.
    bool canSelectAll = false;
    bool textEmpty = true;
    // Speech may read this text (never a password's).
    bool maySpeak = true;
};
void EnableMenuBarItems(const MenuBarState& state);

// The framework's pop-up call: shows the menu at the global position and returns
// the chosen item, or null. Tests replace it so nothing blocks; the previous one
// is returned.
using PopupRunner = std::function<QAction*(QMenu& menu, const QPoint& globalPos)>;
PopupRunner SetPopupRunner(PopupRunner runner);
QAction* PopUp(QMenu& menu, const QPoint& globalPos);

// The key as the framework's KeyDown gives it: the typed text, or the control
// character of a special key (Backspace 8, Tab 9, Return 13, Enter 3, Escape 27,
// arrows 28 to 31, forward delete 127). Empty for keys that type nothing.
QString FrameworkKeyText(const QKeyEvent* event);
// Keys with Control (the Command key here) held go to the menu bar's shortcuts
// and the control's own editing, never through KeyDown.
bool IsCommandKey(const QKeyEvent* event);
// Routes a key press of a text control that keeps its own undo: with the
// Command key, Undo runs undo and Redo is swallowed when ownUndoOnly (there is no
// redo of the control's own); every other key first goes through keyDown (true:
// not typed). True when the press is dealt with; false leaves it to the
// control's own editing.
bool RouteKey(QKeyEvent* event, const std::function<void()>& undo, bool ownUndoOnly,
              const std::function<bool(const QString& key)>& keyDown);
// The focus leaves for a menu of the control or for another window: no loss of
// focus for the form.
bool KeepsFormFocus(const QFocusEvent* event);

}  // namespace TextContextMenuBRX
