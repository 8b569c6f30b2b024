#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/MenuCommandTarget.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The application's menu bar as the framework has it: menus and items that
// every part of the program finds by name (the QAction's objectName), an
// enabling pass that runs before a menu shows and before a shortcut fires, and
// commands that travel from the focused control to the front window to the
// application until one of them handles it.
//
// There is one model for the whole application. The main window shows it in a
// QMenuBar of its own (CreateMenuBarWidget); every other window carries the
// items' shortcuts as window actions (AttachShortcuts), so Ctrl+W reaches the
// window in front whichever it is.
class MenuBarBRX : public QObject {
    Q_OBJECT
public:
    explicit MenuBarBRX(QObject* parent = nullptr);
    ~MenuBarBRX() override;

    // The application's menu bar: the one created last and still alive, or null.
    // Code that asks for an item of a missing menu bar gets nothing and skips
    // whatever needed the item.
    static MenuBarBRX* Instance();

    // Building. Captions use "&" for the access key. Shortcuts are written
    // "Cmd+W" (Cmd is the Control key here) or in Qt's own notation.
    QMenu* AddMenu(const QString& name, const QString& caption, bool autoEnable = false);
    QMenu* AddSubmenu(QMenu* parent, const QString& name, const QString& caption, bool autoEnable = false);
    QAction* AddItem(QMenu* menu, const QString& name, const QString& caption, const QString& shortcut = QString(),
                     bool autoEnable = false);
    QAction* AddSeparator(QMenu* menu, const QString& name = QString());
    // Takes the item out of its menus and out of the model, and deletes it.
    void RemoveItem(QAction* item);

    // Look-ups; a name that no item has gives null / an empty list.
    QMenu* Menu(const QString& name) const;
    QList<QMenu*> Menus() const;
    QAction* Item(const QString& name) const;
    QList<QAction*> Items(const QString& name) const;  // an item group, in the order added
    QList<QAction*> AllItems() const;
    // The menu that holds the item (its first one), or null.
    static QMenu* MenuOf(QAction* item);

    // Items that do not enable themselves start every pass disabled.
    static bool AutoEnable(const QAction* item);
    static void SetAutoEnable(QAction* item, bool autoEnable);

    // A QMenuBar that shows this model, for the main window.
    QMenuBar* CreateMenuBarWidget(QWidget* parent);
    // Gives the window every item's shortcut (now and for items added later).
    void AttachShortcuts(QWidget* window);

    // The enabling pass: every item that does not enable itself is disabled, the
    // others enabled (the standard text-editing items only while a text control
    // has the focus); then the focused control, the front window and the
    // application enable what they serve.
    void RunEnablingPass();
    // Routes the command of an item; true when some target handled it. A
    // disabled item does nothing.
    bool Dispatch(QAction* item);

    // The application object's part of the routing. Without a target of its own,
    // the menu bar's default one (handlers only) is used.
    void SetApplicationTarget(MenuCommandTarget* target);
    MenuCommandTarget& DefaultApplicationTarget() { return m_defaultApp; }
    void SetApplicationEnabler(std::function<void()> enabler) { m_appEnabler = std::move(enabler); }

    // How the window layer names the window in front when no window is active
    // (offscreen, or while the application is in the background).
    static void SetFrontWindowProvider(std::function<QWidget*()> provider);

    // The window whose handlers take part now: the active window, else the front one.
    static QWidget* TargetWindow();

    // Counts passes, for tests.
    int EnablingPassCount() const { return m_passes; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* registerItem(QAction* item, const QString& name, bool autoEnable);
    void attachShortcut(QAction* item);
    std::vector<MenuCommandTarget*> targetsInOrder() const;
    // The standard text editing's Delete: the focused text control's selection
    // goes. False when the focus is on no text control.
    static bool deleteSelection(QWidget* focus);

    std::vector<std::unique_ptr<QMenu>> m_menus;  // top-level menus
    QList<QPointer<QMenu>> m_allMenus;            // sub-menus too
    QList<QPointer<QAction>> m_items;             // in the order added
    QList<QPointer<QWidget>> m_shortcutWindows;
    QList<QPointer<QMenuBar>> m_bars;
    MenuCommandTarget m_defaultApp;
    MenuCommandTarget* m_appTarget = nullptr;
    std::function<void()> m_appEnabler;
    bool m_inPass = false;
    int m_passes = 0;
};
