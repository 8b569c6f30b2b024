/*
 * Turns item records into the buttons, spacers and separators of a framework tool bar and sends
 * clicks to ButtonInterface. AddItemBRX names each action after its item, and that name is what a
 * click reports and what ToolItem looks for. Menu entries take their own path: the menu's signal
 * hands Event_DropDownMenuAction both the owning action and the chosen entry.
 */
#include "ui/controls/FWToolbarBRX.h"

#include "core/system/GlobalMethods.h"
#include "ui/controls/ButtonInterfaceBRX.h"
#include "ui/window/ExtensionRectControl.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "ui/controls/VariantMetaType.h"

FWToolbarBRX::FWToolbarBRX(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("xWinToolbar"));
    connect(this, &QToolBar::actionTriggered, this, [this](QAction* action) {
        // Entries of drop-down menus arrive through their menu, not as clicks.
        if (action->parent() == this) Event_Action(action);
    });
}

void FWToolbarBRX::Event_Action(QAction* toolItem)
{
    if (ButtonInterface && toolItem) ButtonInterface->ButtonPressed(toolItem->objectName());
}

void FWToolbarBRX::Event_DropDownMenuAction(QAction* toolItem, QAction* menuItem)
{
    if (ButtonInterface) ButtonInterface->DropDownMenuAction(toolItem, menuItem);
}

void FWToolbarBRX::AddItemBRX(CrossToolbarBRX* /*facade*/, const CrossToolbarItemBRX& item)
{
    int32_t style = item.Style;
    const bool modern = GlobalMethods::IsAtLeastOS(4208);
    // The version test swaps styles in opposite directions: when it fails, a toggle button (2)
    // becomes a push button (0); when it passes, a separator (1) becomes a fixed space (5). The
    // code below must use style, not item.Style.
    if (style == CrossToolbarItemBRX::ToggleButton && !modern) style = CrossToolbarItemBRX::PushButton;
    if (style == CrossToolbarItemBRX::Separator && modern) style = CrossToolbarItemBRX::Space;

    QAction* action = nullptr;
    if (style == CrossToolbarItemBRX::Separator) {
        action = addSeparator();
    } else if (style == CrossToolbarItemBRX::Space || style == CrossToolbarItemBRX::FlexibleSpace) {
        auto* spacer = new QWidget(this);
        if (style == CrossToolbarItemBRX::Space)
            spacer->setFixedWidth(16);
        else
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        action = addWidget(spacer);
    } else {
        action = new QAction(this);
        QString caption = item.Caption;
        // Qt reads a single "&" as an access key, so "Cut & Paste" is stored as "Cut && Paste".
        // The replacement works in place, hence the copy of the caption.
        action->setText(caption.replace(QLatin1String("&"), QLatin1String("&&")));
        if (item.Icon) {
            const bool twice = ExtensionRectControl::BackingScaleFactorBRX(this) == 2;
            const PicturePtr& picture = twice ? item.Icon->Pic2x : item.Icon->Pic;
            if (picture) {
                QPixmap pixmap = QPixmap::fromImage(picture->Composed());
                // The ratio keeps the layout size equal for both pictures: 64 pixels at ratio 2
                // take up the same room as 32 at ratio 1.
                pixmap.setDevicePixelRatio(twice ? 2 : 1);
                action->setIcon(QIcon(pixmap));
            }
        }
        action->setCheckable(style == CrossToolbarItemBRX::ToggleButton);
        if (style == CrossToolbarItemBRX::ToggleButton) action->setChecked(item.Pushed);
        action->setEnabled(item.Enabled);
        if (style == CrossToolbarItemBRX::DropDownButton) {
            auto* menu = new QMenu(this);
            connect(menu, &QMenu::triggered, this,
                    [this, action](QAction* entry) { Event_DropDownMenuAction(action, entry); });
            action->setMenu(menu);
        }
        addAction(action);
        // The button exists only once addAction has run, so this lookup has to come after it.
        if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action))) {
            button->setObjectName(item.Identifier);
            if (style == CrossToolbarItemBRX::DropDownButton) button->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
    // Separators and spacers are named too, so ToolItem can find them. The toolStyle property
    // holds the style after the version swap and may differ from item.Style.
    action->setObjectName(item.Identifier);
    action->setData(QVariant::fromValue(item.Tag));
    action->setProperty("toolStyle", style);
}

PicturePtr FWToolbarBRX::CreateImageBRX(double scale, const CrossToolbarItemBRX& item)
{
    const PictureBRXPtr& pair = item.Highlighted && item.SelectedIcon ? item.SelectedIcon : item.Icon;
    if (!pair) return nullptr;
    // The size is chosen within one pair: a selected pair without a 2x picture gives null at scale
    // 2, not the normal icon.
    return scale == 2 ? pair->Pic2x : pair->Pic;
}

QAction* FWToolbarBRX::ToolItem(const QString& name) const
{
    // The match is case-sensitive, and the first of several equal names wins.
    for (QAction* action : actions())
        if (action->objectName() == name) return action;
    return nullptr;
}

QMenu* FWToolbarBRX::DropDownMenu(const QString& name) const
{
    QAction* action = ToolItem(name);
    // Null stands both for an unknown name and for an item without a menu.
    return action ? action->menu() : nullptr;
}
