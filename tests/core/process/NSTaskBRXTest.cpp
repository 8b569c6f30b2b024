#include "core/process/NSTaskBRX.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <csignal>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <barrier>
#include <functional>
#include <thread>

#include "platform/core/values/EnvironmentTrust.h"
#include "tests/fixtures/ScopedEnv.h"

namespace {

using fixtures::ScopedEnv;

// Runs fn on the main thread (the event-loop wait) or on a plain thread (the polling wait).
enum class Where { MainThread, OtherThread };

void RunOn(Where where, const std::function<void()>& fn)
{
    if (where == Where::MainThread) {
        fn();
        return;
    }
    std::thread t(fn);
    t.join();
}

std::string WhereName(const ::testing::TestParamInfo<Where>& info)
{
    return info.param == Where::MainThread ? "MainThread" : "OtherThread";
}

struct ScriptCase {
    const char* name;
    const char* script;
    bool convert;
    int32_t code;
    QByteArray output;
};

class ToolRunner : public ::testing::TestWithParam<Where> {};

TEST_P(ToolRunner, StatusAndOutputOfTheStreams)
{
    const ScriptCase cases[] = {
        {"stdout, exit 0", "printf 'out\\n'", true, 0, "out\n"},
        {"stdout, exit 1", "printf 'out\\n'; exit 1", true, 1, "out\n"},
        {"stderr, exit 0", "printf 'err\\n' >&2", true, 0, ""},
        {"stderr, exit 1", "printf 'err\\n' >&2; exit 1", true, 1, "err\n"},
        {"both, exit 0", "printf 'out\\n'; printf 'err\\n' >&2", true, 0, "out\n"},
        {"both, exit 1", "printf 'out\\n'; printf 'err\\n' >&2; exit 1", true, 1, "out\n"},
        {"nothing, exit 3", "exit 3", true, 3, ""},
        {"line ends converted", "printf 'a\\r\\nb\\rc\\nd'", true, 0, "a\nb\nc\nd"},
        {"stderr line ends converted", "printf 'a\\r\\nb\\r' >&2; exit 2", true, 2, "a\nb\n"},
        {"line ends kept", "printf 'a\\r\\nb\\rc\\n'", false, 0, "a\r\nb\rc\n"},
        {"bytes kept", "printf '\\377\\000x'", false, 0, QByteArray("\xff\x00x", 3)},
        {"ended by a signal", "printf 'x'; kill -9 $$", true, 9, "x"},
    };
    for (const ScriptCase& c : cases) {
        QByteArray out;
        int32_t code = -100;
        RunOn(GetParam(), [&] { code = NSTaskBRX::Run("/bin/sh", {"-c", c.script}, out, c.convert); });
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(out, c.output) << c.name;
    }
}

TEST_P(ToolRunner, ArgumentsReachTheToolLiterallyWithoutAShell)
{
    const QStringList args = {"-c", "printf '%s|' \"$@\"", "sh", "a b", "$(id)", ";ls", "'q'", "*", ""};
    QString out;
    int32_t code = -100;
    RunOn(GetParam(), [&] { code = NSTaskBRX::Run("/bin/sh", args, out, true); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, QString("a b|$(id)|;ls|'q'|*||"));
}

TEST_P(ToolRunner, FiveMegabytesOnEachStreamDoNotStall)
{
    // Each order fills one pipe while the other is still open: reading one stream
    // after the other would stall on the first full pipe.
    const char* const scripts[] = {
        "head -c 5242880 /dev/zero | tr '\\000' e >&2; head -c 5242880 /dev/zero | tr '\\000' o",
        "head -c 5242880 /dev/zero | tr '\\000' o; head -c 5242880 /dev/zero | tr '\\000' e >&2",
    };
    for (const char* s : scripts) {
        QByteArray out;
        int32_t code = -100;
        RunOn(GetParam(), [&] { code = NSTaskBRX::Run("/bin/sh", {"-c", s}, out, false); });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(out, QByteArray(5242880, 'o')) << s;
    }
    // The error stream arrives whole too when it is the output.
    QByteArray err;
    RunOn(GetParam(), [&] {
        NSTaskBRX::Run("/bin/sh", {"-c", "head -c 5242880 /dev/zero | tr '\\000' e >&2; exit 1"}, err, false);
    });
    EXPECT_EQ(err, QByteArray(5242880, 'e'));
}

TEST_P(ToolRunner, ToolsThatCannotStartGiveMinusOneAndTheReason)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString plain = tmp.path() + "/not-executable";
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho should not run\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(plain).constData(), 0644), 0);
    const QString dangling = tmp.path() + "/dangling";
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(dangling).constData()), 0);

    const QByteArray notAccessible = "launch path not accessible\n\nNSInvalidArgumentException";
    struct Case {
        QString path;
        QByteArray output;
    } cases[] = {
        {"/nonexistent/purgelane-tool",
         "Failed to execute the command was the tool was not found: /nonexistent/purgelane-tool"},
        {dangling, "Failed to execute the command was the tool was not found: " + dangling.toUtf8()},
        {"", "Failed to execute the command was the tool was not found: "},
        {plain, notAccessible},
        {tmp.path(), notAccessible},
    };
    for (const Case& c : cases) {
        NSTaskBRX task;
        RunOn(GetParam(), [&] { task.RunTool(c.path, {"x"}, true); });
        EXPECT_EQ(task.ErrorCode, -1) << c.path.toStdString();
        EXPECT_TRUE(task.HadError) << c.path.toStdString();
        EXPECT_EQ(task.Result, c.output) << c.path.toStdString();
    }
}

