// Start-up of the application: from starting the program to the main window's first
// paint, against a bare QMainWindow program started the same way in the same run,
// and the peak memory of the idle application. Both run offscreen. The application is
// measured on a home an earlier start has used, and apart on a fresh one.
//
//   bench_startup [runs]        (the application from the build's bundle; 31 runs
//                                unless given: on a virtual machine a median of a
//                                handful moves the ratio by a tenth either way)
//   bench_startup --bare        (what the benchmark starts as its baseline)
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

long cpuMicroseconds(const rusage& usage)
{
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

// The baseline: a bare main window that says when it has painted.
int runBare(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(600, 580);
    struct Watch : QObject {
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && !done) {
                done = true;
                rusage atPaint{};
                getrusage(RUSAGE_SELF, &atPaint);
                std::printf("painted\ncpu %ld\n", cpuMicroseconds(atPaint));
                std::fflush(stdout);
                QTimer::singleShot(1500, qApp, [] {
                    rusage u{};
                    getrusage(RUSAGE_SELF, &u);
                    std::printf("maxrss %ld\n", u.ru_maxrss);
                    std::fflush(stdout);
                    qApp->quit();
                });
            }
            return false;
        }
        bool done = false;
    } watch;
    window.installEventFilter(&watch);
    window.show();
    return app.exec();
}

struct Sample {
    double paintedMs = -1;
    double cpuMs = -1;  // processor time of the started program until its first paint
    long maxrssKiB = -1;
};

// Runs the program once on the given home (a fresh one when empty).
Sample runOnce(const QString& program, const QStringList& args, const QString& homePath = QString())
{
    QTemporaryDir freshHome;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", homePath.isEmpty() ? freshHome.path() : homePath);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    Sample s;
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    QByteArray out;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
        if (s.paintedMs < 0 && out.contains("painted\n")) s.paintedMs = double(clock.nsecsElapsed()) / 1e6;
        if (clock.elapsed() > 60000) break;
        if (p.state() == QProcess::NotRunning && !p.bytesAvailable()) break;
    }
    p.waitForFinished(5000);
    out += p.readAllStandardOutput();
    const qsizetype at = out.indexOf("maxrss ");
    if (at >= 0) s.maxrssKiB = out.mid(at + 7).split('\n').first().toLong();
    const qsizetype cpuAt = out.indexOf("\ncpu ");
    if (cpuAt >= 0) s.cpuMs = out.mid(cpuAt + 5).split('\n').first().toDouble() / 1000.0;
    return s;
}

double median(std::vector<double> v)
{
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) return runBare(argc, argv);
    QCoreApplication core(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 31;
    const QString app = QStringLiteral(PURGELANE_APP_DIR "/Contents/MacOS/Purgelane");
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> appMs, bareMs, appCpu, bareCpu, firstMs, firstCpu;
    long appRss = 0, bareRss = 0;
    // A regular start finds the preferences an earlier start left; the first start
    // of all on a home also writes them, and is measured apart.
    QTemporaryDir usedHome;
    runOnce(app, {"--startup-probe"}, usedHome.path());
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so all see the same load of the machine.
        const Sample b = runOnce(self, {"--bare"});
        const Sample f = runOnce(app, {"--startup-probe"});
        const Sample a = runOnce(app, {"--startup-probe"}, usedHome.path());
        if (a.paintedMs >= 0) appMs.push_back(a.paintedMs);
        if (b.paintedMs >= 0) bareMs.push_back(b.paintedMs);
        if (f.paintedMs >= 0) firstMs.push_back(f.paintedMs);
        if (a.cpuMs >= 0) appCpu.push_back(a.cpuMs);
        if (b.cpuMs >= 0) bareCpu.push_back(b.cpuMs);
        if (f.cpuMs >= 0) firstCpu.push_back(f.cpuMs);
        appRss = std::max(appRss, a.maxrssKiB);
        bareRss = std::max(bareRss, b.maxrssKiB);
    }
    const double am = median(appMs), bm = median(bareMs), fm = median(firstMs);
    std::printf(
        "start to first paint (median of %d): Purgelane %.1f ms, bare QMainWindow %.1f ms, ratio %.2f "
        "(target <= 1.5)\n",
        runs, am, bm, bm > 0 ? am / bm : -1.0);
    std::printf("first start on a fresh home, which writes the preferences: Purgelane %.1f ms, ratio %.2f\n", fm,
                bm > 0 ? fm / bm : -1.0);
    // Processor time, of all threads, is what a loaded machine distorts least; work
    // moved to other threads still counts in it.
    const double ac = median(appCpu), bc = median(bareCpu), fc = median(firstCpu);
    std::printf(
        "processor time to first paint, all threads (median): Purgelane %.1f ms (first start %.1f ms), bare "
        "QMainWindow %.1f ms, ratio %.2f\n",
        ac, fc, bc, bc > 0 ? ac / bc : -1.0);
    std::printf("peak memory when idle: Purgelane %ld KiB, bare QMainWindow %ld KiB\n", appRss, bareRss);
    return 0;
}
