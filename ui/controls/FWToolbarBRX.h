#pragma once
#include <QPixmap>
#include <QToolBar>

#include "ui/controls/CrossToolbarItemBRX.h"

class ButtonInterfaceBRX;
class CrossToolbarBRX;
class QMenu;

// The facade's second back end, on the framework's own tool bar: tool buttons
// named after their items. The facade closes it in CreateToolbar, so on this
// platform it holds no items; when used it reports clicks through
// ButtonInterface, which its user has to set first.
class FWToolbarBRX : public QToolBar {
    Q_OBJECT
public:
    explicit FWToolbarBRX(QWidget* parent = nullptr);

    ButtonInterfaceBRX* ButtonInterface = nullptr;

    // Appends a tool button for item (facade is not used).
    void AddItemBRX(CrossToolbarBRX* facade, const CrossToolbarItemBRX& item);
    // The picture of the item's icon: selected while highlighted (when it has
    // one), from the 2x picture when scale is 2; null without one.
    static PicturePtr CreateImageBRX(double scale, const CrossToolbarItemBRX& item);

    // The tool item of that name, and the drop-down menu of a drop-down item.
    QAction* ToolItem(const QString& name) const;
    QMenu* DropDownMenu(const QString& name) const;

    // The framework tool bar's events.
    void Event_Action(QAction* toolItem);
    void Event_DropDownMenuAction(QAction* toolItem, QAction* menuItem);
};
