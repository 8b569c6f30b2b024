#include "platform/gui/GuiPlatformHooks.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "platform/core/process/ChildProcess.h"

namespace GuiPlatformHooks {

namespace {

constexpr int kPollMs = 20;

// Qt hands an address to the desktop portal inside a sandbox and runs xdg-open
// elsewhere when there is one; we take the same road so that the same program
// opens it, and only learn its outcome.
QString DesktopOpener()
{
    const bool sandboxed =
        !QStandardPaths::locate(QStandardPaths::RuntimeLocation, QStringLiteral("flatpak-info")).isEmpty() ||
        qEnvironmentVariableIsSet("SNAP");
    return sandboxed ? QString() : QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

// An opener still running when we stop listening (the wait is over, or the
// program quits) may be the browser itself: it is let go, never killed.
struct OpenerRun {
    ChildProcess child;
    ~OpenerRun()
    {
        if (child.Started() && !child.Reaped()) child.ReapInBackground();
    }
};

void RunOpener(const QString& program, const QUrl& url, const PlatformHooks::OpenDone& done)
{
    auto run = std::make_shared<OpenerRun>();
    ChildProcess::Spec spec;
    spec.program = QFile::encodeName(program);
    spec.arguments = {QByteArrayLiteral("xdg-open"), url.toEncoded()};
    spec.input = ChildProcess::Input::Empty;
    // Not read: a browser in the foreground could fill a pipe and stall.
    spec.output = ChildProcess::Output::Inherit;
    spec.error = ChildProcess::Output::Inherit;
    spec.closeOtherFds = true;
    if (run->child.Start(spec) != 0) {
        done(false);
        return;
    }
    // The answer comes from the event loop's timer: the window that asked stays
    // responsive while the desktop looks for a handler.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(kPollMs);
    const QDeadlineTimer deadline(kOpenerAnswerMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, run, deadline, done] {
        const bool ended = run->child.TryReap();
        if (!ended && !deadline.hasExpired()) return;
        timer->stop();
        timer->deleteLater();
        // An end nobody can read (reaped elsewhere) is no evidence of failure.
        const bool failed = ended && run->child.StatusKnown() && run->child.ExitCodeOrSignal() != 0;
        done(!failed);
    });
    timer->start();
}

}  // namespace

void OpenWithDesktop(const QString& text, const PlatformHooks::OpenDone& done)
{
    // Only web and mail addresses and local files leave the program.
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || !(scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                            scheme == QLatin1String("mailto") || scheme == QLatin1String("file"))) {
        done(false);
        return;
    }
    const QString opener = DesktopOpener();
    if (opener.isEmpty() || !QCoreApplication::instance()) {
        done(QDesktopServices::openUrl(url));
        return;
    }
    RunOpener(opener, url, done);
}

void Install()
{
    PlatformHooks::SetPlainMessageBox([](const QString& text) {
        QMessageBox box;
        box.setIcon(QMessageBox::NoIcon);
        // The text may carry paths and server replies: never rich text.
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    });
    PlatformHooks::SetBeep([] { QApplication::beep(); });
    PlatformHooks::SetUrlOpener(OpenWithDesktop);
}

}  // namespace GuiPlatformHooks
