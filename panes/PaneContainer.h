#pragma once
#include "ui/window/ContainerBRX.h"

class DarkListboxBRX;

// What every pane of the main window (and the erase pane in two of them) does with
// its size: it lays its controls out again when it opens and whenever it is resized
// or being resized. A pane may also name a list whose rows leave it once their
// items are gone from the disk (an erase in another pane took them): it is looked
// over whenever the pane shows. Return, Enter and Escape that its focused control
// leaves press the default or cancel button that shows (PaneKit::HandleKeysOf).
class PaneContainer : public ContainerBRX {
    Q_OBJECT
public:
    explicit PaneContainer(QWidget* parent = nullptr);

    void Event_Open() override;
    void Event_Resized() override;
    void Event_Resizing() override;

protected:
    // Places the controls for the pane's present size (anchors, then what is kept
    // centred).
    virtual void RepositionControls() = 0;
    void showEvent(QShowEvent* event) override;

    DarkListboxBRX* m_listOfExistingItems = nullptr;
};
