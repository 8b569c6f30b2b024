#include "app/shell/PreferencesOpener.h"

#include "app/shell/ShellServices.h"
#include "app/shell/wndPreferences.h"
#include "services/CoreWhiteLabel.h"

namespace PreferencesOpener {

wndPreferences* FindPreferencesWindow()
{
    for (WindowBRX* w : WindowBRX::WindowsFrontToBack())
        if (auto* prefs = qobject_cast<wndPreferences*>(w)) return prefs;
    return nullptr;
}

wndPreferences* ShowPreferencesWindow()
{
    if (auto& show = ShellServices::Current().ShowPreferencesWindow) show();
    return FindPreferencesWindow();
}

void InstallMaker()
{
    CoreWhiteLabel::SetPreferencesWindowMaker([] { return static_cast<PreferencesWindowBRX*>(new wndPreferences()); });
}

}  // namespace PreferencesOpener
