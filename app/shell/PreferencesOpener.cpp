#include "app/shell/PreferencesOpener.h"

#include "app/shell/ShellServices.h"
#include "app/shell/wndPreferences.h"
#include "ui/window/CoreBasicUI.h"

#include <algorithm>

namespace PreferencesOpener {

wndPreferences* FindPreferencesWindow()
{
    for (WindowBRX* w : WindowBRX::WindowsFrontToBack())
        if (auto* prefs = qobject_cast<wndPreferences*>(w)) return prefs;
    return nullptr;
}

wndPreferences* ShowPreferencesWindow()
{
    if (wndPreferences* open = FindPreferencesWindow()) {
        open->Show(true);
        return open;
    }
    auto* w = new wndPreferences();
    const WindowPrefs record = CoreBasicUI::GetPrefsWindowValue(QStringLiteral("WindowPreferences"));
    w->SetAnimationStyle(1);
    w->ToolbarInitialize();
    if (auto& configure = ShellServices::Current().ConfigureBrellixWideSettings) configure(w->ctnBrellixWideSettings());
    w->ConfigureControls();
    const int pane = std::max(0, std::min(record.LastPanel, int(w->panMain()->count()) - 2));
    w->ChangeTitle(pane, false, true);
    w->IncludeInWindowMenu = false;
    w->SetWindowCenterBRX();
    w->Show(true);
    w->panMain()->update();
    return w;
}

}  // namespace PreferencesOpener
