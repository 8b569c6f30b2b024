#include "platform/core/auth/Authorization.h"

#include <unistd.h>

#include <QFile>
#include <cstdlib>
#include <mutex>

#include "platform/core/auth/HelperProcess.h"
#include "platform/core/auth/PrivilegedHelper.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "platform/core/values/SystemLog.h"

namespace {

// pid, start time and uid of our process: the race-free way to name it to polkit.
QString ProcessIdentity()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    QByteArray start = "0";
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // The command name may hold blanks and parentheses: count fields after the last ')'.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // Field 22 of the line is the 20th after the name (state is the 3rd field).
        if (fields.size() > 19) start = fields.at(19);
    }
    return QString::number(::getpid()) + "," + QString::fromLatin1(start) + "," + QString::number(::getuid());
}

QString BackendName(Authorization::Backend backend)
{
    switch (backend) {
        case Authorization::Backend::Polkit:
            return QStringLiteral("polkit");
        case Authorization::Backend::AlreadyRoot:
            return QStringLiteral("root");
        case Authorization::Backend::Unprivileged:
            break;
    }
    return QStringLiteral("unprivileged");
}

bool IsExecutable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

std::mutex g_toolsMutex;
QString g_pkcheck = QStringLiteral("/usr/bin/pkcheck");
QString g_pkexec = QStringLiteral("/usr/bin/pkexec");

QString Pkcheck()
{
    std::lock_guard lock(g_toolsMutex);
    return g_pkcheck;
}

QString Pkexec()
{
    std::lock_guard lock(g_toolsMutex);
    return g_pkexec;
}

}  // namespace

void Authorization::SetPolkitToolsForTesting(const QString& pkcheck, const QString& pkexec)
{
    std::lock_guard lock(g_toolsMutex);
    g_pkcheck = pkcheck.isEmpty() ? QStringLiteral("/usr/bin/pkcheck") : pkcheck;
    g_pkexec = pkexec.isEmpty() ? QStringLiteral("/usr/bin/pkexec") : pkexec;
}

Authorization::Backend Authorization::CurrentBackend()
{
    // As root the test back end (and any choice made through the environment) is
    // ignored: it would run whatever program the environment names, as root.
    const QByteArray chosen = EnvironmentTrust::Variable(kBackendVariable);
    if (chosen == "unprivileged") return Backend::Unprivileged;
    if (chosen == "polkit") return Backend::Polkit;
    if (::geteuid() == 0) return Backend::AlreadyRoot;
    return Backend::Polkit;
}

QString Authorization::PrivilegedHelperPath(const QString& bundledHelper)
{
    if (CurrentBackend() == Backend::Unprivileged) return bundledHelper;
    return PrivilegedHelper::InstalledHelperPath();
}

Authorization::Authorization() : m_backend(CurrentBackend()) {}

Authorization::~Authorization()
{
    CloseStream();
}

QString Authorization::Simulation() const
{
    return m_backend == Backend::Unprivileged ? QString::fromLocal8Bit(EnvironmentTrust::Variable(kSimulateVariable))
                                              : QString();
}

bool Authorization::Available() const
{
    switch (m_backend) {
        case Backend::Polkit:
            return IsExecutable(Pkcheck()) && IsExecutable(Pkexec());
        case Backend::AlreadyRoot:
            return true;
        case Backend::Unprivileged:
            break;
    }
    return Simulation() != QLatin1String("unavailable");
}

bool Authorization::NewAuthorization(const QStringList& rights, uint32_t flags)
{
    m_haveReference = true;
    m_authorized = false;
    m_lastError = 0;
    if (!rights.isEmpty()) Authorize(rights, flags);
    return true;
}

bool Authorization::NewAuthorizationFromExternalForm(const QString& form)
{
    m_authorized = false;
    // The form names the back end and the process that obtained the rights; polkit
    // keeps them for that process only, so a form from elsewhere re-creates nothing.
    if (form != BackendName(m_backend) + ":" + ProcessIdentity()) {
        m_haveReference = false;
        m_lastError = kStatusInvalidRef;
        return false;
    }
    m_haveReference = true;
    m_lastError = 0;
    return true;
}

int32_t Authorization::RunPkcheck(bool allowInteraction) const
{
    QStringList args{"--action-id", QString::fromLatin1(kActionId), "--process", ProcessIdentity()};
    if (allowInteraction) args << "--allow-user-interaction";
    HelperProcess pkcheck;
    if (!pkcheck.Start(Pkcheck(), args)) return kStatusInternal;
    // The answer may wait for the user; its details on standard output are not needed.
    while (!pkcheck.AtEnd()) pkcheck.Read(4096);
    const std::optional<int> status = pkcheck.WaitForExit(10000);
    if (!status) return kStatusInternal;
    switch (*status) {
        case 0:
            return 0;
        case 1:
            return kStatusDenied;
        case 2:
            return kStatusInteractionNotAllowed;
        case 3:
            return kStatusCanceled;
        default:
            return kStatusInternal;
    }
}

