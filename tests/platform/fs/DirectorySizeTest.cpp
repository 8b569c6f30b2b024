#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <stdexcept>

#include "platform/core/fs/DirectorySize.h"

namespace {

void writeBytes(const QByteArray& path, qsizetype n)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    const QByteArray data(n, 'x');
    ASSERT_EQ(::write(fd, data.constData(), size_t(n)), ssize_t(n));
    ::close(fd);
}

int openDescriptors()
{
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

int threadCount()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Threads:")) return line.mid(8).trimmed().toInt();
    return -1;
}

// A joined thread wakes its joiner before the kernel drops it from the process's
// thread list, so on a busy machine the count lags behind the join: wait until it
// is down to `atMost` (giving up only after a minute or more, against a hang), and
// give the count then.
int threadCountOnceDownTo(int atMost)
{
    for (int i = 0; i < 6000 && threadCount() > atMost; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return threadCount();
}

class DirectorySizeTree : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QByteArray at(const char* rel) const { return QFile::encodeName(dir.path()) + "/" + rel; }
    void mkdir(const char* rel) const { ASSERT_EQ(::mkdir(at(rel).constData(), 0755), 0) << rel; }

    // Big enough for the helper threads to join in: 3 levels, 66 folders, 12,000
    // files, a resource fork in every folder. Returns the expected total.
    uint64_t makeLargeTree() const
    {
        uint64_t expected = 0;
        for (int a = 0; a < 6; ++a) {
            const QByteArray da = at("t") + QByteArray::number(a);
            EXPECT_EQ(::mkdir(da.constData(), 0755), 0);
            for (int b = 0; b < 10; ++b) {
                const QByteArray db = da + "/s" + QByteArray::number(b);
                EXPECT_EQ(::mkdir(db.constData(), 0755), 0);
                for (int c = 0; c < 200; ++c) {
                    const qsizetype n = (a * 7 + b * 3 + c) % 50;
                    writeBytes(db + "/f" + QByteArray::number(c), n);
                    expected += uint64_t(n);
                }
                EXPECT_EQ(::lsetxattr((db + "/f0").constData(), DirectorySize::kResourceForkAttribute, "fork", 4, 0),
                          0);
                expected += 4;
            }
        }
        return expected;
    }
};

}  // namespace

TEST_F(DirectorySizeTree, EmptyFolderIsZeroAndMissingFolderFails)
{
    const DirectorySize::Result r = DirectorySize::Measure(QFile::encodeName(dir.path()));
    EXPECT_EQ(r.status, DirectorySize::Status::Ok);
    EXPECT_EQ(r.logicalTotalSize, 0u);
    EXPECT_EQ(DirectorySize::Measure(at("missing")).status, DirectorySize::Status::Failed);
    EXPECT_EQ(DirectorySize::Measure("").status, DirectorySize::Status::Failed);
}

TEST_F(DirectorySizeTree, CountsFilesInEveryLevelAndNeverFollowsLinks)
{
    mkdir("a");
    mkdir("a/b");
    mkdir("a/.hidden");
    writeBytes(at("top"), 100);
    writeBytes(at("a/one"), 20);
    writeBytes(at("a/b/two"), 3);
    writeBytes(at("a/.hidden/three"), 7);
    // Outside the measured folder: a big file and a folder full of data, both
    // reached only through links.
    QTemporaryDir outside;
    writeBytes(QFile::encodeName(outside.path()) + "/big", 100000);
    const QByteArray bigTarget = QFile::encodeName(outside.path()) + "/big";
    ASSERT_EQ(::symlink(bigTarget.constData(), at("a/linkToFile").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(), at("linkToFolder").constData()), 0);
    ASSERT_EQ(::symlink("..", at("a/b/loop").constData()), 0);

    const DirectorySize::Result r = DirectorySize::Measure(QFile::encodeName(dir.path()));
    ASSERT_EQ(r.status, DirectorySize::Status::Ok);
    const uint64_t links = uint64_t(bigTarget.size()) + uint64_t(QFile::encodeName(outside.path()).size()) + 2;
    EXPECT_EQ(r.logicalTotalSize, 100u + 20u + 3u + 7u + links);
    EXPECT_EQ(r.fileCount, 7u);
    EXPECT_EQ(r.folderCount, 3u);  // a, a/b, a/.hidden; links to folders are not folders
    // A link given as the start folder is not entered either.
    EXPECT_EQ(DirectorySize::Measure(at("linkToFolder")).status, DirectorySize::Status::Failed);
}

TEST_F(DirectorySizeTree, CountsTheResourceForkAttribute)
{
    writeBytes(at("withFork"), 10);
    writeBytes(at("plain"), 5);
    const QByteArray fork(1234, 'r');
    ASSERT_EQ(::lsetxattr(at("withFork").constData(), DirectorySize::kResourceForkAttribute, fork.constData(),
                          size_t(fork.size()), 0),
              0);
    // Other attributes are not data of the file.
    ASSERT_EQ(::lsetxattr(at("plain").constData(), "user.other", "zzzz", 4, 0), 0);
    const DirectorySize::Result r = DirectorySize::Measure(QFile::encodeName(dir.path()));
    EXPECT_EQ(r.logicalTotalSize, 10u + 1234u + 5u);
    EXPECT_EQ(DirectorySize::ItemLogicalSize(at("withFork")), 1244);
    EXPECT_EQ(DirectorySize::ItemLogicalSize(at("plain")), 5);
    EXPECT_EQ(DirectorySize::ItemLogicalSize(at("missing")), -1);
}

