/*
 * Reports time in sixtieths of a second, from the steady clock or from a replacement function
 * while one is set.
 */
#include "ui/controls/FrameworkTicks.h"

#include <chrono>

namespace FrameworkTicks {

namespace {

std::function<double()>& testClock()
{
    static std::function<double()> clock;
    return clock;
}

}  // namespace

double Ticks()
{
    if (testClock()) return testClock()();
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Fractions are kept: 1.51 seconds give 90.6 ticks.
    return std::chrono::duration<double>(since).count() * 60.0;
}

void SetClockForTesting(std::function<double()> clock)
{
    testClock() = std::move(clock);
}

}  // namespace FrameworkTicks
