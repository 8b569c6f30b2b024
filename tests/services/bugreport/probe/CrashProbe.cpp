// A small application that fails on purpose, started by the crash-handling tests
// as a second process: its QApplication hands exceptions of event handlers to the
// crash handler the way the real application does.
//
//   crash_probe throw | twice | worker | signal | thread
//
// Output (standard output, one line each):
//   "prefs <base64 of the preferences file>"         after start-up
//   "window <title>|<style>|<crash-log lines 1, 3>"  when the crash window is shown
//   "second raised"                                  (twice) a second exception is on its way
//   "dismissed"                                      the test hook closes the crash window
//   "quit normally"                                  the event loop ended without a crash
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "core/process/ThreadBRX.h"
#include "core/refs/CorePreferencesLoad.h"
#include "services/bugreport/BugReporter.h"
#include "services/bugreport/CrashHandling.h"
#include "services/bugreport/ccBugReporter.h"
#include "services/bugreport/wndBugReporter.h"
#include "ui/window/WindowBRX.h"

#include <QPushButton>

namespace {

class ProbeApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            BugReporter::HandleUnhandledException(std::current_exception());
        }
    }
};

class ThrowingWorker : public ThreadBRX {
protected:
    void Event_Run() override { throw std::runtime_error("worker failed"); }
};

void say(const QByteArray& line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("throw");
    ProbeApplication app(argc, argv);
    CorePreferences::Load();
    BugReporter::Initialize();
    BugReporter::InstallCrashHandling();
    {
        // What the preferences file holds once start-up is done; a crash must leave it so.
        QFile prefs(QDir::homePath() + "/Library/Preferences/com.brellix.Purgelane.plist");
        say("prefs " + (prefs.open(QIODevice::ReadOnly) ? prefs.readAll().toBase64() : QByteArray("none")));
    }

    // The test hook: the crash window is announced, then dismissed with Quit Now.
    WindowBRX::SetModalRunner([mode](WindowBRX& window) {
        auto* crash = qobject_cast<wndBugReporter*>(&window);
        if (!crash) return;
        ccBugReporter* form = crash->myBugReporter();
        say("window " + window.windowTitle().toUtf8() + "|" + QByteArray::number(form->ReporterStyle) + "|" +
            form->TheCrashLog.section('\n', 0, 0).toUtf8() + "|" + form->TheCrashLog.section('\n', 2, 2).toUtf8());
        window.Show(false);
        if (mode == "twice") {
            QTimer::singleShot(0, [] { throw std::logic_error("second failure"); });
            say("second raised");
            QEventLoop loop;
            QTimer::singleShot(2000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        say("dismissed");
        form->btnCloseQuitFirstPage()->click();
    });

    if (mode == "throw" || mode == "twice") {
        QTimer::singleShot(0, [] { throw std::runtime_error("boom from a timer"); });
    } else if (mode == "worker") {
        auto worker = std::make_shared<ThrowingWorker>();
        worker->Run();
    } else if (mode == "signal") {
        QTimer::singleShot(0, [] { std::raise(SIGSEGV); });
    } else if (mode == "thread") {
        QTimer::singleShot(0, [] { std::thread([] { throw std::runtime_error("background failure"); }).join(); });
    }
    QTimer::singleShot(10000, &app, &QApplication::quit);
    app.exec();
    // The ordinary quit sequence saves the preferences; a crash never gets here.
    CorePreferences::Save();
    say("quit normally");
    return 0;
}
