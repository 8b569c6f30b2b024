/*
 * Checks the text of the system report, from its exact layout on a fixture machine to its general
 * shape on the real one, along with the os-release reader and the worker thread that gathers the
 * report in the background. Exact comparison works only when everything that varies is pinned, so
 * the fixture tests install fixed facts and replace the external tools by small shell scripts
 * before asking for a report. The expected short report is written once; the layout test edits it,
 * and the test of the detailed section uses it as a prefix. The overrides are scoped objects and
 * must stay alive until the report has been made.
 */
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "core/convert/ExtensionDate.h"
#include "core/system/EmulatedSystemVersion.h"
#include "platform/core/process/ToolPaths.h"
#include "services/bugreport/BugReporter.h"
#include "services/bugreport/ThreadSystemReport.h"
#include "tests/fixtures/ScopedEnv.h"
#include "tests/fixtures/SystemRoot.h"
#include "tests/services/bugreport/BugReportTestSupport.h"

using namespace bugreporttest;

namespace {

// The short report of the fixture machine, line by line.
QStringList fixtureShortReport()
{
    // Dates pass through the product's own formatters, so those lines check which date appears and
    // where, not how it is written. The other values are literal text, and the tests that compare
    // them in full create an EnglishLocale first. Lines are joined with "\n", so the text has no
    // line end after its last line.
    return {
        "==> Basic Information <==",
        "Version: 3.1.2.0",
        "Retail Build: Yes",
        "Available HDD: 16 GB",
        "Available RAM: 2.5 GB",
        "Runtime.MemoryUsed: --",
        "Runtime.ObjectCount: -7",
        "",
        "==> Version Information <==",
        "Current date: " + BugReporter::DateString(FWDate(2026, 3, 4, 5, 6, 7)),
        "Long Version: Purgelane 3.1.2 (310)",
        "Short Version: 3.1.2",
        "Package Info: ",
        "Build Date: " + ExtensionDate::NiceDateBRX(FWDate(2026, 1, 2, 13, 14, 15), true, true),
        "Cocoa Build: Yes",
        "",
        "==> Host Information <==",
        "Computer name: fixture-host",
        "Short Username: ann",
        "User Name: Ann Lee",
        "Command Line: /Applications/Purgelane.app/Contents/MacOS/Purgelane -psn_0_1",
        "OS Name: Debian GNU/Linux",
        "OS Version: 12 (bookworm)",
        "Emulated macOS Version: 10.8.5",
        "Mac Model: MacBookPro9,2",
        "Mac UUID: 0123-ABCD",
        "",
        "==> Executable Information <==",
        "Executable Name: Purgelane",
        "Executable Path: /Applications/Purgelane.app/Contents/MacOS/Purgelane",
        "Executable Size: 1,234,567 bytes",
        "Executable Modification Date: " + BugReporter::DateString(FWDate(2026, 2, 3, 4, 5, 6)),
        "Executable Creation Date: n/a",
        "",
        "==> Hardware Information <==",
        "CPU Brand: Fixture CPU @ 2.50GHz",
        "MAC Address: 00:11:22:33:44:55",
        "Machine ID: machine-15",
        "Processor Count: 4",
        "",
        "==> Memory Information <==",
        "Physical RAM: 8 GB",
        "Logical RAM: 8 GB",
        "Application Resident Size: 1 MB",
        "Application Virtual Size: 3 GB",
        "Application Integral Max Resident Size: 4 GB",
        "Application Page Ins: 12.5",
        "Computer Free Memory: 4.1 MB",
        "Computer Inactive Memory: 8.2 MB",
        "Computer Active Memory: 8.8 TB",
        "Computer Wired Memory: 4 KB",
        "Computer Total Free Memory: 12.3 MB",
        "Computer Total Used Memory: 8.8 TB",
        "",
        "==> Network Information <==",
        "Network Interface count: 2",
        "0> IPAddress: 127.0.0.1",
        "0> MACAddress: 00:00:00:00:00:00",
        "0> SubnetMask: 255.0.0.0",
        "1> IPAddress: 10.0.0.7",
        "1> MACAddress: 00:11:22:33:44:55",
        "1> SubnetMask: 255.255.255.0",
    };
}

}  // namespace

