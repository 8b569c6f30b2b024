#pragma once

class wndPreferences;

// Edit > Preferences...: brings an open preferences window to the front as it is,
// or makes, configures and shows a new one on its stored pane.
namespace PreferencesOpener {

wndPreferences* ShowPreferencesWindow();
// The open preferences window, front to back the first; null when none.
wndPreferences* FindPreferencesWindow();

}  // namespace PreferencesOpener
