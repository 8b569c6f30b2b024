#pragma once
#include <QString>

#include <exception>

// How an unhandled failure of the application reaches the crash handler.
//
// The application calls, in this order:
//   1. at its crash-handling start-up stage (loading essentials), on the main thread
//      with the QApplication alive:
//          BugReporter::Initialize();
//          BugReporter::InstallCrashHandling();
//   2. in its QApplication::notify override:
//          try { return QApplication::notify(receiver, event); }
//          catch (...) { BugReporter::HandleUnhandledException(std::current_exception()); }
//   3. at standard initialisation, after the updater set-up: BugReporter::CrashLogCheck().
//
// The paths a failure takes:
//   - an exception out of an event handler on the main thread (notify), or one that
//     reaches std::terminate on the main thread: the crash-report window, modally;
//     then the process ends with exit code 1, without the quit sequence and without
//     saving the preferences;
//   - an exception that escapes a worker thread's run: handed to the main thread,
//     which takes the path above;
//   - std::terminate on any other thread, and the fatal signals (SIGSEGV, SIGBUS,
//     SIGILL, SIGFPE, SIGABRT): no window can be opened safely there, so a crash log
//     "Purgelane_<time>_<pid>.crash" (with "Version: <short version>") is written to
//     ~/Library/Logs/DiagnosticReports and the process dies of the signal; the next
//     start's CrashLogCheck offers it;
//   - a second failure while the crash window is open: the process ends at once.
namespace BugReporter {

// Sets std::set_terminate, the fatal-signal handlers and the worker threads'
// unhandled-exception handler. Prepares the crash-log path now, since a signal
// handler may only use what exists already. Calling it again does nothing.
void InstallCrashHandling();

// The application's unhandled-exception event: hands the exception to HandleCrash
// (which shows the crash window once per run) and then ends the process with exit
// code 1. Never returns.
[[noreturn]] void HandleUnhandledException(std::exception_ptr exception);

// The crash log a fatal signal writes, with its folder (tests read it).
QString SignalCrashLogPath();

// How the process ends after the crash window: _exit(1) by default. Tests never
// replace it in-process; it is here so the exit code has one place.
[[noreturn]] void EndProcessAfterCrash();

}  // namespace BugReporter
