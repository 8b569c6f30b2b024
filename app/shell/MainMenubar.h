#pragma once
#include "platform/gui/MenuBarBRX.h"

// The application's menu bar: File, Edit, View, Window and Help with their items,
// captions, shortcuts and enabling flags. It holds no logic of its own: the
// enabling pass and the handlers of the focused control, the front window and
// the application object serve the items, found by name.
class MainMenubar : public MenuBarBRX {
    Q_OBJECT
public:
    explicit MainMenubar(QObject* parent = nullptr);

private:
    void BuildFileMenu();
    void BuildEditMenu();
    void BuildViewMenu();
    void BuildWindowMenu();
    void BuildHelpMenu();
};
