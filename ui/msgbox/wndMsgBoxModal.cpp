#include "ui/msgbox/wndMsgBoxModal.h"

wndMsgBoxModal::wndMsgBoxModal() : MessageBoxWindowBRX(MovableModal, false)
{
    setObjectName(QStringLiteral("wndMsgBoxModal"));
}
