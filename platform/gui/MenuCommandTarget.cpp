/*
 * Maps lower-cased item names to handlers, so that registering, finding and removing one all
 * ignore case, and runs the handler that matches an item's name.
 */
#include "platform/gui/MenuCommandTarget.h"

#include <QAction>

bool MenuCommandTarget::HandleMenuCommandBRX(QAction* item)
{
    if (!item) return false;
    const auto it = m_handlers.find(item->objectName().toLower());
    if (it == m_handlers.end() || !it->second) return false;
    // Copy first: a handler may replace itself (or close the window that owns it).
    const Handler handler = it->second;
    // The handler's answer is passed on: false leaves the command unhandled although the handler
    // ran.
    return handler(item);
}

void MenuCommandTarget::AddMenuHandler(const QString& itemName, Handler handler)
{
    m_handlers[itemName.toLower()] = std::move(handler);
}

void MenuCommandTarget::AddMenuHandler(const QString& itemName, std::function<bool()> handler)
{
    // Wrapped in the lambda below, an empty function would look callable and throw when invoked.
    if (!handler) {
        RemoveMenuHandler(itemName);
        return;
    }
    m_handlers[itemName.toLower()] = [h = std::move(handler)](QAction*) { return h(); };
}

void MenuCommandTarget::RemoveMenuHandler(const QString& itemName)
{
    m_handlers.erase(itemName.toLower());
}

bool MenuCommandTarget::HasMenuHandler(const QString& itemName) const
{
    return m_handlers.count(itemName.toLower()) != 0;
}
