#include "platform/core/auth/HelperProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <QFile>

namespace {

void SleepMs(int ms)
{
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace

HelperProcess::~HelperProcess()
{
    Close(false);
}

bool HelperProcess::Start(const QString& program, const QStringList& arguments, const std::optional<QStringList>& env)
{
    if (m_child.Started()) return false;
    m_launchErrno = 0;

    ChildProcess::Spec spec;
    spec.program = QFile::encodeName(program);
    spec.arguments.append(spec.program);
    for (const QString& a : arguments) spec.arguments.append(a.toUtf8());
    QList<QByteArray> environment;
    if (env) {
        for (const QString& e : *env) environment.append(e.toUtf8());
        spec.environment = &environment;
    }
    // Standard input is empty, standard error is ours, and nothing else of ours
    // reaches the program. A group of its own, so that a stop reaches the tool it
    // is running too.
    spec.input = ChildProcess::Input::Empty;
    spec.error = ChildProcess::Output::Inherit;
    spec.closeOtherFds = true;
    spec.ownProcessGroup = true;
    // We read only at each poll (every 0.05 s): room for a long run of messages keeps
    // the program from waiting on us in between. Where the system refuses, the
    // standard size serves.
    spec.outputPipeSize = 1 << 20;
    if (const int error = m_child.Start(spec); error != 0) {
        m_launchErrno = error;
        return false;
    }
    m_atEnd = false;
    m_bytesRead = 0;
    return true;
}

QByteArray HelperProcess::Read(int maxBytes)
{
    QByteArray chunk;
    const int fd = m_child.OutputPipe().Get();
    if (fd < 0 || m_atEnd || maxBytes <= 0) return chunk;
    chunk.resize(maxBytes);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), static_cast<size_t>(maxBytes));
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
    const int fd = m_child.OutputPipe().Get();
    if (fd < 0) return;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    m_nonBlocking = true;
}

std::optional<int> HelperProcess::WaitForExit(int timeoutMs)
{
    if (!m_child.Started()) return std::nullopt;
    int waited = 0;
    while (!m_child.TryReap()) {
        if (waited >= timeoutMs) return std::nullopt;
        SleepMs(2);
        waited += 2;
    }
    // A status someone else took (or that we let go of) is lost.
    if (!m_child.StatusKnown()) return -1;
    const int status = m_child.WaitStatus();
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1;
}

void HelperProcess::Close(bool terminate)
{
    m_child.OutputPipe().Reset();
    if (!m_child.Started() || m_child.Reaped()) return;
    if (WaitForExit(0)) return;
    // The program and the tool it runs; fails harmlessly for a program that runs as
    // another user, which ends at its next write instead.
    if (terminate) ::kill(-m_child.Pid(), SIGTERM);
    m_child.ReapInBackground();
}
