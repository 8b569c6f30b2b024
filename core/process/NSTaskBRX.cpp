#include "core/process/NSTaskBRX.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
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
#include <cstring>
#include <vector>

#include "core/process/ThreadBRX.h"
#include "platform/core/process/ChildProcess.h"
#include "platform/core/process/ToolPaths.h"

namespace {

// How often a wait looks at the child's exit and at a kill of its worker.
constexpr int kPollMilliseconds = 10;

const char* const kToolNotFound = "Failed to execute the command was the tool was not found: ";

// A piped output of the child and what has been read of it.
struct Stream {
    int fd = -1;
    QByteArray data;
    bool eof = false;

    // Reads what is there without blocking; marks the end of file.
    void Drain()
    {
        if (eof) return;
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof(buf));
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
    QSocketNotifier outNotifier(out.fd, QSocketNotifier::Read);
    QSocketNotifier errNotifier(err.fd, QSocketNotifier::Read);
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

// Worker or other thread: both streams read together. On a worker this is a yield
// point; a kill ends the child (its process group) and unwinds the worker.
void WaitBlocking(ChildProcess& child, QByteArray& out, QByteArray& err)
{
    auto yieldPoint = [&] {
        if (ThreadBRX::CurrentKillRequested()) {
            child.KillAndReap();
            ThreadBRX::YieldCurrent();
        }
        return true;
    };
    child.ReadBoth(out, err, kPollMilliseconds, yieldPoint);
    // Both outputs have ended; the child normally exits at once.
    if (child.TryReap()) return;
    do {
        yieldPoint();
    } while (!child.WaitFor(kPollMilliseconds));
}

QString PipeFailureText(int error)
{
    return QStringLiteral("Couldn't create a pipe: ") + QString::fromLocal8Bit(strerror(error)) + NSTaskBRX::kLineEnd +
           NSTaskBRX::kLineEnd + QStringLiteral("NSFileHandleOperationException");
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

    ChildProcess::Spec spec;
    spec.program = QFile::encodeName(local);
    spec.arguments.append(spec.program);
    for (const QString& a : ToolArgs) spec.arguments.append(a.toUtf8());
    const QList<QByteArray> environment = ToolPaths::ToolEnvironment();
    spec.environment = &environment;
    // A descriptor we were started with and that is not closed on exec would reach
    // the tool otherwise, with whatever rights we run with.
    spec.closeOtherFds = true;
    ChildProcess child;
    if (const int error = child.Start(spec); error != 0) {
        Fail(child.StartFailedOnPipe() ? PipeFailureText(error) : LaunchFailureText(error));
        return;
    }

    Stream out, err;
    out.fd = child.OutputPipe().Get();
    err.fd = child.ErrorPipe().Get();
    if (OnMainThread()) {
        ::fcntl(out.fd, F_SETFL, ::fcntl(out.fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(err.fd, F_SETFL, ::fcntl(err.fd, F_GETFL) | O_NONBLOCK);
        WaitKeepingInterfaceLive(out, err, child);
    } else {
        WaitBlocking(child, out.data, err.data);
    }

    // A child someone else reaped counts as having failed, never as a success.
    ErrorCode = child.StatusKnown() ? child.ExitCodeOrSignal() : 255;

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