// A descriptor we were started with that is not closed on exec (here one at a low
// and one at a high number) never reaches a tool: a tool run from a program with
// administrator rights would hold it with those rights.
TEST_P(ToolRunner, ToolsGetNoDescriptorButTheStandardThree)
{
    const int inheritable = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 0);
    const int inheritableHigh = ::fcntl(inheritable, F_DUPFD, 200);
    ASSERT_GE(inheritableHigh, 200);
    // ls, in a process of its own, lists the shell's descriptors, not its own folder's.
    QByteArray out;
    int32_t code = -1;
    RunOn(GetParam(), [&] { code = NSTaskBRX::Run("/bin/sh", {"-c", "ls /proc/$$/fd; exit 0"}, out, true); });
    ::close(inheritable);
    ::close(inheritableHigh);
    EXPECT_EQ(code, 0);
    QList<QByteArray> beyond = out.split('\n');
    for (const QByteArray standard : {"", "0", "1", "2"}) beyond.removeAll(standard);
    EXPECT_EQ(beyond, QList<QByteArray>()) << out.constData();
}

INSTANTIATE_TEST_SUITE_P(Waits, ToolRunner, ::testing::Values(Where::MainThread, Where::OtherThread), WhereName);

TEST(ToolRunnerTable, MacPathsRunTheirProgramsHere)
{
    QString machine;
    EXPECT_EQ(NSTaskBRX::Run("/usr/bin/uname", {"-m"}, machine, true), 0);
    EXPECT_FALSE(machine.trimmed().isEmpty());

    // chown's macOS path runs Debian's /bin/chown.
    QString version;
    EXPECT_EQ(NSTaskBRX::Run("/usr/sbin/chown", {"--version"}, version, true), 0);
    EXPECT_TRUE(version.contains("chown")) << version.toStdString();
}

TEST(ToolRunnerTable, StandInsRunFromTheBundle)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString bundle = tmp.path() + "/Purgelane.app";
    ASSERT_TRUE(QDir().mkpath(bundle + "/Contents/Resources/Tools"));
    const QString srm = bundle + "/Contents/Resources/Tools/srm";
    {
        QFile f(srm);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf 'stand-in srm:'; printf ' %s' \"$@\"\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(srm).constData(), 0755), 0);

    {
        ScopedEnv app("PURGELANE_APP_DIR", bundle.toLocal8Bit());
        QString out;
        EXPECT_EQ(NSTaskBRX::Run("/usr/bin/srm", {"-r", "-f", "-s", "/x y"}, out, true), 0);
        EXPECT_EQ(out, QString("stand-in srm: -r -f -s /x y"));
    }
    {
        // A stand-in that is not there is a missing tool, named by its macOS path.
        ScopedEnv app("PURGELANE_APP_DIR", QByteArray("/nonexistent/Purgelane.app"));
        QString out;
        EXPECT_EQ(NSTaskBRX::Run("/usr/bin/srm", {"-r"}, out, true), -1);
        EXPECT_EQ(out, QString("Failed to execute the command was the tool was not found: /usr/bin/srm"));
    }
}

