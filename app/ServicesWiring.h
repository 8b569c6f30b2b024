#pragma once

// Connects the shell's doors (ShellServices) to the services the program links,
// and anything else the program does beside the shell on its command line.
namespace ServicesWiring {

void Install();
// Handles the program's own options: --screenshot for the screenshot script,
// --startup-probe for the start-up benchmark, and the test script of
// PURGELANE_DRIVE_SCRIPT.
void StartProgramExtras(int argc, char** argv);

}  // namespace ServicesWiring
