// The one child-process runner: both streams read together, the exec's own error,
// a process group of its own, descriptors that do (not) reach the program, an
// ignored SIGCHLD, and no child left behind.
#include "platform/core/process/ChildProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
    int watched[2];
    ASSERT_EQ(::pipe(watched), 0);
    ChildProcess child;
    ASSERT_EQ(child.Start(Shell("sleep 30")), 0);
    ::close(watched[0]);  // the reader of our own output is gone
    QByteArray out, err;
    EXPECT_EQ(child.ReadBoth(out, err, -1, {}, watched[1]), ChildProcess::ReadEnd::WatchClosed);
    ::close(watched[1]);
}

TEST(ChildProcess, WaitForReapsAChildThatEndsAndGivesUpOnOneThatRuns)
{
    ChildProcess ended;
    ASSERT_EQ(ended.Start(Shell("exit 4")), 0);
    EXPECT_TRUE(ended.WaitFor(10000));
    EXPECT_EQ(ended.ExitCodeOrSignal(), 4);
    EXPECT_TRUE(ended.WaitFor(0));  // already reaped: no second wait

    ChildProcess running;
    ASSERT_EQ(running.Start(Shell("sleep 30")), 0);
    EXPECT_FALSE(running.WaitFor(20));
    running.Kill(SIGKILL);
    EXPECT_TRUE(running.WaitFor(10000));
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
