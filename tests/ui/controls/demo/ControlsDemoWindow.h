#pragma once
#include "ui/controls/CrossToolbarBRX.h"
#include "ui/window/WindowBRX.h"

#include <QStackedWidget>

class AnimatedProgressCircleQZ;
class FWToolbarBRX;

// A main window as the application builds one: a toolbar facade with the four
// pane items between flexible spaces, a stack of pages that the toolbar switches,
// the selected picture on the item of the page shown, and the window record
// (frame, toolbar state, last page) under "WindowControlsDemo".
class ControlsDemoWindow : public WindowBRX {
    Q_OBJECT
public:
    static const QString RecordKey;
    static const QStringList PaneIdentifiers;  // in page order

    ControlsDemoWindow();

    CrossToolbarBRX* xToolbar = nullptr;
    QStackedWidget* panes = nullptr;
    AnimatedProgressCircleQZ* circle = nullptr;

    // Shows the page of the toolbar item and marks the item.
    void ShowPane(const QString& identifier);
    QString CurrentPane() const;

    void Event_Close() override;

private:
    FWToolbarBRX* xWinToolbar = nullptr;
};