// Callers read a tool's output for words ("Permission denied"): whatever language the
// user chose, the tool speaks the C locale's. A program running as root hands its
// tools nothing of whoever started it, our own variables least of all.
TEST(ToolRunnerEnvironment, CLocaleAlwaysAndAsRootNothingOfTheCaller)
{
    ScopedEnv language("LANGUAGE", "de");
    ScopedEnv all("LC_ALL", "de_DE.UTF-8");
    ScopedEnv messages("LC_MESSAGES", "de_DE.UTF-8");
    ScopedEnv root("PURGELANE_SYSTEM_ROOT", "/srv/fixture-root");
    ScopedEnv extra("PURGELANE_TEST_CALLER_VARIABLE", "chosen");
    const auto variables = [] {
        QString out;
        EXPECT_EQ(NSTaskBRX::Run("/usr/bin/env", {}, out, true), 0);
        QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        lines.sort();
        return lines;
    };

    const QStringList asUser = variables();
    EXPECT_TRUE(asUser.contains("LC_ALL=C.UTF-8")) << asUser.join(' ').toStdString();
    EXPECT_FALSE(asUser.contains("LC_ALL=de_DE.UTF-8"));
    EXPECT_TRUE(asUser.filter(QRegularExpression("^LANGUAGE=")).isEmpty()) << asUser.join(' ').toStdString();
    // Everything else is ours, the test's variables included.
    EXPECT_TRUE(asUser.contains("PURGELANE_TEST_CALLER_VARIABLE=chosen"));
    EXPECT_TRUE(asUser.contains("HOME=" + qEnvironmentVariable("HOME")));

    EnvironmentTrust::TrustForTesting(false);
    const QStringList asRoot = variables();
    EnvironmentTrust::TrustForTesting(true);
    EXPECT_EQ(asRoot, (QStringList{"HOME=" + qEnvironmentVariable("HOME"), "LC_ALL=C.UTF-8",
                                   "PATH=/usr/sbin:/usr/bin:/sbin:/bin"}));

    // The words are the C locale's, and a name that is not ASCII stays as it is
    // (plain C would write "Gr'$'\303\274\303\237''e"): the user reads it in the
    // erase's records.
    const QString missing = qEnvironmentVariable("HOME") + QStringLiteral("/Gr\u00fc\u00dfe");
    QString out;
    EXPECT_NE(NSTaskBRX::Run("/bin/rm", {missing}, out, true), 0);
    EXPECT_TRUE(out.contains(missing)) << out.toStdString();
    EXPECT_TRUE(out.contains("No such file or directory")) << out.toStdString();
}

TEST(ToolRunnerText, OutputIsDeclaredUTF8OnlyWhenConverted)
{
    EncodedText converted, raw;
    EXPECT_EQ(NSTaskBRX::Run("/bin/sh", {"-c", "printf 'caf\\303\\251\\r\\n'"}, converted, true), 0);
    EXPECT_EQ(converted.Bytes(), QByteArray("caf\xc3\xa9\n"));
    ASSERT_TRUE(converted.HasDeclaredEncoding());
    EXPECT_EQ(*converted.DeclaredEncoding(), EncodedText::Encoding::Utf8);

    EXPECT_EQ(NSTaskBRX::Run("/bin/sh", {"-c", "printf 'caf\\351\\r\\n'"}, raw, false), 0);
    EXPECT_EQ(raw.Bytes(), QByteArray("caf\xe9\r\n"));
    EXPECT_FALSE(raw.HasDeclaredEncoding());
}

TEST(ToolRunnerConcurrency, OverlappingRunsFromTwoThreadsEachGetTheirOwnOutput)
{
    constexpr int kRounds = 20;
    std::barrier sync(2);
    std::atomic<int> mismatches{0};
    auto worker = [&](const QString& tag, const char* delay) {
        for (int i = 0; i < kRounds; ++i) {
            sync.arrive_and_wait();  // start together, so that the runs overlap
            const QString script = QString("sleep %1; printf '%2-%3'; printf 'noise-%2' >&2").arg(delay, tag).arg(i);
            QString out;
            const int32_t code = NSTaskBRX::Run("/bin/sh", {"-c", script}, out, true);
            if (code != 0 || out != QString("%1-%2").arg(tag).arg(i)) ++mismatches;
        }
    };
    std::thread a(worker, "A", "0.02");
    std::thread b(worker, "B", "0.01");
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(ToolRunnerConcurrency, MainThreadAndAnotherThreadOverlap)
{
    std::atomic<bool> otherOk{false};
    std::thread other([&] {
        QString out;
        otherOk = NSTaskBRX::Run("/bin/sh", {"-c", "sleep 0.2; echo other"}, out, true) == 0 && out == "other\n";
    });
    QString mine;
    EXPECT_EQ(NSTaskBRX::Run("/bin/sh", {"-c", "echo main; sleep 0.3"}, mine, true), 0);
    other.join();
    EXPECT_EQ(mine, QString("main\n"));
    EXPECT_TRUE(otherOk.load());
}

TEST(ToolRunnerMainThread, TimersKeepTickingWhileAToolRuns)
{
    // The tool runs until the tenth tick says it may end: only a live loop ends it
    // early. A frozen loop leaves it to give up after two minutes or more, with no
    // tick counted.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString flag = dir.filePath("ticked");
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 10) QFile(flag).open(QIODevice::WriteOnly);
    });
    timer.start();
    const QString script = "i=0; while [ ! -e \"$1\" ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i+1)); done; echo done";
    QString out;
    EXPECT_EQ(NSTaskBRX::Run("/bin/sh", {"-c", script, "sh", flag}, out, true), 0);
    EXPECT_EQ(out, QString("done\n"));
    EXPECT_GE(ticks, 10);
}

}  // namespace

// With SIGCHLD ignored the kernel reaps the tool itself and its status is gone: a
// failing tool must not come back as a success.
TEST(ToolRunnerStatus, ALostStatusIsNeverASuccess)
{
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
    QByteArray out;
    int32_t code = 0;
    std::thread t([&] { code = NSTaskBRX::Run("/bin/sh", {"-c", "exit 0"}, out, true); });
    t.join();
    ::sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_NE(code, 0);
}
