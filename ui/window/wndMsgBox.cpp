/*
 * Message box variant with a document frame; the base does the rest.
 */
#include "ui/window/wndMsgBox.h"

wndMsgBox::wndMsgBox() : MessageBoxWindowBRX(DocumentWindow, true)
{
    setObjectName(QStringLiteral("wndMsgBox"));
}
