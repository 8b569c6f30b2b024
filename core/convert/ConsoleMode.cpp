#include "core/convert/ConsoleMode.h"

#include <atomic>

namespace ConsoleMode {

namespace {
std::atomic<bool> g_console{false};
}

void SetConsoleMode(bool on)
{
    g_console.store(on);
}

bool IsConsoleMode()
{
    return g_console.load();
}

}  // namespace ConsoleMode
