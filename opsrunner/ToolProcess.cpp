#include "opsrunner/ToolProcess.h"

#include <csignal>

#include "platform/core/process/ChildProcess.h"

ToolProcess::Result ToolProcess::Run(const QByteArray& executable, const QList<QByteArray>& arguments,
                                     const std::vector<int>& inheritedFds, int readerFd,
                                     const QList<QByteArray>* environment)
{
    Result result;

    ChildProcess::Spec spec;
    spec.program = executable;
    spec.arguments.reserve(arguments.size() + 1);
    spec.arguments.append(executable.mid(executable.lastIndexOf('/') + 1));
    spec.arguments.append(arguments);
    spec.environment = environment;
    // The tool stays in our process group: a stop of the helper's group reaches it.
    spec.ownProcessGroup = false;
    // The opened parent folders the tool reaches through /proc/self/fd stay open for
    // it; nothing else of ours does, not even what whoever started us left open
    // across exec, which a tool run with administrator rights would hold with them.
    spec.inheritedFds = inheritedFds;
    spec.closeOtherFds = true;

    ChildProcess child;
    if (const int error = child.Start(spec); error != 0) {
        result.launchErrno = error;
        return result;
    }
    result.launched = true;

    if (child.ReadBoth(result.standardOutput, result.standardError, -1, {}, readerFd) ==
        ChildProcess::ReadEnd::WatchClosed) {
        // Nobody reads us any more: stop the tool now. Its own children may still
        // hold its pipes, so their end is not waited for.
        child.Kill(SIGKILL);
    }

    child.Wait();
    // A tool whose end cannot be learnt never counts as a success.
    result.status = child.StatusKnown() ? child.ExitCodeOrSignal() : -1;
    return result;
}
