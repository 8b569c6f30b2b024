/*
 * Passes opening, a finished resize and a resize under way to the pane's one layout method, after
 * the base class has handled them, and drops rows of vanished items on show.
 */
#include "panes/PaneContainer.h"

#include "panes/PaneKit.h"

PaneContainer::PaneContainer(QWidget* parent) : ContainerBRX(parent)
{
    PaneKit::HandleKeysOf(this);
}

void PaneContainer::Event_Open()
{
    ContainerBRX::Event_Open();
    RepositionControls();
}

void PaneContainer::Event_Resized()
{
    ContainerBRX::Event_Resized();
    RepositionControls();
}

void PaneContainer::Event_Resizing()
{
    ContainerBRX::Event_Resizing();
    RepositionControls();
}

void PaneContainer::showEvent(QShowEvent* event)
{
    ContainerBRX::showEvent(event);
    if (m_listOfExistingItems) PaneKit::RemoveRowsOfVanishedItems(m_listOfExistingItems);
}
