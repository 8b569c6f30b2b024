#pragma once
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class QMenu;
class QAction;
class QWidget;

// One entry of a context menu, and the tree of its submenu: what the lists and
// their owners build, read and answer. The tree is shown through a QMenu made
// from it; the QAction of every entry carries the entry back.
class MenuItemBRX {
public:
    MenuItemBRX() = default;
    explicit MenuItemBRX(const QString& text, const QVariant& tag = {}) : Text(text), Tag(tag) {}

    QString Text;
    QVariant Tag;
    QString Name;
    bool Enabled = true;
    bool AutoEnable = true;
    bool Checked = false;

    bool IsSeparator() const { return Text == QLatin1String("-"); }

    int Count() const { return static_cast<int>(m_children.size()); }
    MenuItemBRX* Item(int index) const { return m_children[static_cast<size_t>(index)].get(); }
    MenuItemBRX* Parent() const { return m_parent; }
    MenuItemBRX* Append(std::unique_ptr<MenuItemBRX> item);

    // The helpers every menu builder uses: an entry with its state, and a separator
    // (the text "-", disabled, not automatically enabled).
    MenuItemBRX* AppendBRX(const QString& text, const QVariant& tag, bool enabled = true, bool checked = false,
                           const QString& name = {}, bool autoEnable = true);
    MenuItemBRX* AddSeparatorBRX();

    // The texts of the entries, one level, "-" for separators; a submenu's entries
    // follow its text in brackets: "Sort by[Name,Kind]".
    QString Outline() const;

    // A menu showing the entries (Ampersands shown as themselves); each action's
    // data points back at its entry, which must outlive the menu.
    void FillMenu(QMenu* menu) const;
    static MenuItemBRX* EntryOf(const QAction* action);

private:
    std::vector<std::unique_ptr<MenuItemBRX>> m_children;
    MenuItemBRX* m_parent = nullptr;
};
