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
// The opener answers through done exactly once: true when the address was handed
// over, false when it could not be (refused, no handler, the handler failed). A
// desktop that tells its failure only by the exit of its opener program is not
// waited for: the opener then answers after it has returned, on the main thread.
// Returns the previous hook.
using OpenDone = std::function<void(bool opened)>;
using UrlOpener = std::function<void(const QString& url, const OpenDone& done)>;
UrlOpener SetUrlOpener(UrlOpener hook);
// Hands the address to the opener. notOpened, if given, runs when the address
// could not be opened: at once, or later on the main thread; it must not count on
// the window that asked still being there. Without a hook, and in a start that is
// not trusted (EnvironmentTrust::Trusted: as root), nothing opens, the address is
// logged and notOpened runs.
void OpenURL(const QString& url, std::function<void()> notOpened = {});
// What the user is told when an address did not open: a headline, then the
// address on a line of its own, so that it can be copied and opened by hand. In a
// start that is not trusted, where nothing was tried, only the request to open it.
QString NotOpenedMessage(const QString& url);

}  // namespace PlatformHooks