TEST(SystemProfile, ShortReportLayoutOfAFixtureMachine)
{
    EnglishLocale en;
    SystemFacts facts = FixtureMachine();
    {
        // The inner block ends this override before the facts are changed and installed again, so
        // the two never overlap.
        ScopedFacts scoped(facts);
        EXPECT_EQ(BugReporter::GetSystemProfile(false, false), fixtureShortReport().join("\n"));
    }

    // No executable: its header and the empty line stay. No interface: the count
    // line ends the report, with no line end after it.
    facts.HasExecutable = false;
    facts.Interfaces.clear();
    ScopedFacts scoped(facts);
    QStringList expected = fixtureShortReport();
    const qsizetype exe = expected.indexOf("==> Executable Information <==");
    // Takes out the five lines from Executable Name to Executable Creation Date and leaves the
    // header and the empty line. The number has to follow if that section gains or loses a line.
    expected.remove(exe + 1, 5);
    while (!expected.last().startsWith("Network Interface count: ")) expected.removeLast();
    // The loop above has dropped the six address lines, three for each of two interfaces, and
    // stopped at the count line, which still says 2.
    expected.last() = "Network Interface count: 0";
    EXPECT_EQ(BugReporter::GetSystemProfile(false, false), expected.join("\n"));
}

// The log block comes from the journal when it shows anything, else from the log
// file; either way the last 10,000 characters after "...".
TEST(SystemProfile, DetailedSectionFromTheSystemLogAndTheProfiler)
{
    EnglishLocale en;
    ScopedFacts scoped(FixtureMachine());
    const QString shortReport = fixtureShortReport().join("\n");
    // After conversion this is 12,001 characters. The last 10,000 are the 9000 b, the line end and
    // 999 a, which is the tail expected below; counting CR and LF separately would leave only 998
    // a.
    const QByteArray longLog = QByteArray(3000, 'a') + "\r\n" + QByteArray(9000, 'b');  // CR LF becomes one LF
    // Two bytes a character: what is read from the end starts inside one.
    QByteArray accents = "a";
    // The limit counts characters, not bytes: the 10,000 accented letters expected in the tail
    // take up 20,000 bytes of this file.
    for (int i = 0; i < 30000; ++i) accents += "\xc3\xa9";
    // A journal can show nothing in two ways, by failing or by succeeding with no output. Both
    // have to lead to the log file, so the cases use one or the other.
    const QByteArray noJournal = "exit 1";
    const QByteArray emptyJournal = "exit 0";
    // Each block brings its own leading line end, so with no blocks the report stops right after
    // the detailed heading. The journal script that tests its arguments exits without output if
    // they differ; the report would then show "from the file" and the case would fail. In the long
    // journal, 12,000 j and "end" make 12,003 characters, of which 9997 j and "end" remain.
    struct Case {
        const char* what;
        QByteArray journal;             // the journal tool's script
        // No value and an empty array are different cases: the first creates no file, the second a
        // file of zero bytes.
        std::optional<QByteArray> log;  // the log file; none: no file at all
        QByteArray profilerOutput;
        QString expectedTail;
    } cases[] = {
        {"neither journal, log nor profiler output", noJournal, std::nullopt, "", ""},
        {"an empty journal, an empty log, no output", emptyJournal, QByteArray(), "", ""},
        {"short log keeps its dots", noJournal, QByteArray("20 characters here!!"), "",
         "\n===> system.log <===\n...20 characters here!!"},
        {"long log: the last 10,000 characters", emptyJournal, longLog, "",
         "\n===> system.log <===\n..." + QString(999, 'a') + "\n" + QString(9000, 'b')},
        {"a character cut where reading starts is left out", noJournal, accents, "",
         "\n===> system.log <===\n..." + QString(10000, QChar(0xE9))},
        {"the journal before the file",
         "[ \"$*\" = '--no-pager --quiet --output=short --lines=400' ] || exit 9; printf 'Dec 15 host app[1]: x\\n'",
         QByteArray("from the file"), "", "\n===> system.log <===\n...Dec 15 host app[1]: x\n"},
        {"a journal too long: its end", "head -c 12000 /dev/zero | tr '\\0' j; printf end", std::nullopt, "",
         "\n===> system.log <===\n..." + QString(9997, 'j') + "end"},
        {"profiler block follows the log block directly", noJournal, QByteArray("log"), "Hardware:\r\n  Model: X\r\n",
         "\n===> system.log <===\n...log\n===> Apple System Profiler <===\nHardware:\n  Model: X\n"},
        {"profiler output without a log", noJournal, std::nullopt, "Hardware:\n",
         "\n===> Apple System Profiler <===\nHardware:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::SystemRoot root;
        if (c.log) {
            // Opening a QFile for writing does not create missing folders, so the path is made
            // first.
            QDir().mkpath(root.path() + "/var/log");
            // The file closes at the end of this block, which flushes it before the report reads
            // it.
            QFile f(root.path() + "/var/log/syslog");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.log);
        }
        fixtures::ScopedEnv systemRoot("PURGELANE_SYSTEM_ROOT", root.path().toUtf8());
        // The script insists on exactly two arguments, "-detailLevel mini". On any others it
        // prints a complaint and exits with 9, so a changed command line cannot pass unnoticed in
        // the cases that expect profiler output. The output sits inside single quotes and so must
        // not contain one; printf with '%s' prints it without interpreting percent signs or
        // backslashes.
        const QByteArray script =
            "[ \"$#:$1 $2\" = \"2:-detailLevel mini\" ] || { echo wrong arguments; exit 9; }\n"
            "printf '%s' '" +
            c.profilerOutput + "'";
        ToolOverride profiler("/usr/sbin/system_profiler", script);
        ToolOverride journal("/usr/bin/journalctl", c.journal);
        EXPECT_EQ(BugReporter::GetSystemProfile(true, true),
                  shortReport + "\n\n==> Detailed Information <==" + c.expectedTail);
    }
}

