#include "opsrunner/ToolProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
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

}  // namespace

ToolProcess::Result ToolProcess::Run(const QByteArray& executable, const QList<QByteArray>& arguments,
                                     const std::vector<int>& inheritedFds, int readerFd,
                                     const QList<QByteArray>* environment)
{
    Result result;

    // The argument and environment vectors are built before the tool starts.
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

    Fd outRead, outWrite, errRead, errWrite;
    if (!MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite)) {
        result.launchErrno = errno;
        return result;
    }

    // posix_spawn starts the tool without copying our address space (a fork per
    // item was most of an erase's time) and reports a failed exec as its result.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
    // Duplicating a descriptor onto itself clears its close-on-exec flag: the opened
    // parent folders the tool reaches through /proc/self/fd stay open for it.
    for (int fd : inheritedFds) ::posix_spawn_file_actions_adddup2(&actions, fd, fd);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argvStore.front().constData(), &actions, &attributes, argv.data(),
                                      environment ? envp.data() : environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        result.launchErrno = spawned;
        return result;
    }

    outWrite.reset();
    errWrite.reset();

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
