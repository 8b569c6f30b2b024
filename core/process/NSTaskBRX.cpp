#include "core/process/NSTaskBRX.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "core/process/ThreadBRX.h"
#include "platform/core/process/ToolPaths.h"

extern char** environ;

namespace {

// How often a wait looks at the child's exit and at a kill of its worker.
constexpr int kPollMilliseconds = 10;

const char* const kToolNotFound = "Failed to execute the command was the tool was not found: ";

// One end of a pipe, closed when it goes out of scope (also while a killed worker unwinds).
class PipeEnd {
public:
    PipeEnd() = default;
    ~PipeEnd() { Close(); }
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;
    int fd = -1;
    void Close()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// The child process. Unless it has been reaped, leaving scope kills its process group
// and reaps it, so no run ever leaves a tool running behind it or a zombie.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { KillAndReap(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid = -1;
    bool reaped = false;
    int status = 0;

    // Non-blocking: true once the child has exited and been reaped.
    bool TryReap()
    {
        if (reaped || pid <= 0) return reaped;
        int st = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &st, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == pid) {
            reaped = true;
            status = st;
        } else if (r < 0 && errno == ECHILD) {
            // Someone else reaped it (SIGCHLD ignored): its end cannot be learnt,
            // and a tool whose result is unknown must not count as a success.
            reaped = true;
            status = W_EXITCODE(255, 0);
        }
        return reaped;
    }

    void KillAndReap()
    {
        if (reaped || pid <= 0) return;
        // The tool runs in its own process group: end whatever it started, too.
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        int st = 0;
        pid_t r;
        while ((r = ::waitpid(pid, &st, 0)) < 0 && errno == EINTR) {
        }
        reaped = true;
        status = r == pid ? st : W_EXITCODE(255, 0);
    }
};

struct Stream {
    PipeEnd end;
    QByteArray data;
    bool eof = false;

    // Reads what is there without blocking; marks the end of file.
    void Drain()
    {
        if (eof) return;
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(end.fd, buf, sizeof(buf));
            if (n > 0) {
                data.append(buf, qsizetype(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            // End of file, or a read error that ends the stream all the same. The
            // descriptor stays open until the run is over, so that a socket notifier
            // watching it never sees its number taken by another run's pipe.
            eof = true;
            return;
        }
    }
};

void SleepMilliseconds(int ms)
{
    timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) < 0 && errno == EINTR) {
    }
}

// The platform line end for every CR, LF and CR LF.
QByteArray NormaliseLineEnds(const QByteArray& in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c == '\r') {
            out.append(NSTaskBRX::kLineEnd);
            if (i + 1 < in.size() && in.at(i + 1) == '\n') ++i;
        } else if (c == '\n') {
            out.append(NSTaskBRX::kLineEnd);
        } else {
            out.append(c);
        }
    }
    return out;
}

bool OnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Main thread: a local event loop keeps timers, painting and the workers' hand-shakes
// going while the tool runs. User input waits until the tool has ended, so that no
// click can re-enter a handler that is itself waiting here.
void WaitKeepingInterfaceLive(Stream& out, Stream& err, ChildProcess& child)
{
    QEventLoop loop;
    QSocketNotifier outNotifier(out.end.fd, QSocketNotifier::Read);
    QSocketNotifier errNotifier(err.end.fd, QSocketNotifier::Read);
    QTimer tick;
    tick.setInterval(kPollMilliseconds);

    auto quitWhenDone = [&] {
        // The exit status is read only after both streams have ended and the child has exited.
        if (out.eof && err.eof && child.TryReap()) loop.quit();
    };
    auto serve = [&](Stream& s, QSocketNotifier& n) {
        s.Drain();
        if (s.eof) n.setEnabled(false);
        quitWhenDone();
    };
    QObject::connect(&outNotifier, &QSocketNotifier::activated, &loop, [&] { serve(out, outNotifier); });
    QObject::connect(&errNotifier, &QSocketNotifier::activated, &loop, [&] { serve(err, errNotifier); });
    QObject::connect(&tick, &QTimer::timeout, &loop, quitWhenDone);
    tick.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Worker or other thread: poll both streams together. On a worker this is a yield
// point; a kill ends the child (its process group) and unwinds the worker.
void WaitBlocking(Stream& out, Stream& err, ChildProcess& child)
{
    auto yieldPoint = [&] {
        if (ThreadBRX::CurrentKillRequested()) {
            child.KillAndReap();
            ThreadBRX::YieldCurrent();
        }
    };
    while (!out.eof || !err.eof) {
        std::vector<pollfd> fds;
        if (!out.eof) fds.push_back({out.end.fd, POLLIN, 0});
        if (!err.eof) fds.push_back({err.end.fd, POLLIN, 0});
        const int r = ::poll(fds.data(), nfds_t(fds.size()), kPollMilliseconds);
        if (r < 0 && errno != EINTR) break;
        out.Drain();
        err.Drain();
        yieldPoint();
    }
    // Both outputs have ended; the child normally exits at once.
    int delay = 1;
    while (!child.TryReap()) {
        yieldPoint();
        SleepMilliseconds(delay);
        delay = std::min(delay * 2, kPollMilliseconds);
    }
}

QString LaunchFailureText(int error)
{
    // The reason, two line ends and the name of the exception the task kit raises.
    QString reason;
    if (error == EACCES || error == ENOEXEC || error == EISDIR || error == EPERM)
        reason = QStringLiteral("launch path not accessible");
    else
        reason = QStringLiteral("Couldn't posix_spawn: error %1 (%2)")
                     .arg(error)
                     .arg(QString::fromLocal8Bit(strerror(error)));
    return reason + NSTaskBRX::kLineEnd + NSTaskBRX::kLineEnd + QStringLiteral("NSInvalidArgumentException");
}

}  // namespace

