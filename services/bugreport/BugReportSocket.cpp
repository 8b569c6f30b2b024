#include "services/bugreport/BugReportSocket.h"

#include <mutex>

namespace {

std::mutex g_mutex;
BugReportSocket::Factory g_factory;

}  // namespace

BugReportSocket::Factory BugReportSocket::SetFactory(Factory factory)
{
    std::lock_guard lock(g_mutex);
    Factory previous = std::move(g_factory);
    g_factory = std::move(factory);
    return previous;
}

std::unique_ptr<BugReportSocket> BugReportSocket::Create()
{
    Factory factory;
    {
        std::lock_guard lock(g_mutex);
        factory = g_factory;
    }
    if (factory) return factory();
    return nullptr;
}
