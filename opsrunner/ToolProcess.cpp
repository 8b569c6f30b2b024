#include "opsrunner/ToolProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace {

// A descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

bool MakePipe(Fd& readEnd, Fd& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return true;
}

// Only async-signal-safe calls from here on: we are the forked child.
[[noreturn]] void ExecChild(const char* path, char* const* argv, char* const* envp, int outFd, int errFd, int statusFd,
                            const std::vector<int>& inheritedFds)
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    if (::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(errFd, STDERR_FILENO) < 0) {
        const int err = errno;
        (void)!::write(statusFd, &err, sizeof err);
        ::_exit(127);
    }
    for (int fd : inheritedFds) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
    }
    if (envp)
        ::execve(path, argv, envp);
    else
        ::execv(path, argv);
    const int err = errno;
    (void)!::write(statusFd, &err, sizeof err);
    ::_exit(127);
}

}  // namespace

ToolProcess::Result ToolProcess::Run(const QByteArray& executable, const QList<QByteArray>& arguments,
                                     const std::vector<int>& inheritedFds, int readerFd,
                                     const QList<QByteArray>* environment)
{
    Result result;

    // The argument vector is built before fork: the child must not allocate.
    QList<QByteArray> argvStore;
    argvStore.reserve(arguments.size() + 2);
    argvStore.append(executable);
    argvStore.append(executable.mid(executable.lastIndexOf('/') + 1));
    argvStore.append(arguments);
    std::vector<char*> argv;
    argv.reserve(argvStore.size());
    for (qsizetype i = 1; i < argvStore.size(); ++i) argv.push_back(argvStore[i].data());
    argv.push_back(nullptr);
    QList<QByteArray> envStore = environment ? *environment : QList<QByteArray>();
    std::vector<char*> envp;
    for (QByteArray& variable : envStore) envp.push_back(variable.data());
    envp.push_back(nullptr);

    Fd outRead, outWrite, errRead, errWrite, statusRead, statusWrite;
    if (!MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite) || !MakePipe(statusRead, statusWrite)) {
        result.launchErrno = errno;
        return result;
    }

    const pid_t pid = ::fork();
    if (pid < 0) {
        result.launchErrno = errno;
        return result;
    }
    if (pid == 0)
        ExecChild(argvStore.front().constData(), argv.data(), environment ? envp.data() : nullptr, outWrite.get(),
                  errWrite.get(), statusWrite.get(), inheritedFds);

    outWrite.reset();
    errWrite.reset();
    statusWrite.reset();

    // The status pipe closes on a successful exec; otherwise it carries errno.
    int childErrno = 0;
    ssize_t got;
    do {
        got = ::read(statusRead.get(), &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof childErrno)) {
        int ignored;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
        result.launchErrno = childErrno;
        return result;
    }
    result.launched = true;

    // Our own output is watched for its reader going away only: with no events
    // asked for, poll reports just an error or a hang-up on it (a pipe's write end
    // reports an error once its read end is closed).
    struct pollfd fds[3] = {{outRead.get(), POLLIN, 0}, {errRead.get(), POLLIN, 0}, {readerFd, 0, 0}};
    QByteArray* sinks[2] = {&result.standardOutput, &result.standardError};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLERR | POLLHUP))) {
            // Nobody reads us any more: stop the tool now. Its own children may
            // still hold its pipes, so their end is not waited for.
            ::kill(pid, SIGKILL);
            break;
        }
        if (fds[2].revents & POLLNVAL) fds[2].fd = -1;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, n);
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                fds[i].fd = -1;  // poll skips negative descriptors
                --open;
            }
        }
    }

    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) {
            // The tool's end cannot be learnt: never take that for success.
            result.status = -1;
            return result;
        }
    }
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.status = WTERMSIG(wstatus);  // as a task's termination status reports it
    return result;
}
