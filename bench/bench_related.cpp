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
#include "scan/ThreadFindUninstallerRelated.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kApplications = 20;

void makeDir(const std::string& path)
{
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// A file of the given logical size; large ones are sparse, which costs the sizing
// nothing more and keeps the generated home small on disk.
void makeFile(const std::string& path, off_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    if (size > 0 && ::ftruncate(fd, size) != 0) std::perror("ftruncate");
    ::close(fd);
}

std::string identifierOf(int n)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "com.bench.k%02d", n);
    return buf;
}

std::string nameOf(int n)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "Kit%02d", n);
    return buf;
}

// The home: Library with 40 folders of 25 folders of 150 items each (some of them
// folders holding ten more files, below the scan's reach), Documents and Desktop
// with a few thousand files, and for every application a preference file, a
// support folder and, for every fourth, a large cache folder of 6,000 files.
size_t buildHome(const std::string& home, int scale)
{
    size_t entries = 0;
    const std::string lib = home + "/Library";
    for (const char* d : {"/Library", "/Documents", "/Desktop", "/Projects"}) makeDir(home + d);
    for (int a = 0; a < 40 * scale; ++a) {
        const std::string da = lib + "/Folder" + std::to_string(a);
        makeDir(da);
        ++entries;
        for (int b = 0; b < 25; ++b) {
            const std::string db = da + "/Sub" + std::to_string(b);
            makeDir(db);
            ++entries;
            for (int c = 0; c < 150; ++c) {
                const std::string item = db + "/item" + std::to_string(c);
                if (c % 30 == 0) {
                    makeDir(item);
                    for (int d = 0; d < 10; ++d) makeFile(item + "/deep" + std::to_string(d), 100);
                    entries += 10;
                } else {
                    makeFile(item + ".dat", c * 10);
                }
                ++entries;
            }
        }
    }
    for (const char* d : {"/Documents", "/Desktop", "/Projects"})
        for (int i = 0; i < 3000 * scale; ++i, ++entries)
            makeFile(home + d + "/doc" + std::to_string(i) + ".txt", 2000);
    for (const char* d : {"/Preferences", "/Caches", "/Application Support"}) makeDir(lib + d);
    for (int n = 1; n <= kApplications; ++n) {
        const std::string id = identifierOf(n);
        makeFile(lib + "/Preferences/" + id + ".plist", 4000);
        const std::string support = lib + "/Application Support/" + nameOf(n);
        makeDir(support);
        for (int i = 0; i < 200; ++i) makeFile(support + "/data" + std::to_string(i), 50000);
        entries += 202;
        if (n % 4 == 0) {
            const std::string cache = lib + "/Caches/" + id;
            makeDir(cache);
            for (int s = 0; s < 20; ++s) {
                const std::string sub = cache + "/blob" + std::to_string(s);
                makeDir(sub);
                for (int i = 0; i < 300; ++i) makeFile(sub + "/c" + std::to_string(i), 1 << 20);
                entries += 301;
            }
            ++entries;
        }
        makeFile(home + "/Documents/" + nameOf(n) + " Report.txt", 1000);
        ++entries;
    }
    return entries;
}

// A bundle of 300 files for each application, outside the home.
void buildApplications(const std::string& folder)
{
    makeDir(folder);
    for (int n = 1; n <= kApplications; ++n) {
        const std::string app = folder + "/" + nameOf(n) + ".app";
        makeDir(app);
        makeDir(app + "/Contents");
        makeDir(app + "/Contents/MacOS");
        makeDir(app + "/Contents/Resources");
        const std::string plist =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>CFBundleIdentifier</key><string>" +
            identifierOf(n) + "</string><key>CFBundleExecutable</key><string>" + nameOf(n) +
            "</string></dict></plist>\n";
        const int fd = ::open((app + "/Contents/Info.plist").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, plist.data(), plist.size()) != ssize_t(plist.size())) std::perror("Info.plist");
        ::close(fd);
        makeFile(app + "/Contents/MacOS/" + nameOf(n), 4096);
        for (int i = 0; i < 300; ++i) makeFile(app + "/Contents/Resources/r" + std::to_string(i), 30000);
    }
}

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
