/*
 * Offers owners one toolbar interface and carries it out on an NSToolbarBRX docked in the holder's
 * main window. The holder's first show raises Open and then RequestToolbarDetails, the owner's cue
 * to call CreateToolbar, which builds the native bar and keeps the item descriptions in m_items.
 * Clicks come back as identifiers through ButtonPressed, which finds the item and raises Action or
 * runs its drop-down menu. Later changes look up native items by identifier, ignoring case. Until
 * a bar exists, setters leave the native side alone and getters return false, 0, null or an empty
 * text.
 */
#include "ui/controls/CrossToolbarBRX.h"

#include "platform/core/values/SystemLog.h"
#include "ui/controls/FWToolbarBRX.h"
#include "ui/controls/NSToolbarBRX.h"
#include "ui/controls/NSToolbarItemBRX.h"
#include "ui/window/ExtensionRectControl.h"

#include <QCursor>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>

namespace {

// One runner shared by all toolbars, made on first use and returned by reference so that
// SetMenuRunner can replace it. The default opens the menu at the pointer and blocks until it
// closes.
CrossToolbarBRX::MenuRunner& menuRunner()
{
    static CrossToolbarBRX::MenuRunner runner = [](QMenu& menu) { return menu.exec(QCursor::pos()); };
    return runner;
}

bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

CrossToolbarBRX::CrossToolbarBRX(QWidget* parent) : QObject(parent), m_holder(parent)
{
    setObjectName(QStringLiteral("xToolbar"));
    // The filter is how the first show is noticed. Without a parent there is none, and Open has to
    // be called directly.
    if (parent) parent->installEventFilter(this);
}

CrossToolbarBRX::~CrossToolbarBRX()
{
    // Raised while the members still exist, so the handler can still query the toolbar.
    if (events.Close) events.Close();
}

CrossToolbarBRX::MenuRunner CrossToolbarBRX::SetMenuRunner(MenuRunner runner)
{
    MenuRunner previous = menuRunner();
    // An empty runner brings the default back. The previous one is returned so a caller can
    // restore it afterwards.
    menuRunner() = runner ? std::move(runner) : [](QMenu& menu) { return menu.exec(QCursor::pos()); };
    return previous;
}

bool CrossToolbarBRX::eventFilter(QObject* watched, QEvent* event)
{
    // Every show of the holder arrives here; Open itself ignores all but the first.
    if (watched == m_holder && event->type() == QEvent::Show) Open();
    return QObject::eventFilter(watched, event);
}

void CrossToolbarBRX::Open()
{
    if (m_opened) return;
    // Set before the events, so a handler that shows the holder does not start a second opening.
    m_opened = true;
    if (events.Open) events.Open();
    if (events.RequestToolbarDetails) events.RequestToolbarDetails();
}

void CrossToolbarBRX::CreateToolbar(FWToolbarBRX* fwToolbar, const QString& identifier, bool allowsUserCustomization,
                                    bool autosavesConfiguration, int32_t displayMode, int32_t sizeMode, bool visible,
                                    const std::vector<CrossToolbarItemBRXPtr>& items)
{
    if (fwToolbar) {
        fwToolbar->hide();
        // Deleted from the event loop rather than at once, so a call still running inside the old
        // bar can finish; hiding it makes it vanish immediately.
        fwToolbar->deleteLater();  // the framework's close: gone from its window
    }
    QWidget* window = m_holder ? m_holder->window() : nullptr;
    if (m_macToolbar) m_macToolbar->deleteLater();  // a second call starts afresh
    m_macToolbar = new NSToolbarBRX(identifier, window);
    m_macToolbar->SetAllowsUserCustomization(allowsUserCustomization);
    m_macToolbar->SetAutosavesConfiguration(autosavesConfiguration);
    m_macToolbar->SetDisplayMode(displayMode);
    m_macToolbar->SetSizeMode(sizeMode);
    // Read once from the window and kept, because SetButtonHighlighted draws its new images at
    // this scale.
    Scaling = static_cast<int32_t>(ExtensionRectControl::BackingScaleFactorBRX(window));
    for (const CrossToolbarItemBRXPtr& item : items) {
        // Null entries are skipped here, so the loops over m_items can use each item without a
        // check.
        if (!item) continue;
        m_macToolbar->AddItemBRX(this, *item);
        m_items.push_back(item);
    }
    // Only a QMainWindow has toolbar areas. With another window, or none, the bar is still built
    // but not docked, and the log says so.
    if (auto* main = qobject_cast<QMainWindow*>(window))
        main->addToolBar(Qt::TopToolBarArea, m_macToolbar);
    else
        SystemLog::WriteSystemLog(
            QStringLiteral("Purgelane: the toolbar \"%1\" has no window to attach to").arg(identifier));
    m_macToolbar->setVisible(visible);
}

// Finds the clicked item by identifier. A drop-down item ends the call after its menu, with no
// Action; otherwise Action is raised after the loop, for the last match if several items share the
// identifier.
void CrossToolbarBRX::ButtonPressed(const QString& identifier)
{
    CrossToolbarItemBRXPtr found;
    const size_t count = m_items.size();
    for (size_t i = 0; i < count && i < m_items.size(); ++i) {
        // A copy of the pointer, so the item stays usable if a handler changes m_items while the
        // menu is open.
        const CrossToolbarItemBRXPtr item = m_items[i];
        if (!sameText(item->Identifier, identifier)) continue;
        found = item;
        if (item->Style == CrossToolbarItemBRX::DropDownButton) {
            // Owns the menu until this call returns. The actions belonging to it go with it, so a
            // DropDownMenuAction handler must not keep the chosen one.
            auto root = std::make_unique<QMenu>();
            QMenu* menu = root.get();
            if (events.CreateMenuForItem) events.CreateMenuForItem(item, menu);
            // Without a menu the click ends here and nothing is shown.
            if (!menu) return;
            QAction* chosen = menuRunner()(*menu);
            // A menu dismissed without a choice yields null and raises nothing.
            if (chosen && events.DropDownMenuAction) events.DropDownMenuAction(item, chosen);
            return;
        }
    }
    // A back end only reports identifiers of items, but owners take the item as
    // given: an identifier no item has goes no further than the log.
    if (!found) {
        SystemLog::WriteSystemLog(QStringLiteral("Purgelane: toolbar click on unknown item \"%1\"").arg(identifier));
        return;
    }
    if (events.Action) events.Action(found);
}

void CrossToolbarBRX::DropDownMenuAction(QAction* toolItem, QAction* menuItem)
{
    if (!xWinToolbar || !toolItem) return;
    // The tool item's object name is taken as the identifier. The first match ends the search, and
    // a name no item has is dropped silently.
    for (const CrossToolbarItemBRXPtr& item : m_items)
        if (sameText(item->Identifier, toolItem->objectName())) {
            if (events.DropDownMenuAction) events.DropDownMenuAction(item, menuItem);
            return;
        }
}

void CrossToolbarBRX::SetButtonEnabled(const QString& identifier, bool value)
{
    if (!m_macToolbar) return;
    // Writes only where the state differs, and to each native item with this identifier, not just
    // the first.
    for (NSToolbarItemBRX* native : m_macToolbar->xItems())
        if (sameText(native->ItemIdentifier(), identifier) && native->Enabled() != value) native->SetEnabled(value);
}

void CrossToolbarBRX::SetButtonCaption(const QString& identifier, const QString& caption)
{
    if (!m_macToolbar) return;
    for (NSToolbarItemBRX* native : m_macToolbar->xItems())
        if (sameText(native->ItemIdentifier(), identifier) && !sameText(native->Label(), caption)) {
            native->SetLabel(caption);
            native->SetPaletteLabel(caption);
        }
}

QString CrossToolbarBRX::GetButtonCaption(const QString& identifier) const
{
    // An empty result can mean no bar, an unknown identifier or an empty label.
    if (NSToolbarItemBRX* native = GetToolbarItemMac(identifier)) return native->Label();
    return QString();
}

void CrossToolbarBRX::SetButtonPushed(const QString& identifier, bool /*value*/)
{
    if (m_macToolbar) m_macToolbar->SetSelectedItemIdentifier(identifier);
}

bool CrossToolbarBRX::GetButtonPushed(const QString& identifier) const
{
    // The bar has a single selected identifier, so selecting another button makes the earlier one
    // read as not pushed.
    return m_macToolbar && sameText(m_macToolbar->SelectedItemIdentifier(), identifier);
}

void CrossToolbarBRX::SetButtonHighlighted(const QString& identifier, bool /*value*/)
{
    // The highlight is exclusive: each item's flag is rewritten, so naming "b" after "a" clears
    // "a", and an unknown identifier clears them all. The flags have to be set before the images
    // below are made from the items.
    for (const CrossToolbarItemBRXPtr& item : m_items) item->Highlighted = sameText(item->Identifier, identifier);
    if (!m_macToolbar) return;
    bool renewed = false;
    // Every image is renewed, not just the named one, because the item highlighted before must
    // lose its look too.
    for (NSToolbarItemBRX* native : m_macToolbar->xItems()) {
        const CrossToolbarItemBRXPtr item = GetToolbarItemCross(native->ItemIdentifier());
        if (!item) continue;
        native->SetImage(NSToolbarBRX::CreateImageBRX(Scaling, *item));
        renewed = true;
    }
    // Logged when no native item could be matched to a description, not when the identifier itself
    // is unknown.
    if (!renewed) SystemLog::WriteSystemLog(QStringLiteral("Failed to SetButtonPushed with name: ") + identifier);
}

bool CrossToolbarBRX::Visible() const
{
    // Asks for the bar's own hidden state, so a bar that is switched on counts as visible even
    // while its window is not on screen.
    return m_macToolbar && !m_macToolbar->isHidden();
}

void CrossToolbarBRX::SetVisible(bool visible)
{
    if (m_macToolbar) m_macToolbar->setVisible(visible);
}

bool CrossToolbarBRX::IsCustomizable() const
{
    return m_macToolbar && m_macToolbar->AllowsUserCustomization();
}

void CrossToolbarBRX::ShowCustomizationSheet()
{
    // There is no customisation palette on this platform.
    if (m_macToolbar)
        SystemLog::WriteSystemLog(QStringLiteral("Purgelane: toolbar customisation is not available here"));
}

int32_t CrossToolbarBRX::ViewMode() const
{
    // 0 stands for no bar as well as for a display mode of 0.
    return m_macToolbar ? m_macToolbar->DisplayMode() : 0;
}

void CrossToolbarBRX::SetViewMode(int32_t mode)
{
    if (m_macToolbar) m_macToolbar->SetDisplayMode(mode);
}

int32_t CrossToolbarBRX::ViewSize() const
{
    return m_macToolbar ? m_macToolbar->SizeMode() : 0;
}

void CrossToolbarBRX::SetViewSize(int32_t size)
{
    if (m_macToolbar) m_macToolbar->SetSizeMode(size);
}

CrossToolbarItemBRXPtr CrossToolbarBRX::GetToolbarItemCross(const QString& identifier) const
{
    // The first match wins. Null means no such item, which callers have to check.
    for (const CrossToolbarItemBRXPtr& item : m_items)
        if (sameText(item->Identifier, identifier)) return item;
    return nullptr;
}

NSToolbarItemBRX* CrossToolbarBRX::GetToolbarItemMac(const QString& identifier) const
{
    // Searches the native bar rather than m_items, so it finds nothing before CreateToolbar has
    // run.
    if (!m_macToolbar) return nullptr;
    for (NSToolbarItemBRX* native : m_macToolbar->xItems())
        if (sameText(native->ItemIdentifier(), identifier)) return native;
    return nullptr;
}

NSToolbarBRX* CrossToolbarBRX::xMacToolbar() const
{
    // Null until CreateToolbar. A later CreateToolbar replaces the bar and deletes the old one, so
    // callers should ask again rather than keep the pointer.
    return m_macToolbar;
}
