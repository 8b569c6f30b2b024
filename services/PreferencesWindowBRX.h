#pragma once
#include <cstdint>

class WindowBRX;
class ccBrellixWideSettings;

// What the product hooks need of the application's preferences window, which
// lives in the application layer: the window implements this, and
// CoreWhiteLabel::ShowPreferencesWindow opens it in the designed order.
class PreferencesWindowBRX {
public:
    virtual ~PreferencesWindowBRX() = default;

    virtual WindowBRX* Window() = 0;
    virtual void ToolbarInitialize() = 0;
    // The update pane on the General page.
    virtual ccBrellixWideSettings* ctnBrellixWideSettings() = 0;
    // The window's own loading of its controls.
    virtual void ConfigureControls() = 0;
    // The page count of the window's page panel (its last page is no pane).
    virtual int32_t PageCount() = 0;
    virtual void ChangeTitle(int32_t pane, bool animated, bool lastFlag) = 0;
    // Redraws the page panel without erasing its background first.
    virtual void RefreshPages() = 0;
};
