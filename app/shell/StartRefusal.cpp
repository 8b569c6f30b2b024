#include "app/shell/StartRefusal.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QList>
#include <QMessageBox>
#include <QWindow>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/core/process/UniqueFd.h"
#include "platform/core/values/SystemLog.h"

namespace StartRefusal {

namespace {

// How long the box's process may wait, with nothing to do, for a display that does
// not answer before the box is given up: the whole time it is neither running nor
// waiting to run, in a row, until the box is on the screen. A start that is only
// slow (a busy machine) keeps running and is never given up.
constexpr int kQuietBoundMs = 5000;
// What the box's process writes to the program once the box is on the screen.
constexpr char kShown = 's';
// How often the box's process is looked at while the program waits for that word.
constexpr int kLookMs = 100;

QByteArray AccountHome(uid_t uid)
{
    passwd pw{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return QByteArray(found->pw_dir);
    return {};
}

bool IsFolder(const QByteArray& path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes kShown to the program once, when the box's window is first exposed: the
// display has answered every request on the way and shows the box.
class ShownWatch : public QObject {
public:
    explicit ShownWatch(int fd) : m_fd(fd) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && m_fd.IsOpen()) {
            const auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed()) {
                ssize_t n;
                do n = ::write(m_fd.Get(), &kShown, 1);
                while (n < 0 && errno == EINTR);
                m_fd.Reset();
            }
        }
        return false;
    }

private:
    UniqueFd m_fd;
};

// The box's own process: shows the box until the user closes it, and ends. Never
// returns into the program, whose start this process is a copy of.
[[noreturn]] void ShowBoxAndEnd(const QString& why, const QByteArray& platforms, pid_t program, UniqueFd shown)
{
    // A process group of its own, which the program ends whole when it gives the box
    // up; and the box ends with the program, should that be ended first.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != program) ::_exit(0);
    // The refused home is no place to read or make anything in (fontconfig would make
    // its cache folders there, the missing home with them): the account's own home of
    // the password database, or none. Where XAUTHORITY names no file, the X library
    // reads the display's cookie from that home's .Xauthority, where startx keeps it
    // (an empty XAUTHORITY would name none at all). The account whose rights the
    // process has: a set-id start must not have them write in its invoker's home.
    if (const QByteArray home = AccountHome(::geteuid()); IsFolder(home))
        qputenv("HOME", home);
    else
        qunsetenv("HOME");
    if (qgetenv("XAUTHORITY").isEmpty()) qunsetenv("XAUTHORITY");
    // Set before the application object, which would otherwise add the program's own
    // folder to them.
    QCoreApplication::setLibraryPaths({QLibraryInfo::path(QLibraryInfo::PluginsPath)});
    // Qt reads its configuration (qt.conf) beside the program, and from the working
    // folder, whoever's that is, where it cannot name the program's folder; "/" is
    // the system's. Nothing relative is read after this.
    if (::chdir("/") != 0) ::_exit(0);
    // A display that cannot be reached gives the offscreen platform, and no box,
    // rather than Qt's abort; what Qt says of it, or of anything later, adds nothing
    // to the line the program wrote.
    qputenv("QT_QPA_PLATFORM", platforms + ";offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    int argc = 1;
    char name[] = "Purgelane";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) ::_exit(0);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Purgelane"), QString::fromLatin1(kHeadline),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(why);
    // The reason may quote a path, which must read as it is, never as markup.
    for (QLabel* label : box.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    if (auto* headline = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = headline->font();
        bold.setBold(true);
        headline->setFont(bold);
    }
    box.winId();  // its window, to be watched before it is shown
    ShownWatch watch(shown.Release());
    if (QWindow* window = box.windowHandle()) window->installEventFilter(&watch);
    box.exec();
    ::_exit(0);
}

// The CPU time a process has had so far (clock ticks, all its threads), and whether
// it is running or waiting for a CPU now; nullopt where /proc does not tell.
struct Activity {
    unsigned long long ticks = 0;
    bool running = false;
};

std::optional<Activity> ActivityOf(pid_t pid)
{
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/stat";
    const UniqueFd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsOpen()) return std::nullopt;
    char text[1024];
    ssize_t n;
    do n = ::read(fd.Get(), text, sizeof text - 1);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return std::nullopt;
    // After the name in parentheses (which may hold anything): the state, then ten
    // numbers, then the user and system times.
    const QByteArray stat(text, n);
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 13) return std::nullopt;
    bool userRead = false, systemRead = false;
    const unsigned long long user = fields[11].toULongLong(&userRead);
    const unsigned long long system = fields[12].toULongLong(&systemRead);
    if (!userRead || !systemRead) return std::nullopt;
    return Activity{user + system, fields[0] == "R"};
}

