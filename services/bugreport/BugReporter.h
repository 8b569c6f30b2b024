#pragma once
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

#include "platform/core/fs/FolderItem.h"
#include "platform/core/values/FWDate.h"

class wndBugReporterFloating;
class wndBugReporterInteractive;

// The application's crash and support-report entry point: the system profile that
// travels with every report, the crash handler, the memory reserve it frees, the
// check for crash logs of earlier runs and the Contact Support window.
//
// How the application uses it (see also CrashHandling.h):
//   - loading essentials:        BugReporter::Initialize(), then
//                                BugReporter::InstallCrashHandling()
//   - standard initialisation:   BugReporter::CrashLogCheck(), after the updater set-up
//   - QApplication::notify:      catch (...) { BugReporter::HandleUnhandledException(
//                                    std::current_exception()); }  (never returns)
//   - Help > Contact Support...: BugReporter::ShowInteractiveBugReporter()
namespace BugReporter {

// The platform line end that joins report lines and that the readers convert to.
inline const QString kLineEnd = QStringLiteral("\n");

// ---- System profile ------------------------------------------------------------

// The plain-text report on the application, its process, the machine and the
// system. includeDetails adds the tail of the system log and the system profiler's
// output; quiet keeps the log reader from showing a message box. Touches no widget
// unless the log cannot be read and quiet is false, so workers call it with quiet.
QString GetSystemProfile(bool includeDetails, bool quiet);

// "n/a" for no date, else the abbreviated date, a blank and the long time.
QString DateString(const std::optional<FWDate>& date);

// Writes the text to the system log as one entry and hands it back unchanged.
QString Log(const QString& text);

// ---- Crash handling ------------------------------------------------------------

// Allocates the 1 MiB reserve unless it is held already.
void Initialize();
bool ReserveHeld();
// True once HandleCrash has run in this process.
bool AppCrashed();

// The crash report text of an exception (the two stack sections): what HandleCrash
// shows, built without showing anything.
QString CrashReportText(std::exception_ptr exception);

// Once per run: builds the crash report of the exception, releases the reserve and
// shows it in the modal crash-report window; returns when the window has closed. A
// second call returns at once. The caller ends the process (exit code 1).
void HandleCrash(std::exception_ptr exception);

// The class name of the exception (from the run-time type information, demangled).
QString GetExceptionName(std::exception_ptr exception);
// The demangled class name of an object's dynamic type.
QString GetObjectClassNameMBS(const std::type_info& type);

// ---- Crash logs of earlier runs ------------------------------------------------

// Start-up: deletes every crash log of this application in
// ~/Library/Logs/DiagnosticReports and offers the newest in a floating report
// window when it is at most 14 days old and names no other version. A crash log is
// a regular file of the user's own, reached without following a link; of it only
// the last CrashLogText::kTailBytes are read. Returns the window it opened, if any
// (tests look at it).
wndBugReporterFloating* CrashLogCheck();

// The creation time (Unix seconds) of a crash log, and the current time. The
// default creation time is the file's birth time where the file system records
// one, else its modification time; a file with neither has no creation date.
// Tests replace both; nullptr restores the default. Each returns the previous one.
using CreationTimeSource = std::function<std::optional<int64_t>(const FolderItem& file)>;
CreationTimeSource SetCreationTimeSource(CreationTimeSource source);
using ClockSource = std::function<int64_t()>;
ClockSource SetClockSource(ClockSource source);

// ---- Contact Support -------------------------------------------------------------

// A new Contact Support window on every call.
wndBugReporterInteractive* ShowInteractiveBugReporter();

}  // namespace BugReporter