TEST(SystemProfile, RealMachineHasTheShapeOfTheLayout)
{
    ToolPaths::SetApplicationBundleOverride(QStringLiteral(PURGELANE_APP_DIR));
    const QString report = BugReporter::GetSystemProfile(true, true);
    // Reset directly after the report and before the first assertion, because a failing ASSERT
    // leaves the test at once and would keep the override for later tests.
    ToolPaths::SetApplicationBundleOverride(QString());
    const QStringList lines = report.split('\n');
    // Every label of the fixed sections, in order, each once at the start of a line.
    const QStringList labels = {"==> Basic Information <==",
                                "Version: ",
                                "Retail Build: Yes",
                                "Available HDD: ",
                                "Available RAM: ",
                                "Runtime.MemoryUsed: ",
                                "Runtime.ObjectCount: ",
                                "==> Version Information <==",
                                "Current date: ",
                                "Long Version: ",
                                "Short Version: ",
                                "Package Info: ",
                                "Build Date: ",
                                "Cocoa Build: Yes",
                                "==> Host Information <==",
                                "Computer name: ",
                                "Short Username: ",
                                "User Name: ",
                                "Command Line: ",
                                "OS Name: ",
                                "OS Version: ",
                                "Emulated macOS Version: ",
                                "Mac Model: ",
                                "Mac UUID: ",
                                "==> Executable Information <==",
                                "Executable Name: ",
                                "Executable Path: /",
                                "Executable Size: ",
                                "Executable Modification Date: ",
                                "Executable Creation Date: ",
                                "==> Hardware Information <==",
                                "CPU Brand: ",
                                "MAC Address: ",
                                "Machine ID: ",
                                "Processor Count: ",
                                "==> Memory Information <==",
                                "Physical RAM: ",
                                "Logical RAM: ",
                                "Application Resident Size: ",
                                "Application Virtual Size: ",
                                "Application Integral Max Resident Size: ",
                                "Application Page Ins: ",
                                "Computer Free Memory: ",
                                "Computer Inactive Memory: ",
                                "Computer Active Memory: ",
                                "Computer Wired Memory: ",
                                "Computer Total Free Memory: ",
                                "Computer Total Used Memory: ",
                                "==> Network Information <==",
                                "Network Interface count: ",
                                "==> Detailed Information <==",
                                "===> Apple System Profiler <==="};
    // The position only moves forward, so a label that stands before its predecessor is not found
    // and the search runs off the end. That is how one loop checks both presence and order.
    qsizetype at = 0;
    for (const QString& label : labels) {
        while (at < lines.size() && !lines[at].startsWith(label)) ++at;
        // Has to be an ASSERT: once the position is past the end, each further label would fail
        // too and bury the first real cause.
        ASSERT_LT(at, lines.size()) << "missing or out of order: " << label.toStdString();
    }
    EXPECT_TRUE(QRegularExpression("^Version: \\d+\\.\\d+\\.\\d+\\.\\d+$").match(lines[1]).hasMatch());
    // The running system by its own name, and the macOS version it stands in for.
    const QHash<QString, QString> release = SystemFactsSource::ReadOSRelease("/etc/os-release");
    // A system without this file gives an empty map, and the two comparisons are skipped.
    // VERSION_ID takes the place of VERSION where a system defines only the former.
    if (!release.isEmpty()) {
        EXPECT_TRUE(lines.contains("OS Name: " + release.value("NAME"))) << report.toStdString();
        EXPECT_TRUE(lines.contains("OS Version: " + release.value("VERSION", release.value("VERSION_ID"))));
    }
    // value(0) gives an empty string for an empty list instead of reading out of range. That would
    // pass here, but the label loop has already required an OS Name line.
    EXPECT_NE(lines.filter(QRegularExpression("^OS Name: ")).value(0), "OS Name: Mac OS X");
    EXPECT_TRUE(lines.contains("Emulated macOS Version: " + EmulatedSystemVersion::VersionText()));
    EXPECT_TRUE(QRegularExpression("^Processor Count: [1-9]\\d*$")
                    .match(lines.filter(QRegularExpression("^Processor Count")).value(0))
                    .hasMatch());
    // This machine has at least its loopback interface, three lines each.
    const QString countLine = lines.filter(QRegularExpression("^Network Interface count: ")).value(0);
    // Takes the text after the first ": ", so "Network Interface count: 2" gives 2. toInt()
    // returns 0 for anything that is not a number, so the next assertion catches an unreadable
    // count as well.
    const int count = countLine.section(": ", 1).toInt();
    ASSERT_GE(count, 1);
    // The pattern is anchored at the line start and includes the ">", so interface 1 does not also
    // match the lines of interface 11. Exactly one match rules out both missing and repeated
    // lines.
    for (int i = 0; i < count; ++i)
        for (const char* label : {"> IPAddress: ", "> MACAddress: ", "> SubnetMask: "})
            EXPECT_EQ(lines.filter(QRegularExpression("^" + QString::number(i) + label)).size(), 1) << i << label;
    // The stand-in profiler's hardware overview ends the report.
    EXPECT_TRUE(report.contains("Hardware Overview:")) << report.right(400).toStdString();
}

