#include "platform/core/process/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>

#include <thread>

extern char** environ;

namespace {

void SetNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The spawn attributes and file actions, destroyed on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

int ChildProcess::Start(const Spec& spec)
{
    if (m_pid > 0) return EBUSY;

    // Everything the child needs is built before it starts.
    QList<QByteArray> argStore = spec.arguments;
    std::vector<char*> argv;
    argv.reserve(size_t(argStore.size()) + 1);
    for (QByteArray& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    QList<QByteArray> envStore = spec.environment ? *spec.environment : QList<QByteArray>();
    std::vector<char*> envp;
    for (QByteArray& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    UniqueFd inRead, inWrite, outRead, outWrite, errRead, errWrite;
    m_pipeFailed = (spec.input == Input::Empty && !UniqueFd::Pipe(inRead, inWrite)) ||
                   (spec.output == Output::Pipe && !UniqueFd::Pipe(outRead, outWrite)) ||
                   (spec.error == Output::Pipe && !UniqueFd::Pipe(errRead, errWrite));
    if (m_pipeFailed) return errno;
    // Standard input that meets its end at once, even where /dev/null cannot be opened.
    inWrite.Reset();
    if (spec.outputPipeSize > 0 && outRead.IsOpen()) (void)::fcntl(outRead.Get(), F_SETPIPE_SZ, spec.outputPipeSize);

    SpawnSetup setup;
    if (inRead.IsOpen()) ::posix_spawn_file_actions_adddup2(&setup.actions, inRead.Get(), STDIN_FILENO);
    if (outWrite.IsOpen()) ::posix_spawn_file_actions_adddup2(&setup.actions, outWrite.Get(), STDOUT_FILENO);
    if (errWrite.IsOpen()) ::posix_spawn_file_actions_adddup2(&setup.actions, errWrite.Get(), STDERR_FILENO);
    // Duplicating a descriptor onto itself clears its close-on-exec flag.
    for (int fd : spec.inheritedFds) ::posix_spawn_file_actions_adddup2(&setup.actions, fd, fd);
    if (spec.closeOtherFds && spec.inheritedFds.empty())
        ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    ::posix_spawnattr_setsigmask(&setup.attributes, &none);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (spec.ownProcessGroup) {
        ::posix_spawnattr_setpgroup(&setup.attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    ::posix_spawnattr_setflags(&setup.attributes, flags);

    // posix_spawn starts the program without copying our address space and reports a
    // failed exec as its result.
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, spec.program.constData(), &setup.actions, &setup.attributes, argv.data(),
                                      spec.environment ? envp.data() : environ);
    if (spawned != 0) return spawned;

    m_pid = pid;
    m_ownGroup = spec.ownProcessGroup;
    m_reaped = false;
    m_statusKnown = false;
    m_waitStatus = 0;
    m_output = std::move(outRead);
    m_error = std::move(errRead);
    return 0;
}

ChildProcess::ReadEnd ChildProcess::ReadBoth(QByteArray& output, QByteArray& error, int timeoutMs,
                                             const std::function<bool()>& pass, int watchFd)
{
    UniqueFd* ends[2] = {&m_output, &m_error};
    QByteArray* sinks[2] = {&output, &error};
    bool open[2] = {m_output.IsOpen(), m_error.IsOpen()};
    for (int i = 0; i < 2; ++i)
        if (open[i]) SetNonBlocking(ends[i]->Get());
    char buffer[65536];
    while (open[0] || open[1]) {
        pollfd fds[3];
        nfds_t count = 0;
        for (int i = 0; i < 2; ++i)
            if (open[i]) fds[count++] = {ends[i]->Get(), POLLIN, 0};
        // Our own output is watched for its reader going away only: with no events
        // asked for, poll reports just an error or a hang-up on it.
        const bool watching = watchFd >= 0;
        if (watching) fds[count++] = {watchFd, 0, 0};
        const int ready = ::poll(fds, count, timeoutMs);
        if (ready < 0 && errno != EINTR) return ReadEnd::Failed;
        if (ready > 0 && watching) {
            const short revents = fds[count - 1].revents;
            if (revents & (POLLERR | POLLHUP)) return ReadEnd::WatchClosed;
            if (revents & POLLNVAL) watchFd = -1;
        }
        for (int i = 0; i < 2; ++i) {
            while (open[i]) {
                const ssize_t n = ::read(ends[i]->Get(), buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, qsizetype(n));
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                // The end, or a read error that ends the stream all the same. The
                // descriptor stays open until the run is over.
                open[i] = false;
            }
        }
        if (pass && !pass()) return ReadEnd::Stopped;
    }
    return ReadEnd::Ended;
}

void ChildProcess::Reaped(int waitStatus, bool known)
{
    m_reaped = true;
    m_statusKnown = known;
    m_waitStatus = known ? waitStatus : 0;
}

bool ChildProcess::TryReap()
{
    if (m_reaped || m_pid <= 0) return m_reaped;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == m_pid)
        Reaped(status, true);
    else if (r < 0)
        Reaped(0, false);  // ECHILD: someone else reaped it, its end cannot be learnt
    return m_reaped;
}

void ChildProcess::Wait()
{
    if (m_reaped || m_pid <= 0) return;
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {
    }
    Reaped(status, r == m_pid);
}

bool ChildProcess::WaitFor(int timeoutMs)
{
    if (TryReap() || m_pid <= 0) return m_reaped;
    const UniqueFd pidFd(int(::syscall(SYS_pidfd_open, m_pid, 0)));
    if (pidFd.IsOpen()) {
        pollfd exited{pidFd.Get(), POLLIN, 0};
        while (::poll(&exited, 1, timeoutMs) < 0 && errno == EINTR) {
        }
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 1)));
    }
    return TryReap();
}

void ChildProcess::Kill(int signal)
{
    if (m_reaped || m_pid <= 0) return;
    if (m_ownGroup) ::kill(-m_pid, signal);
    ::kill(m_pid, signal);
}

void ChildProcess::KillAndReap()
{
    if (m_reaped || m_pid <= 0) return;
    Kill(SIGKILL);
    Wait();
}

void ChildProcess::ReapInBackground()
{
    if (m_reaped || m_pid <= 0) return;
    const pid_t pid = m_pid;
    Reaped(0, false);
    std::thread([pid] {
        int ignored;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

int ChildProcess::ExitCodeOrSignal() const
{
    if (!m_reaped || !m_statusKnown) return -1;
    if (WIFEXITED(m_waitStatus)) return WEXITSTATUS(m_waitStatus);
    if (WIFSIGNALED(m_waitStatus)) return WTERMSIG(m_waitStatus);
    return -1;
}
