#include "platform/core/values/PlatformHooks.h"

#include <mutex>

#include "platform/core/values/EnvironmentTrust.h"
#include "platform/core/values/SystemLog.h"

namespace PlatformHooks {

namespace {
std::mutex g_mutex;
PlainMessageBox g_box;
Beep g_beep;
UrlOpener g_urlOpener;
}  // namespace

void SetPlainMessageBox(PlainMessageBox hook)
{
    std::lock_guard lock(g_mutex);
    g_box = std::move(hook);
}

void ShowPlainMessageBox(const QString& text)
{
    PlainMessageBox box;
    {
        std::lock_guard lock(g_mutex);
        box = g_box;
    }
    if (box)
        box(text);
    else
        SystemLog::WriteSystemLog(text);  // no screen to show it on
}

void SetBeep(Beep hook)
{
    std::lock_guard lock(g_mutex);
    g_beep = std::move(hook);
}

void DoBeep()
{
    Beep beep;
    {
        std::lock_guard lock(g_mutex);
        beep = g_beep;
    }
    if (beep) beep();
}

UrlOpener SetUrlOpener(UrlOpener hook)
{
    std::lock_guard lock(g_mutex);
    UrlOpener previous = std::move(g_urlOpener);
    g_urlOpener = std::move(hook);
    return previous;
}

void OpenURL(const QString& url, std::function<void()> notOpened)
{
    // Started with administrator rights, the desktop's opener and the browser or
    // mail program it starts would run as root, in the invoking user's session and
    // at the address's bidding: the user is told the address to open himself.
    if (!EnvironmentTrust::Trusted()) {
        SystemLog::WriteSystemLog(QStringLiteral("Not opened with administrator rights: ") + url);
        if (notOpened) notOpened();
        return;
    }
    UrlOpener opener;
    {
        std::lock_guard lock(g_mutex);
        opener = g_urlOpener;
    }
    if (!opener) {
        SystemLog::WriteSystemLog(QStringLiteral("No handler to open: ") + url);
        if (notOpened) notOpened();
        return;
    }
    opener(url, [url, notOpened = std::move(notOpened)](bool opened) {
        if (opened) return;
        SystemLog::WriteSystemLog(QStringLiteral("Could not open: ") + url);
        if (notOpened) notOpened();
    });
}

QString NotOpenedMessage(const QString& url)
{
    const QString request = QStringLiteral("Please open this address in your web browser:\n") + url;
    // With administrator rights nothing was tried (see OpenURL): there is no failure
    // to tell of.
    if (!EnvironmentTrust::Trusted()) return request;
    return QStringLiteral("The address could not be opened.\n\n") + request;
}

}  // namespace PlatformHooks