// The running system's name and version come from its os-release file, read as a
// shell reads it.
TEST(SystemFacts, OSReleaseIsReadAsAShellReadsIt)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/os-release";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "# a comment=not a value\n"
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
        "NAME=\"Debian GNU/Linux\"\n"
        "\n"
        "VERSION='12 (bookworm)'\n"
        "ID=debian\n"
        "QUOTED=\"say \\\"hi\\\" \\\\ \\$HOME\"\n"
        "SINGLE='no \\escapes'\n"
        "  SPACED=\"kept\"  \n"
        "=no name\n");
    // Closing writes the buffered text out; the reader opens the file by its path and could
    // otherwise find it empty or cut short.
    f.close();
    const QHash<QString, QString> values = SystemFactsSource::ReadOSRelease(path);
    const QHash<QString, QString> expected = {
        {"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"},
        {"NAME", "Debian GNU/Linux"},
        {"VERSION", "12 (bookworm)"},
        {"ID", "debian"},
        {"QUOTED", "say \"hi\" \\ $HOME"},
        {"SINGLE", "no \\escapes"},
        {"SPACED", "kept"},
    };
    // Comparing the whole map also proves what must be absent: the comment line, although it
    // contains "=", the empty line and the line without a name add no entry.
    EXPECT_EQ(values, expected);
    EXPECT_TRUE(SystemFactsSource::ReadOSRelease(dir.path() + "/missing").isEmpty());
}

TEST(ThreadSystemReport, SuspendsOnceForTheRefreshThenGathersOrNot)
{
    ScopedFacts scoped(FixtureMachine());
    ToolOverride profiler("/usr/sbin/system_profiler", "echo profiled");
    // The suspension is expected in both modes; only the gathering of the profile depends on the
    // flag. It is set before Run() so that the worker starts with it.
    for (const bool obtain : {false, true}) {
        SCOPED_TRACE(obtain);
        auto worker = std::make_shared<ThreadSystemReport>();
        worker->ObtainProfile = obtain;
        worker->Run();
        int refreshes = 0;
        QElapsedTimer guard;
        guard.start();
        // The test plays the part of the owner, polling the state and answering the worker's
        // request. The 30 second guard keeps a worker that never finishes from hanging the run;
        // the assertion after the loop then reports it.
        while (worker->State() != ThreadBRX::NotRunning && guard.elapsed() < 30000) {
            // The second condition counts each request once: if the state still reads Suspended
            // shortly after Resume(), the flag is already set and the request is not answered
            // again.
            if (worker->State() == ThreadBRX::Suspended && !worker->SuspendReasonFinished) {
                EXPECT_EQ(worker->SuspendReason, -1);
                ++refreshes;
                // Set before Resume(), so that the worker finds its request marked as done when it
                // wakes.
                worker->SuspendReasonFinished = true;
                worker->Resume();
            }
            QThread::msleep(2);
        }
        // The results below are read only once the worker has stopped, so the two threads do not
        // use them at the same time.
        ASSERT_EQ(worker->State(), ThreadBRX::NotRunning);
        EXPECT_EQ(refreshes, 1);
        EXPECT_TRUE(worker->Finished);
        if (obtain) {
            // Only the first heading and the profiler's block are compared, because the start and
            // the end together show that the detailed report was gathered. The "profiled" line is
            // what the replaced tool echoes.
            EXPECT_TRUE(worker->SystemProfileResult.startsWith("==> Basic Information <==\n"));
            EXPECT_TRUE(worker->SystemProfileResult.endsWith("===> Apple System Profiler <===\nprofiled\n"));
        } else {
            EXPECT_TRUE(worker->SystemProfileResult.isEmpty());
        }
    }
}
