// Measures the panes as a person feels them, offscreen, on generated trees of the
// same shape as the scan benches:
//
//  - the largest gap between ticks of a 10 ms main-thread timer while the Uninstall
//    pane scans 20 applications in a home of some 200,000 entries (target <= 50 ms),
//  - the same while the Leftovers pane scans 20,000 leftovers, and while it fills its
//    list with the 20,000 rows (target <= 50 ms each),
//  - erasing 2,000 items through the erase pane and the real helper against a shell
//    loop of `rm -rf` per item on an identical tree (target <= 1.3).
//
// Usage: bench_panes [--only uninstall|leftovers|erase] [--items N] [--rounds N] [--keep]
// A pane that lists no rows, or an erase that leaves items, ends the bench with the
// reason and no figures after it.
// Needs opsrunner and the stand-in tools built (the bundle beside this program).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchCommon.h"
#include "bench/BenchTrees.h"
#include "core/files/FolderItemExtension.h"
#include "erase/ThreadUniversalOperation.h"
#include "panes/EraseRequest.h"
#include "panes/ccLeftovers.h"
#include "panes/ccUninstall.h"
#include "panes/ccUniversalOperation.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "scan/InstalledApplicationBRX.h"
#include "scan/SharedEngine.h"
#include "ui/lists/DarkListboxBRX.h"

namespace {

using bench::buildApplications;
using bench::identifierOf;
using bench::kApplications;
using bench::makeDir;
using bench::makeFile;
using bench::nameOf;

// The related-items bench's home, at its own scale.
size_t buildHome(const std::string& home)
{
    return bench::buildHome(home, 1);
}

// 20,000 leftovers of removed applications in the ten places the scan looks at, as
// the scan bench names them: plists and saved-state folders.
void buildLeftovers(const std::string& home, const std::string& root, int count)
{
    const std::vector<std::string> locations{root + "/Users/Shared",
                                             home + "/Documents",
                                             home + "/Library",
                                             home + "/Library/Application Support",
                                             home + "/Library/Caches",
                                             home + "/Library/Containers",
                                             home + "/Library/LaunchAgents",
                                             home + "/Library/Logs",
                                             home + "/Library/Preferences",
                                             home + "/Library/Saved Application State"};
    makeDir(root + "/Users");
    for (const std::string& l : locations) {
        std::string at;
        for (size_t i = 1; i <= l.size(); ++i)
            if (i == l.size() || l[i] == '/') makeDir(l.substr(0, i));
    }
    for (int k = 0; k < count; ++k) {
        const std::string& l = locations[size_t(k) % locations.size()];
        char name[96];
        std::snprintf(name, sizeof name, "com.gone%04d.tool.%d.%s", k % 700, k, k % 5 == 0 ? "savedState" : "plist");
        if (k % 5 == 0) {
            makeDir(l + "/" + name);
            makeFile(l + "/" + name + "/windows.plist", 300);
        } else {
            makeFile(l + "/" + name, 1500);
        }
    }
}

// The largest gap between the ticks of a 10 ms timer on the main thread while
// `running` holds, and up to the first tick after it stopped holding: that tick ends
// the gap that holds the work that ended the run (the list's last fill). A gap
// counts as marked when `marked` holds at its end (the list is being filled, or has
// just been), else as unmarked.
struct GapMeter {
    double maxGapMs = 0;
    double markedGapMs = 0;
    double maxUnmarkedGapMs = 0;

    void Run(const std::function<bool()>& running, const std::function<bool()>& marked = {})
    {
        QTimer timer;
        timer.setInterval(10);
        QElapsedTimer clock;
        clock.start();
        bool over = false, tickedAfter = false;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const double gap = clock.nsecsElapsed() / 1e6;
            clock.restart();
            maxGapMs = std::max(maxGapMs, gap);
            if (marked && marked())
                markedGapMs = std::max(markedGapMs, gap);
            else
                maxUnmarkedGapMs = std::max(maxUnmarkedGapMs, gap);
            if (over) tickedAfter = true;
        });
        timer.start();
        while (running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        over = true;
        while (!tickedAfter) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        timer.stop();
    }
};

