#pragma once

// For bench/bench_startup: with "--startup-probe" the program prints "painted" on
// standard output when the main window has painted for the first time, then
// "cpu <microseconds>" (the processor time spent until then) and "ratio <device
// pixel ratio>" (of the main window, as the screen's scale gives it), stays idle
// for a moment, prints "maxrss <KiB>" (the peak resident memory so far) and quits.
namespace StartupProbe {

void StartFromArguments(int argc, char** argv);

}  // namespace StartupProbe
