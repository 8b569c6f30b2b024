// Measures the folder-size walk against `du -sb` on the same generated tree of
// small files, both with a warm cache: wall and CPU time, threads and peak memory of
// each, medians of alternating rounds, then the same with both pinned to one CPU
// (where the walk's threads buy nothing and only its CPU cost counts).
//   bench_size [--rounds N] [--no-pin]
#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchCommon.h"
#include "core/files/FolderItemExtension.h"
#include "platform/core/fs/FolderItem.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

void writeSmallFile(const std::string& path, size_t bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    static const std::string payload(4096, 'x');
    if (bytes > 0 && ::write(fd, payload.data(), bytes) != ssize_t(bytes)) std::perror("write");
    ::close(fd);
}

// 20 top folders x 20 sub-folders x 520 files = 208,000 files, with a symbolic
// link and a resource fork now and then.
size_t buildTree(const std::string& root)
{
    size_t files = 0;
    for (int a = 0; a < 20; ++a) {
        const std::string da = root + "/top" + std::to_string(a);
        ::mkdir(da.c_str(), 0755);
        for (int b = 0; b < 20; ++b) {
            const std::string db = da + "/sub" + std::to_string(b);
            ::mkdir(db.c_str(), 0755);
            for (int c = 0; c < 520; ++c) {
                const std::string f = db + "/file" + std::to_string(c) + ".dat";
                writeSmallFile(f, size_t((a * 31 + b * 7 + c) % 300));
                ++files;
                if (c % 100 == 0) ::lsetxattr(f.c_str(), "user.com.apple.ResourceFork", "fork", 4, 0);
            }
            const std::string link = db + "/link";
            if (::symlink("..", link.c_str()) != 0) std::perror("symlink");
        }
    }
    return files;
}

void removeTree(const std::string& root)
{
    pid_t pid = 0;
    std::vector<char*> argv{const_cast<char*>("rm"), const_cast<char*>("-rf"), const_cast<char*>(root.c_str()),
                            nullptr};
    if (posix_spawn(&pid, "/bin/rm", nullptr, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::ParseCommon(argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_size-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    // Absolute also under a relative TMPDIR: the walk takes full paths only.
    const std::string root = bench::AbsolutePath(pattern);
    std::printf("building tree in %s ...\n", root.c_str());
    const size_t files = buildTree(root);

    double bytes = 0;
    const FolderItem item(QString::fromStdString(root));
    const std::vector<bench::Side> sides{
        {"du -sb",
         [&] {
             bench::PlainSide plain;
             plain.Run({"du", "-sb", root});
             return plain.Finish();
         }},
        {"SizeBRX", [&] { return bench::MeasureHere([&] { bytes = FolderItemExtension::SizeBRX(item, true); }); }},
    };
    // Warm the cache for both.
    for (const bench::Side& s : sides) s.run();
    std::printf("files: %zu\n", files);
    if (bytes <= 0) {
        removeTree(root);
        return bench::Refuse("bench_size", "SizeBRX found nothing in " + root);
    }

    const auto report = [&](const char* title) {
        const bench::Comparison c = bench::Compare(title, sides, options.rounds);
        bench::PrintRatio("SizeBRX / du -sb", c.medians[1], c.medians[0], "CPU <= 1.0x, wall <= 0.6x");
    };
    report("size walk, all CPUs");
    std::printf("  SizeBRX total: %.0f bytes\n", bytes);
    if (options.pin) {
        bench::PinToOneCpu();
        report("size walk, pinned to one CPU");
    }
    removeTree(root);
    return 0;
}