void NSTaskBRX::Fail(const QString& text)
{
    Result = text.toUtf8();
    ErrorCode = -1;
    HadError = true;
}

void NSTaskBRX::RunTool(const QString& toolPath, const QStringList& args, bool convertText)
{
    // A worker that has been killed unwinds here rather than start a tool it would kill at once.
    ThreadBRX::YieldCurrent();
    ToolPath = toolPath;
    ToolArgs = args;
    HadError = false;
    ErrorCode = 0;
    Result.clear();

    const QString local = ToolPaths::LocalToolPath(ToolPath);
    struct stat st {};
    if (local.isEmpty() || ::stat(QFile::encodeName(local).constData(), &st) != 0) {
        Fail(QString::fromLatin1(kToolNotFound) + ToolPath);
        return;
    }

    Stream out, err;
    PipeEnd outWrite, errWrite;
    {
        int p[2];
        // Close-on-exec, so that a tool started by an overlapping run on another thread
        // never holds our pipes open.
        if (::pipe2(p, O_CLOEXEC) != 0) {
            Fail(QStringLiteral("Couldn't create a pipe: ") + QString::fromLocal8Bit(strerror(errno)) + kLineEnd +
                 kLineEnd + QStringLiteral("NSFileHandleOperationException"));
            return;
        }
        out.end.fd = p[0];
        outWrite.fd = p[1];
        if (::pipe2(p, O_CLOEXEC) != 0) {
            Fail(QStringLiteral("Couldn't create a pipe: ") + QString::fromLocal8Bit(strerror(errno)) + kLineEnd +
                 kLineEnd + QStringLiteral("NSFileHandleOperationException"));
            return;
        }
        err.end.fd = p[0];
        errWrite.fd = p[1];
    }

    const QByteArray localNative = QFile::encodeName(local);
    std::vector<QByteArray> argBytes;
    argBytes.reserve(size_t(ToolArgs.size()) + 1);
    argBytes.push_back(localNative);
    for (const QString& a : ToolArgs) argBytes.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& a : argBytes) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, outWrite.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.fd, STDERR_FILENO);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);  // a tool must not inherit an ignored SIGPIPE
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    ChildProcess child;
    const int rc = ::posix_spawn(&child.pid, localNative.constData(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    outWrite.Close();
    errWrite.Close();
    if (rc != 0) {
        child.pid = -1;
        Fail(LaunchFailureText(rc));
        return;
    }

    ::fcntl(out.end.fd, F_SETFL, ::fcntl(out.end.fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(err.end.fd, F_SETFL, ::fcntl(err.end.fd, F_GETFL) | O_NONBLOCK);

    if (OnMainThread())
        WaitKeepingInterfaceLive(out, err, child);
    else
        WaitBlocking(out, err, child);

    if (WIFEXITED(child.status))
        ErrorCode = WEXITSTATUS(child.status);
    else if (WIFSIGNALED(child.status))
        ErrorCode = WTERMSIG(child.status);  // the task kit reports the signal number
    else
        ErrorCode = -1;

    QByteArray standard = std::move(out.data);
    QByteArray error = std::move(err.data);
    if (convertText) {
        standard = NormaliseLineEnds(standard);
        error = NormaliseLineEnds(error);
    }
    Result = (ErrorCode != 0 && standard.isEmpty()) ? error : standard;
}

int32_t NSTaskBRX::Run(const QString& toolPath, const QStringList& args, QByteArray& output, bool convertText)
{
    NSTaskBRX task;
    task.RunTool(toolPath, args, convertText);
    output = task.Result;
    return task.ErrorCode;
}

int32_t NSTaskBRX::Run(const QString& toolPath, const QStringList& args, EncodedText& output, bool convertText)
{
    QByteArray bytes;
    const int32_t code = Run(toolPath, args, bytes, convertText);
    output = convertText ? EncodedText(bytes, EncodedText::Encoding::Utf8) : EncodedText(bytes);
    return code;
}

int32_t NSTaskBRX::Run(const QString& toolPath, const QStringList& args, QString& output, bool convertText)
{
    QByteArray bytes;
    const int32_t code = Run(toolPath, args, bytes, convertText);
    output = QString::fromUtf8(bytes);
    return code;
}

int32_t NSTaskBRX::Run(const QString& toolPath, const QStringList& args, bool convertText)
{
    QByteArray ignored;
    return Run(toolPath, args, ignored, convertText);
}
