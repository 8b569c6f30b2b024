// Erases 2,000 generated items through the erase worker and opsrunner (as the erase
// pane drives them) and, on an identical tree, with a shell loop that runs `rm -rf`
// once per item; prints both times and their ratio. Target: at most 1.2.
//   bench_erase [items] [rounds]     (build opsrunner first)
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/files/FolderItemExtension.h"
#include "erase/ThreadUniversalOperation.h"
#include "erase/gui/HelperLauncher.h"
#include "platform/core/values/CFObject.h"

namespace {

// Half plain files, half small folders of three files.
QStringList MakeTree(const QString& root, int items)
{
    QDir().mkpath(root);
    QStringList paths;
    const QByteArray data(2048, 'd');
    for (int i = 0; i < items; ++i) {
        const QString item = root + QString("/item %1").arg(i, 5, 10, QChar('0'));
        if (i % 2 == 0) {
            QFile f(item + ".txt");
            f.open(QIODevice::WriteOnly);
            f.write(data);
            paths << item + ".txt";
        } else {
            QDir().mkpath(item);
            for (int k = 0; k < 3; ++k) {
                QFile f(item + QString("/file %1").arg(k));
                f.open(QIODevice::WriteOnly);
                f.write(data);
            }
            paths << item;
        }
    }
    return paths;
}

double EraseThroughWorker(const QStringList& paths)
{
    auto worker = std::make_shared<ThreadUniversalOperation>();
    for (const QString& p : paths) {
        ConsoleCommandBRX c;
        c.Name = QFileInfo(p).fileName();
        c.ToolPath = "/bin/rm";
        c.Arguments = QStringList{"-r", "-f", p};
        c.ReturnResultString = true;
        c.ReturnResultOnlyIfError = true;
        worker->ConsoleCommands.push_back(c);
    }
    worker->MainMessage = "Erasing...";
    HelperLauncher launcher;
    QElapsedTimer clock;
    clock.start();
    worker->Run();
    QTimer timer;  // the erase pane's check timer
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (worker->State() == ThreadBRX::Suspended && !worker->SuspendReasonFinished) {
            launcher.Serve(*worker);
            worker->SuspendReasonFinished = true;
            worker->Resume();
        } else if (worker->State() == ThreadBRX::NotRunning) {
            timer.stop();
            QCoreApplication::quit();
        }
    });
    timer.start();
    QCoreApplication::exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    if (!worker->ErrorMessages.empty())
        std::fprintf(stderr, "erase reported %zu records\n", worker->ErrorMessages.size());
    return ms;
}

// The helper on its own, reading the same commands from a file: what the worker and
// the hand-over add is the difference to EraseThroughWorker.
double EraseWithHelperAlone(const QStringList& paths, const QString& commandFile)
{
    CFObject commands = CFObject::NewMutableArray();
    for (const QString& p : paths) {
        ConsoleCommandBRX c;
        c.Name = QFileInfo(p).fileName();
        c.ToolPath = "/bin/rm";
        c.Arguments = QStringList{"-r", "-f", p};
        c.ReturnResultString = true;
        c.ReturnResultOnlyIfError = true;
        commands.Append(c.GetDictionary());
    }
    CFObject root = CFObject::NewMutableDictionary();
    root.Set("Commands", commands);
    QFile file(commandFile);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(root.XML());
    file.close();
    QProcess helper;
    helper.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    helper.start(FolderItemExtension::ApplicationBundle().path() + "/Contents/Resources/Tools/opsrunner/opsrunner",
                 {commandFile});
    helper.waitForFinished(-1);
    return clock.nsecsElapsed() / 1e6;
}

double EraseWithShellLoop(const QStringList& paths)
{
    QProcess loop;
    QElapsedTimer clock;
    clock.start();
    loop.start("/bin/sh", QStringList{"-c", "for f in \"$@\"; do /bin/rm -rf \"$f\"; done", "sh"} + paths);
    loop.waitForFinished(-1);
    return clock.nsecsElapsed() / 1e6;
}

// The fastest round: the one least disturbed by whatever else the machine did.
double Best(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int items = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    // The build's bundle (<build>/Purgelane.app beside <build>/bench), unless named.
    if (qEnvironmentVariableIsEmpty("PURGELANE_APP_DIR"))
        FolderItemExtension::SetApplicationBundleOverride(
            QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../Purgelane.app"));

    QByteArray pattern = QFile::encodeName(QDir::tempPath() + "/bench-erase-XXXXXX");
    if (!::mkdtemp(pattern.data())) return 1;
    const QString base = QFile::decodeName(pattern);

    std::vector<double> worker, alone, shell;
    for (int r = 0; r < rounds; ++r) {
        const QStringList a = MakeTree(base + "/worker", items);
        worker.push_back(EraseThroughWorker(a));
        const QStringList b = MakeTree(base + "/shell", items);
        shell.push_back(EraseWithShellLoop(b));
        const QStringList c = MakeTree(base + "/alone", items);
        alone.push_back(EraseWithHelperAlone(c, base + "/commands.plist"));
        for (const QString& p : a + b + c)
            if (QFileInfo::exists(p)) std::fprintf(stderr, "not erased: %s\n", qPrintable(p));
    }
    QDir(base).removeRecursively();

    const double w = Best(worker), h = Best(alone), s = Best(shell);
    std::printf("items %d, rounds %d\n", items, rounds);
    std::printf("worker + opsrunner: %.1f ms (best round)\n", w);
    std::printf("opsrunner alone: %.1f ms (best round)\n", h);
    std::printf("shell loop of rm -rf: %.1f ms (best round)\n", s);
    std::printf("worker and hand-over over opsrunner alone: %.2f\n", w / h);
    std::printf("ratio %.2f (target <= 1.20)\n", w / s);
    return 0;
}
