#pragma once
#include "ui/msgbox/MessageBoxWindowBRX.h"

// The message window shown as a sheet of another window, without a close box.
class wndMsgBoxSheet : public MessageBoxWindowBRX {
    Q_OBJECT
public:
    wndMsgBoxSheet();
};
