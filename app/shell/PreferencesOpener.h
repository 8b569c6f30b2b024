#pragma once

class wndPreferences;

// Edit > Preferences...: the product hook brings an open preferences window to the
// front as it is, or makes, configures and shows a new one on its stored pane.
namespace PreferencesOpener {

// Runs the hook and answers the window it showed.
wndPreferences* ShowPreferencesWindow();
// Gives the product hook its maker of this window; the application does it once.
void InstallMaker();
// The open preferences window, front to back the first; null when none.
wndPreferences* FindPreferencesWindow();

}  // namespace PreferencesOpener
