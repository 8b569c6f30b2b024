#pragma once
#include <QByteArray>
#include <QList>

#include <sys/types.h>

#include <functional>
#include <vector>

#include "platform/core/process/UniqueFd.h"

// The one way the program starts a child process and reaps it. The program is
// started from an argument vector, never through a shell, with no signal blocked
// and SIGPIPE and SIGCHLD at their defaults (whatever we ignore); descriptors of
// ours reach it only when asked for. Reaping retries on EINTR, and a child that
// someone else reaped (SIGCHLD ignored) counts as ended with an unknown status,
// never as a success. A child still running when its ChildProcess goes is killed
// (with its process group, when it has one) and reaped: no run leaves a tool or a
// zombie behind, also while an exception unwinds.
class ChildProcess {
public:
    enum class Input { Inherit, Empty };
    enum class Output { Inherit, Pipe };

    struct Spec {
        QByteArray program;           // the path that is executed
        QList<QByteArray> arguments;  // the argument vector, argument zero first
        // The child's whole environment ("NAME=value"), or nullptr for ours.
        const QList<QByteArray>* environment = nullptr;
        Input input = Input::Inherit;  // Empty: a pipe whose writer is gone
        Output output = Output::Pipe;
        Output error = Output::Pipe;
        // A process group of its own, so that a stop reaches what it starts too.
        bool ownProcessGroup = true;
        // Descriptors kept open across exec under their own numbers.
        std::vector<int> inheritedFds;
        // Closes every descriptor above the standard three in the child but for
        // inheritedFds (for descriptors of ours that are not closed on exec).
        bool closeOtherFds = false;
        // Room asked for in the output pipe (best effort); 0 for the standard size.
        int outputPipeSize = 0;
    };

    ChildProcess() = default;
    ~ChildProcess() { KillAndReap(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // 0 once the program runs; otherwise the error why it could not start (the
    // exec's own error: missing, not executable, ...).
    int Start(const Spec& spec);

    // True when the last Start failed making a pipe, before any program was tried.
    bool StartFailedOnPipe() const { return m_pipeFailed; }
    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // The read ends of the piped streams; closed when not piped.
    UniqueFd& OutputPipe() { return m_output; }
    const UniqueFd& OutputPipe() const { return m_output; }
    UniqueFd& ErrorPipe() { return m_error; }

    enum class ReadEnd { Ended, Stopped, WatchClosed, Failed };
    // Reads the piped streams together (so a program that fills one while we wait
    // on the other cannot stall) until both have ended. After every pass (at least
    // every timeoutMs, -1: no limit) pass() runs, and reading stops when it returns
    // false; it may also throw. watchFd: the write end of an output of ours; reading
    // stops when its reader has gone away.
    ReadEnd ReadBoth(QByteArray& output, QByteArray& error, int timeoutMs = -1, const std::function<bool()>& pass = {},
                     int watchFd = -1);

    // Non-blocking: true once the child has been reaped.
    bool TryReap();
    // Blocks until the child has been reaped.
    void Wait();
    // Waits at most timeoutMs for the child to end; true once it has been reaped. The
    // wait ends the moment the child can be reaped (on its process descriptor, where
    // the kernel gives one; else after a short sleep), so a caller that checks for a
    // stop between waits loses no time after each run of a short program.
    bool WaitFor(int timeoutMs);
    // Sends signal to the child, and to its process group when it has one.
    void Kill(int signal);
    // Kills a child that has not been reaped (SIGKILL) and reaps it.
    void KillAndReap();
    // Lets go of a child that is still running: a background thread reaps it.
    void ReapInBackground();

    bool Reaped() const { return m_reaped; }
    // False when the child was reaped by someone else, or let go of.
    bool StatusKnown() const { return m_statusKnown; }
    // The wait status, once reaped and known.
    int WaitStatus() const { return m_waitStatus; }
    // The exit code, or the number of the signal that ended the child; -1 when
    // neither (or not known).
    int ExitCodeOrSignal() const;

private:
    void Reaped(int waitStatus, bool known);
    // Takes over a child that has just started.
    int TakeOver(pid_t pid, const Spec& spec, UniqueFd& outRead, UniqueFd& errRead);

    pid_t m_pid = -1;
    bool m_ownGroup = false;
    bool m_pipeFailed = false;
    bool m_reaped = false;
    bool m_statusKnown = false;
    int m_waitStatus = 0;
    UniqueFd m_output;
    UniqueFd m_error;
};
