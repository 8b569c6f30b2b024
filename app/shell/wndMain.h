#pragma once
#include <QKeySequence>
#include <QPointer>
#include <QStackedWidget>

#include "panes/PaneHost.h"
#include "ui/controls/CrossToolbarBRX.h"
#include "ui/window/WindowBRX.h"

class FWToolbarBRX;
class ccLeftovers;
class ccUnsupported;

// The main window: the four panes on one page panel, a toolbar item per pane, the
// title naming the pane that shows, and its frame kept in "WindowMain". Closing it
// quits the application through the ordinary quit sequence.
class wndMain : public WindowBRX, public PaneHost {
    Q_OBJECT
public:
    wndMain();

    bool assigning_values = false;

    // The pane items' identifiers, in pane order.
    static const QStringList kPaneIdentifiers;
    static const QStringList kPaneTitles;
    // The keys that show each pane as its toolbar item does, in pane order: Alt+1 to
    // Alt+4, as this desktop switches the pages of a window.
    static QKeySequence PaneShortcut(int pane);
    // The pictures the window shows when it opens: its toolbar's and those of the
    // pane it opens on (ProjectPictures pair names).
    static QStringList PicturesOfFirstView();

    // --- controls
    CrossToolbarBRX* xToolbar() const { return m_toolbar; }
    QStackedWidget* panMain() const { return m_panMain; }
    ccUninstall* ctnUninstall() override { return m_uninstall; }
    // The other panes are made the first time they show or are asked for.
    ccApps* ctnApps() override;
    ccLeftovers* ctnLeftovers();
    ccUnsupported* ctnUnsupported();

    void ConfigureControls();
    void ChangeTitle(int pane, bool animate, bool unused) override;
    void ToolbarHandleClickBRX(const QString& identifier);

    void PositioningComplete() override;
    void keyPressEvent(QKeyEvent* event) override;
    void Event_Close() override;
    bool ViewHideShowToolbar() override;

private:
    void ToolbarInitialize();
    void FitContentToDesign();

    QPointer<CrossToolbarBRX> m_toolbar;
    FWToolbarBRX* m_winToolbar = nullptr;
    QStackedWidget* m_panMain = nullptr;
    // The page of the pane panel that holds the pane, made when first needed.
    QWidget* PaneOf(int pane);

    ccUninstall* m_uninstall = nullptr;
    ccApps* m_apps = nullptr;
    ccLeftovers* m_leftovers = nullptr;
    ccUnsupported* m_unsupported = nullptr;
};
