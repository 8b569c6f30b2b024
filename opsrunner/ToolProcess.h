#pragma once
#include <QByteArray>
#include <QList>

#include <vector>

// Runs one tool as a child process and collects both of its output streams.
// The streams are read together (poll), so a tool that fills one pipe while we
// wait on the other cannot stall. Nothing here goes through a shell.
class ToolProcess {
public:
    struct Result {
        bool launched = false;
        int launchErrno = 0;  // set when the program could not be started
        int status = 0;       // exit status, or the signal number that ended it
        QByteArray standardOutput;
        QByteArray standardError;
    };

    // executable: the program's path; arguments: without argument zero (the
    // executable's file name takes that place, so that a tool's messages begin
    // with its plain name, as they do on the system the GUI was made for). inheritedFds: descriptors the child
    // keeps across exec (every other descriptor of ours above the standard three is
    // closed).
    // readerFd: the write end of our own output; when its reader goes away while
    // the tool runs (the user stopped the erase), the tool is killed at once rather
    // than left to finish a long erase nobody waits for. The caller's next write to
    // that output then ends the caller.
    // environment: the tool's variables ("NAME=value"), or nullptr for our own.
    static Result Run(const QByteArray& executable, const QList<QByteArray>& arguments,
                      const std::vector<int>& inheritedFds = {}, int readerFd = -1,
                      const QList<QByteArray>* environment = nullptr);
};
