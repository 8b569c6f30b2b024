// The bug-report windows for screenshots under Xvfb.
//
//   bugreport_demo --window contact|crashlog|crashed|sending|received --screenshot FILE
//
// contact:  Help > Contact Support... as the user first sees it
// crashlog: the floating window offering a crash log found at start-up
// crashed:  the crash window, opened by the crash handler for an exception
// sending:  the contact form on its sending page
// received: the contact form after the server accepted the report
#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "core/prefs/CorePreferences.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "services/bugreport/BugReporter.h"
#include "services/bugreport/ProgressWheelBRX.h"
#include "services/bugreport/ccBugReporter.h"
#include "services/bugreport/wndBugReporterFloating.h"
#include "services/bugreport/wndBugReporterInteractive.h"
#include "tests/fixtures/ScreenWhenReady.h"
#include "ui/controls/TextAreaUndo.h"
#include "ui/controls/TextFieldUndo.h"

namespace {

void fillSample(ccBugReporter* form)
{
    form->txtName()->setText(QStringLiteral("Ann Lee"));
    form->txtEMail()->setText(QStringLiteral("ann@example.org"));
    form->txtNameOfFeature()->setText(QStringLiteral("Leftovers scan stops at the Caches folder"));
    form->txtReproducing()->setPlainText(
        QStringLiteral("1. Open the Leftovers pane.\n2. Click Scan.\n3. The progress stays at \"Caches\" for "
                       "several minutes.\n\nThis happens every time since the last update."));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The screenshots name the resources folder in the environment, also as root.
    EnvironmentTrust::TrustForTesting(true);
    QCommandLineParser parser;
    QCommandLineOption window(QStringLiteral("window"), QStringLiteral("Which window."), QStringLiteral("kind"));
    QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save a PNG of the screen."),
                                  QStringLiteral("file"));
    parser.addOption(window);
    parser.addOption(screenshot);
    parser.process(app);
    CorePreferences::HasInitialized() = true;  // stands for the start-up's loading
    const QString kind = parser.value(window);
    const QString file = parser.value(screenshot);

    if (kind == QLatin1String("crashed")) {
        // The real path: the crash handler opens the window; the runner shoots it.
        WindowBRX::SetModalRunner([file](WindowBRX& w) {
            w.Show(true);
            QEventLoop loop;
            bool ok = false;
            fixtures::ShootWhenReady(
                file, [&w] { return fixtures::OnScreen(&w); },
                [&](bool saved) {
                    ok = saved;
                    loop.quit();
                });
            loop.exec();
            std::fflush(stdout);
            std::_Exit(ok ? 0 : 1);
        });
        QTimer::singleShot(
            0, [] { BugReporter::HandleCrash(std::make_exception_ptr(std::out_of_range("vector::_M_range_check"))); });
        return app.exec();
    }

    QPointer<WindowBRX> shown;
    if (kind == QLatin1String("crashlog")) {
        auto* w = new wndBugReporterFloating();
        shown = w;
        w->myBugReporter()->TheCrashLog = QStringLiteral("Process: Purgelane [4242]\nVersion: 1.0.0 (100)\n");
        w->myBugReporter()->ReporterStyle = 1;
        w->myBugReporter()->ConfigureControls();
        w->Show(true);
    } else {
        wndBugReporterInteractive* w = BugReporter::ShowInteractiveBugReporter();
        shown = w;
        ccBugReporter* form = w->myBugReporter();
        if (kind != QLatin1String("contact")) fillSample(form);
        if (kind == QLatin1String("sending")) {
            form->panMain()->setCurrentIndex(1);
            form->arwBusy()->StartAnimation();
        } else if (kind == QLatin1String("received")) {
            form->panMain()->setCurrentIndex(2);
        }
    }
    if (file.isEmpty()) return app.exec();
    fixtures::ShootWhenReady(file, [shown] { return fixtures::OnScreen(shown); });
    return app.exec();
}