double Seconds(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e9;
}

QStringList MakeEraseTree(const QString& root, int items)
{
    QDir().mkpath(root);
    QStringList paths;
    const QByteArray data(2048, 'd');
    for (int i = 0; i < items; ++i) {
        const QString item = root + QString("/item %1").arg(i, 5, 10, QChar('0'));
        if (i % 2 == 0) {
            QFile f(item + ".txt");
            if (f.open(QIODevice::WriteOnly)) f.write(data);
            paths << item + ".txt";
        } else {
            QDir().mkpath(item);
            for (int j = 0; j < 3; ++j) {
                QFile f(item + QString("/f%1").arg(j));
                if (f.open(QIODevice::WriteOnly)) f.write(data);
            }
            paths << item;
        }
    }
    return paths;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString only;
    bool keep = false;
    int eraseItems = 2000, rounds = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--only" && i + 1 < args.size()) only = args[++i];
        if (args[i] == "--keep") keep = true;
        if (args[i] == "--items" && i + 1 < args.size()) eraseItems = args[++i].toInt();
        if (args[i] == "--rounds" && i + 1 < args.size()) rounds = args[++i].toInt();
    }
    EnvironmentTrust::TrustForTesting(true);
    if (qEnvironmentVariableIsEmpty("PURGELANE_APP_DIR"))
        qputenv("PURGELANE_APP_DIR", QFile::encodeName(QCoreApplication::applicationDirPath() + "/../Purgelane.app"));
    const QString bundle = qEnvironmentVariable("PURGELANE_APP_DIR");
    FolderItemExtension::SetApplicationBundleOverride(bundle);
    if (!QFileInfo(bundle + "/Contents/Resources/Tools/opsrunner/opsrunner").isExecutable()) {
        std::fprintf(stderr, "build opsrunner and the stand-in tools first\n");
        return 1;
    }
    char base[] = "/tmp/bench-panes-XXXXXX";
    if (!::mkdtemp(base)) return 1;
    const std::string root = base;
    const auto refuse = [&](const std::string& why) {
        if (!keep) QDir(QString::fromStdString(root)).removeRecursively();
        return bench::Refuse("bench_panes", why);
    };
    std::printf("(the machine may be loaded by other builds: gaps include its scheduling delays)\n");

    if (only.isEmpty() || only == "uninstall") {
        const std::string sysroot = root + "/u-root", home = root + "/u-home";
        makeDir(sysroot);
        makeDir(home);
        std::printf("generating the home...\n");
        const size_t entries = buildHome(home);
        buildApplications(sysroot + "/Applications");
        qputenv("HOME", home.c_str());
        qputenv("PURGELANE_SYSTEM_ROOT", sysroot.c_str());
        SharedEngine::HomeDirectory() = FolderItem(QString::fromStdString(home));
        std::vector<InstalledApplicationBRXPtr> apps;
        for (int n = 1; n <= kApplications; ++n)
            apps.push_back(std::make_shared<InstalledApplicationBRX>(
                FolderItem(QString::fromStdString(sysroot + "/Applications/" + nameOf(n) + ".app")), true, true));
        ccUninstall pane;
        pane.show();
        GapMeter meter;
        QElapsedTimer t;
        t.start();
        pane.BeginRelatedScanForItems(apps);
        meter.Run([&pane] { return pane.panMain()->currentIndex() == ccUninstall::kPageScanning; });
        if (pane.lstRelatedFiles()->ListCount() == 0) return refuse("the Uninstall pane listed nothing from " + home);
        std::printf(
            "Uninstall pane, %d applications in %zu home entries: %.2f s, %d rows; largest timer gap %.1f ms "
            "(target <= 50)\n",
            kApplications, entries, Seconds(t), pane.lstRelatedFiles()->ListCount(), meter.maxGapMs);
    }

    if (only.isEmpty() || only == "leftovers") {
        const std::string sysroot = root + "/l-root", home = root + "/l-home";
        makeDir(sysroot);
        makeDir(home);
        std::printf("generating 20000 leftovers...\n");
        buildLeftovers(home, sysroot, 20000);
        buildApplications(sysroot + "/Applications");
        qputenv("HOME", home.c_str());
        qputenv("PURGELANE_SYSTEM_ROOT", sysroot.c_str());
        SharedEngine::HomeDirectory() = FolderItem(QString::fromStdString(home));
        ccLeftovers pane;
        pane.show();
        GapMeter meter;
        QElapsedTimer t;
        t.start();
        pane.StartScanning();
        // Filling: the scan's worker has ended and its rows go into the list.
        bool filling = false;
        QElapsedTimer fill;
        meter.Run([&pane] { return !pane.HasScanned && pane.HasActiveThread(); },
                  [&] {
                      if (!filling && (pane.lstResults()->ListCount() > 0 || pane.HasScanned)) {
                          filling = true;
                          fill.start();
                      }
                      return filling;
                  });
        if (pane.lstResults()->ListCount() == 0) return refuse("the Leftovers pane listed nothing from " + home);
        std::printf(
            "Leftovers pane: %.2f s, %d rows; largest timer gap while scanning %.1f ms (target <= 50); while "
            "filling the list %.1f ms (target <= 50), the list filled %.0f ms after its first rows\n",
            Seconds(t), pane.lstResults()->ListCount(), meter.maxUnmarkedGapMs, meter.markedGapMs,
            filling ? fill.nsecsElapsed() / 1e6 : 0.0);
    }

    if (only.isEmpty() || only == "erase") {
        const int items = eraseItems;
        qputenv("HOME", (root + "/e-home").c_str());
        QDir().mkpath(QString::fromStdString(root + "/e-home/Library/Logs"));
        double best = 1e9, bestShell = 1e9;
        for (int round = 0; round < rounds; ++round) {
            const QStringList paths = MakeEraseTree(QString::fromStdString(root + "/erase-pane"), items);
            std::vector<TRFoundItemPtr> found;
            for (const QString& p : paths) found.push_back(TRFoundItem::MakeFile(FolderItem(p), false, false, false));
            ccUniversalOperation pane;
            pane.show();
            QElapsedTimer t;
            t.start();
            EraseRequest::Plan plan = EraseRequest::Build(found);
            pane.StartThread(plan.worker, false);
            // Waits for events as the application's own loop does. (processEvents with
            // a time limit drops WaitForMoreEvents and spins, and a spinning main
            // thread takes a CPU from the erase it is timing.)
            while (pane.HasActiveThread()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            best = std::min(best, Seconds(t));
            const qsizetype left = QDir(QString::fromStdString(root + "/erase-pane"))
                                       .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                                       .size();
            if (left != 0)
                return refuse("the erase pane left " + std::to_string(left) + " of " + std::to_string(items) +
                              " items in " + root + "/erase-pane");

            const QStringList shellPaths = MakeEraseTree(QString::fromStdString(root + "/erase-shell"), items);
            QElapsedTimer s;
            s.start();
            QProcess sh;
            sh.start("/bin/sh", QStringList{"-c", "for f; do rm -rf \"$f\"; done", "sh"} + shellPaths);
            sh.waitForFinished(-1);
            bestShell = std::min(bestShell, Seconds(s));
        }
        std::printf("Erase of %d items: pane %.3f s, shell loop of rm -rf %.3f s, ratio %.2f (target <= 1.3)\n", items,
                    best, bestShell, best / bestShell);
    }

    if (!keep) QDir(QString::fromStdString(root)).removeRecursively();
    return 0;
}
