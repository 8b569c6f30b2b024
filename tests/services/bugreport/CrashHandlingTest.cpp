/*
 * Checks what a failure leaves behind, in two ways. Failures that end a process run in a separate
 * probe program: runProbe() starts it, gathers its output, its exit status and the preferences
 * file into a ProbeRun, and the tests then look for marker lines and for crash logs in the
 * temporary home. The report text and the modal window are checked by calling BugReporter directly
 * in the test process. Crash state there outlives a single call, which limits what tests sharing
 * the process can do.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>

#include <csignal>
#include <stdexcept>
#include <system_error>

#include "platform/core/process/ChildProcess.h"
#include "services/bugreport/BugReporter.h"
#include "services/bugreport/SystemFacts.h"
#include "services/bugreport/ccBugReporter.h"
#include "services/bugreport/wndBugReporter.h"
#include "services/bugreport/wndBugReporterFloating.h"
#include "tests/fixtures/ScopedModalRunner.h"
#include "tests/fixtures/TempHome.h"

namespace {

// The defaults describe a run that did not start: exitCode -1 with signal 0 is a pair that neither
// a normal exit nor a death by signal produces.
struct ProbeRun {
    int exitCode = -1;     // -1 when a signal ended it
    int signal = 0;        // the signal that ended it, else 0
    QByteArrayList lines;  // standard output
    QByteArray prefsAfter;
};

ProbeRun runProbe(const fixtures::TempHome& home, const char* mode)
{
    ChildProcess child;
    ChildProcess::Spec spec;
    spec.program = CRASH_PROBE_PATH;
    // The program's path comes first, as argv[0], so the probe finds the mode in argv[1].
    spec.arguments = {CRASH_PROBE_PATH, mode};
    spec.input = ChildProcess::Input::Empty;
    ProbeRun run;
    if (child.Start(spec) != 0) return run;
    QByteArray out, err;
    // Both streams are drained before Wait(). A child blocked on a full pipe would not end, and
    // waiting first could then hang. The error output is read for this reason alone and dropped.
    child.ReadBoth(out, err, 60000);
    child.Wait();
    const int status = child.WaitStatus();
    // WEXITSTATUS and WTERMSIG have a meaning only after their own test macro holds. An exit with
    // 1 gives (1, 0); a crash by SIGSEGV gives (-1, SIGSEGV).
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.lines = out.split('\n');
    QFile prefs(home.preferences() + "/com.brellix.Purgelane.plist");
    // Base64 puts the whole file on one line, so it can be compared with a line the probe prints.
    // A file that can't be opened gives "none", while an empty one gives an empty value.
    run.prefsAfter = prefs.open(QIODevice::ReadOnly) ? prefs.readAll().toBase64() : QByteArray("none");
    return run;
}

// Gives the first match without its line end, or an empty array when there is none, so callers use
// isEmpty() to ask whether the probe got to a certain point.
QByteArray lineStarting(const ProbeRun& run, const QByteArray& prefix)
{
    for (const QByteArray& l : run.lines)
        if (l.startsWith(prefix)) return l;
    return {};
}

// A folder that doesn't exist gives an empty list, the same as a folder without logs.
QStringList crashLogs(const fixtures::TempHome& home)
{
    return QDir(home.path() + "/Library/Logs/DiagnosticReports").entryList(QDir::Files, QDir::Name);
}

}  // namespace

TEST(CrashHandling, MainThreadAndWorkerFailuresShowTheCrashWindowThenExitOne)
{
    struct Case {
        const char* mode;
        const char* message;
        bool dismissed;  // false: the second failure ended the process while the window was open
    } cases[] = {
        {"throw", "Message: boom from a timer", true},
        {"worker", "Message: worker failed", true},
        {"twice", "Message: boom from a timer", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        fixtures::TempHome home;
        // Puts a preferences file in place beforehand, so that a save during the crash has
        // something to change.
        home.file("Library/Preferences/com.brellix.Purgelane.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>ProxyPort</key>"
                  "<integer>8080</integer></dict></plist>\n");
        const ProbeRun run = runProbe(home, c.mode);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.signal, 0);
        // The bars separate the window title, the -1 that a crash window has as ReporterStyle, the
        // first line of the report and its message line.
        EXPECT_EQ(lineStarting(run, "window "),
                  QByteArray("window Purgelane has crashed!|-1|------> JD Stack: Begin <------|") + c.message);
        // Each mode expects exactly one of the two markers: "dismissed" for "throw" and "worker",
        // "second raised" for "twice".
        EXPECT_EQ(!lineStarting(run, "dismissed").isEmpty(), c.dismissed);
        EXPECT_EQ(!lineStarting(run, "second raised").isEmpty(), !c.dismissed);
        EXPECT_TRUE(lineStarting(run, "quit normally").isEmpty());
        // Neither the quit sequence nor a preferences save ran.
        const QByteArray prefsAtStart = lineStarting(run, "prefs ").mid(6);
        // A missing "prefs " line would also end up empty after mid(6), so stop here and compare
        // only with something the probe printed.
        ASSERT_FALSE(prefsAtStart.isEmpty());
        EXPECT_EQ(run.prefsAfter, prefsAtStart);
        EXPECT_TRUE(crashLogs(home).isEmpty());
    }
}

TEST(CrashHandling, SignalsAndBackgroundTerminateLeaveACrashLogTheNextStartOffers)
{
    // No window can be expected in these modes, so the evidence is the signal and the log file. An
    // exception that reaches std::terminate ends in abort(), hence SIGABRT for "thread".
    struct Case {
        const char* mode;
        int signal;
        const char* expected;
    } cases[] = {
        {"signal", SIGSEGV, "Exception Type:  SIGSEGV"},
        {"thread", SIGABRT, "Message: background failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        fixtures::TempHome home;
        const ProbeRun run = runProbe(home, c.mode);
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_TRUE(lineStarting(run, "window ").isEmpty());
        const QStringList logs = crashLogs(home);
        // Must stop on any other count, since logs[0] is used from here on.
        ASSERT_EQ(logs.size(), 1);
        EXPECT_TRUE(logs[0].startsWith("Purgelane_")) << logs[0].toStdString();
        QFile log(home.path() + "/Library/Logs/DiagnosticReports/" + logs[0]);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        // Read before CrashLogCheck() runs, because that call deletes the file and the form's text
        // is compared with this copy.
        const QByteArray text = log.readAll();
        log.close();
        // Mode 0600 passes and 0644 fails: the log may not be readable by the group or by others.
        EXPECT_EQ(log.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
        EXPECT_TRUE(text.contains(c.expected)) << text.constData();
        // CrashLogCheck() passes over a log that names another version, so this line has to carry
        // the running one. The leading line end ties the match to the start of a line.
        EXPECT_TRUE(text.contains("\nVersion:         " + SystemFactsSource::ShortVersion().toUtf8() + " ("));

        // The next start offers it and deletes it.
        QPointer<wndBugReporterFloating> offered = BugReporter::CrashLogCheck();
        // This process plays the next start: it looks in the same temporary home that the probe
        // wrote its log to.
        ASSERT_TRUE(offered);
        EXPECT_EQ(offered->myBugReporter()->TheCrashLog, QString::fromUtf8(text));
        offered->close();
        EXPECT_TRUE(crashLogs(home).isEmpty());
    }
}

TEST(CrashHandling, CrashReportTextHasBothStackSections)
{
    struct Case {
        std::exception_ptr exception;
        const char* type;
        // Null where the wording comes from the platform's error text and can't be fixed here. The
        // empty string is different: it demands a message line with nothing after the label.
        const char* message;
        // A std::system_error supplies its code, 13 for permission denied; the other exceptions
        // carry none and report 0.
        const char* number;
    } cases[] = {
        {std::make_exception_ptr(std::runtime_error("two\nlines")), "std::runtime_error", "two\nlines", "0"},
        {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::permission_denied), "denied")),
         "std::system_error", nullptr, "13"},
        {std::make_exception_ptr(42), "int", "", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const QString text = BugReporter::CrashReportText(c.exception);
        const QStringList lines = text.split('\n');
        ASSERT_GE(lines.size(), 10);
        EXPECT_EQ(lines[0], "------> JD Stack: Begin <------");
        EXPECT_EQ(lines[1], QString("Exception Type: ") + c.type);
        EXPECT_EQ(BugReporter::GetExceptionName(c.exception), c.type);
        if (c.message) {
            EXPECT_TRUE(text.contains(QString("\nMessage: ") + c.message + "\n"));
        }
        const qsizetype number = lines.indexOf(QRegularExpression("^Error Number: .*"));
        // The line is searched for, not counted, because a message may span lines: "two\nlines"
        // moves everything after it down by one. A failed search gives -1 and stops here.
        ASSERT_GT(number, 1);
        EXPECT_EQ(lines[number], QString("Error Number: ") + c.number);
        EXPECT_EQ(lines[number + 1], "");
        EXPECT_EQ(lines[number + 2], "------> JD Stack: End <------");
        EXPECT_EQ(lines[number + 3], "");
        EXPECT_EQ(lines[number + 4], "------> Mac Stack: Begin <------");
        EXPECT_EQ(lines.last(), "------> Mac Stack: End <------");
        // Without frames the end marker would be line number + 5 and the size number + 6, so one
        // more line means one frame.
        EXPECT_GT(lines.size(), number + 6);  // at least one frame of the native backtrace
        EXPECT_FALSE(text.endsWith('\n'));
    }
}

// The only test that calls HandleCrash in this process: the handler acts once per run.
TEST(CrashHandling, HandleCrashShowsTheModalWindowOncePerRun)
{
    BugReporter::Initialize();
    BugReporter::Initialize();  // a second call keeps the one reserve
    EXPECT_TRUE(BugReporter::ReserveHeld());
    int shown = 0;
    // The callback runs inside HandleCrash(), which is why the count can be checked right after
    // that call. The runner must therefore be set up first.
    fixtures::ScopedModalRunner runner([&](WindowBRX& window) {
        ++shown;
        auto* crash = qobject_cast<wndBugReporter*>(&window);
        // Leaves only this callback on failure, not the test around it.
        ASSERT_TRUE(crash);
        EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(window.windowTitle(), "Purgelane has crashed!");
        EXPECT_EQ(crash->myBugReporter()->ReporterStyle, -1);
        EXPECT_TRUE(crash->myBugReporter()->TheCrashLog.startsWith(
            "------> JD Stack: Begin <------\nException Type: std::out_of_range\nMessage: index 9\n"));
        EXPECT_FALSE(BugReporter::ReserveHeld());  // released before the window opens
        EXPECT_FALSE(crash->HasCloseBoxBRX());
        EXPECT_FALSE(crash->ResizeableBRX());
        window.close();
    });
    BugReporter::HandleCrash(std::make_exception_ptr(std::out_of_range("index 9")));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(BugReporter::AppCrashed());
    BugReporter::HandleCrash(std::make_exception_ptr(std::out_of_range("again")));
    // The second exception opens nothing, so the count stays at 1.
    EXPECT_EQ(shown, 1);
}