TEST_F(DirectorySizeTree, HardToReadNames)
{
    for (const char* name : {"with space", "new\nline", "bad\xff\xfe", "-dash", "\xe2\x80\x8b", "...", "a\\b"})
        writeBytes(at(name), 2);
    mkdir("dir\xff");
    writeBytes(at("dir\xff/inner\x01"), 40);
    const DirectorySize::Result r = DirectorySize::Measure(QFile::encodeName(dir.path()));
    EXPECT_EQ(r.logicalTotalSize, 7u * 2u + 40u);
    EXPECT_EQ(r.skippedFolders, 0u);
}

TEST_F(DirectorySizeTree, WideFoldersDoNotRunOutOfDescriptors)
{
    // More sub-folders than a process may hold open at once by default.
    for (int i = 0; i < 1500; ++i) {
        const QByteArray sub = at("wide") + "/" + QByteArray::number(i);
        if (i == 0) mkdir("wide");
        ASSERT_EQ(::mkdir(sub.constData(), 0755), 0);
        writeBytes(sub + "/f", 1);
    }
    const int before = openDescriptors();
    // Hold the process to a small descriptor budget while it measures.
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit tight = old;
    tight.rlim_cur = rlim_t(before + 64);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const DirectorySize::Result r = DirectorySize::Measure(QFile::encodeName(dir.path()));
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(r.logicalTotalSize, 1500u);
    EXPECT_EQ(r.skippedFolders, 0u);
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(DirectorySizeTree, StopsWhenAskedAndReleasesEverything)
{
    for (int i = 0; i < 50; ++i) {
        const QByteArray sub = at("d") + QByteArray::number(i);
        ASSERT_EQ(::mkdir(sub.constData(), 0755), 0);
        for (int k = 0; k < 10; ++k) writeBytes(sub + "/f" + QByteArray::number(k), 1);
    }
    const int before = openDescriptors();
    int asked = 0;
    const DirectorySize::Result stopped =
        DirectorySize::Measure(QFile::encodeName(dir.path()), [&] { return ++asked > 5; });
    EXPECT_EQ(stopped.status, DirectorySize::Status::Stopped);
    EXPECT_LT(stopped.logicalTotalSize, 500u);
    EXPECT_EQ(openDescriptors(), before);

    // A worker's kill unwinds by throwing from the check.
    asked = 0;
    EXPECT_THROW(DirectorySize::Measure(QFile::encodeName(dir.path()),
                                        [&]() -> bool {
                                            if (++asked > 10) throw std::runtime_error("killed");
                                            return false;
                                        }),
                 std::runtime_error);
    EXPECT_EQ(openDescriptors(), before);

    EXPECT_EQ(DirectorySize::Measure(QFile::encodeName(dir.path()), [] { return false; }).logicalTotalSize, 500u);
}

TEST_F(DirectorySizeTree, LargeTreesAreSharedWithHelpersAndCountedExactly)
{
    // The stops below are made by a helper's start, which one processor never sees.
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "the walk takes no helpers on one processor";
    const int alone = threadCount();
    const uint64_t expected = makeLargeTree();
    const int before = openDescriptors();
    for (int round = 0; round < 3; ++round) {
        const DirectorySize::Result r = DirectorySize::Measure(QFile::encodeName(dir.path()));
        EXPECT_EQ(r.status, DirectorySize::Status::Ok);
        EXPECT_EQ(r.logicalTotalSize, expected);
        EXPECT_EQ(r.fileCount, 12000u);
        EXPECT_EQ(r.folderCount, 66u);  // counted exactly while helper threads share the walk
    }
    // Stopped and killed while the helpers are at work: nothing leaks, nothing hangs.
    // The count to compare with is taken once the last round's helpers have left
    // it: one still counted would hide the next walk's helper on two processors.
    const int baseline = threadCountOnceDownTo(alone);
    ASSERT_EQ(baseline, alone);
    const auto helpersRunning = [&] { return threadCount() > baseline; };
    const DirectorySize::Result stopped = DirectorySize::Measure(QFile::encodeName(dir.path()), helpersRunning);
    EXPECT_EQ(stopped.status, DirectorySize::Status::Stopped);
    EXPECT_LT(stopped.logicalTotalSize, expected);
    ASSERT_EQ(threadCountOnceDownTo(baseline), baseline);
    EXPECT_THROW(DirectorySize::Measure(QFile::encodeName(dir.path()),
                                        [&]() -> bool {
                                            if (helpersRunning()) throw std::runtime_error("killed");
                                            return false;
                                        }),
                 std::runtime_error);
    EXPECT_EQ(threadCountOnceDownTo(baseline), baseline);
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(DirectorySizeTree, ConfinedToOneProcessorWalksAloneAndCountsTheSame)
{
    const uint64_t expected = makeLargeTree();
    cpu_set_t previous;
    ASSERT_EQ(::sched_getaffinity(0, sizeof previous, &previous), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &previous)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const int baseline = threadCount();
    int most = baseline;
    const DirectorySize::Result r = DirectorySize::Measure(QFile::encodeName(dir.path()), [&] {
        most = std::max(most, threadCount());
        return false;
    });
    ::sched_setaffinity(0, sizeof previous, &previous);
    EXPECT_EQ(r.status, DirectorySize::Status::Ok);
    EXPECT_EQ(r.logicalTotalSize, expected);
    EXPECT_EQ(r.fileCount, 12000u);
    EXPECT_EQ(r.folderCount, 66u);
    EXPECT_EQ(most, baseline);  // helpers on the same processor would only take turns
}
