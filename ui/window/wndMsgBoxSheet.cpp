/*
 * Message box variant with a sheet frame; otherwise built like wndMsgBoxModal.
 */
#include "ui/window/wndMsgBoxSheet.h"

wndMsgBoxSheet::wndMsgBoxSheet() : MessageBoxWindowBRX(SheetWindow, false)
{
    setObjectName(QStringLiteral("wndMsgBoxSheet"));
}
