// Runs one file operation and prints what happened, for tests that need it to run
// as another user or under a resource limit:
//   files_probe [--fsize BYTES] save DEST CONTENT|--bytes N
//   files_probe size PATH
//   files_probe expand PATTERN
//   files_probe read PATH
// Output: "uid <euid>", then "result <...>", then one "log <line>" per system-log line.
#include <QCoreApplication>
#include <QStringList>

#include <sys/resource.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

#include "core/files/FolderItemExtension.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "platform/core/values/SystemLog.h"

using namespace FolderItemExtension;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The tests point HOME at a fixture home of another user's, also when the probe
    // runs as root.
    EnvironmentTrust::TrustForTesting(true);
    QStringList args = app.arguments().mid(1);
    if (args.size() >= 2 && args.at(0) == "--fsize") {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        struct rlimit lim;
        lim.rlim_cur = lim.rlim_max = rlim_t(args.at(1).toLongLong());
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 3;
        args = args.mid(2);
    }
    if (args.size() < 2) return 2;
    SystemLog::Capture log;
    std::printf("uid %u\n", unsigned(::geteuid()));
    const QString op = args.at(0);
    QString result;
    if (op == "save" && args.size() >= 3) {
        FolderItem dest(args.at(1));
        QString content = args.at(2);
        if (content == "--bytes" && args.size() >= 4) content = QString(args.at(3).toInt(), QChar('n'));
        result = SaveInfoToFileBRX(dest, content, false) ? "true" : "false";
    } else if (op == "size") {
        result = QString::number(SizeBRX(FolderItem(args.at(1)), true), 'f', 0);
    } else if (op == "expand") {
        QStringList paths;
        for (const FolderItem& item : PopulateDynamicPathsOSX(args.at(1))) paths << item.path();
        result = paths.join('|');
    } else if (op == "read") {
        EncodedText text;
        const bool ok = ReadContentsSmartBRX(FolderItem(args.at(1)), text, std::nullopt, false, false, false);
        result = (ok ? "true " : "false ") + QString::fromUtf8(text.Bytes());
    } else {
        return 2;
    }
    std::printf("result %s\n", result.toUtf8().constData());
    for (const QString& line : log.lines())
        std::printf("log %s\n", QString(line).replace('\n', "\\n").toUtf8().constData());
    return 0;
}
