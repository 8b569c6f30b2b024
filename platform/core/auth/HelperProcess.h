#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "platform/core/process/ChildProcess.h"

// A program started from an argument vector (never through a shell) with its
// standard output on a pipe that we read, much as the system's privileged
// execution hands back a stream: read a number of bytes, ask whether the output
// has ended, switch to reads that return at once, close.
//
// Standard input is empty; standard error is ours. Closing the stream is how a
// run is stopped: the helper's next write then ends it (SIGPIPE). A child that is
// still running when we let go of it is reaped in the background, never left behind
// as a zombie.
class HelperProcess {
public:
    HelperProcess() = default;
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Starts program with arguments (argument zero is the program's path). env: the
    // whole environment of the child ("NAME=value"), or nullopt for ours. False with
    // LaunchErrno() set when the program could not be started (missing, not
    // executable, ...); the exec's own error is reported, not a later one.
    bool Start(const QString& program, const QStringList& arguments,
               const std::optional<QStringList>& env = std::nullopt);

    bool Started() const { return m_child.Started(); }
    int LaunchErrno() const { return m_launchErrno; }
    pid_t Pid() const { return m_child.Pid(); }

    // Up to maxBytes of output. Blocks until some output or the end has arrived,
    // unless SetNonBlocking was called: then it returns at once with what there is
    // (possibly nothing).
    QByteArray Read(int maxBytes);
    // Everything that can be read now without waiting (non-blocking mode), or to the
    // end (blocking mode).
    QByteArray ReadAvailable();
    // True once a read has met the end of the output (every writer closed it).
    bool AtEnd() const { return m_atEnd; }
    void SetNonBlocking();
    // Total bytes read so far.
    int64_t BytesRead() const { return m_bytesRead; }
    // The descriptor the output is read from, for a thread that waits until there is
    // something to read (and reads nothing itself); -1 when closed. Ours: it is
    // closed by Close.
    int OutputFd() const { return m_child.OutputPipe().Get(); }

    // Waits up to timeoutMs for the program to end and gives its exit status:
    // 0..255 as the shell sees it, or -signal when a signal ended it; nullopt when it
    // is still running after the wait (or was never started).
    std::optional<int> WaitForExit(int timeoutMs);

    // Closes our end of the output. With terminate, a child that is still running is
    // sent SIGTERM as well, with the programs it started (it runs in a process group
    // of its own); only where we may signal it. The child is reaped.
    void Close(bool terminate);

private:
    ChildProcess m_child;
    int m_launchErrno = 0;
    bool m_atEnd = false;
    bool m_nonBlocking = false;
    int64_t m_bytesRead = 0;
};
