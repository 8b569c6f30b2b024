#pragma once
#include "ui/msgbox/MessageBoxWindowBRX.h"

// A message window that is an ordinary document window with a close box; shown
// without blocking.
class wndMsgBox : public MessageBoxWindowBRX {
    Q_OBJECT
public:
    wndMsgBox();
};
