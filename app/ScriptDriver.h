#pragma once

// For the end-to-end tests: drives the running program through the steps of a script
// as a user would (show a pane, drop an application on the drop zone, tick or clear
// a row, press a button) and writes what the panes show into report files, so that a
// test can run the program as scripts/run starts it and check the disk afterwards.
//
// The script is the file named by PURGELANE_DRIVE_SCRIPT, one step a line, each run
// once no pane is busy any more (a scan or an erase still running):
//
//   pane N            show pane N (0 Uninstall, 1 Apps, 2 Leftovers, 3 Unsupported)
//   drop PATH         drop the file or folder on the Uninstall pane's drop zone
//   check PATH        tick the row of PATH in the shown pane's list (its rows
//   uncheck PATH      expanded first); clear it
//   click NAME        press the image button of that object name ("btnErase", ...)
//   report FILE       append the state of the panes to FILE: one fact a line, its
//                     fields separated by tabs (the Uninstall list's applications
//                     and their items with their checks, the rows of the Apps and
//                     Leftovers lists, what each erase pane's result page shows)
//   quit              quit the program
//
// Like every PURGELANE_* variable the script is ignored by a program that runs as
// root (EnvironmentTrust): nobody can have it act through a root process.
namespace ScriptDriver {

void StartFromEnvironment();

}  // namespace ScriptDriver
