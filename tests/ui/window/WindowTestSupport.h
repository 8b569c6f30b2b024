#pragma once
#include <QApplication>
#include <QCoreApplication>

#include "ui/window/WindowBRX.h"

// Ends every window a test left open. The owners' handlers go first: they may
// hold references to the test's locals, which are gone by now.
inline void CloseAllWindowsForTest()
{
    for (WindowBRX* w : WindowBRX::WindowsFrontToBack()) {
        w->events = WindowBRX::Events();
        w->ForceCloseBRX();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
