/*
 * Measures the start-up with an event filter on the application object, which sees events before
 * their receivers do. The first Paint of a widget in the main window prints the processor time and
 * the scale; a timer prints the peak memory 1.5 s later and quits. Without the option no filter is
 * installed.
 */
#include "app/StartupProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

#include "app/shell/App.h"
#include "ui/window/WindowBRX.h"

namespace StartupProbe {

namespace {

// User and system time together: 1 s 250000 µs and 0 s 50000 µs give 1300000.
long cpuMicroseconds(const rusage& usage)
{
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

class PaintWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_done && event->type() == QEvent::Paint) {
            App* app = App::Instance();
            auto* widget = qobject_cast<QWidget*>(watched);
            // The window may paint first through a child widget, so the widget's window is
            // compared and not the widget.
            if (app && app->MainWindow() && widget && widget->window() == app->MainWindow()) {
                m_done = true;
                rusage atPaint{};
                getrusage(RUSAGE_SELF, &atPaint);
                std::printf("painted\ncpu %ld\nratio %g\n", cpuMicroseconds(atPaint),
                            widget->window()->devicePixelRatioF());
                // Output to a pipe is held in a buffer; the flush lets the reader see the lines
                // now.
                std::fflush(stdout);
                QTimer::singleShot(1500, qApp, [] {
                    rusage usage{};
                    getrusage(RUSAGE_SELF, &usage);
                    std::printf("maxrss %ld\n", usage.ru_maxrss);
                    std::fflush(stdout);
                    if (App* a = App::Instance()) a->Quit();
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

}  // namespace

void StartFromArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--startup-probe") == 0) {
            qApp->installEventFilter(new PaintWatcher(qApp));
            return;
        }
    }
}

}  // namespace StartupProbe
