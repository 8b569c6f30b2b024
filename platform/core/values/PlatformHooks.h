#pragma once
#include <QString>

#include <functional>

// Small replaceable doors to things a test must never really do: show a plain
// modal message box, beep, open an address. The GUI installs the real ones at
// start-up; a console program keeps the defaults, which write to the system log.
namespace PlatformHooks {

// The framework's plain message box: the text unchanged and one OK button.
// Returns when the box is dismissed.
using PlainMessageBox = std::function<void(const QString& text)>;
void SetPlainMessageBox(PlainMessageBox hook);
void ShowPlainMessageBox(const QString& text);

using Beep = std::function<void()>;
void SetBeep(Beep hook);
void DoBeep();

// Opens an address with the user's default handler (web browser, mail program).
// True when it was handed over. Without a hook nothing opens and the address is
// logged. Returns the previous hook.
using UrlOpener = std::function<bool(const QString& url)>;
UrlOpener SetUrlOpener(UrlOpener hook);
bool OpenURL(const QString& url);

}  // namespace PlatformHooks
