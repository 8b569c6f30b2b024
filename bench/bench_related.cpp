// Measures the related-items scan for 20 applications against the same work done
// with the plain tools on the same generated home: for each application, `find`
// lists the candidates at the scan's depths whose names begin with the
// application's identifier or name, and one `du -sb` sizes every match and the
// application bundles. Both run with a warm cache; the program prints the ratio of
// the two times (below 1.0 means the scan is faster) and its peak memory.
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
size_t buildHome(const std::string& home)
{
    size_t entries = 0;
    const std::string lib = home + "/Library";
    for (const char* d : {"/Library", "/Documents", "/Desktop", "/Projects"}) makeDir(home + d);
    for (int a = 0; a < 40; ++a) {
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
        for (int i = 0; i < 3000; ++i, ++entries) makeFile(home + d + "/doc" + std::to_string(i) + ".txt", 2000);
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

// Runs a program, its standard output into `out` when given; returns its exit status.
int run(const std::vector<std::string>& args, std::string* out)
{
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out) {
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) std::exit(1);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        ::close(pipeFds[1]);
        char buf[65536];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) out->append(buf, size_t(n));
        ::close(pipeFds[0]);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The plain tools: per application two finds at the scan's depths (home and its
// folders; Library's folders and theirs), then one du over every match and bundle.
double runTools(const std::string& home, const std::string& apps, size_t& matches)
{
    const auto start = Clock::now();
    std::vector<std::string> du{"du", "-sb"};
    for (int n = 1; n <= kApplications; ++n) {
        const std::string idPattern = identifierOf(n) + "*";
        const std::string namePattern = nameOf(n) + "*";
        std::string found;
        run({"find", home, "-mindepth", "1", "-maxdepth", "2", "(", "-iname", idPattern, "-o", "-iname", namePattern,
             ")", "-print"},
            &found);
        run({"find", home + "/Library", "-mindepth", "2", "-maxdepth", "3", "(", "-iname", idPattern, "-o", "-iname",
             namePattern, ")", "-print"},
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
    run(du, nullptr);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The scan as the Uninstall pane runs it: a worker served by the main thread.
double runScan(const std::string& apps, int& totalFound, size_t& kept)
{
    const auto start = Clock::now();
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
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    totalFound = thread->TotalFound;
    kept = 0;
    for (const auto& app : thread->xFoundItems) kept += app->RelatedFiles.size();
    return seconds;
}

}  // namespace

int main()
{
    char base[] = "/tmp/bench-related-XXXXXX";
    if (!::mkdtemp(base)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = base;
    const std::string home = root + "/home";
    const std::string apps = root + "/Applications";
    makeDir(home);
    std::printf("generating the home...\n");
    const size_t entries = buildHome(home);
    buildApplications(apps);
    ::setenv("HOME", home.c_str(), 1);
    std::printf("home entries: %zu, applications: %d\n", entries, kApplications);

    double bestTools = 1e9;
    double bestScan = 1e9;
    size_t matches = 0;
    int totalFound = 0;
    size_t kept = 0;
    // Alternate the two, three rounds each, and keep each one's best (warm) time.
    for (int round = 0; round < 3; ++round) {
        bestTools = std::min(bestTools, runTools(home, apps, matches));
        bestScan = std::min(bestScan, runScan(apps, totalFound, kept));
    }
    // For comparison: listing every candidate as a file item, as matching them one by
    // one would need for each application (the scan reads names from the listings and
    // makes file items of the matches only).
    double bestEnumeration = 1e9;
    size_t candidates = 0;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        candidates = InstalledApplicationBRX::RelatedCandidates().size();
        bestEnumeration = std::min(bestEnumeration, std::chrono::duration<double>(Clock::now() - start).count());
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("find + du -sb: %.3f s (%zu paths sized)\n", bestTools, matches);
    std::printf("related scan:  %.3f s (%d items found, %zu after removing repeated paths)\n", bestScan, totalFound,
                kept);
    std::printf("listing every candidate as a file item once: %.3f s (%zu candidates)\n", bestEnumeration, candidates);
    std::printf("ratio scan / tools: %.2f (target <= 1.0)\n", bestScan / bestTools);
    std::printf("peak memory: %.1f MB (target < 100 MB)\n", double(usage.ru_maxrss) / 1024.0);
    QDir(QString::fromStdString(root)).removeRecursively();
    return 0;
}