enum class BoxEnd { Shown, EndedWithout, GivenUp };

// Waits for the box's process to say the box is shown, or to end without one. It
// is given up once it has spent kQuietBoundMs in a row neither running nor waiting
// to run, before saying so (or, where /proc does not tell, once that time has
// passed): waiting on a display that does not answer, and never on a busy machine.
BoxEnd AwaitBox(pid_t box, int shown)
{
    int quietMs = 0;
    std::optional<Activity> last = ActivityOf(box);
    for (;;) {
        pollfd watched{shown, POLLIN, 0};
        const int ready = ::poll(&watched, 1, kLookMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return BoxEnd::GivenUp;
        if (ready > 0) {
            char word = 0;
            ssize_t n;
            do n = ::read(shown, &word, 1);
            while (n < 0 && errno == EINTR);
            return n == 1 && word == kShown ? BoxEnd::Shown : BoxEnd::EndedWithout;
        }
        const std::optional<Activity> now = ActivityOf(box);
        const bool active = now && last && (now->running || now->ticks != last->ticks);
        quietMs = active ? 0 : quietMs + kLookMs;
        last = now;
        if (quietMs >= kQuietBoundMs) return BoxEnd::GivenUp;
    }
}

void Reap(pid_t child)
{
    // Where SIGCHLD is ignored the kernel reaps it, and the wait ends with ECHILD.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The box in a process of its own, which the program gives up, with whatever it
// started, when the display does not answer: X and its libraries wait on it for ever.
// Not ChildProcess: there is no program to start, only this one's own code, and the
// program's own path may be the very fault the box tells of.
void ShowBox(const QString& why, const QByteArray& platforms)
{
    UniqueFd shownRead, shownWrite;
    if (!UniqueFd::Pipe(shownRead, shownWrite)) return;
    const pid_t program = ::getpid();
    const pid_t box = ::fork();
    if (box < 0) return;
    if (box == 0) {
        shownRead.Reset();
        // Whatever happens here, this copy never goes on with the program's start.
        try {
            ShowBoxAndEnd(why, platforms, program, std::move(shownWrite));
        } catch (...) {
        }
        ::_exit(0);
    }
    // Also here, so that the group is there to be ended whichever runs first.
    ::setpgid(box, box);
    shownWrite.Reset();
    if (AwaitBox(box, shownRead.Get()) == BoxEnd::GivenUp) {
        ::kill(-box, SIGKILL);
        ::kill(box, SIGKILL);
    }
    // Shown: until the user closes it.
    Reap(box);
}

}  // namespace

QByteArray PlatformsForBox(const QByteArray& platform, const QByteArray& display, const QByteArray& waylandDisplay)
{
    // Qt's own choice where none is asked for.
    const QList<QByteArray> asked = platform.isEmpty() ? QList<QByteArray>{"xcb"} : platform.split(';');
    QList<QByteArray> usable;
    for (const QByteArray& name : asked) {
        const bool named = (name == "xcb" && !display.isEmpty()) || (name == "wayland" && !waylandDisplay.isEmpty());
        if (named && !usable.contains(name)) usable << name;
    }
    return usable.join(';');
}

void Tell(const QString& why)
{
    std::fprintf(stderr, "Purgelane: %s\n", why.toUtf8().constData());
    std::fflush(stderr);
    // The system log names the program itself.
    SystemLog::WriteSystemLog(why);
    const QByteArray platforms =
        PlatformsForBox(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"));
    if (!platforms.isEmpty()) ShowBox(why, platforms);
}

}  // namespace StartRefusal
