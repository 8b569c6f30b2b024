#include "tests/app/RealStart.h"

#include <unistd.h>

#include <QProcess>

namespace realstart {

namespace {

int Run(const QStringList& command, const QProcessEnvironment& env, QString* output)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory("/");
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(command.first(), command.mid(1));
    const bool ended = p.waitForFinished(240000);
    if (output) *output = QString::fromUtf8(p.readAll());
    if (!ended) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace

QString ProgramPath()
{
    return QStringLiteral(PURGELANE_APP_DIR "/Contents/MacOS/Purgelane");
}

int RunAsUser(const QString& program, const QStringList& arguments, const QProcessEnvironment& env, QString* output)
{
    QStringList command{program};
    if (::geteuid() == 0)
        command = QStringList{"/usr/bin/setpriv", "--reuid=" + QString::number(kOtherUser),
                              "--regid=" + QString::number(kOtherUser), "--clear-groups", program};
    return Run(command + arguments, env, output);
}

int RunAsRootWithHome(const QString& rootHome, const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& env, QString* output)
{
    return Run(QStringList{QStringLiteral(PURGELANE_IN_PRIVATE_ROOT_HOME), rootHome, program} + arguments, env, output);
}

}  // namespace realstart
