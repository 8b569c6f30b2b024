#pragma once
#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QToolBar>

#include <cstdint>

#include "ui/controls/CrossToolbarItemBRX.h"

class CrossToolbarBRX;
class NSToolbarItemBRX;

// The toolbar the user sees, made by the facade: each facade item becomes an
// item here, in the facade's order, and a click on one goes back to the facade.
// The delegate answers (allowed, default and selectable identifiers, the item
// for an identifier) come from the same list.
class NSToolbarBRX : public QToolBar {
    Q_OBJECT
public:
    explicit NSToolbarBRX(const QString& identifier, QWidget* parent = nullptr);

    QString Identifier() const { return m_identifier; }

    // Builds the item for item and appends it, to the list and to the bar.
    void AddItemBRX(CrossToolbarBRX* facade, const CrossToolbarItemBRX& item);
    // The image an item shows: its selected picture while highlighted (when it
    // has one), else its normal one, from the 2x picture when scale is 2. Null
    // when the chosen pair is missing.
    static QPixmap CreateImageBRX(double scale, const CrossToolbarItemBRX& item);

    // Delegate answers.
    NSToolbarItemBRX* itemForItemIdentifier(const QString& identifier, bool willBeInserted) const;
    QStringList toolbarAllowedItemIdentifiers() const;
    QStringList toolbarDefaultItemIdentifiers() const;
    QStringList toolbarSelectableItemIdentifiers() const;

    const QList<NSToolbarItemBRX*>& xItems() const { return m_items; }

    // The toolbar's own settings, numbered as the facade passes them: display
    // mode 0 default, 1 icon and label, 2 icon only, 3 label only; size mode 0
    // default, 1 regular, 2 small.
    bool AllowsUserCustomization() const { return m_allowsUserCustomization; }
    void SetAllowsUserCustomization(bool on) { m_allowsUserCustomization = on; }
    bool AutosavesConfiguration() const { return m_autosavesConfiguration; }
    void SetAutosavesConfiguration(bool on) { m_autosavesConfiguration = on; }
    int32_t DisplayMode() const { return m_displayMode; }
    void SetDisplayMode(int32_t mode);
    int32_t SizeMode() const { return m_sizeMode; }
    void SetSizeMode(int32_t mode);
    QString SelectedItemIdentifier() const { return m_selected; }
    void SetSelectedItemIdentifier(const QString& identifier);

private:
    QString m_identifier;
    QList<NSToolbarItemBRX*> m_items;
    bool m_allowsUserCustomization = false;
    bool m_autosavesConfiguration = false;
    int32_t m_displayMode = 0;
    int32_t m_sizeMode = 0;
    QString m_selected;
};
