// Measures the folder-size walk against `du -sb` on the same generated tree of
// small files, both with a warm cache, and prints the ratio of the two times
// (below 1.0 means the walk is faster than du).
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

double runDu(const std::string& root)
{
    const auto start = Clock::now();
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>("du"), const_cast<char*>("-sb"), const_cast<char*>(root.c_str()),
                            nullptr};
    if (posix_spawn(&pid, "/usr/bin/du", &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("du");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double runWalk(const std::string& root, double& bytes)
{
    const FolderItem item(QString::fromStdString(root));
    const auto start = Clock::now();
    bytes = FolderItemExtension::SizeBRX(item, true);
    return std::chrono::duration<double>(Clock::now() - start).count();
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

int main()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_size-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = pattern;
    std::printf("building tree in %s ...\n", root.c_str());
    const size_t files = buildTree(root);

    // Warm the cache for both.
    double bytes = 0;
    runDu(root);
    runWalk(root, bytes);

    const int rounds = 5;
    std::vector<double> du, walk;
    for (int i = 0; i < rounds; ++i) {
        du.push_back(runDu(root));
        walk.push_back(runWalk(root, bytes));
    }
    std::sort(du.begin(), du.end());
    std::sort(walk.begin(), walk.end());
    const double duMedian = du[rounds / 2];
    const double walkMedian = walk[rounds / 2];
    std::printf("files: %zu  SizeBRX total: %.0f bytes\n", files, bytes);
    std::printf("du -sb median: %.4f s  SizeBRX median: %.4f s\n", duMedian, walkMedian);
    std::printf("ratio SizeBRX / du -sb: %.3f\n", walkMedian / duMedian);
    removeTree(root);
    return 0;
}
