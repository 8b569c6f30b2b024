#pragma once

class QWidget;
class ccApps;
class ccUninstall;

// What a pane needs of the main window that holds it: switching panes and reaching
// its sister panes. The main window implements it; a pane finds it through its
// top-level window, so a pane that sits in any other window (a test, a demo) simply
// has no host and those requests do nothing.
class PaneHost {
public:
    virtual ~PaneHost() = default;

    // Shows pane index `pane` (0 Uninstall, 1 Apps, 2 Leftovers, 3 Unsupported); the
    // window starts the pane's first scan when it has none yet.
    virtual void ChangeTitle(int pane, bool animate, bool unused) = 0;
    virtual ccUninstall* ctnUninstall() = 0;
    virtual ccApps* ctnApps() = 0;

    // The host of the window that holds widget, or nullptr.
    static PaneHost* Of(const QWidget* widget);
};
