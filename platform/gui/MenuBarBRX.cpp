#include "platform/gui/MenuBarBRX.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

namespace {

QPointer<MenuBarBRX>& instancePointer()
{
    static QPointer<MenuBarBRX> instance;
    return instance;
}

std::function<QWidget*()>& frontWindowProvider()
{
    static std::function<QWidget*()> provider;
    return provider;
}

const char* const kAutoEnableProperty = "brxAutoEnable";

QKeySequence parseShortcut(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty()) return QKeySequence();
    // The menu design writes the Command key as "Cmd"; Control stands for it here.
    if (t.startsWith(QLatin1String("Cmd+"), Qt::CaseInsensitive)) t = QLatin1String("Ctrl+") + t.mid(4);
    return QKeySequence::fromString(t, QKeySequence::PortableText);
}

}  // namespace

MenuBarBRX::MenuBarBRX(QObject* parent) : QObject(parent)
{
    instancePointer() = this;
    if (qApp) qApp->installEventFilter(this);
}

MenuBarBRX::~MenuBarBRX()
{
    if (qApp) qApp->removeEventFilter(this);
    // Items go before the menus that show them.
    for (const QPointer<QAction>& item : m_items) delete item.data();
    m_items.clear();
    for (const QPointer<QMenuBar>& bar : m_bars)
        if (bar) bar->clear();
    m_menus.clear();
}

MenuBarBRX* MenuBarBRX::Instance()
{
    return instancePointer().data();
}

QMenu* MenuBarBRX::AddMenu(const QString& name, const QString& caption, bool autoEnable)
{
    auto menu = std::make_unique<QMenu>(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    SetAutoEnable(menu->menuAction(), autoEnable);
    connect(menu.get(), &QMenu::aboutToShow, this, &MenuBarBRX::RunEnablingPass);
    QMenu* raw = menu.get();
    m_menus.push_back(std::move(menu));
    m_allMenus.append(raw);
    for (const QPointer<QMenuBar>& bar : m_bars)
        if (bar) bar->addMenu(raw);
    return raw;
}

QMenu* MenuBarBRX::AddSubmenu(QMenu* parent, const QString& name, const QString& caption, bool autoEnable)
{
    if (!parent) return nullptr;
    auto* menu = new QMenu(caption, parent);  // owned by its parent menu
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    SetAutoEnable(menu->menuAction(), autoEnable);
    connect(menu, &QMenu::aboutToShow, this, &MenuBarBRX::RunEnablingPass);
    parent->addMenu(menu);
    m_allMenus.append(menu);
    return menu;
}

QAction* MenuBarBRX::AddItem(QMenu* menu, const QString& name, const QString& caption, const QString& shortcut,
                             bool autoEnable)
{
    if (!menu) return nullptr;
    auto* item = new QAction(caption, this);
    item->setShortcut(parseShortcut(shortcut));
    item->setShortcutContext(Qt::WindowShortcut);
    menu->addAction(item);
    return registerItem(item, name, autoEnable);
}

QAction* MenuBarBRX::AddSeparator(QMenu* menu, const QString& name)
{
    if (!menu) return nullptr;
    auto* item = new QAction(this);
    item->setSeparator(true);
    menu->addAction(item);
    return registerItem(item, name, true);
}

QAction* MenuBarBRX::registerItem(QAction* item, const QString& name, bool autoEnable)
{
    item->setObjectName(name);
    SetAutoEnable(item, autoEnable);
    // Until the first enabling pass, only the items that enable themselves work.
    if (!item->isSeparator()) item->setEnabled(autoEnable);
    m_items.append(item);
    if (!item->isSeparator()) {
        QPointer<QAction> guarded(item);
        connect(item, &QAction::triggered, this, [this, guarded] {
            if (guarded) Dispatch(guarded.data());
        });
    }
    attachShortcut(item);
    return item;
}

void MenuBarBRX::RemoveItem(QAction* item)
{
    if (!item) return;
    m_items.removeAll(QPointer<QAction>(item));
    delete item;  // leaves every menu and window that shows it
}

QMenu* MenuBarBRX::Menu(const QString& name) const
{
    for (const QPointer<QMenu>& menu : m_allMenus)
        if (menu && menu->objectName().compare(name, Qt::CaseInsensitive) == 0) return menu.data();
    return nullptr;
}

QList<QMenu*> MenuBarBRX::Menus() const
{
    QList<QMenu*> result;
    for (const auto& menu : m_menus) result.append(menu.get());
    return result;
}

QAction* MenuBarBRX::Item(const QString& name) const
{
    for (const QPointer<QAction>& item : m_items)
        if (item && item->objectName().compare(name, Qt::CaseInsensitive) == 0) return item.data();
    return nullptr;
}

QList<QAction*> MenuBarBRX::Items(const QString& name) const
{
    QList<QAction*> result;
    for (const QPointer<QAction>& item : m_items)
        if (item && item->objectName().compare(name, Qt::CaseInsensitive) == 0) result.append(item.data());
    return result;
}

QList<QAction*> MenuBarBRX::AllItems() const
{
    QList<QAction*> result;
    for (const QPointer<QAction>& item : m_items)
        if (item) result.append(item.data());
    return result;
}

QMenu* MenuBarBRX::MenuOf(QAction* item)
{
    if (!item) return nullptr;
    for (QObject* o : item->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o)) return menu;
    return nullptr;
}

