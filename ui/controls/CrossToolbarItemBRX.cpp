/*
 * Stores the description of one toolbar item exactly as given; Highlighted is no parameter and
 * starts out false.
 */
#include "ui/controls/CrossToolbarItemBRX.h"

// Leaves SelectedIcon null, so a highlighted item keeps showing Icon: the image code tests
// SelectedIcon before choosing it.
CrossToolbarItemBRX::CrossToolbarItemBRX(const QString& identifier, const QString& caption, const Variant& tag,
                                         PictureBRXPtr icon, int32_t style, bool enabled, bool pushed)
    : CrossToolbarItemBRX(identifier, caption, tag, std::move(icon), nullptr, style, enabled, pushed)
{
}

CrossToolbarItemBRX::CrossToolbarItemBRX(const QString& identifier, const QString& caption, const Variant& tag,
                                         PictureBRXPtr icon, PictureBRXPtr selectedIcon, int32_t style, bool enabled,
                                         bool pushed)
    : Identifier(identifier),
      Tag(tag),
      Caption(caption),
      Enabled(enabled),
      Style(style),
      Icon(std::move(icon)),
      Pushed(pushed),
      SelectedIcon(std::move(selectedIcon))
{
}
