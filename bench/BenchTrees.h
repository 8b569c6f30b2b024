#pragma once
// The trees the related-items and pane benchmarks generate, so both measure the
// same home and the same applications.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

constexpr int kApplications = 20;

inline void makeDir(const std::string& path)
{
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// A file of the given logical size; large ones are sparse, which costs the sizing
// nothing more and keeps the generated home small on disk.
inline void makeFile(const std::string& path, off_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    if (size > 0 && ::ftruncate(fd, size) != 0) std::perror("ftruncate");
    ::close(fd);
}

inline std::string identifierOf(int n)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "com.bench.k%02d", n);
    return buf;
}

inline std::string nameOf(int n)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "Kit%02d", n);
    return buf;
}

// The home: Library with 40 folders of 25 folders of 150 items each (some of them
// folders holding ten more files, below the scan's reach), Documents and Desktop
// with a few thousand files, and for every application a preference file, a
// support folder and, for every fourth, a large cache folder of 6,000 files.
inline size_t buildHome(const std::string& home, int scale)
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
inline void buildApplications(const std::string& folder)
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

}  // namespace bench
