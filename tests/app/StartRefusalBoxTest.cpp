// A start that stops before the application is made says why on standard error and,
// on a display the user sees, in a message box as well: started from a desktop's
// menu, the program otherwise only did not appear. The box waits for the user and the
// start still ends with 1; where the display cannot be reached there is only the
// line, and never Qt's abort.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "tests/app/RealStart.h"

namespace {

constexpr const char* kWhy =
    "Purgelane: HOME names no folder that can be reached (\"/nonexistent-purgelane/..\": No such file or directory)";

// Runs the event loop until one of the processes has finished, or only a hang would
// keep it going.
void UntilOneEnds(QProcess& first, QProcess& second)
{
    QEventLoop loop;
    QObject::connect(&first, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&second, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(realstart::kHangBoundMs, &loop, &QEventLoop::quit);
    if (first.state() != QProcess::NotRunning && second.state() != QProcess::NotRunning) loop.exec();
}

// The program as the user the tests start it as (kOtherUser when we are root), with
// a home that leads nowhere, on display.
void StartRefused(QProcess& program, const QString& display, const QString& runtime)
{
    QProcessEnvironment env;
    env.insert("PATH", "/usr/sbin:/usr/bin:/sbin:/bin");
    env.insert("HOME", "/nonexistent-purgelane/../home");
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_RUNTIME_DIR", runtime);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory("/");
    QStringList command{realstart::ProgramPath()};
    if (::geteuid() == 0) {
        const gid_t group = realstart::GroupOf(realstart::kOtherUser);
        command = QStringList{"/usr/bin/setpriv", "--reuid=" + QString::number(realstart::kOtherUser),
                              "--regid=" + QString::number(group == gid_t(-1) ? realstart::kOtherUser : group),
                              "--clear-groups"} +
                  command;
    }
    program.start(command.first(), command.mid(1));
}

// An X server of its own on a free display, which takes every local client: the
// program runs as another user than the one who holds its cookie.
class OwnXServer {
public:
    OwnXServer()
    {
        m_server.start("Xvfb", {"-displayfd", "1", "-ac", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        if (!m_server.waitForStarted(realstart::kHangBoundMs)) return;
        while (!m_server.canReadLine() && m_server.state() == QProcess::Running)
            m_server.waitForReadyRead(realstart::kHangBoundMs);
        const QByteArray number = m_server.readLine().trimmed();
        if (!number.isEmpty()) m_display = ":" + QString::fromLatin1(number);
    }
    ~OwnXServer()
    {
        m_server.terminate();
        m_server.waitForFinished(realstart::kHangBoundMs);
    }
    QString Display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

QString Tool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

TEST(StartRefusalBox, AStartThatStopsSaysWhyInABoxOnTheUsersDisplay)
{
    ASSERT_FALSE(Tool("Xvfb").isEmpty()) << "Xvfb is missing (scripts/setup installs xvfb)";
    const QString xdotool = Tool("xdotool");
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is missing (scripts/setup installs it)";
    QTemporaryDir runtime(QStringLiteral("/tmp/purgelane-refusal-XXXXXX"));
    ASSERT_TRUE(runtime.isValid());
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(runtime.path()).constData(), realstart::kOtherUser, realstart::kOtherUser),
                  0);
    }
    const OwnXServer server;
    ASSERT_FALSE(server.Display().isEmpty()) << "Xvfb gave no display";

    QProcess program;
    StartRefused(program, server.Display(), runtime.path());
    ASSERT_TRUE(program.waitForStarted(realstart::kHangBoundMs));
    QProcessEnvironment onTheDisplay;
    onTheDisplay.insert("DISPLAY", server.Display());
    QProcess search;
    search.setProcessEnvironment(onTheDisplay);
    search.start(xdotool, {"search", "--sync", "--name", "^Purgelane$"});
    UntilOneEnds(program, search);
    ASSERT_EQ(search.state(), QProcess::NotRunning)
        << "the program ended, and no box came: " << program.readAll().toStdString();
    const QByteArray window = search.readAllStandardOutput().split('\n').value(0);
    ASSERT_FALSE(window.isEmpty());
    // The line is said before the box, which waits for the user.
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_TRUE(program.readAllStandardError().contains(kWhy));

    QProcess press;
    press.setProcessEnvironment(onTheDisplay);
    press.start(xdotool, {"windowfocus", "--sync", QString::fromLatin1(window), "key", "Return"});
    ASSERT_TRUE(press.waitForFinished(realstart::kHangBoundMs));
    ASSERT_TRUE(program.waitForFinished(realstart::kHangBoundMs)) << "the box did not close on Return";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);

    // A display that cannot be reached: the line alone, and the same end.
    QProcess unreached;
    StartRefused(unreached, QStringLiteral(":65000"), runtime.path());
    ASSERT_TRUE(unreached.waitForFinished(realstart::kHangBoundMs));
    EXPECT_EQ(unreached.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(unreached.exitCode(), 1);
    EXPECT_TRUE(unreached.readAllStandardError().contains(kWhy));
}

}  // namespace
