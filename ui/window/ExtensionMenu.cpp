/*
 * Fills a QMenu with separators and fully configured actions that the menu owns; with a null menu
 * both calls do nothing.
 */
#include "ui/window/ExtensionMenu.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

#include "platform/gui/MenuBarBRX.h"
#include "ui/graphics/PictureBRX.h"

namespace ExtensionMenu {

void AddSeparatorBRX(QMenu* menu)
{
    if (!menu) return;
    QAction* item = menu->addSeparator();
    item->setEnabled(false);
    MenuBarBRX::SetAutoEnable(item, false);
}

void AppendBRX(QMenu* menu, const QString& text, const QVariant& tag, bool enabled,
               const std::shared_ptr<PictureBRX>& icon, bool checked, const QString& name, bool autoEnable,
               int32_t index)
{
    if (!menu) return;
    auto* item = new QAction(menu);  // owned by the menu
    if (icon && icon->Pic) item->setIcon(QIcon(QPixmap::fromImage(icon->Pic->Composed())));
    // The text is shown as it is: "&" is no access key in these menus.
    QString shown = text;
    // Qt takes a single "&" as the mark of an access key, so "R&D" is stored as "R&&D" and
    // displays as "R&D".
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    item->setText(shown);
    item->setData(tag);
    item->setEnabled(enabled);
    // Only an item added with its check mark on becomes checkable; others stay plain items.
    item->setCheckable(checked);
    item->setChecked(checked);
    item->setObjectName(name);
    MenuBarBRX::SetAutoEnable(item, autoEnable);
    // For -1 the property stays unset.
    if (index != -1) item->setProperty("brxIndex", index);
    menu->addAction(item);
}

}  // namespace ExtensionMenu
