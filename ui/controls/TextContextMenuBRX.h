#pragma once
#include <QPoint>
#include <QString>

#include <functional>

class QAction;
class QKeyEvent;
class QMenu;

// What the undo-capable text controls share: their context menu (the same
// entries in every control, each tagged with its caption), the pop-up call that
// shows it, the framework's text for a key, and the tick counter.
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

// The framework's tick counter: sixtieths of a second since start.
double TickCount();
// For tests: a tick source of their own; null restores the clock.
void SetTickSource(std::function<double()> source);

// The framework's numeric test of a single key: a digit.
bool IsNumericKey(const QString& key);

}  // namespace TextContextMenuBRX
