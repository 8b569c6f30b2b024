/*
 * Message box variant with a movable modal frame, passing false where wndMsgBox passes true.
 */
#include "ui/window/wndMsgBoxModal.h"

wndMsgBoxModal::wndMsgBoxModal() : MessageBoxWindowBRX(MovableModal, false)
{
    setObjectName(QStringLiteral("wndMsgBoxModal"));
}
