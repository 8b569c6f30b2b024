// Runs the built opsrunner on a command file holding one command and many other
// top-level keys (as a hostile or careless writer could make it), and on the same
// command alone; prints both times and their ratio. The reading of the file is one
// walk through its dictionaries, so the ratio grows with the file's size only.
//   bench_command_file [keys] [rounds]     (build opsrunner first)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

QByteArray CommandFile(int extraKeys)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>";
    for (int i = 0; i < extraKeys; ++i) xml += "<key>k" + QByteArray::number(i) + "</key><true/>";
    xml +=
        "<key>Commands</key><array><dict><key>Name</key><string>x</string>"
        "<key>ToolPath</key><string>/nonexistent-tool</string><key>Arguments</key><array/>";
    // The command itself with as many keys, which the record reader walks too.
    for (int i = 0; i < extraKeys; ++i) xml += "<key>c" + QByteArray::number(i) + "</key><false/>";
    xml += "</dict></array></dict></plist>";
    return xml;
}

double BestRunSeconds(const QString& opsrunner, const QString& file, int rounds)
{
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(opsrunner, {file});
        p.waitForFinished(600000);
        best = std::min(best, t.nsecsElapsed() / 1e9);
        if (!p.readAllStandardOutput().contains("could not be found")) std::fprintf(stderr, "unexpected output\n");
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int keys = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const QString build = qEnvironmentVariableIsEmpty("PURGELANE_BUILD_DIR")
                              ? QCoreApplication::applicationDirPath() + "/.."
                              : qEnvironmentVariable("PURGELANE_BUILD_DIR");
    const QString opsrunner = build + "/Purgelane.app/Contents/Resources/Tools/opsrunner/opsrunner";
    if (!QFile::exists(opsrunner)) {
        std::fprintf(stderr, "no opsrunner at %s\n", qPrintable(opsrunner));
        return 1;
    }
    QTemporaryDir dir;
    for (const auto& [name, count] : {std::pair{"small", 0}, std::pair{"large", keys}}) {
        QFile f(dir.path() + "/" + name + ".plist");
        f.open(QIODevice::WriteOnly);
        f.write(CommandFile(count));
    }
    const double small = BestRunSeconds(opsrunner, dir.path() + "/small.plist", rounds);
    const double large = BestRunSeconds(opsrunner, dir.path() + "/large.plist", rounds);
    std::printf("command file, 1 command: %.3f s\n", small);
    std::printf("command file, %d extra keys at the top and in the command: %.3f s\n", keys, large);
    std::printf("ratio: %.1f\n", large / small);
    return 0;
}
