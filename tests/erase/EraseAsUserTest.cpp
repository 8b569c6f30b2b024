// End to end as the current user: the worker writes the command file, the launcher
// starts the real opsrunner, which runs the real /bin/rm (or the srm stand-in), and
// the records hold exactly what failed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QRegularExpression>

#include "core/files/FolderItemExtension.h"
#include "platform/core/values/CFObject.h"
#include "platform/core/values/SystemLog.h"
#include "tests/erase/EraseDriver.h"
#include "tests/erase/EraseTestSupport.h"

namespace {

// Points the bundle lookup at the test build, so the launcher starts the opsrunner built with
// these tests. A failed ASSERT in SetUp skips the test body, while TearDown still clears the
// override.
class EraseAsUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path().isEmpty());
        FolderItemExtension::SetApplicationBundleOverride(BundleDir());
        ASSERT_TRUE(QFileInfo(BuiltHelper()).isExecutable()) << "build opsrunner first";
    }
    void TearDown() override { FolderItemExtension::SetApplicationBundleOverride({}); }

    SharedTempDir dir;
    SystemLog::Capture log;
};

TEST_F(EraseAsUser, OddNamesLinksAndFoldersAreErasedAndNothingElse)
{
    // Names that shell splitting, quoting or pattern matching would mangle. They survive only if
    // each path travels as one untouched argument all the way to the tool.
    const QStringList oddNames{"plain.txt",     "with space.txt", "quote'd \"name\".txt", "new\nline.txt",
                               "[bracket].txt", "-leading-dash",  "caf\u00e9 \u2603.txt"};
    QStringList commands;
    for (const QString& n : oddNames) commands << WriteFile(dir("items/" + n), "data of " + n.toUtf8());
    WriteFile(dir("items/folder with [files]/sub/a.txt"), "a");
    WriteFile(dir("items/folder with [files]/b.txt"), "b");
    commands << dir("items/folder with [files]");
    // A link is erased as itself: its target lives on.
    const QString target = WriteFile(dir("outside/target.txt"), "target data");
    ASSERT_EQ(
        ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(dir("items/link to target")).constData()),
        0);
    commands << dir("items/link to target");
    const QString linkedFolder = WriteFile(dir("outside/folder/inner.txt"), "inner");
    ASSERT_EQ(::symlink(QFile::encodeName(dir("outside/folder")).constData(),
                        QFile::encodeName(dir("items/link to folder")).constData()),
              0);
    commands << dir("items/link to folder");
    // Already gone by the time the erase runs: rm -f says nothing.
    commands << dir("items/vanished.txt");
    // Items that were not commands.
    const QString keep = WriteFile(dir("items/keep me.txt"), "keep");
    // These names lie close to erased ones: brackets in a folder name, and a file that begins with
    // the whole of "plain.txt". Treating a path as a pattern or a prefix would destroy them.
    const QString keepChild = WriteFile(dir("items/keep [folder]/child"), "child");
    const QString keepSibling = WriteFile(dir("items/plain.txt.bak"), "backup");

    auto worker = MakeEraseWorker(commands);
    // An erasure mode with no tool: reported, nothing erased, the rest goes on.
    ConsoleCommandBRX noTool = EraseCommand(dir("items/keep me.txt"), QString(), {});
    // Placed at index 2 so that real commands run both before and after it, while index 0 remains
    // the command for plain.txt that is checked at the end. It names "keep me.txt", whose survival
    // shows that nothing ran for it.
    worker->ConsoleCommands.insert(worker->ConsoleCommands.begin() + 2, noTool);

    EraseDriver driver;
    ASSERT_TRUE(driver.Run(worker, false));
    EXPECT_TRUE(worker->Finished);

    // Exactly one record also means that the vanished item reported nothing. It is an ASSERT
    // because the next lines index the first record.
    ASSERT_EQ(worker->ErrorMessages.size(), 1u);
    EXPECT_EQ(worker->ErrorMessages[0].ErrorLevel, 1);
    EXPECT_EQ(worker->ErrorMessages[0].ErrorMessage, "Helper tool path not specified.");

    for (const QString& n : oddNames) EXPECT_FALSE(Exists(dir("items/" + n))) << n.toStdString();
    EXPECT_FALSE(Exists(dir("items/folder with [files]")));
    EXPECT_FALSE(Exists(dir("items/link to target")));
    EXPECT_FALSE(Exists(dir("items/link to folder")));
    EXPECT_EQ(ReadFile(target), "target data");
    EXPECT_EQ(ReadFile(linkedFolder), "inner");
    EXPECT_EQ(ReadFile(keep), "keep");
    EXPECT_EQ(ReadFile(keepChild), "child");
    EXPECT_EQ(ReadFile(keepSibling), "backup");

    // What the pane showed, in order: the fixed statuses, the items, the end.
    ASSERT_GE(driver.shownStatuses.size(), 6);
    // The first entry is MainMessage, which the driver notes before the worker starts.
    // "Erasing..." appears again later because only repeats in direct succession are dropped.
    EXPECT_EQ(driver.shownStatuses.mid(0, 5),
              (QStringList{"Erasing...", "Configuring...", "Creatting Command Dictionary...", "Starting Operation...",
                           "Erasing..."}));
    EXPECT_EQ(driver.shownStatuses.last(), "Finished!");
    // Progress counts from zero. Seven odd names, a folder, two links, the vanished file and the
    // command without a tool make 12 commands, so both values end at 11.
    EXPECT_EQ(worker->ProgressMaximum, static_cast<int32_t>(worker->ConsoleCommands.size()) - 1);
    EXPECT_EQ(worker->ProgressValue, worker->ProgressMaximum);

    // The command file stays behind, named as the system names it, holding the commands.
    const QString file = worker->FSuspendCommandInfoDict.path();
    EXPECT_TRUE(QRegularExpression("/BRXTemp-[a-z0-9]{20}\\.plist$").match(file).hasMatch()) << file.toStdString();
    const CFObject root = CFObject::FromData(ReadFile(file));
    ASSERT_FALSE(root.IsNil());
    const CFObject written = root.Value("Commands");
    ASSERT_EQ(written.Count(), static_cast<int>(worker->ConsoleCommands.size()));
    const CFObject args = written.ItemAt(0).Value("Arguments");
    ASSERT_EQ(args.Count(), 3);
    // The mode's -r and -f take positions 0 and 1, which puts the path at 2.
    EXPECT_EQ(args.ItemAt(2).StringValue(), commands.at(0));
}

