#include "ui/msgbox/wndMsgBoxSheet.h"

wndMsgBoxSheet::wndMsgBoxSheet() : MessageBoxWindowBRX(SheetWindow, false)
{
    setObjectName(QStringLiteral("wndMsgBoxSheet"));
}