bool MenuBarBRX::AutoEnable(const QAction* item)
{
    return item && item->property(kAutoEnableProperty).toBool();
}

void MenuBarBRX::SetAutoEnable(QAction* item, bool autoEnable)
{
    if (item) item->setProperty(kAutoEnableProperty, autoEnable);
}

QMenuBar* MenuBarBRX::CreateMenuBarWidget(QWidget* parent)
{
    auto* bar = new QMenuBar(parent);
    bar->setNativeMenuBar(false);  // in the window, on every desktop
    for (const auto& menu : m_menus) bar->addMenu(menu.get());
    m_bars.append(bar);
    return bar;
}

void MenuBarBRX::AttachShortcuts(QWidget* window)
{
    if (!window) return;
    m_shortcutWindows.removeIf([](const QPointer<QWidget>& w) { return w.isNull(); });
    for (const QPointer<QWidget>& w : m_shortcutWindows)
        if (w == window) return;
    m_shortcutWindows.append(window);
    for (const QPointer<QAction>& item : m_items)
        if (item && !item->shortcut().isEmpty()) window->addAction(item.data());
}

void MenuBarBRX::attachShortcut(QAction* item)
{
    if (item->shortcut().isEmpty()) return;
    for (const QPointer<QWidget>& w : m_shortcutWindows)
        if (w) w->addAction(item);
}

void MenuBarBRX::SetApplicationTarget(MenuCommandTarget* target)
{
    m_appTarget = target;
}

void MenuBarBRX::SetFrontWindowProvider(std::function<QWidget*()> provider)
{
    frontWindowProvider() = std::move(provider);
}

QWidget* MenuBarBRX::TargetWindow()
{
    if (QWidget* active = QApplication::activeWindow()) return active;
    // Between a window's native re-creation and Qt's bookkeeping, the window with
    // the keyboard focus is the one the user acts on.
    if (QWindow* focus = QGuiApplication::focusWindow())
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == focus) return w;
    const auto& provider = frontWindowProvider();
    return provider ? provider() : nullptr;
}

std::vector<MenuCommandTarget*> MenuBarBRX::targetsInOrder() const
{
    std::vector<MenuCommandTarget*> targets;
    QWidget* window = TargetWindow();
    QWidget* focus = QApplication::focusWidget();
    if (focus && window && focus->window() == window) {
        for (QWidget* w = focus; w && w != window; w = w->parentWidget())
            if (auto* t = dynamic_cast<MenuCommandTarget*>(w)) targets.push_back(t);
    }
    if (auto* t = dynamic_cast<MenuCommandTarget*>(window)) targets.push_back(t);
    return targets;
}

