#include "services/bugreport/CrashHandling.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMetaObject>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "buildinfo/BuildInfo.h"
#include "core/files/FolderItemExtension.h"
#include "core/process/ThreadBRX.h"
#include "platform/core/values/SystemPaths.h"
#include "services/bugreport/BugReporter.h"

namespace BugReporter {

namespace {

// Everything the signal handler uses is prepared at installation: it may only call
// async-signal-safe functions and touch memory that exists already.
struct SignalLogPlan {
    std::vector<QByteArray> foldersToMake;  // Library, Logs, DiagnosticReports
    QByteArray path;
    QByteArray header;
};

bool g_installed = false;
SignalLogPlan* g_plan = nullptr;  // lives for the rest of the process
volatile sig_atomic_t g_inSignalHandler = 0;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void writeAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
}

void writeText(int fd, const char* text)
{
    writeAll(fd, text, std::strlen(text));
}

const char* signalName(int sig)
{
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

// Creates the crash log exclusively (never through a link) and returns its
// descriptor, or -1. Async-signal-safe.
int openCrashLog()
{
    if (!g_plan) return -1;
    for (const QByteArray& folder : g_plan->foldersToMake) ::mkdir(folder.constData(), 0700);
    return ::open(g_plan->path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void onFatalSignal(int sig)
{
    if (!g_inSignalHandler) {
        g_inSignalHandler = 1;
        const int fd = openCrashLog();
        if (fd >= 0) {
            writeAll(fd, g_plan->header.constData(), static_cast<size_t>(g_plan->header.size()));
            writeText(fd, "Exception Type:  ");
            writeText(fd, signalName(sig));
            writeText(fd, "\n\nThread backtrace:\n");
            void* frames[64];
            const int count = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, count, fd);
            ::close(fd);
        }
    }
    // Die of the signal itself, as the process would have without us.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

bool onMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// A failure on a thread that cannot show the crash window: the crash report goes
// into a crash log for the next start.
void writeTerminateLog(std::exception_ptr exception)
{
    const int fd = openCrashLog();
    if (fd < 0) return;
    const QByteArray text = g_plan->header + "Exception Type:  std::terminate on a background thread\n\n" +
                            CrashReportText(exception).toUtf8() + '\n';
    writeAll(fd, text.constData(), static_cast<size_t>(text.size()));
    ::close(fd);
}

[[noreturn]] void onTerminate()
{
    std::exception_ptr exception = std::current_exception();
    if (onMainThread()) HandleUnhandledException(exception);
    if (!g_inSignalHandler) {
        g_inSignalHandler = 1;  // the abort below must not write a second log
        writeTerminateLog(exception);
    }
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
}

SignalLogPlan* makePlan()
{
    auto* plan = new SignalLogPlan;
    const FolderItem home = FolderItemExtension::HomeFolder();
    if (home.isNull()) return plan;
    const QByteArray library = home.nativePath() + "/Library";
    const QByteArray logs = library + "/Logs";
    const QByteArray reports = logs + "/DiagnosticReports";
    // As root, only through folders of root's own (decided now: nobody else can
    // change those later); otherwise the crash goes unlogged.
    if (!SystemPaths::MayWriteIn(QFile::decodeName(reports))) return plan;
    plan->foldersToMake = {library, logs, reports};
    const QDateTime startedAt = QDateTime::currentDateTime();
    const QString stamp = startedAt.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    plan->path = reports + "/" + QByteArray(PURGELANE_BUNDLE_NAME) + "_" + stamp.toLatin1() + "_" +
                 QByteArray::number(static_cast<qint64>(::getpid())) + ".crash";
    plan->header = QByteArray("Process:         ") + PURGELANE_BUNDLE_NAME + " [" +
                   QByteArray::number(static_cast<qint64>(::getpid())) + "]\n" +
                   "Identifier:      " + PURGELANE_BUNDLE_ID + "\n" + "Version:         " + PURGELANE_VERSION + " (" +
                   PURGELANE_BUILD_NUMBER + ")\n" + "Date/Time:       " + startedAt.toString(Qt::ISODate).toLatin1() +
                   "\n";
    return plan;
}

}  // namespace

QString SignalCrashLogPath()
{
    return g_plan ? QFile::decodeName(g_plan->path) : QString();
}

void EndProcessAfterCrash()
{
    std::fflush(nullptr);
    ::_exit(1);
}

void HandleUnhandledException(std::exception_ptr exception)
{
    HandleCrash(exception);
    EndProcessAfterCrash();
}

void InstallCrashHandling()
{
    if (g_installed) return;
    g_installed = true;
    g_plan = makePlan();

    // Load the unwinder now: its first use may allocate, which a signal handler must not.
    // One frame is enough to load it; more would only look up this program's frames early.
    void* warm[1];
    ::backtrace(warm, 1);

    // A stack of its own, so a stack overflow still reaches the handler.
    // Zero-initialised static storage: its pages are only touched when the stack is used.
    alignas(64) static char altStack[65536];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    if (static_cast<size_t>(SIGSTKSZ) > ss.ss_size) {
        static std::vector<char> larger(SIGSTKSZ);
        ss.ss_sp = larger.data();
        ss.ss_size = larger.size();
    }
    ::sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    for (int sig : kFatalSignals) ::sigaction(sig, &sa, nullptr);

    std::set_terminate(onTerminate);

    // A worker's escaped exception is shown like one of the main thread.
    ThreadBRX::SetUnhandledExceptionHandler([](std::exception_ptr exception) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            std::rethrow_exception(exception);
        }
        QMetaObject::invokeMethod(
            app, [exception] { HandleUnhandledException(exception); }, Qt::QueuedConnection);
    });
}

}  // namespace BugReporter
