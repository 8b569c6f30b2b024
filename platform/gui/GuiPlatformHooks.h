#pragma once
#include <QString>

#include "platform/core/values/PlatformHooks.h"

// Installs the GUI's answers to the platform hooks: the framework's plain
// message box becomes a real modal box showing the text as plain text, the beep a
// real beep, and an address goes to the desktop (OpenWithDesktop). The
// application calls it once at start-up; tests do not, so nothing of theirs can
// block on a box.
namespace GuiPlatformHooks {

void Install();

// The desktop's opening of an address: web and mail addresses and local files
// only. Where the desktop opens addresses through xdg-open, the program runs as a
// child of ours and its exit status is the answer, given on the main thread when
// it ends; a child still running after kOpenerAnswerMs has handed the address
// to a browser that stays in the foreground, and counts as opened. Elsewhere (no
// xdg-open, or a sandbox whose portal opens addresses) Qt's desktop services
// answer at once.
inline constexpr int kOpenerAnswerMs = 5000;
void OpenWithDesktop(const QString& url, const PlatformHooks::OpenDone& done);

}  // namespace GuiPlatformHooks
