#pragma once
#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

#include "ui/window/WindowPrefs.h"

class QAction;
class QWidget;
class WindowBRX;

// The application's shared UI services of the window layer: window records, the
// Window menu's list of windows and a few small helpers. The message box is in
// ui/msgbox/MsgBoxBRX.h, a layer above (its window is made of controls).
namespace CoreBasicUI {

// --- window records ("WindowMain", "WindowPreferences", ...)

// Stores the window's record under key, replacing what was there: its frame as
// decimal texts unless it is minimised, its toolbar's state when it has one, and
// lastPanel when it is not 0. A null window stores nothing.
void SetPrefsValue(WindowBRX* window, const QString& key, int32_t lastPanel);
// The record stored under key; missing entries take their defaults.
WindowPrefs GetPrefsWindowValue(const QString& key);

// --- Window menu

// The design-time window-list item has been hidden.
bool& WindowMenuSetup();
// The window-list items currently in the Window menu, in the order added.
QList<QPointer<QAction>>& xWindowMenuItems();
// Rebuilds the window list at the end of the Window menu: the visible document
// windows that want to be listed, front to back, titled without "Purgelane - ",
// the frontmost checked unless minimised; enables "Bring All to Front" when a
// listed window is not minimised. Run by the application on every enabling pass.
void CreateWindowMenuEnable();
// The application's answer to a window-list item: shows the window whose handle
// is the item's tag. True in every case.
bool ShowWindowOfMenuItem(QAction* item);

// --- application helpers

// Brings an open About window forward, or creates one (with the factory) and shows it.
void ShowAboutWindow();
void SetAboutWindowFactory(std::function<WindowBRX*()> factory);
// Makes the application the active one: its front window comes up and takes focus.
void ActivateApplication();
// Does nothing; called once at the end of start-up.
void AskToRate();
// True when the keyboard reaches every control: as this desktop does, unless the
// home stores "AppleKeyboardUIMode" in "NSGlobalDomain" with a number other than 3.
bool ButtonsAcceptFocus();
// True when the control and every control that holds it are enabled.
bool ParentsEnabledBRX(const QWidget* control);

}  // namespace CoreBasicUI
