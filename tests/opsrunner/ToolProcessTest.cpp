// The helper's tool runner hands a tool the standard three and the opened parent
// folders it erases through, and nothing else of ours: run with administrator
// rights, a tool would otherwise hold whatever the helper was started with.
#include "opsrunner/ToolProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <vector>

namespace {

TEST(ToolProcess, ToolsGetOnlyTheStandardThreeAndTheHandedFolders)
{
    // Ours without close-on-exec, at a low and at a high number.
    const int inheritable = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 0);
    const int inheritableHigh = ::fcntl(inheritable, F_DUPFD, 200);
    ASSERT_GE(inheritableHigh, 200);
    // Opened parent folders, closed on exec as the helper opens them.
    const int folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const int folderHigh = ::fcntl(folder, F_DUPFD_CLOEXEC, 300);
    ASSERT_GE(folderHigh, 300);

    const struct {
        const char* name;
        std::vector<int> handed;
    } cases[] = {
        {"no folder", {}},
        {"a folder", {folder}},
        {"a folder at a high number", {folderHigh}},
        {"two folders", {folder, folderHigh}},
    };
    for (const auto& c : cases) {
        // ls, in a process of its own, lists the shell's descriptors, not its own folder's.
        const ToolProcess::Result run = ToolProcess::Run("/bin/sh", {"-c", "ls /proc/$$/fd; exit 0"}, c.handed);
        ASSERT_TRUE(run.launched) << c.name;
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.standardError.constData();
        std::set<int> beyond;
        for (const QByteArray& line : run.standardOutput.split('\n')) {
            bool ok = false;
            const int fd = line.toInt(&ok);
            if (ok && fd > STDERR_FILENO) beyond.insert(fd);
        }
        EXPECT_EQ(beyond, std::set<int>(c.handed.begin(), c.handed.end()))
            << c.name << ": " << run.standardOutput.constData();
    }
    for (int fd : {inheritable, inheritableHigh, folder, folderHigh}) ::close(fd);
}

}  // namespace
