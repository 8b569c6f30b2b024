#pragma once
#include "ui/window/WindowBRX.h"

class ccMsgBox;

// What the three message windows share: an untitled, fixed-width window
// (475 x 106 when created, minimum 64 x 64) without minimise, zoom or resizing,
// holding one ccMsgBox named ctnMsgBox locked to all four edges, placed centred
// on the screen of the window in front when it first shows.
class MessageBoxWindowBRX : public WindowBRX {
    Q_OBJECT
public:
    ccMsgBox* ctnMsgBox() const { return m_box; }

    void Event_Open() override;
    void setVisible(bool visible) override;

protected:
    MessageBoxWindowBRX(FrameType frame, bool closeBox);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ccMsgBox* m_box;
    bool m_placed = false;
};
