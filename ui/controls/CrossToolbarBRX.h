#pragma once
#include "ui/controls/ButtonInterfaceBRX.h"
#include "ui/controls/CrossToolbarItemBRX.h"
#include "ui/window/WindowToolbarBRX.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class FWToolbarBRX;
class NSToolbarBRX;
class NSToolbarItemBRX;
class QMenu;

// A window's toolbar as the window's code sees it: a non-visual control on the
// window. The owner describes its items once (CreateToolbar) and then addresses
// them by identifier (without regard to case); clicks come back as Action. What
// the user sees is the NSToolbarBRX it builds and attaches to its window.
class CrossToolbarBRX : public QObject, public ButtonInterfaceBRX, public WindowToolbarBRX {
    Q_OBJECT
public:
    // parent: the window (or a container on it) that holds the facade.
    explicit CrossToolbarBRX(QWidget* parent);
    ~CrossToolbarBRX() override;

    struct Events {
        std::function<void(const CrossToolbarItemBRXPtr& item)> Action;
        std::function<void(const CrossToolbarItemBRXPtr& item, QAction* menuItem)> DropDownMenuAction;
        std::function<void()> RequestToolbarDetails;
        std::function<void()> Open;
        // The owner fills menu, or puts another menu in its place.
        std::function<void(const CrossToolbarItemBRXPtr& item, QMenu*& menu)> CreateMenuForItem;
        std::function<void()> Close;
    } events;

    // Runs the framework's Open once: raises Open, then RequestToolbarDetails. It
    // runs by itself when the holder is first shown.
    void Open();

    void CreateToolbar(FWToolbarBRX* fwToolbar, const QString& identifier, bool allowsUserCustomization,
                       bool autosavesConfiguration, int32_t displayMode, int32_t sizeMode, bool visible,
                       const std::vector<CrossToolbarItemBRXPtr>& items);

    // ButtonInterfaceBRX
    void ButtonPressed(const QString& identifier) override;
    void DropDownMenuAction(QAction* toolItem, QAction* menuItem) override;

    void SetButtonEnabled(const QString& identifier, bool value);
    void SetButtonCaption(const QString& identifier, const QString& caption);
    QString GetButtonCaption(const QString& identifier) const;
    // Selects identifier in the native toolbar; value is not consulted.
    void SetButtonPushed(const QString& identifier, bool value);
    bool GetButtonPushed(const QString& identifier) const;
    // Highlights identifier and no other item, and renews the images; value is not
    // consulted.
    void SetButtonHighlighted(const QString& identifier, bool value);

    bool Visible() const;
    void SetVisible(bool visible);
    bool IsCustomizable() const;
    void ShowCustomizationSheet();
    int32_t ViewMode() const;
    void SetViewMode(int32_t mode);
    int32_t ViewSize() const;
    void SetViewSize(int32_t size);

    CrossToolbarItemBRXPtr GetToolbarItemCross(const QString& identifier) const;
    NSToolbarItemBRX* GetToolbarItemMac(const QString& identifier) const;

    // WindowToolbarBRX
    bool ToolbarVisibleBRX() const override { return Visible(); }
    void SetToolbarVisibleBRX(bool visible) override { SetVisible(visible); }
    bool ToolbarIsCustomizableBRX() const override { return IsCustomizable(); }
    void ShowToolbarCustomizationBRX() override { ShowCustomizationSheet(); }
    int32_t ToolbarViewSizeBRX() const override { return ViewSize(); }
    int32_t ToolbarViewModeBRX() const override { return ViewMode(); }

    FWToolbarBRX* xWinToolbar = nullptr;
    NSToolbarBRX* xMacToolbar() const;
    const std::vector<CrossToolbarItemBRXPtr>& xItems() const { return m_items; }
    int32_t Scaling = 0;

    // How a drop-down item's menu is shown: by default at the pointer, waiting for
    // the user; answers the chosen entry or null. Tests replace it so nothing blocks.
    using MenuRunner = std::function<QAction*(QMenu& menu)>;
    static MenuRunner SetMenuRunner(MenuRunner runner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_holder;
    QPointer<NSToolbarBRX> m_macToolbar;
    std::vector<CrossToolbarItemBRXPtr> m_items;
    bool m_opened = false;
};
