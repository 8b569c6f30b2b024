#pragma once
#include <QObject>
#include <QPixmap>
#include <QString>

class ButtonInterfaceBRX;
class QAction;

// One item of the window's toolbar: a clickable item with its facade item's
// identifier, or one of the standard spaces. A click goes to the facade through
// ButtonInterface with the item's identifier.
class NSToolbarItemBRX : public QObject {
    Q_OBJECT
public:
    // The standard item identifiers.
    static const QString FlexibleSpaceIdentifier;
    static const QString SpaceIdentifier;
    static const QString SeparatorIdentifier;

    NSToolbarItemBRX(const QString& itemIdentifier, QObject* parent);

    QString ItemIdentifier() const { return m_identifier; }
    bool IsStandardItem() const;

    ButtonInterfaceBRX* ButtonInterface = nullptr;
    bool IsToggleButton = false;

    // The item as it stands in the tool bar (set when it is added).
    QAction* ToolAction() const { return m_action; }
    void SetToolAction(QAction* action);

    // The label shows every character as it is: "&" is no access key here.
    QString Label() const { return m_label; }
    void SetLabel(const QString& label);
    QString PaletteLabel() const { return m_paletteLabel; }
    void SetPaletteLabel(const QString& label) { m_paletteLabel = label; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    // The image as given (its device-pixel ratio says whether it is a 2x picture);
    // a null pixmap removes it.
    QPixmap Image() const { return m_image; }
    void SetImage(const QPixmap& image);

    // The click of the item.
    void Action();

private:
    QString m_identifier;
    QAction* m_action = nullptr;
    QString m_label;
    QString m_paletteLabel;
    bool m_enabled = true;
    QPixmap m_image;
};
