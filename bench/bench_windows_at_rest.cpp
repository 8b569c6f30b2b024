// Each window of the program at rest (offscreen): opened as the user opens it on a
// fresh run, its work ended and its first frames drawn, then left alone. Prints the
// processor time the whole process takes meanwhile, as a share of one core, against
// the goal of under 1%, with what painted or had a timer fire in that time (a
// focused text field's caret blinks as the desktop asks). Asserts nothing.
//
//   bench_windows_at_rest [seconds] [window...]    default 3 seconds, every window
//
// Needs the stand-in tools built (the bundle beside this program): the panes scan.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>

#include "bench/BenchCommon.h"
#include "core/process/ThreadBRX.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "tests/app/shell/WindowsAtRest.h"
#include "tests/fixtures/PaintWatch.h"
#include "tests/fixtures/TempHome.h"

namespace {

constexpr double kGoalPercent = 1.0;
// Settled: a second of turns without a paint, a layout request or a timer. A
// window still at it after three times that is measured as it is.
constexpr int kQuietTurns = 1000 / fixtures::kTurnMs;
constexpr int kMostSettlingTurns = 3 * kQuietTurns;

struct Figure {
    double percent = -1;
    bool settled = false;
    int paints = 0;
    QString what;
};

Figure MeasureAtRest(const atrest::Window& window, double seconds)
{
    atrest::Scene scene;
    Figure figure;
    if (!window.open(scene)) return figure;
    const auto workEnds = bench::Clock::now() + std::chrono::minutes(2);
    while (window.busy(scene) && bench::Clock::now() < workEnds) fixtures::RunTurns(1);

    fixtures::PaintWatch watch;
    figure.settled = fixtures::Settle(watch, kQuietTurns, kMostSettlingTurns);
    watch.Reset();
    // No timer of the bench's own runs while it measures: one wake-up at the end.
    QEventLoop rest;
    QTimer::singleShot(int(seconds * 1000), &rest, &QEventLoop::quit);
    const auto wallStart = bench::Clock::now();
    const double cpuStart = bench::ProcessCpu();
    rest.exec();
    const double cpu = bench::ProcessCpu() - cpuStart;
    const double wall = std::chrono::duration<double>(bench::Clock::now() - wallStart).count();
    figure.percent = 100.0 * cpu / wall;
    figure.paints = watch.Paints();
    figure.what = watch.Summary();
    return figure;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The fixtures point the program at their folders through its variables, which a
    // program running as root otherwise ignores.
    EnvironmentTrust::TrustForTesting(true);
    fixtures::TempHome processHome;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", processHome.tmp().toLocal8Bit());
    QApplication app(argc, argv);

    double seconds = 3;
    QStringList only;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        bool number = false;
        const double value = arg.toDouble(&number);  // with a point in every locale
        if (number && value > 0)
            seconds = value;
        else
            only << arg;
    }

    std::printf("load %.2f; each window left alone for %.1f s once settled; goal: under %.0f%% of a core\n",
                bench::LoadAverage(), seconds, kGoalPercent);
    std::printf("%-28s %12s %8s %7s  %s\n", "window", "CPU at rest", "paints", "goal", "what woke");
    for (const atrest::Window& window : atrest::Windows()) {
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(window.name))) continue;
        const Figure f = MeasureAtRest(window, seconds);
        if (f.percent < 0) {
            std::printf("%-28s did not open\n", window.name);
            continue;
        }
        std::printf("%-28s %10.2f %% %8d %7s  %s%s\n", window.name, f.percent, f.paints,
                    f.percent < kGoalPercent ? "met" : "MISSED", f.settled ? "" : "(still busy when measured) ",
                    qPrintable(f.what));
        std::fflush(stdout);
    }
    ThreadBRX::WaitForWorkersToEnd(10000);
    return 0;
}
