#include "tests/app/RealStart.h"

#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <sys/wait.h>

#include <QElapsedTimer>
#include <QProcess>

#include "platform/core/process/ChildProcess.h"

namespace realstart {

namespace {

int Run(const QStringList& command, const QProcessEnvironment& env, QString* output, int boundMs)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory("/");
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A start that cannot reach its display aborts; as root its core file would land
    // in the working folder, the system's root.
    p.setChildProcessModifier([] {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    });
    p.start(command.first(), command.mid(1));
    const bool ended = p.waitForFinished(boundMs);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    if (output) *output = QString::fromUtf8(p.readAll());
    if (!ended) return kHung;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace

gid_t GroupOf(uid_t user)
{
    const passwd* account = ::getpwuid(user);
    return account ? account->pw_gid : static_cast<gid_t>(-1);
}

QString ProgramPath()
{
    return QStringLiteral(PURGELANE_APP_DIR "/Contents/MacOS/Purgelane");
}

int RunAsUser(const QString& program, const QStringList& arguments, const QProcessEnvironment& env, QString* output,
              int boundMs)
{
    QStringList command{program};
    if (::geteuid() == 0) {
        const gid_t group = GroupOf(kOtherUser);
        command = QStringList{"/usr/bin/setpriv", "--reuid=" + QString::number(kOtherUser),
                              "--regid=" + QString::number(group == static_cast<gid_t>(-1) ? kOtherUser : group),
                              "--clear-groups", program};
    }
    return Run(command + arguments, env, output, boundMs);
}

namespace {

// Runs command (the program's path first, then its whole argument vector) with
// environment until it ends, or until boundMs have passed; as RunAsUserWithBytes.
int RunCommand(const QList<QByteArray>& command, const QList<QByteArray>& environment, QByteArray* output, int boundMs)
{
    ChildProcess::Spec spec;
    spec.program = command.first();
    spec.arguments = command;
    spec.environment = &environment;
    spec.input = ChildProcess::Input::Empty;
    ChildProcess child;
    if (child.Start(spec) != 0) return -1;
    QElapsedTimer clock;
    clock.start();
    QByteArray out, err;
    const ChildProcess::ReadEnd end = child.ReadBoth(out, err, 1000, [&] { return clock.elapsed() < boundMs; });
    if (output) *output = out + err;
    if (end != ChildProcess::ReadEnd::Ended) return kHung;  // killed and reaped as the child goes
    child.Wait();
    return child.ExitCodeOrSignal() >= 0 && WIFEXITED(child.WaitStatus()) ? WEXITSTATUS(child.WaitStatus()) : -1;
}

QList<QByteArray> AsUser(uid_t user)
{
    if (::geteuid() != 0) return {};
    const gid_t group = GroupOf(user);
    return {"/usr/bin/setpriv", "--reuid=" + QByteArray::number(user),
            "--regid=" + QByteArray::number(group == static_cast<gid_t>(-1) ? user : group), "--clear-groups"};
}

// A mount namespace of its own, in which /proc is an empty folder, around what
// follows; 125 when the folder cannot be put there. Root makes it; an ordinary user
// as root of a user namespace of his own, where he stays himself to the world.
QList<QByteArray> WithoutProc()
{
    QList<QByteArray> command{"/usr/bin/unshare"};
    if (::geteuid() != 0) command << "--map-root-user";
    command << "--mount"
            << "--propagation"
            << "private"
            << "/bin/sh"
            << "-c"
            << "mount -t tmpfs none /proc 2>/dev/null || exit 125; exec \"$@\""
            << "sh";
    return command;
}

}  // namespace

int RunAsUserWithBytes(const QByteArray& program, const QList<QByteArray>& arguments,
                       const QList<QByteArray>& environment, QByteArray* output, uid_t user, int boundMs,
                       const QByteArray& workingFolder)
{
    // By default in "/", where nobody but root may write: a start that aborts leaves
    // no core file behind.
    return RunCommand(
        QList<QByteArray>{"/usr/bin/env", "-C", workingFolder} + AsUser(user) + QList{program} + arguments, environment,
        output, boundMs);
}

int RunWithoutProc(const QByteArray& program, const QList<QByteArray>& arguments, const QList<QByteArray>& environment,
                   QByteArray* output, int boundMs)
{
    const QList<QByteArray> around = QList<QByteArray>{"/usr/bin/env", "-C", "/"} + WithoutProc();
    if (RunCommand(around + QList<QByteArray>{"/bin/true"}, environment, nullptr, boundMs) != 0)
        return kNoPrivateRootHome;
    // Inside, as root only: an ordinary user is root of his own namespace there.
    return RunCommand(
        around + (::geteuid() == 0 ? AsUser(kOtherUser) : QList<QByteArray>{}) + QList{program} + arguments,
        environment, output, boundMs);
}

int RunAsRootWithHome(const QString& rootHome, const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& env, QString* output, int boundMs, std::optional<uid_t> loginUid)
{
    QStringList command{QStringLiteral(PURGELANE_IN_PRIVATE_ROOT_HOME)};
    if (loginUid) command << QStringLiteral("--loginuid") << QString::number(*loginUid);
    return Run(command + QStringList{rootHome, program} + arguments, env, output, boundMs);
}

}  // namespace realstart
