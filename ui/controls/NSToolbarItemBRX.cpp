/*
 * Holds the label, enabled state and image of one toolbar item and mirrors them onto its QAction.
 * Values set before SetToolAction are stored and applied when the action arrives; later ones go
 * through at once. Triggering the action runs Action, which reports the identifier to
 * ButtonInterface.
 */
#include "ui/controls/NSToolbarItemBRX.h"

#include "ui/controls/ButtonInterfaceBRX.h"

#include <QAction>
#include <QIcon>

const QString NSToolbarItemBRX::FlexibleSpaceIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");
const QString NSToolbarItemBRX::SpaceIdentifier = QStringLiteral("NSToolbarSpaceItem");
const QString NSToolbarItemBRX::SeparatorIdentifier = QStringLiteral("NSToolbarSeparatorItem");

NSToolbarItemBRX::NSToolbarItemBRX(const QString& itemIdentifier, QObject* parent)
    : QObject(parent), m_identifier(itemIdentifier)
{
}

bool NSToolbarItemBRX::IsStandardItem() const
{
    return m_identifier == FlexibleSpaceIdentifier || m_identifier == SpaceIdentifier ||
           m_identifier == SeparatorIdentifier;
}

void NSToolbarItemBRX::SetToolAction(QAction* action)
{
    m_action = action;
    // Standard items keep the pointer but get no label, image or click connection, so a spacer
    // reports nothing.
    if (!m_action || IsStandardItem()) return;
    SetLabel(m_label);
    SetEnabled(m_enabled);
    SetImage(m_image);
    // Each call adds a connection, so attach an action once: attached twice, it would report every
    // click twice.
    connect(m_action, &QAction::triggered, this, [this] { Action(); });
}

void NSToolbarItemBRX::SetLabel(const QString& label)
{
    m_label = label;
    if (!m_action || IsStandardItem()) return;
    QString shown = label;
    shown.replace(QLatin1String("&"), QLatin1String("&&"));  // Qt would take "&" as an access key
    m_action->setText(shown);
    // Tool buttons take their text from the icon text, so it needs the doubled "&" as well.
    m_action->setIconText(shown);
}

void NSToolbarItemBRX::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_action && !IsStandardItem()) m_action->setEnabled(enabled);
}

void NSToolbarItemBRX::SetImage(const QPixmap& image)
{
    m_image = image;
    if (m_action && !IsStandardItem()) m_action->setIcon(image.isNull() ? QIcon() : QIcon(image));
}

void NSToolbarItemBRX::Action()
{
    // Without an interface the click is dropped.
    if (ButtonInterface) ButtonInterface->ButtonPressed(m_identifier);
}
