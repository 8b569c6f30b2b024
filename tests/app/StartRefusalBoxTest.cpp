// A start that stops before the application is made says why on standard error and,
// on a display the user sees, in a message box as well: started from a desktop's
// menu, the program otherwise only did not appear. The box waits for the user and the
// start still ends with 1; where the display cannot be reached there is only the
// line, and never Qt's abort, and a display that never answers is given up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "tests/app/FakeXServer.h"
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

// The user the tests start the program as: kOtherUser when we are root, else
// ourselves.
uid_t ProgramsUser()
{
    return ::geteuid() == 0 ? realstart::kOtherUser : ::geteuid();
}

// How the program is started, with a home that is refused.
struct Refused {
    QString display;
    QString runtime;
    // Run inside: the program follows it on the command line.
    QStringList around = {};
    QString home = QStringLiteral("/nonexistent-purgelane/../home");
    // Further variables ("NAME=value").
    QStringList more = {};
};

// The program as ProgramsUser, on the display.
void StartRefused(QProcess& program, const Refused& start)
{
    QProcessEnvironment env;
    env.insert("PATH", "/usr/sbin:/usr/bin:/sbin:/bin");
    env.insert("HOME", start.home);
    env.insert("DISPLAY", start.display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_RUNTIME_DIR", start.runtime);
    for (const QString& entry : start.more) env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory("/");
    QStringList command = start.around;
    if (::geteuid() == 0) {
        const gid_t group = realstart::GroupOf(realstart::kOtherUser);
        command << "/usr/bin/setpriv"
                << "--reuid=" + QString::number(realstart::kOtherUser)
                << "--regid=" + QString::number(group == gid_t(-1) ? realstart::kOtherUser : group) << "--clear-groups";
    }
    command << realstart::ProgramPath();
    program.start(command.first(), command.mid(1));
}

// An X server of its own on a free display, which takes the local clients access
// lets in ("-ac": every one; "-auth", a file: those that offer its cookie).
class OwnXServer {
public:
    explicit OwnXServer(const QStringList& access = {"-ac"})
    {
        m_server.start("Xvfb", QStringList{"-displayfd", "1"} + access +
                                   QStringList{"-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        if (!m_server.waitForStarted(realstart::kHangBoundMs)) return;
        while (!m_server.canReadLine() && m_server.state() == QProcess::Running)
            m_server.waitForReadyRead(realstart::kHangBoundMs);
        const QByteArray number = m_server.readLine().trimmed();
        if (!number.isEmpty()) {
            m_number = number.toInt();
            m_display = ":" + QString::fromLatin1(number);
        }
    }
    ~OwnXServer()
    {
        m_server.terminate();
        m_server.waitForFinished(realstart::kHangBoundMs);
    }
    QString Display() const { return m_display; }
    int Number() const { return m_number; }

private:
    QProcess m_server;
    QString m_display;
    int m_number = -1;
};

QString Tool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// A folder for the run's XDG_RUNTIME_DIR, the program's user's own.
class RuntimeFolder {
public:
    RuntimeFolder()
    {
        EXPECT_TRUE(m_dir.isValid());
        if (::geteuid() == 0) {
            EXPECT_EQ(
                ::chown(QFile::encodeName(m_dir.path()).constData(), realstart::kOtherUser, realstart::kOtherUser), 0);
        }
    }
    QString Path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir{QStringLiteral("/tmp/purgelane-refusal-XXXXXX")};
};

// Waits for the box on display, where the X clients of the test offer the cookie in
// xauthority ("" for none); then closes it with Return, and the start ends with 1,
// having said why (the line of a home that leads nowhere unless told).
void TheBoxComesAndCloses(QProcess& program, const QString& display, const QString& xauthority = {},
                          const QByteArray& why = kWhy)
{
    const QString xdotool = Tool("xdotool");
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is missing (scripts/setup installs it)";
    QProcessEnvironment onTheDisplay;
    onTheDisplay.insert("DISPLAY", display);
    if (!xauthority.isEmpty()) onTheDisplay.insert("XAUTHORITY", xauthority);
    QProcess search;
    search.setProcessEnvironment(onTheDisplay);
    // Once it is mapped: a key pressed before goes nowhere.
    search.start(xdotool, {"search", "--sync", "--onlyvisible", "--name", "^Purgelane$"});
    UntilOneEnds(program, search);
    ASSERT_EQ(search.state(), QProcess::NotRunning)
        << "the program ended, and no box came: " << program.readAll().toStdString();
    const QByteArray window = search.readAllStandardOutput().split('\n').value(0);
    ASSERT_FALSE(window.isEmpty()) << search.readAllStandardError().toStdString();
    // The line is said before the box, which waits for the user.
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_TRUE(program.readAllStandardError().contains(why));

    QProcess press;
    press.setProcessEnvironment(onTheDisplay);
    press.start(xdotool, {"windowfocus", "--sync", QString::fromLatin1(window), "key", "Return"});
    ASSERT_TRUE(press.waitForFinished(realstart::kHangBoundMs));
    ASSERT_TRUE(program.waitForFinished(realstart::kHangBoundMs))
        << "the box did not close on Return: " << press.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
}

TEST(StartRefusalBox, AStartThatStopsSaysWhyInABoxOnTheUsersDisplay)
{
    ASSERT_FALSE(Tool("Xvfb").isEmpty()) << "Xvfb is missing (scripts/setup installs xvfb)";
    const RuntimeFolder runtime;
    const OwnXServer server;
    ASSERT_FALSE(server.Display().isEmpty()) << "Xvfb gave no display";

    QProcess program;
    StartRefused(program, {.display = server.Display(), .runtime = runtime.Path()});
    ASSERT_TRUE(program.waitForStarted(realstart::kHangBoundMs));
    TheBoxComesAndCloses(program, server.Display());

    // A display that cannot be reached: the line alone, and the same end.
    QProcess unreached;
    StartRefused(unreached, {.display = QStringLiteral(":65000"), .runtime = runtime.Path()});
    ASSERT_TRUE(unreached.waitForFinished(realstart::kHangBoundMs));
    EXPECT_EQ(unreached.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(unreached.exitCode(), 1);
    EXPECT_TRUE(unreached.readAllStandardError().contains(kWhy));
}

// A display that takes the connection and never answers held the start in the X
// library for ever: the box is given up, and the start ends with its line and 1.
TEST(StartRefusalBox, ADisplayThatNeverAnswersDoesNotHoldTheStart)
{
    const RuntimeFolder runtime;
    const realstart::FakeXServer server(realstart::FakeXServer::Answer::Never);
    ASSERT_TRUE(server.Listening());
    QProcess program;
    StartRefused(program, {.display = server.DisplayName(), .runtime = runtime.Path()});
    ASSERT_TRUE(program.waitForStarted(realstart::kHangBoundMs));
    // Only a start that waits on the display for ever reaches this.
    constexpr int kHangBoundMs = 60000;
    const bool ended = program.waitForFinished(kHangBoundMs);
    if (!ended) {
        program.kill();
        program.waitForFinished(realstart::kHangBoundMs);
    }
    ASSERT_TRUE(ended) << "the start waited on the display";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.readAllStandardError().contains(kWhy));
    EXPECT_FALSE(server.Offers().isEmpty()) << "the box never asked the display";
}

// The password database of this machine with user's home replaced by home (a line
// of its own added where it has none).
QByteArray PasswdWithHome(uid_t user, const QByteArray& home)
{
    QFile file(QStringLiteral("/etc/passwd"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    bool replaced = false;
    for (QByteArray& line : lines) {
        QList<QByteArray> fields = line.split(':');
        if (fields.size() != 7 || fields[2] != QByteArray::number(user)) continue;
        fields[5] = home;
        line = fields.join(':');
        replaced = true;
    }
    lines.removeAll(QByteArray());
    if (!replaced)
        lines << "purgelane-box:x:" + QByteArray::number(user) + ":" + QByteArray::number(::getegid()) + "::" + home +
                     ":/bin/sh";
    return lines.join('\n') + '\n';
}

// A font file of the system's, to be copied into a font folder of the test's own;
// "" when there is none.
QString AFontFile()
{
    QDirIterator fonts(QStringLiteral("/usr/share/fonts"), {QStringLiteral("*.ttf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    return fonts.hasNext() ? fonts.next() : QString();
}

// A user who starts X with startx keeps its cookie in his own home's .Xauthority and
// sets no XAUTHORITY: the box of a start whose HOME is refused takes the cookie from
// the account's home of the password database, where it looked in the refused HOME
// and the display turned it away. Nor does the box make the missing HOME: fontconfig
// made it, with its cache folders, for a font folder whose cache it had to write.
TEST(StartRefusalBox, TheBoxTakesTheCookieFromTheAccountsOwnHome)
{
    ASSERT_FALSE(Tool("Xvfb").isEmpty()) << "Xvfb is missing (scripts/setup installs xvfb)";
    const RuntimeFolder runtime;
    QTemporaryDir dir(QStringLiteral("/tmp/purgelane-cookie-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QByteArray d = QFile::encodeName(dir.path());
    const QByteArray cookie = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const auto write = [](const QByteArray& path, const QByteArray& bytes) {
        QFile file(QFile::decodeName(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
        ASSERT_TRUE(file.flush());
        file.close();
        ASSERT_EQ(file.error(), QFileDevice::NoError);
    };
    // The server's own file: it reads each entry's cookie whatever its display.
    write(d + "/server-auth", realstart::XAuthorityEntry(0, cookie));
    const OwnXServer server({"-auth", QFile::decodeName(d + "/server-auth")});
    ASSERT_FALSE(server.Display().isEmpty()) << "Xvfb gave no display";
    const QByteArray entry = realstart::XAuthorityEntry(server.Number(), cookie);
    write(d + "/test-auth", entry);

    const QByteArray home = d + "/account-home";
    ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
    write(home + "/.Xauthority", entry);
    const uid_t user = ProgramsUser();
    for (const QByteArray& path : {home, home + "/.Xauthority"})
        ASSERT_EQ(::chown(path.constData(), user, gid_t(-1)), 0);
    write(d + "/passwd", PasswdWithHome(user, home));
    // A font folder with no cache of fontconfig's, which it caches in the home.
    const QString font = AFontFile();
    ASSERT_FALSE(font.isEmpty()) << "no font in /usr/share/fonts";
    ASSERT_EQ(::mkdir((d + "/fonts").constData(), 0755), 0);
    ASSERT_TRUE(QFile::copy(font, QFile::decodeName(d + "/fonts/font.ttf")));
    write(d + "/fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + d +
                                 "/fonts</dir>\n  <cachedir prefix=\"xdg\">fontconfig</cachedir>\n</fontconfig>\n");
    // The refused HOME is missing where the program's user could make it.
    ASSERT_EQ(::chmod(d.constData(), 0755), 0);
    ASSERT_EQ(::chown(d.constData(), user, gid_t(-1)), 0);
    const QByteArray refusedHome = d + "/home";
    const QStringList around{QStringLiteral(PURGELANE_WITH_PASSWD), QFile::decodeName(d + "/passwd")};
    QProcess check;
    check.start(around.first(), around.mid(1) + QStringList{"/bin/true"});
    ASSERT_TRUE(check.waitForFinished(realstart::kHangBoundMs));
    if (check.exitCode() == realstart::kNoPrivateRootHome)
        GTEST_SKIP() << "no mount namespace of our own here: " << check.readAllStandardError().toStdString();
    ASSERT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();

    QProcess program;
    StartRefused(program, {.display = server.Display(),
                           .runtime = runtime.Path(),
                           .around = around,
                           .home = QFile::decodeName(refusedHome),
                           .more = {"FONTCONFIG_FILE=" + QFile::decodeName(d + "/fonts.conf")}});
    ASSERT_TRUE(program.waitForStarted(realstart::kHangBoundMs));
    TheBoxComesAndCloses(
        program, server.Display(), QFile::decodeName(d + "/test-auth"),
        "Purgelane: HOME names no folder that can be reached (\"" + refusedHome + "\": No such file or directory)");
    struct stat st {};
    EXPECT_NE(::lstat(refusedHome.constData(), &st), 0) << "the refused home was made";
}

}  // namespace
