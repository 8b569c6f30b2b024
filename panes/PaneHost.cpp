/*
 * Finds the host by casting a widget's top-level window; no match gives nullptr.
 */
#include "panes/PaneHost.h"

#include <QWidget>

PaneHost* PaneHost::Of(const QWidget* widget)
{
    if (!widget) return nullptr;
    return dynamic_cast<PaneHost*>(widget->window());
}