void Authorization::Authorize(const QStringList& rights, uint32_t flags)
{
    (void)rights;  // every right of ours is the one polkit action
    m_authorized = false;
    if (!m_haveReference) {
        m_lastError = kStatusInvalidRef;
        return;
    }
    const bool interaction = (flags & kFlagInteractionAllowed) != 0;
    switch (m_backend) {
        case Backend::Polkit:
            m_lastError = Available() ? RunPkcheck(interaction) : kStatusInternal;
            break;
        case Backend::AlreadyRoot:
            m_lastError = ::geteuid() == 0 ? 0 : kStatusDenied;
            break;
        case Backend::Unprivileged: {
            const QString simulate = Simulation();
            if (simulate == QLatin1String("cancel"))
                m_lastError = interaction ? kStatusCanceled : kStatusInteractionNotAllowed;
            else if (simulate == QLatin1String("refuse"))
                m_lastError = kStatusDenied;
            else if (simulate == QLatin1String("unavailable"))
                m_lastError = kStatusInternal;
            else
                m_lastError = 0;
            break;
        }
    }
    m_authorized = m_lastError == 0;
}

void Authorization::SimpleAuthorize()
{
    Authorize({}, kFlagInteractionAllowed | kFlagExtendRights);
}

QString Authorization::ExternalForm() const
{
    if (!m_authorized) return {};
    return BackendName(m_backend) + ":" + ProcessIdentity();
}

void Authorization::Execute(const QString& toolPath, const QStringList& arguments, bool openStream)
{
    CloseStream();
    if (!m_authorized) {
        m_lastError = kStatusInvalidRef;
        return;
    }
    if (Simulation() == QLatin1String("execute-fail")) {
        m_lastError = kStatusToolExecuteFailure;
        return;
    }
    QString program = toolPath;
    QStringList args = arguments;
    std::optional<QStringList> env;
    if (m_backend != Backend::Unprivileged) {
        QString why;
        if (!PrivilegedHelper::IsTrustedForAdministrator(toolPath, &why)) {
            SystemLog::WriteSystemLog("Refused to run a program with administrator rights: " + why);
            m_lastError = kStatusToolExecuteFailure;
            return;
        }
    }
    if (m_backend == Backend::Polkit) {
        // pkexec asks polkit about us (its parent), whose kept rights cover the action
        // whose program this is; it never asks on a terminal of its own.
        args.prepend(toolPath);
        args.prepend(QStringLiteral("--disable-internal-agent"));
        program = Pkexec();
    } else if (m_backend == Backend::AlreadyRoot) {
        // A known environment, as pkexec would give it.
        env = QStringList{QStringLiteral("PATH=/usr/sbin:/usr/bin:/sbin:/bin")};
        for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES"})
            if (const char* value = std::getenv(name)) env->append(QString::fromLatin1(name) + "=" + value);
    }

    m_process = std::make_unique<HelperProcess>();
    if (!m_process->Start(program, args, env)) {
        m_process.reset();
        m_lastError = kStatusToolExecuteFailure;
        return;
    }
    m_lastError = 0;
    if (!openStream) m_process->Close(false);
}

QByteArray Authorization::ReadStream(int count)
{
    return m_process ? m_process->Read(count) : QByteArray();
}

bool Authorization::EOFStream()
{
    return !m_process || m_process->AtEnd();
}

void Authorization::MakeStreamAsyncron()
{
    if (m_process) m_process->SetNonBlocking();
}

int64_t Authorization::BytesRead() const
{
    return m_process ? m_process->BytesRead() : 0;
}

int Authorization::StreamFd() const
{
    return m_process ? m_process->OutputFd() : -1;
}

std::optional<int32_t> Authorization::ToolExitStatus(int timeoutMs)
{
    if (!m_process) return std::nullopt;
    const std::optional<int> status = m_process->WaitForExit(timeoutMs);
    if (!status) return std::nullopt;
    if (m_backend == Backend::Polkit && m_process->BytesRead() == 0) {
        // pkexec's own answers when it did not run the program at all.
        if (*status == 126) return kStatusCanceled;
        if (*status == 127) return kStatusDenied;
    }
    return *status;
}

void Authorization::CloseStream()
{
    if (!m_process) return;
    // A program we started as ourselves (or as root, being root) may be told to stop;
    // one that pkexec made root cannot, and ends at its next write instead.
    m_process->Close(m_backend != Backend::Polkit);
    m_process.reset();
}

void Authorization::Close()
{
    CloseStream();
    m_authorized = false;
    m_haveReference = false;
}