TEST_F(EraseAsUser, ASuccessfulEraseLeavesNoRecords)
{
    const QString a = WriteFile(dir("a.txt"), "a");
    auto worker = MakeEraseWorker({a});
    EraseDriver driver;
    ASSERT_TRUE(driver.Run(worker, false));
    EXPECT_TRUE(worker->ErrorMessages.empty());
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(driver.launcher.IsRunning());
}

struct SecureMode {
    const char* name;
    const char* flag;
};

// gtest finds this by argument-dependent lookup and prints the mode's name for the parameter;
// without it the struct would be shown as raw bytes.
void PrintTo(const SecureMode& m, std::ostream* os)
{
    *os << m.name;
}

class SecureErase : public EraseAsUser, public ::testing::WithParamInterface<SecureMode> {};

TEST_P(SecureErase, RunsTheStandInAndLeavesNoData)
{
    const QByteArray secret(70000, 'S');
    const QString single = WriteFile(dir("secret file.txt"), secret);
    const QString inner = WriteFile(dir("secret folder/deep/inner.bin"), secret);
    const QString keep = WriteFile(dir("not a command.txt"), secret);
    // Descriptors kept open show what became of the data after the names are gone.
    const int fd1 = ::open(QFile::encodeName(single).constData(), O_RDONLY);
    // The kernel keeps an unlinked file's data until its last descriptor closes, so both files
    // have to be opened before the erase runs.
    const int fd2 = ::open(QFile::encodeName(inner).constData(), O_RDONLY);
    ASSERT_GE(fd1, 0);
    ASSERT_GE(fd2, 0);

    auto worker = MakeEraseWorker({single, dir("secret folder")}, "/usr/bin/srm", {"-r", "-f", GetParam().flag});
    EraseDriver driver;
    ASSERT_TRUE(driver.Run(worker, false));
    // The streamed part is evaluated only when the check fails, and then the list holds at least
    // one record to index.
    EXPECT_TRUE(worker->ErrorMessages.empty()) << worker->ErrorMessages[0].ErrorMessage.toStdString();
    EXPECT_FALSE(Exists(single));
    EXPECT_FALSE(Exists(dir("secret folder")));
    EXPECT_EQ(ReadFile(keep), secret);
    for (int fd : {fd1, fd2}) {
        QByteArray left(secret.size(), '\0');
        const ssize_t n = ::pread(fd, left.data(), static_cast<size_t>(left.size()), 0);
        ::close(fd);
        // Reading nothing passes too, as from a file cut to zero length. Otherwise a run of eight
        // S is looked for, since a lone S can turn up by chance in random overwrite bytes.
        EXPECT_TRUE(n <= 0 || !left.left(n).contains("SSSSSSSS")) << "the data was not overwritten";
    }
}

// The lambda supplies the last part of each test name, which gtest requires to be unique and free
// of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(EraseAsUser, SecureErase,
                         ::testing::Values(SecureMode{"Secure", "-s"}, SecureMode{"MilitaryGrade", "-m"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
