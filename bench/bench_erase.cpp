// Erases 2,000 generated items through the erase worker and opsrunner (as the erase
// pane drives them), through opsrunner alone, with a shell loop that runs `rm -rf`
// once per item, and with one `rm -rf` of every path (the physical floor), each on a
// fresh identical tree, on the build's disk and on a tmpfs. Wall and CPU time,
// threads and peak memory, medians of alternating rounds, then pinned to one CPU
// (see BenchCommon.h). Target: the worker within 1.2x of the shell loop. The worker is
// served by a ThreadOwner as in the erase pane (told of each suspension at once).
//   bench_erase [items] [--rounds N] [--no-pin] [--tmpfs DIR]   (build opsrunner first)
// DIR may be relative to the current folder. A side that leaves any of its items
// ends the bench with the reason and no ratio.
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchCommon.h"
#include "core/files/FolderItemExtension.h"
#include "core/process/ThreadOwner.h"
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

void EraseThroughWorker(const QStringList& paths)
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
    // Served as the erase pane serves it: told at once of each suspension, with the
    // pane's 2 ms timer as the fallback.
    ThreadOwner owner(worker, 2);
    owner.Serve = [&](ThreadBRX&, int32_t reason) {
        if (reason != ThreadBRX::kReasonStatusRefresh) launcher.Serve(*worker);
    };
    owner.Ended = [] { QCoreApplication::quit(); };
    owner.Start();
    QCoreApplication::exec();
    if (!worker->ErrorMessages.empty())
        std::fprintf(stderr, "erase reported %zu records\n", worker->ErrorMessages.size());
}

// The helper's command file for the paths: what the worker hands over.
void WriteCommandFile(const QStringList& paths, const QString& commandFile)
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
}

std::vector<std::string> Args(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& a : list) out.push_back(QFile::encodeName(a).toStdString());
    return out;
}

// The erase of a side must leave none of its items: its figures would be those of
// an erase that did not happen.
void CheckErased(const std::string& side, const QStringList& paths)
{
    int left = 0;
    for (const QString& p : paths)
        if (QFileInfo::exists(p)) {
            std::fprintf(stderr, "not erased: %s\n", qPrintable(p));
            ++left;
        }
    if (left > 0)
        throw bench::NothingMeasured(side + " left " + std::to_string(left) + " of " + std::to_string(paths.size()) +
                                     " items");
}

int benchMain(int argc, char** argv)
{
    const bench::Options options = bench::ParseCommon(argc, argv);
    QString tmpfs = "/dev/shm";
    int items = 2000;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--tmpfs" && i + 1 < argc)
            tmpfs = QFile::decodeName(QByteArray::fromStdString(bench::AbsolutePath(argv[++i])));
        else
            items = std::atoi(argv[i]);
    }
    if (items < 1) return bench::Refuse("bench_erase", "no items to erase");
    QCoreApplication app(argc, argv);
    // The build's bundle (<build>/Purgelane.app beside <build>/bench), unless named.
    if (qEnvironmentVariableIsEmpty("PURGELANE_APP_DIR"))
        FolderItemExtension::SetApplicationBundleOverride(
            QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../Purgelane.app"));
    const QString opsrunner =
        FolderItemExtension::ApplicationBundle().path() + "/Contents/Resources/Tools/opsrunner/opsrunner";

    // The build's disk (beside the build) and a tmpfs, where no discard or journal
    // hides what the erase itself costs.
    QStringList places{QDir::cleanPath(QCoreApplication::applicationDirPath() + "/..")};
    if (QFileInfo(tmpfs).isDir()) places << tmpfs;
    const auto runAll = [&](const char* how) {
        for (const QString& place : places) {
            QByteArray pattern = QFile::encodeName(place + "/bench-erase-XXXXXX");
            if (!::mkdtemp(pattern.data())) std::exit(1);
            const QString base = QFile::decodeName(pattern);
            const std::vector<bench::Side> sides{
                {"worker + opsrunner",
                 [&] {
                     const QStringList paths = MakeTree(base + "/worker", items);
                     const bench::Figure f = bench::MeasureHere([&] { EraseThroughWorker(paths); });
                     CheckErased("worker + opsrunner", paths);
                     return f;
                 }},
                {"opsrunner alone",
                 [&] {
                     const QStringList paths = MakeTree(base + "/alone", items);
                     WriteCommandFile(paths, base + "/commands.plist");
                     bench::PlainSide plain;
                     plain.Run(Args({opsrunner, base + "/commands.plist"}));
                     CheckErased("opsrunner alone", paths);
                     return plain.Finish();
                 }},
                {"shell loop of rm -rf",
                 [&] {
                     const QStringList paths = MakeTree(base + "/shell", items);
                     bench::PlainSide plain;
                     plain.Run(Args(QStringList{"/bin/sh", "-c", "for f in \"$@\"; do /bin/rm -rf \"$f\"; done", "sh"} +
                                    paths));
                     CheckErased("the shell loop of rm -rf", paths);
                     return plain.Finish();
                 }},
                {"one rm -rf of every path",
                 [&] {
                     const QStringList paths = MakeTree(base + "/floor", items);
                     bench::PlainSide plain;
                     plain.Run(Args(QStringList{"/bin/rm", "-rf"} + paths));
                     CheckErased("one rm -rf of every path", paths);
                     return plain.Finish();
                 }},
            };
            try {
                const bench::Comparison c =
                    bench::Compare(QString("erase of %1 items in %2, %3").arg(items).arg(place).arg(how).toStdString(),
                                   sides, options.rounds);
                bench::PrintRatio("worker + opsrunner / shell loop", c.medians[0], c.medians[2], "wall <= 1.2x");
                bench::PrintRatio("opsrunner alone / shell loop", c.medians[1], c.medians[2], "for reference");
                bench::PrintRatio("worker + opsrunner / one rm -rf", c.medians[0], c.medians[3], "the floor");
            } catch (const bench::NothingMeasured& e) {
                QDir(base).removeRecursively();
                throw bench::NothingMeasured(std::string(e.what()) + " in " + QFile::encodeName(base).toStdString());
            }
            QDir(base).removeRecursively();
        }
    };
    runAll("all CPUs");
    if (options.pin) {
        bench::PinToOneCpu();
        runAll("pinned to one CPU");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::RefuseEmptyRuns("bench_erase", [&] { return benchMain(argc, argv); });
}
