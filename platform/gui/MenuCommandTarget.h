#pragma once
#include <QString>

#include <functional>
#include <map>

class QAction;

// Something that takes part in the menu bar's enabling pass and command routing:
// a focused control, a window, or the application. Menu items are addressed by
// their names (the QAction's objectName), compared without regard to case.
class MenuCommandTarget {
public:
    using Handler = std::function<bool(QAction* item)>;

    virtual ~MenuCommandTarget() = default;

    // Enables the items this target serves. The enabling pass has already
    // disabled every item that does not enable itself; a target only enables.
    virtual void EnableMenuItemsBRX() {}

    // Runs the handler registered for the item's name; true when the command was
    // handled and must go no further.
    virtual bool HandleMenuCommandBRX(QAction* item);

    // Registers (or replaces) the handler of the items with this name.
    void AddMenuHandler(const QString& itemName, Handler handler);
    void AddMenuHandler(const QString& itemName, std::function<bool()> handler);
    void RemoveMenuHandler(const QString& itemName);
    bool HasMenuHandler(const QString& itemName) const;

private:
    std::map<QString, Handler> m_handlers;  // keys in lower case
};
