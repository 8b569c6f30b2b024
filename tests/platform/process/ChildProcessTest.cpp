// The one child-process runner: both streams read together, the exec's own error,
// a process group of its own, descriptors that do (not) reach the program, the
// signal dispositions it resets and no other, an ignored SIGCHLD, and no child left
// behind.
#include "platform/core/process/ChildProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>

namespace {

ChildProcess::Spec Shell(const QByteArray& script)
{
    ChildProcess::Spec spec;
    spec.program = "/bin/sh";
    spec.arguments = {"sh", "-c", script};
    return spec;
}

TEST(ChildProcess, ReadsBothStreamsTogetherPastAPipesSize)
{
    // Each stream gets more than a pipe holds: reading one to its end first would stall.
    ChildProcess child;
    ASSERT_EQ(child.Start(Shell("head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2; exit 3")), 0);
    QByteArray out, err;
    EXPECT_EQ(child.ReadBoth(out, err), ChildProcess::ReadEnd::Ended);
    child.Wait();
    EXPECT_EQ(out.size(), 300000);
    EXPECT_EQ(err.size(), 300000);
    ASSERT_TRUE(child.StatusKnown());
    EXPECT_EQ(child.ExitCodeOrSignal(), 3);
}

TEST(ChildProcess, ReportsTheExecsOwnError)
{
    QTemporaryDir dir;
    const QByteArray plainFile = QFile::encodeName(dir.filePath("not-a-program"));
    QFile f(QString::fromUtf8(plainFile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const struct {
        QByteArray program;
        int error;
    } cases[] = {{QFile::encodeName(dir.filePath("missing")), ENOENT}, {plainFile, EACCES}};
    for (const auto& c : cases) {
        ChildProcess child;
        ChildProcess::Spec spec;
        spec.program = c.program;
        spec.arguments = {c.program};
        EXPECT_EQ(child.Start(spec), c.error) << c.program.constData();
        EXPECT_FALSE(child.Started());
        EXPECT_FALSE(child.StartFailedOnPipe());
    }
}

TEST(ChildProcess, RunsInAProcessGroupOfItsOwnWhenAsked)
{
    for (const bool own : {true, false}) {
        ChildProcess child;
        ChildProcess::Spec spec = Shell("sleep 30");
        spec.ownProcessGroup = own;
        ASSERT_EQ(child.Start(spec), 0);
        EXPECT_EQ(::getpgid(child.Pid()) == child.Pid(), own);
        EXPECT_EQ(::getpgid(child.Pid()) == ::getpgrp(), !own);
        child.KillAndReap();
        EXPECT_TRUE(child.Reaped());
        EXPECT_EQ(child.ExitCodeOrSignal(), SIGKILL);
    }
}

TEST(ChildProcess, DescriptorsReachTheProgramOnlyWhenAsked)
{
    // A descriptor of ours that is not closed on exec, and one that is.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int inheritable = fds[1];
    const int closedOnExec = ::fcntl(fds[0], F_DUPFD_CLOEXEC, 20);
    ASSERT_GE(closedOnExec, 0);
    auto probe = [](int fd) {
        return "if [ -e /dev/fd/" + QByteArray::number(fd) + " ]; then printf open; else printf closed; fi";
    };
    const struct {
        int fd;
        bool closeOthers;
        bool inherit;
        QByteArray expected;
    } cases[] = {
        {inheritable, false, false, "open"},     // as ever without close-on-exec
        {inheritable, true, false, "closed"},    // closeOtherFds closes it
        {closedOnExec, false, false, "closed"},  // close-on-exec holds
        {closedOnExec, false, true, "open"},     // handed on on purpose
    };
    for (const auto& c : cases) {
        ChildProcess child;
        ChildProcess::Spec spec = Shell(probe(c.fd));
        spec.closeOtherFds = c.closeOthers;
        if (c.inherit) spec.inheritedFds = {c.fd};
        ASSERT_EQ(child.Start(spec), 0);
        QByteArray out, err;
        child.ReadBoth(out, err);
        child.Wait();
        EXPECT_EQ(out, c.expected) << "fd " << c.fd << " closeOthers " << c.closeOthers << " inherit " << c.inherit;
    }
    ::close(fds[0]);
    ::close(fds[1]);
    ::close(closedOnExec);
}

// The descriptors above the standard three that a shell holds: ls, in a process of
// its own, lists the shell's, so its own folder descriptor is not among them.
const QByteArray kListShellDescriptors = "ls /proc/$$/fd; exit 0";

std::set<int> AboveTheStandardThree(const QByteArray& listing)
{
    std::set<int> fds;
    for (const QByteArray& line : listing.split('\n')) {
        bool ok = false;
        const int fd = line.trimmed().toInt(&ok);
        if (ok && fd > STDERR_FILENO) fds.insert(fd);
    }
    return fds;
}

// What a forked process wrote to the reading end of its report pipe (closed here),
// and how it ended.
QByteArray ReportOf(int reading, pid_t pid, int& status)
{
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reading, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, n);
    }
    ::close(reading);
    status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return text;
}

// Runs list() in a process of its own where clone3 answers ENOSYS, as on an old
// kernel or under a filter of system calls: ChildProcess then starts its programs
// through posix_spawn. Returns what list() gave.
QByteArray WithoutClone3(const std::function<QByteArray()>& list)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        ::close(report[0]);
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            ::_exit(3);
        const QByteArray listing = list();
        (void)!::write(report[1], listing.constData(), size_t(listing.size()));
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    const QByteArray text = ReportOf(report[0], pid, status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the starting process ended with " + QByteArray::number(status);
    return text;
}

TEST(ChildProcess, ClosingOtherDescriptorsKeepsOnlyTheHandedOnes)
{
    // Ours without close-on-exec, at a low and at a high number: none may reach the
    // program. The handed ones (closed on exec, as an opened folder is) must, under
    // their own numbers, the high one too.
    const int inheritable = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 0);
    const int inheritableHigh = ::fcntl(inheritable, F_DUPFD, 200);
    ASSERT_GE(inheritableHigh, 200);
    const int handed = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(handed, 0);
    const int handedHigh = ::fcntl(handed, F_DUPFD_CLOEXEC, 300);
    ASSERT_GE(handedHigh, 300);

