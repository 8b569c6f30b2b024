#pragma once
#include <QString>

class WindowBRX;
class ccMsgBox;

// The message-box service of the shared UI services (CoreBasicUI). It sits above
// the controls, since its windows are made of them; the rest of CoreBasicUI is in
// ui/window/CoreBasicUI.h.
namespace CoreBasicUI {

// Shows one message box. The first paragraph of the message (up to the first
// blank line) is the bold header, the rest the description; one OK button.
//   modal + asSheet + parent: a sheet modal to the parent; returns when closed
//   modal:                    application-modal; returns when closed
//   asSheet + parent:         a sheet of the parent; returns at once
//   otherwise:                an ordinary window; returns at once
// With quoteFlag every apostrophe is shown as a quotation mark. Modal shows go
// through WindowBRX's modal runner, so tests never block.
void MsgBoxBRX(const QString& message, bool quoteFlag = false, bool modal = true, bool asSheet = false,
               WindowBRX* parent = nullptr);
// Fills the box with the message and sizes its window to the text.
void MsgBoxBRX_Setup(ccMsgBox* box, const QString& message, bool quoteFlag);

}  // namespace CoreBasicUI
