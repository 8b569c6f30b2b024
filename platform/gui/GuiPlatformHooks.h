#pragma once

// Installs the GUI's answers to the platform hooks: the framework's plain
// message box becomes a real modal box showing the text as plain text, and the
// beep a real beep. The application calls it once at start-up; tests do not, so
// nothing of theirs can block on a box.
namespace GuiPlatformHooks {

void Install();

}  // namespace GuiPlatformHooks
