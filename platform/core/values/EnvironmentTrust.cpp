#include "platform/core/values/EnvironmentTrust.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <QtGlobal>
#include <atomic>

namespace EnvironmentTrust {

namespace {
// 0: as a production program; 1: trusted; 2: not trusted (as when running as root).
std::atomic<int> g_testChoice{0};
}  // namespace

bool Trusted()
{
    const int choice = g_testChoice.load();
    if (choice == 1) return true;
    if (choice == 2) return false;
    // A set-id start (AT_SECURE, what secure_getenv asks) is refused as well.
    return ::getauxval(AT_SECURE) == 0 && ::geteuid() != 0 && ::getuid() != 0;
}

QByteArray Variable(const char* name)
{
    return Trusted() ? qgetenv(name) : QByteArray();
}

void TrustForTesting(bool trusted)
{
    g_testChoice.store(trusted ? 1 : 2);
}

}  // namespace EnvironmentTrust
