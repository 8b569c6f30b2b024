#pragma once
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

class PictureBRX;
class QMenu;

// Helpers that build context and pop-up menus.
namespace ExtensionMenu {

// Appends a separator: disabled, not enabled by the menu bar's pass.
void AddSeparatorBRX(QMenu* menu);

// Appends an item with the given text ("&" shows as itself), tag (the action's
// data), state, icon (its 1x picture; none for null), check mark, name and
// automatic enabling. An index other than -1 is kept as the item's "index"
// property (the framework's control-set index).
void AppendBRX(QMenu* menu, const QString& text, const QVariant& tag, bool enabled,
               const std::shared_ptr<PictureBRX>& icon, bool checked, const QString& name, bool autoEnable,
               int32_t index);

}  // namespace ExtensionMenu