    const struct {
        const char* name;
        std::vector<int> handed;
    } cases[] = {
        {"none handed", {}},
        {"one handed", {handed}},
        {"a high one handed", {handedHigh}},
        {"both handed, high first", {handedHigh, handed}},
    };
    for (const bool withClone3 : {true, false}) {
        for (const auto& c : cases) {
            const auto list = [&c] {
                ChildProcess child;
                ChildProcess::Spec spec = Shell(kListShellDescriptors);
                spec.input = ChildProcess::Input::Empty;
                spec.closeOtherFds = true;
                spec.inheritedFds = c.handed;
                if (const int error = child.Start(spec); error != 0)
                    return "start failed: " + QByteArray::number(error);
                QByteArray out, err;
                child.ReadBoth(out, err);
                child.Wait();
                return out;
            };
            const QByteArray listing = withClone3 ? list() : WithoutClone3(list);
            const std::set<int> expected(c.handed.begin(), c.handed.end());
            EXPECT_EQ(AboveTheStandardThree(listing), expected)
                << c.name << (withClone3 ? "" : " (posix_spawn)") << ": " << listing.constData();
        }
    }
    for (int fd : {inheritable, inheritableHigh, handed, handedHigh}) ::close(fd);
}

TEST(ChildProcess, AChildReapedBySomeoneElseHasNoKnownStatus)
{
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
    ChildProcess child;
    const int started = child.Start(Shell("exit 0"));
    if (started == 0) child.Wait();
    ::sigaction(SIGCHLD, &previous, nullptr);
    ASSERT_EQ(started, 0);
    EXPECT_TRUE(child.Reaped());
    EXPECT_FALSE(child.StatusKnown());
    EXPECT_EQ(child.ExitCodeOrSignal(), -1);
}

TEST(ChildProcess, ReadingStopsWhenTheWatchedReaderGoesAway)
{
    // Closed on exec: the program must not hold the reader open itself.
    int watched[2];
    ASSERT_EQ(::pipe2(watched, O_CLOEXEC), 0);
    ChildProcess child;
    ASSERT_EQ(child.Start(Shell("sleep 30")), 0);
    ::close(watched[0]);  // the reader of our own output is gone
    QByteArray out, err;
    EXPECT_EQ(child.ReadBoth(out, err, -1, {}, watched[1]), ChildProcess::ReadEnd::WatchClosed);
    ::close(watched[1]);
}

