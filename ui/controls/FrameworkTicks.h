#pragma once
#include <functional>

// The framework's tick counter: sixtieths of a second on a clock that only moves
// forward (since the system started). Double-click windows and animation steps
// are measured in it; tests put a clock of their own in its place.
namespace FrameworkTicks {

double Ticks();
// Replaces the clock; an empty function restores the real one.
void SetClockForTesting(std::function<double()> clock);

}  // namespace FrameworkTicks
