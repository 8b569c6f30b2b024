// A helper that never runs must not end the erase as if it had succeeded: every
// command gets a record that names it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "core/files/FolderItemExtension.h"
#include "platform/core/values/SystemLog.h"
#include "tests/erase/EraseDriver.h"
#include "tests/erase/EraseTestSupport.h"

namespace {

// Drives an erase of three files against a made-up application bundle whose helper is absent,
// cannot be started, or ends without sending a word, and checks that the files survive. Each
// StartCase supplies a helper script; the parameterized test writes it into a temporary bundle,
// points FolderItemExtension at that bundle, runs the worker through EraseDriver and reads the
// records left in ErrorMessages. The last test keeps a usable bundle and makes the step before the
// helper fail instead. The bundle override is static state, so a test that sets it has to clear it
// again.
struct StartCase {
    const char* name;
    const char* helperScript;  // nullptr: no helper at all; "" : a file that cannot run
    QString expected;          // the message of every record
    QString lastStatus;
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

class HelperStartFailure : public ::testing::TestWithParam<StartCase> {};

TEST_P(HelperStartFailure, EveryCommandIsRecordedAsNotErased)
{
    const StartCase& c = GetParam();
    SharedTempDir dir;
    SystemLog::Capture log;
    const QString bundle = dir("Fake.app");
    QDir().mkpath(bundle + "/Contents/Resources/Tools/opsrunner");
    if (c.helperScript) {
        // A script such as "exit 3" becomes "#!/bin/sh\nexit 3\n" with mode 0755. The empty script
        // gives an empty file with mode 0644, which is present but cannot be started.
        const QString helper = WriteFile(bundle + "/Contents/Resources/Tools/opsrunner/opsrunner",
                                         *c.helperScript ? QByteArray("#!/bin/sh\n") + c.helperScript + "\n" : "");
        ::chmod(QFile::encodeName(helper).constData(), *c.helperScript ? 0755 : 0644);
    }
    FolderItemExtension::SetApplicationBundleOverride(bundle);

    const QString a = WriteFile(dir("a.txt"), "a");
    const QString b = WriteFile(dir("b c.txt"), "b");
    const QString d = WriteFile(dir("d.txt"), "d");
    auto worker = MakeEraseWorker({a, b, d});
    EraseDriver driver;
    const bool ended = driver.Run(worker, false);
    // Cleared before the first ASSERT, because a failing ASSERT returns at once and would leave
    // the fake bundle set for later tests.
    FolderItemExtension::SetApplicationBundleOverride({});

    ASSERT_TRUE(ended);
    ASSERT_EQ(worker->ErrorMessages.size(), 3u);
    const QStringList names{"a.txt", "b c.txt", "d.txt"};
    // Records come in the order of the commands, and ErrorDetails holds the bare file name, not
    // the path.
    for (size_t i = 0; i < 3; ++i) {
        const ErrorMessageBRX& r = worker->ErrorMessages[i];
        EXPECT_EQ(r.ErrorLevel, 1);
        EXPECT_EQ(r.ErrorMessage, c.expected);
        EXPECT_EQ(r.ErrorDetails, names[static_cast<int>(i)]);
        EXPECT_EQ(r.ErrorCode, -1);
    }
    // The last status tells how far the run came before it failed: a missing helper stops it
    // earlier than one that cannot be started.
    EXPECT_EQ(worker->LastMajorStatus, c.lastStatus);
    EXPECT_FALSE(driver.shownStatuses.contains("Finished!"));
    for (const QString& p : {a, b, d}) EXPECT_TRUE(Exists(p));
}

// An exit code is reported as it is (3), a signal as its negative (-9). A silent exit 0 becomes
// -1, so a clean exit without any message still counts as a failure.
INSTANTIATE_TEST_SUITE_P(
    Erase, HelperStartFailure,
    ::testing::Values(
        StartCase{"Missing", nullptr, "Missing opsrunner tool.", "Configuring..."},
        StartCase{"NotExecutable", "", "Could not exectue helper tool. Error Code: -1", "Starting Operation..."},
        StartCase{"EndsWithoutAWord", "exit 3", "Could not exectue helper tool. Error Code: 3", "Erasing..."},
        StartCase{"KilledBeforeAWord", "kill -9 $$", "Could not exectue helper tool. Error Code: -9", "Erasing..."},
        StartCase{"SilentSuccess", "exit 0", "Could not exectue helper tool. Error Code: -1", "Erasing..."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HelperStartFailure, NoRoomForTheCommandFileIsRecorded)
{
    // The private temporary folder cannot be made: TMPDIR names a file.
    SharedTempDir dir;
    SystemLog::Capture log;
    FolderItemExtension::SetApplicationBundleOverride(BundleDir());
    const QString notAFolder = WriteFile(dir("plain file"), "x");
    // Set after the plain file is written, since TMPDIR must name a file that exists: no folder
    // can be made beneath it.
    const ScopedEnv tmp("TMPDIR", QFile::encodeName(notAFolder));
    auto worker = MakeEraseWorker({dir("a"), dir("b")});
    EraseDriver driver;
    ASSERT_TRUE(driver.Run(worker, false));
    FolderItemExtension::SetApplicationBundleOverride({});
    ASSERT_EQ(worker->ErrorMessages.size(), 2u);
    EXPECT_EQ(worker->ErrorMessages[0].ErrorMessage, "Failed to create temporary command info file.");
    EXPECT_EQ(worker->ErrorMessages[1].ErrorDetails, "b");
}

}  // namespace
