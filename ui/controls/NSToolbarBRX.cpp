/*
 * Builds the visible tool bar from item records and keeps track of the one selected toggle item.
 * AddItemBRX makes a native item and the Qt action that shows it, joins the two through
 * SetToolAction and appends the item to m_items, which the lookup and the identifier lists read. A
 * click on a toggle first moves the selection here, then reaches the facade through the item's
 * ButtonInterface. Items, spacers and clickable actions are children of the bar and are destroyed
 * with it.
 */
#include "ui/controls/NSToolbarBRX.h"

#include "core/system/GlobalMethods.h"
#include "ui/controls/CrossToolbarBRX.h"
#include "ui/controls/NSToolbarItemBRX.h"

#include <QAction>
#include <QToolButton>

NSToolbarBRX::NSToolbarBRX(const QString& identifier, QWidget* parent) : QToolBar(parent), m_identifier(identifier)
{
    setObjectName(identifier);
    setMovable(false);
    setFloatable(false);
    // Nothing to customise here: the context menu that hides tool bars stays off,
    // the View menu's command does that.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The mode fields are 0 already; the calls are needed for the Qt button style and icon size
    // they set.
    SetDisplayMode(0);
    SetSizeMode(0);
}

void NSToolbarBRX::SetDisplayMode(int32_t mode)
{
    m_displayMode = mode;
    // Modes 0 and 1, and numbers not handled here, show the icon above the text.
    setToolButtonStyle(mode == 2   ? Qt::ToolButtonIconOnly
                       : mode == 3 ? Qt::ToolButtonTextOnly
                                   : Qt::ToolButtonTextUnderIcon);
}

void NSToolbarBRX::SetSizeMode(int32_t mode)
{
    m_sizeMode = mode;
    // Only 2 gives small icons; 0, 1 and other values give 32 x 32.
    setIconSize(mode == 2 ? QSize(24, 24) : QSize(32, 32));
}

void NSToolbarBRX::SetSelectedItemIdentifier(const QString& identifier)
{
    // The identifier is kept even if no item has it, in which case the toggles all end up
    // unchecked. setChecked does not emit triggered, so moving the selection sends no click and
    // cannot call itself again.
    m_selected = identifier;
    for (NSToolbarItemBRX* item : m_items)
        if (item->IsToggleButton && item->ToolAction())
            item->ToolAction()->setChecked(item->ItemIdentifier().compare(identifier, Qt::CaseInsensitive) == 0);
}

void NSToolbarBRX::AddItemBRX(CrossToolbarBRX* facade, const CrossToolbarItemBRX& item)
{
    NSToolbarItemBRX* native = nullptr;
    switch (item.Style) {
        case CrossToolbarItemBRX::FlexibleSpace: {
            // Spaces and separators carry a shared standard identifier instead of item.Identifier,
            // so a lookup by the record's own identifier does not lead to them.
            native = new NSToolbarItemBRX(NSToolbarItemBRX::FlexibleSpaceIdentifier, this);
            auto* spacer = new QWidget(this);
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            native->SetToolAction(addWidget(spacer));
            break;
        }
        case CrossToolbarItemBRX::Separator:
        case CrossToolbarItemBRX::Space: {
            // A separator that turns into a space also takes the space identifier, so nothing in
            // the native item tells the two apart.
            const bool space = item.Style == CrossToolbarItemBRX::Space || GlobalMethods::IsAtLeastOS(4208);
            native = new NSToolbarItemBRX(
                space ? NSToolbarItemBRX::SpaceIdentifier : NSToolbarItemBRX::SeparatorIdentifier, this);
            if (space) {
                auto* spacer = new QWidget(this);
                spacer->setFixedWidth(16);
                native->SetToolAction(addWidget(spacer));
            } else {
                native->SetToolAction(addSeparator());
            }
            break;
        }
        default: {
            native = new NSToolbarItemBRX(item.Identifier, this);
            // The item has no action yet, so the state, image and label set here are only stored;
            // SetToolAction below copies them to the action.
            native->SetEnabled(item.Enabled);
            if (item.Icon) {
                const PictureBRXPtr& pair = item.Highlighted && item.SelectedIcon ? item.SelectedIcon : item.Icon;
                // Scaling 2 takes the 2x picture; other values, the facade's initial 0 included,
                // take the normal one.
                const int scaling = facade ? facade->Scaling : 1;
                // The pair is already chosen, so it travels as the plain Icon of a temporary
                // record that is not highlighted.
                CrossToolbarItemBRX chosen(QString(), QString(), Variant(), pair, 0, true, false);
                native->SetImage(CreateImageBRX(scaling, chosen));
            }
            native->SetLabel(item.Caption);
            native->SetPaletteLabel(item.Caption);
            native->ButtonInterface = facade;
            native->IsToggleButton = item.Style == CrossToolbarItemBRX::ToggleButton;
            auto* action = new QAction(this);
            action->setCheckable(native->IsToggleButton);
            if (native->IsToggleButton) {
                // A click selects the item before its action is sent, and only it:
                // the toolbar has one selected item, which a second click keeps.
                const QString identifier = item.Identifier;
                // This must be connected before SetToolAction connects the click, because Qt runs
                // slots in connection order. Qt unchecks a checked action on a second click, and
                // this call checks it again.
                connect(action, &QAction::triggered, this,
                        [this, identifier] { SetSelectedItemIdentifier(identifier); });
            }
            native->SetToolAction(action);
            addAction(action);
            if (QWidget* button = widgetForAction(action)) button->setObjectName(item.Identifier);
            break;
        }
    }
    m_items.append(native);
}

QPixmap NSToolbarBRX::CreateImageBRX(double scale, const CrossToolbarItemBRX& item)
{
    const PictureBRXPtr& pair = item.Highlighted && item.SelectedIcon ? item.SelectedIcon : item.Icon;
    if (!pair) return QPixmap();
    const bool twice = scale == 2;
    const PicturePtr& picture = twice ? pair->Pic2x : pair->Pic;
    // There is no fallback to the other size: a pair without the wanted picture gives a null
    // pixmap.
    if (!picture) return QPixmap();
    // The picture's mask is its transparency; without it the icon would sit on
    // a white square.
    QPixmap pixmap = QPixmap::fromImage(picture->Composed());
    pixmap.setDevicePixelRatio(twice ? 2 : 1);
    return pixmap;
}

NSToolbarItemBRX* NSToolbarBRX::itemForItemIdentifier(const QString& identifier, bool /*willBeInserted*/) const
{
    // With equal identifiers the first item added wins, as with two spaces.
    for (NSToolbarItemBRX* item : m_items)
        if (item->ItemIdentifier().compare(identifier, Qt::CaseInsensitive) == 0) return item;
    return nullptr;
}

QStringList NSToolbarBRX::toolbarAllowedItemIdentifiers() const
{
    QStringList ids;
    // Standard identifiers appear once for each space or separator, so the list can hold
    // duplicates.
    for (NSToolbarItemBRX* item : m_items) ids << item->ItemIdentifier();
    return ids;
}

QStringList NSToolbarBRX::toolbarDefaultItemIdentifiers() const
{
    return toolbarAllowedItemIdentifiers();
}

QStringList NSToolbarBRX::toolbarSelectableItemIdentifiers() const
{
    QStringList ids;
    // Only toggle buttons show a selection, so only they are listed.
    for (NSToolbarItemBRX* item : m_items)
        if (item->IsToggleButton) ids << item->ItemIdentifier();
    return ids;
}
