#include "platform/core/auth/HelperProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <QFile>
#include <thread>
#include <vector>

extern char** environ;

namespace {

int DecodeStatus(int wstatus)
{
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) return -WTERMSIG(wstatus);
    return -1;
}

void SleepMs(int ms)
{
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Only async-signal-safe calls from here on: we are the forked child.
[[noreturn]] void ExecChild(const char* path, char* const* argv, char* const* envp, int inFd, int outFd, int statusFd)
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    // A group of its own, so that a stop reaches the tool it is running too.
    ::setpgid(0, 0);
    if (::dup2(inFd, STDIN_FILENO) < 0 || ::dup2(outFd, STDOUT_FILENO) < 0) {
        const int err = errno;
        (void)!::write(statusFd, &err, sizeof err);
        ::_exit(127);
    }
    // Nothing of ours but the three standard streams reaches the program.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(path, argv, envp);
    const int err = errno;
    (void)!::write(statusFd, &err, sizeof err);
    ::_exit(127);
}

}  // namespace

HelperProcess::~HelperProcess()
{
    Close(false);
}

bool HelperProcess::Start(const QString& program, const QStringList& arguments, const std::optional<QStringList>& env)
{
    if (m_pid > 0) return false;
    m_launchErrno = 0;

    // Everything the child needs is built before fork: it must not allocate.
    std::vector<QByteArray> argStore;
    argStore.push_back(QFile::encodeName(program));
    for (const QString& a : arguments) argStore.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStore;
    std::vector<char*> envp;
    char* const* envpPtr = environ;
    if (env) {
        for (const QString& e : *env) envStore.push_back(e.toUtf8());
        for (QByteArray& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
        envpPtr = envp.data();
    }

    // Standard input is an empty pipe whose writer is gone: reads meet the end at
    // once (even where /dev/null cannot be opened).
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int status[2] = {-1, -1};
    auto closeAll = [&] {
        for (int fd : {in[0], in[1], out[0], out[1], status[0], status[1]})
            if (fd >= 0) ::close(fd);
    };
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(status, O_CLOEXEC) != 0) {
        m_launchErrno = errno;
        closeAll();
        return false;
    }
    ::close(in[1]);
    in[1] = -1;
    // We read only at each poll (every 0.05 s): room for a long run of messages keeps
    // the program from waiting on us in between. Where the system refuses, the
    // standard size serves.
    (void)::fcntl(out[0], F_SETPIPE_SZ, 1 << 20);
    const pid_t pid = ::fork();
    if (pid < 0) {
        m_launchErrno = errno;
        closeAll();
        return false;
    }
    if (pid == 0) ExecChild(argStore.front().constData(), argv.data(), envpPtr, in[0], out[1], status[1]);

    ::setpgid(pid, pid);  // as the child does; whichever runs first wins
    ::close(in[0]);
    ::close(out[1]);
    ::close(status[1]);
    // The status pipe closes on a successful exec; otherwise it carries errno.
    int childErrno = 0;
    ssize_t got;
    do {
        got = ::read(status[0], &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    ::close(status[0]);
    if (got == static_cast<ssize_t>(sizeof childErrno)) {
        int ignored;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
        ::close(out[0]);
        m_launchErrno = childErrno ? childErrno : ENOEXEC;
        return false;
    }
    m_pid = pid;
    m_fd = out[0];
    m_atEnd = false;
    m_reaped = false;
    m_bytesRead = 0;
    return true;
}

QByteArray HelperProcess::Read(int maxBytes)
{
    QByteArray chunk;
    if (m_fd < 0 || m_atEnd || maxBytes <= 0) return chunk;
    chunk.resize(maxBytes);
    for (;;) {
        const ssize_t n = ::read(m_fd, chunk.data(), static_cast<size_t>(maxBytes));
        if (n > 0) {
            chunk.truncate(static_cast<qsizetype>(n));
            m_bytesRead += n;
            return chunk;
        }
        if (n == 0) {
            m_atEnd = true;
            return {};
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
        m_atEnd = true;  // a broken stream ends the output
        return {};
    }
}

QByteArray HelperProcess::ReadAvailable()
{
    QByteArray all;
    for (;;) {
        const QByteArray chunk = Read(65536);
        if (chunk.isEmpty()) break;
        all += chunk;
    }
    return all;
}

void HelperProcess::SetNonBlocking()
{
    if (m_fd < 0) return;
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags >= 0) ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    m_nonBlocking = true;
}

std::optional<int> HelperProcess::WaitForExit(int timeoutMs)
{
    if (m_pid <= 0) return std::nullopt;
    if (m_reaped) return m_exitStatus;
    int waited = 0;
    for (;;) {
        int wstatus = 0;
        const pid_t r = ::waitpid(m_pid, &wstatus, WNOHANG);
        if (r == m_pid) {
            m_reaped = true;
            m_exitStatus = DecodeStatus(wstatus);
            return m_exitStatus;
        }
        if (r < 0 && errno != EINTR) {
            // Somebody else reaped it: its status is lost.
            m_reaped = true;
            m_exitStatus = -1;
            return m_exitStatus;
        }
        if (waited >= timeoutMs) return std::nullopt;
        SleepMs(2);
        waited += 2;
    }
}

void HelperProcess::Close(bool terminate)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_pid <= 0 || m_reaped) return;
    if (WaitForExit(0)) return;
    // The program and the tool it runs; fails harmlessly for a program that runs as
    // another user, which ends at its next write instead.
    if (terminate) ::kill(-m_pid, SIGTERM);
    ReapInBackground();
}

void HelperProcess::ReapInBackground()
{
    const pid_t pid = m_pid;
    m_reaped = true;
    m_exitStatus = -1;
    std::thread([pid] {
        int ignored;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}
