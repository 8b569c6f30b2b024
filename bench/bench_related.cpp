// Measures the related-items scan for 20 applications against the same work done
// with the plain tools on the same generated home, with a warm cache:
//
//  - one walk (the reference): one `find` of the home at the scan's depths prints
//    every candidate, one `grep -iE` of all the applications' identifiers and names
//    keeps the matches, one `du -sb` sizes them and the bundles;
//  - per application: two `find`s at the scan's depths per application, as a scan
//    that reads every folder once per application does, and one `du -sb`.
//
// Wall and CPU time, threads and peak memory of each side, medians of alternating
// rounds, then the same pinned to one CPU (see BenchCommon.h).
//   bench_related [--scale N] [--rounds N] [--no-pin]    (--scale 2: twice the tree)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchCommon.h"
#include "bench/BenchTrees.h"
#include "scan/ThreadFindUninstallerRelated.h"

extern char** environ;

namespace {

using bench::buildApplications;
using bench::buildHome;
using bench::identifierOf;
using bench::kApplications;
using bench::makeDir;
using bench::makeFile;
using bench::nameOf;

using Clock = std::chrono::steady_clock;

// The one-walk pipeline: every candidate once (home's items and theirs; below
// Library two levels more), the names kept by one case-blind pattern of all the
// identifiers (up to a boundary) and names, then one du of the matches and bundles.
bench::Figure runOneWalk(const std::string& home, const std::string& apps, size_t& matches)
{
    std::string pattern;
    std::string bundles;
    for (int n = 1; n <= kApplications; ++n) {
        std::string id = identifierOf(n);
        std::string escaped;
        for (char c : id) escaped += c == '.' ? std::string("\\.") : std::string(1, c);
        pattern += (pattern.empty() ? "" : "|") + escaped + "([^[:alnum:]]|$)|" + nameOf(n);
        bundles += " '" + apps + "/" + nameOf(n) + ".app'";
    }
    // %f<TAB>%p: the name is matched, the path is sized.
    const std::string script = "find '" + home + "' -mindepth 1 -maxdepth 4 \\( -path '" + home + "/*/*/*' ! -path '" +
                               home + "/Library/*' -prune \\) -o -printf '%f\\t%p\\n' | grep -iE '^(" + pattern +
                               ")' | cut -f2 | { tee /dev/fd/3 | xargs -r -d '\\n' du -sb" + bundles +
                               " >/dev/null; } 3>&1 | wc -l";
    bench::PlainSide plain;
    plain.SetConcurrent(8);  // sh, find, grep, cut, tee, xargs, du, wc
    std::string out;
    plain.Run({"sh", "-c", script}, &out);
    matches = size_t(std::atol(out.c_str())) + kApplications;
    return plain.Finish();
}

// The plain tools as a scan that reads every folder once per application: per
// application two finds at the scan's depths (home and its folders; Library's
// folders and theirs), then one du over every match and bundle.
bench::Figure runPerApplication(const std::string& home, const std::string& apps, size_t& matches)
{
    bench::PlainSide plain;
    std::vector<std::string> du{"du", "-sb"};
    for (int n = 1; n <= kApplications; ++n) {
        const std::string idPattern = identifierOf(n) + "*";
        const std::string namePattern = nameOf(n) + "*";
        std::string found;
        plain.Run({"find", home, "-mindepth", "1", "-maxdepth", "2", "(", "-iname", idPattern, "-o", "-iname",
                   namePattern, ")", "-print"},
                  &found);
        plain.Run({"find", home + "/Library", "-mindepth", "2", "-maxdepth", "3", "(", "-iname", idPattern, "-o",
                   "-iname", namePattern, ")", "-print"},
                  &found);
        size_t at = 0;
        while (at < found.size()) {
            const size_t end = found.find('\n', at);
            du.push_back(found.substr(at, end - at));
            at = end == std::string::npos ? found.size() : end + 1;
        }
        du.push_back(apps + "/" + nameOf(n) + ".app");
    }
    matches = du.size() - 2;
    plain.Run(du);
    return plain.Finish();
}

// The scan as the Uninstall pane runs it: a worker served by the main thread.
bench::Figure runScan(const std::string& apps, int& totalFound, size_t& kept)
{
    return bench::MeasureHere([&] {
        auto thread = std::make_shared<ThreadFindUninstallerRelated>();
        for (int n = 1; n <= kApplications; ++n)
            thread->xSearchApps.push_back(std::make_shared<InstalledApplicationBRX>(
                FolderItem(QString::fromStdString(apps + "/" + nameOf(n) + ".app")), true, true));
        thread->Run();
        while (!thread->Finished) {
            if (thread->State() == ThreadBRX::Suspended && !thread->SuspendReasonFinished) {
                thread->SuspendReasonFinished = true;
                thread->Resume();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        totalFound = thread->TotalFound;
        kept = 0;
        for (const auto& app : thread->xFoundItems) kept += app->RelatedFiles.size();
    });
}

}  // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::ParseCommon(argc, argv);
    int scale = 1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--scale") scale = std::max(1, std::atoi(argv[i + 1]));
    char base[] = "/tmp/bench-related-XXXXXX";
    if (!::mkdtemp(base)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = base;
    const std::string home = root + "/home";
    const std::string apps = root + "/Applications";
    makeDir(home);
    std::printf("generating the home (scale %d)...\n", scale);
    const size_t entries = buildHome(home, scale);
    buildApplications(apps);
    ::setenv("HOME", home.c_str(), 1);
    std::printf("home entries: %zu, applications: %d\n", entries, kApplications);

    size_t oneWalkMatches = 0;
    size_t perAppMatches = 0;
    int totalFound = 0;
    size_t kept = 0;
    const std::vector<bench::Side> sides{
        {"one walk: find | grep -iE | du -sb", [&] { return runOneWalk(home, apps, oneWalkMatches); }},
        {"per application: 2 finds each + du", [&] { return runPerApplication(home, apps, perAppMatches); }},
        {"related scan", [&] { return runScan(apps, totalFound, kept); }},
    };
    for (const bench::Side& s : sides) s.run();  // warm the cache for all alike
    std::printf("paths sized: one walk %zu, per application %zu; scan found %d, %zu after removing repeated paths\n",
                oneWalkMatches, perAppMatches, totalFound, kept);
    if (kept == 0) {
        QDir(QString::fromStdString(root)).removeRecursively();
        return bench::Refuse("bench_related", "the related scan found nothing in " + home);
    }

    const auto report = [&](const std::string& title) {
        const bench::Comparison c = bench::Compare(title, sides, options.rounds);
        bench::PrintRatio("scan / one walk", c.medians[2], c.medians[0], "wall <= 1.0x, CPU <= 1.5x");
        bench::PrintRatio("scan / per application", c.medians[2], c.medians[1], "for reference");
        std::printf("  peak memory of the scan: %.1f MiB (target < 50 MiB)\n", c.medians[2].peakMiB);
    };
    report("related scan, scale " + std::to_string(scale) + ", all CPUs");
    if (options.pin) {
        bench::PinToOneCpu();
        report("related scan, scale " + std::to_string(scale) + ", pinned to one CPU");
    }
    QDir(QString::fromStdString(root)).removeRecursively();
    return 0;
}
