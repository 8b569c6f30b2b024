// opsrunner: carries out one command file for the GUI and reports on standard output.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <QByteArray>
#include <QList>

#include "core/convert/ConsoleMode.h"
#include "opsrunner/App.h"
#include "opsrunner/RootGuard.h"

int main(int argc, char** argv)
{
    // Standard input and error are held open (on /dev/null when we were started
    // without them), so that a folder we open for a tool never takes one of their
    // numbers, which the tool's own streams would then replace. Standard output is
    // left as it is: without it nobody reads us, and the first message ends the run.
    for (int fd : {STDIN_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }

    // When the GUI stops an erase it closes our output; the next message we write
    // must end us, so SIGPIPE keeps (or gets back) its default action even when
    // whoever started us ignored or blocked it.
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipeOnly, nullptr);

    // Whoever started us may have left child ends ignored, and with that the kernel
    // reaps our tools itself: their exit status would be lost and every failure
    // read as success.
    std::signal(SIGCHLD, SIG_DFL);

    // With administrator rights our tools come from the bundle we were started
    // from, never from a folder named by the environment.
    if (RootGuard::RunningAsRoot()) ::unsetenv("PURGELANE_APP_DIR");

    // With administrator rights we work from "/", never from a folder the invoking
    // user chose: nothing of ours or of a tool's may be resolved from there.
    if (RootGuard::RunningAsRoot() && ::chdir("/") != 0) return App::kInvalidPath;

    // The shared conversions behave as the helper's own build: no message boxes,
    // numbers with up to four decimals, dates in the local time zone.
    ConsoleMode::SetConsoleMode(true);

    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i) arguments.append(QByteArray(argv[i]));
    App app;
    return app.Event_Run(arguments);
}
