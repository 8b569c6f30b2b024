#pragma once
#include "platform/core/values/Variant.h"
#include "ui/graphics/PictureBRX.h"

#include <QString>

#include <memory>

class CrossToolbarItemBRX;
using CrossToolbarItemBRXPtr = std::shared_ptr<CrossToolbarItemBRX>;

// One toolbar item as its owner describes it. The facade keeps the very records
// the owner passed (shared), so the owner sees Highlighted change.
class CrossToolbarItemBRX {
public:
    // Item styles, the framework's tool-button numbers.
    enum Styles : int32_t {
        PushButton = 0,
        Separator = 1,
        ToggleButton = 2,
        DropDownButton = 3,
        Space = 5,
        FlexibleSpace = 6,
    };

    CrossToolbarItemBRX(const QString& identifier, const QString& caption, const Variant& tag, PictureBRXPtr icon,
                        int32_t style, bool enabled, bool pushed);
    CrossToolbarItemBRX(const QString& identifier, const QString& caption, const Variant& tag, PictureBRXPtr icon,
                        PictureBRXPtr selectedIcon, int32_t style, bool enabled, bool pushed);

    template <class... Args>
    static CrossToolbarItemBRXPtr Make(Args&&... args)
    {
        return std::make_shared<CrossToolbarItemBRX>(std::forward<Args>(args)...);
    }

    QString Identifier;
    Variant Tag;
    QString Caption;
    bool Enabled = false;
    int32_t Style = 0;
    PictureBRXPtr Icon;
    bool Pushed = false;
    PictureBRXPtr SelectedIcon;
    bool Highlighted = false;
};
