#include "platform/core/values/PlatformHooks.h"

#include <mutex>

#include "platform/core/values/SystemLog.h"

namespace PlatformHooks {

namespace {
std::mutex g_mutex;
PlainMessageBox g_box;
Beep g_beep;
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

}  // namespace PlatformHooks
