#pragma once
#include <QString>

class QAction;

// How a toolbar back end reports a click to the facade.
class ButtonInterfaceBRX {
public:
    virtual ~ButtonInterfaceBRX() = default;
    // The item with this identifier was clicked.
    virtual void ButtonPressed(const QString& identifier) = 0;
    // An entry of a framework tool button's drop-down menu was chosen.
    virtual void DropDownMenuAction(QAction* toolItem, QAction* menuItem) = 0;
};
