#include "ui/msgbox/wndMsgBox.h"

wndMsgBox::wndMsgBox() : MessageBoxWindowBRX(DocumentWindow, true)
{
    setObjectName(QStringLiteral("wndMsgBox"));
}
