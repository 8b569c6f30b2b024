/*
 * Keeps one process-wide pair of clipboard functions behind a mutex and hands out copies, so
 * callers run them after the lock is released.
 */
#include "rules/SystemClipboard.h"

#include <mutex>

namespace SystemClipboard {

namespace {

std::mutex& accessMutex()
{
    static std::mutex m;
    return m;
}

Access& installed()
{
    static Access access;
    return access;
}

}  // namespace

void Install(const Access& access)
{
    std::lock_guard lock(accessMutex());
    installed() = access;
}

Access Installed()
{
    std::lock_guard lock(accessMutex());
    return installed();
}

}  // namespace SystemClipboard
