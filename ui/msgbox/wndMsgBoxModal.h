#pragma once
#include "ui/msgbox/MessageBoxWindowBRX.h"

// The movable-modal message window without a close box: the one every message
// of the application is shown in, application-modal.
class wndMsgBoxModal : public MessageBoxWindowBRX {
    Q_OBJECT
public:
    wndMsgBoxModal();
};
