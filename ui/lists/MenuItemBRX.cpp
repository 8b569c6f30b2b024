/*
 * Keeps a menu as a tree of entries, each owned by its parent, and builds a QMenu from it on
 * demand. Every action that is not a separator points back to its entry, which leads from a chosen
 * action to the tree.
 */
#include "ui/lists/MenuItemBRX.h"

#include <QAction>
#include <QMenu>
#include <QStringList>

MenuItemBRX* MenuItemBRX::Append(std::unique_ptr<MenuItemBRX> item)
{
    item->m_parent = this;
    m_children.push_back(std::move(item));
    // The entry sits on the heap, so the returned pointer stays valid when the vector grows.
    return m_children.back().get();
}

MenuItemBRX* MenuItemBRX::AppendBRX(const QString& text, const QVariant& tag, bool enabled, bool checked,
                                    const QString& name, bool autoEnable)
{
    auto item = std::make_unique<MenuItemBRX>(text, tag);
    item->Enabled = enabled;
    item->Checked = checked;
    item->Name = name;
    item->AutoEnable = autoEnable;
    return Append(std::move(item));
}

MenuItemBRX* MenuItemBRX::AddSeparatorBRX()
{
    return AppendBRX(QStringLiteral("-"), {}, false, false, {}, false);
}

QString MenuItemBRX::Outline() const
{
    QStringList parts;
    for (const auto& child : m_children) {
        QString text = child->Text;
        if (child->Count() > 0) text += QLatin1Char('[') + child->Outline() + QLatin1Char(']');
        parts << text;
    }
    return parts.join(QLatin1Char(','));
}

void MenuItemBRX::FillMenu(QMenu* menu) const
{
    for (const auto& child : m_children) {
        if (child->IsSeparator()) {
            // Separators get no data, so EntryOf answers null for them.
            menu->addSeparator();
            continue;
        }
        QString text = child->Text;
        // QMenu reads a single ampersand as a mnemonic mark; "A & B" has to be passed as "A && B".
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* action = nullptr;
        if (child->Count() > 0) {
            QMenu* sub = menu->addMenu(text);
            child->FillMenu(sub);
            action = sub->menuAction();
        } else {
            action = menu->addAction(text);
        }
        action->setEnabled(child->Enabled);
        // Comes before setChecked, which has no effect on an action that is not checkable.
        action->setCheckable(child->Checked);
        action->setChecked(child->Checked);
        if (!child->Name.isEmpty()) action->setObjectName(child->Name);
        action->setData(QVariant::fromValue(static_cast<void*>(child.get())));
    }
}

MenuItemBRX* MenuItemBRX::EntryOf(const QAction* action)
{
    return action ? static_cast<MenuItemBRX*>(action->data().value<void*>()) : nullptr;
}
