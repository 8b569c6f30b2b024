#pragma once
#include <QPointer>
#include <QStackedWidget>

#include "services/PreferencesWindowBRX.h"
#include "ui/controls/CrossToolbarBRX.h"
#include "ui/window/WindowBRX.h"

class CanvasBRX;
class ccBrellixWideSettings;
class FWToolbarBRX;
class PopupMenuBRX;
class QFrame;
class QLabel;

// The preferences window: one pane, General, with the maker-wide update and
// announcement settings and, below a separator, the erasure mode that every
// erase reads from "EraserErasureMode".
class wndPreferences : public WindowBRX, public PreferencesWindowBRX {
    Q_OBJECT
public:
    wndPreferences();

    bool assigning_values = false;

    // The design's content size.
    static constexpr int kDesignWidth = 481;
    static constexpr int kDesignHeight = 533;

    // --- controls
    CrossToolbarBRX* xToolbar() const { return m_toolbar; }
    QStackedWidget* panMain() const { return m_panMain; }
    ccBrellixWideSettings* ctnBrellixWideSettings() override { return m_brellixWide; }
    CanvasBRX* cvsInfo() const { return m_info; }
    QLabel* Label1(int index) const { return index == 1 ? m_label1 : nullptr; }
    PopupMenuBRX* popErasureMode() const { return m_erasureMode; }
    QLabel* lblSecureModes() const { return m_secureModes; }
    QFrame* Separator1() const { return m_separator; }

    // PreferencesWindowBRX: what the opener calls, in this order.
    WindowBRX* Window() override { return this; }
    void ToolbarInitialize() override;
    void ConfigureControls() override;
    int32_t PageCount() override;
    // Shows a pane. The window has one pane, General; any other index shows it too.
    void ChangeTitle(int32_t pane, bool animate, bool flag) override;
    void RefreshPages() override;
    // The content area's height and width (below the toolbar).
    int ContentHeight() const;
    int ContentWidth() const;

    void Event_Open() override;
    void Event_Close() override;
    bool ViewHideShowToolbar() override;

private:
    void ToolbarHandleClickBRX(const QString& identifier);
    void popErasureMode_Change();
    void SetContentSize(int width, int height);

    QPointer<CrossToolbarBRX> m_toolbar;
    FWToolbarBRX* m_winToolbar = nullptr;
    QStackedWidget* m_panMain = nullptr;
    ccBrellixWideSettings* m_brellixWide = nullptr;
    CanvasBRX* m_info = nullptr;
    QLabel* m_label1 = nullptr;
    PopupMenuBRX* m_erasureMode = nullptr;
    QLabel* m_secureModes = nullptr;
    QFrame* m_separator = nullptr;
};