void MenuBarBRX::RunEnablingPass()
{
    if (m_inPass) return;
    m_inPass = true;
    ++m_passes;
    // The platform's rule for items that enable themselves: always on, except the
    // standard text-editing items, which need a text control with the focus.
    QWidget* focus = QApplication::focusWidget();
    const bool textFocus = focus && (focus->inherits("QLineEdit") || focus->inherits("QTextEdit") ||
                                     focus->inherits("QPlainTextEdit") || focus->inherits("QAbstractSpinBox"));
    static const QStringList kTextEditing = {QStringLiteral("EditUndo"),  QStringLiteral("EditCut"),
                                             QStringLiteral("EditCopy"),  QStringLiteral("EditPaste"),
                                             QStringLiteral("EditClear"), QStringLiteral("EditSelectAll")};
    for (const QPointer<QAction>& item : m_items) {
        if (!item || item->isSeparator()) continue;
        bool on = AutoEnable(item.data());
        if (on && kTextEditing.contains(item->objectName(), Qt::CaseInsensitive)) on = textFocus;
        // Delete does not enable itself, yet the standard text editing serves it
        // like Cut and Copy while a text control has the focus.
        if (textFocus && item->objectName().compare(QLatin1String("EditClear"), Qt::CaseInsensitive) == 0) on = true;
        item->setEnabled(on);
    }
    for (MenuCommandTarget* t : targetsInOrder()) t->EnableMenuItemsBRX();
    MenuCommandTarget* app = m_appTarget ? m_appTarget : &m_defaultApp;
    app->EnableMenuItemsBRX();
    if (m_appEnabler) m_appEnabler();
    m_inPass = false;
}

bool MenuBarBRX::Dispatch(QAction* item)
{
    if (!item || !item->isEnabled()) return false;
    QPointer<QAction> guard(item);
    for (MenuCommandTarget* t : targetsInOrder()) {
        if (t->HandleMenuCommandBRX(item)) return true;
        if (!guard) return true;  // the handler took the item away: it acted on it
    }
    MenuCommandTarget* app = m_appTarget ? m_appTarget : &m_defaultApp;
    if (app->HandleMenuCommandBRX(item)) return true;

    // The standard text editing of a focused text control answers the Edit items
    // nobody else took.
    static const std::pair<const char*, const char*> kEditing[] = {{"EditCut", "cut"},
                                                                   {"EditCopy", "copy"},
                                                                   {"EditPaste", "paste"},
                                                                   {"EditSelectAll", "selectAll"},
                                                                   {"EditUndo", "undo"}};
    if (QWidget* focus = QApplication::focusWidget()) {
        for (const auto& [name, slot] : kEditing)
            if (item->objectName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return QMetaObject::invokeMethod(focus, slot);
        if (item->objectName().compare(QLatin1String("EditClear"), Qt::CaseInsensitive) == 0)
            return deleteSelection(focus);
    }
    return false;
}

bool MenuBarBRX::deleteSelection(QWidget* focus)
{
    // Through the control's own editing, so its undo and its change reports see it.
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        if (!line->isReadOnly() && line->hasSelectedText()) line->del();
        return true;
    }
    if (auto* area = qobject_cast<QTextEdit*>(focus)) {
        if (!area->isReadOnly()) area->textCursor().removeSelectedText();
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        if (!plain->isReadOnly()) plain->textCursor().removeSelectedText();
        return true;
    }
    return false;
}

bool MenuBarBRX::eventFilter(QObject* watched, QEvent* event)
{
    // A shortcut is about to be matched: bring every item's state up to date
    // first, so an item enabled by the window in front can fire.
    if (event->type() == QEvent::ShortcutOverride && !m_inPass) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int code = key->key();
        bool ours = false;
        for (const QPointer<QAction>& item : m_items) {
            if (item && !item->shortcut().isEmpty() && item->shortcut()[0].key() == code) {
                ours = true;
                break;
            }
        }
        if (ours) RunEnablingPass();
    }
    return QObject::eventFilter(watched, event);
}