#if defined(__x86_64__)
// In a process of its own, where a filter of system calls kills whatever changes a
// signal's disposition other than SIGPIPE's and SIGCHLD's: starting a program must
// change nothing else (the kernel resets our handlers for the child), and the
// program still gets an ignored SIGHUP as ignored, SIGPIPE at its default and
// nothing blocked. Writes "status|the program's /proc status" to fd.
void StartUnderDispositionFilter(int fd)
{
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction counting {};
    counting.sa_handler = [](int) {};
    ::sigaction(SIGUSR1, &counting, nullptr);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);

    constexpr unsigned kArgsLow = offsetof(seccomp_data, args[1]);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rt_sigaction, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        // A query (no new action) is allowed.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArgsLow),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArgsLow + 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SIGPIPE, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SIGCHLD, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        ::_exit(3);

    ChildProcess child;
    ChildProcess::Spec spec;
    spec.program = "/bin/cat";
    spec.arguments = {"cat", "/proc/self/status"};
    QByteArray out, err;
    const int started = child.Start(spec);
    if (started == 0) {
        child.ReadBoth(out, err);
        child.Wait();
    }
    const QByteArray report = QByteArray::number(started == 0 ? child.ExitCodeOrSignal() : -started) + "|" + out;
    (void)!::write(fd, report.constData(), size_t(report.size()));
    ::_exit(0);
}

// The mask of one "Sig...:" line of a /proc status, as a number.
uint64_t SignalMask(const QByteArray& status, const QByteArray& field)
{
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith(field + ":")) return line.mid(field.size() + 1).trimmed().toULongLong(nullptr, 16);
    return ~uint64_t(0);
}

TEST(ChildProcess, StartingAProgramChangesOnlyTheDispositionsItResets)
{
    // Where clone3 is filtered out (some containers) the portable start serves, which
    // resets every signal: nothing to prove there.
    if (::syscall(SYS_clone3, nullptr, 0) < 0 && errno == ENOSYS) GTEST_SKIP() << "no clone3 here";
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(report[0]);
        StartUnderDispositionFilter(report[1]);
    }
    ::close(report[1]);
    int status = 0;
    const QByteArray text = ReportOf(report[0], pid, status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the starting process ended with " << status;
    const qsizetype bar = text.indexOf('|');
    ASSERT_GT(bar, 0) << text.constData();
    // A child that changed another disposition was killed before its exec.
    EXPECT_EQ(text.left(bar), "0") << text.constData();
    const QByteArray procStatus = text.mid(bar + 1);
    const auto bit = [](int sig) { return uint64_t(1) << (sig - 1); };
    EXPECT_EQ(SignalMask(procStatus, "SigBlk"), 0u);
    EXPECT_EQ(SignalMask(procStatus, "SigCgt"), 0u);
    EXPECT_EQ(SignalMask(procStatus, "SigIgn"), bit(SIGHUP));
}
#endif

TEST(ChildProcess, WaitForReapsAChildThatEndsAndGivesUpOnOneThatRuns)
{
    ChildProcess ended;
    ASSERT_EQ(ended.Start(Shell("exit 4")), 0);
    EXPECT_TRUE(ended.WaitFor(60000));
    EXPECT_EQ(ended.ExitCodeOrSignal(), 4);
    EXPECT_TRUE(ended.WaitFor(0));  // already reaped: no second wait

    ChildProcess running;
    ASSERT_EQ(running.Start(Shell("sleep 30")), 0);
    EXPECT_FALSE(running.WaitFor(20));
    running.Kill(SIGKILL);
    EXPECT_TRUE(running.WaitFor(60000));
}

TEST(ChildProcess, LeavesNoChildBehind)
{
    pid_t pid = -1;
    {
        ChildProcess child;
        ASSERT_EQ(child.Start(Shell("sleep 30")), 0);
        pid = child.Pid();
    }
    // Killed and reaped: not even a zombie answers.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
