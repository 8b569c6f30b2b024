// The polkit back end with stand-ins for pkcheck and pkexec (no polkit daemon runs
// here): the argument vectors, the meaning of their exit codes, and an erase through
// pkexec of the installed helper.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/files/FolderItemExtension.h"
#include "erase/gui/GlobalAuthorization.h"
#include "platform/core/auth/Authorization.h"
#include "platform/core/values/SystemLog.h"
#include "tests/erase/EraseDriver.h"
#include "tests/erase/EraseTestSupport.h"

namespace {

// Exercises authorization and a privileged erase with two shell scripts in place of the polkit
// tools. The fixture selects the polkit back end through an environment variable, installs the
// scripts, and lets each test steer their exit codes with PL_PKCHECK_EXIT and PL_PKEXEC_EXIT. The
// scripts leave their arguments in files under PL_TEST_DIR, which Args() reads back for
// comparison. Saved rights, tool paths and the bundle override are static state, so SetUp and
// TearDown both release or reset them.
class PolkitBackEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Rights still held from an earlier test could be re-used, and pkcheck would then not be
        // asked as the tests expect.
        GlobalAuthorization::ReleaseSavedAuth();
        FolderItemExtension::SetApplicationBundleOverride(BundleDir());
        // Each stand-in writes its arguments, one per line, and answers as told.
        pkcheck = Script("pkcheck",
                         "printf '%s\\n' \"$@\" > \"$PL_TEST_DIR/pkcheck.args\"\n"
                         "exit \"${PL_PKCHECK_EXIT:-0}\"");
        // With PL_PKEXEC_EXIT set the script ends at once and starts nothing. Otherwise shift
        // drops the leading --disable-internal-agent and exec replaces the shell with the rest, so
        // the output and exit code of the real program reach the caller unchanged.
        pkexec = Script("pkexec",
                        "printf '%s\\n' \"$@\" > \"$PL_TEST_DIR/pkexec.args\"\n"
                        "if [ -n \"$PL_PKEXEC_EXIT\" ]; then exit \"$PL_PKEXEC_EXIT\"; fi\n"
                        "shift\nexec \"$@\"");
        Authorization::SetPolkitToolsForTesting(pkcheck, pkexec);
    }
    void TearDown() override
    {
        Authorization::SetPolkitToolsForTesting({}, {});
        GlobalAuthorization::ReleaseSavedAuth();
        FolderItemExtension::SetApplicationBundleOverride({});
    }
    QString Script(const QString& name, const QByteArray& body)
    {
        const QString path = WriteFile(dir(name), "#!/bin/sh\n" + body + "\n");
        ::chmod(QFile::encodeName(path).constData(), 0755);
        return path;
    }
    QStringList Args(const char* tool) const
    {
        QStringList lines = QString::fromUtf8(ReadFile(dir(QString(tool) + ".args"))).split('\n');
        // printf ends each argument with a line feed, so the split yields one empty string too
        // many. Removing just one keeps an argument that is itself empty.
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }
    static QString OurProcess()
    {
        QFile stat("/proc/self/stat");
        stat.open(QIODevice::ReadOnly);
        const QByteArray line = stat.readAll();
        // The program name stands in parentheses and may hold spaces or a ")", so counting starts
        // after the last ")". What follows begins with field 3 of the stat line, which makes index
        // 19 field 22, the start time. Together with the pid it tells this process from a later
        // one with the same number.
        const QByteArray start = line.mid(line.lastIndexOf(')') + 2).split(' ').at(19);
        return QString("%1,%2,%3").arg(::getpid()).arg(QString::fromLatin1(start)).arg(::getuid());
    }

    // Declared before testDir, whose initializer needs its path, and therefore destroyed after it.
    SharedTempDir dir;
    ScopedEnv backend{Authorization::kBackendVariable, "polkit"};
    ScopedEnv testDir{"PL_TEST_DIR", QFile::encodeName(dir.path())};
    BoxCatcher boxes;
    SystemLog::Capture log;
    QString pkcheck, pkexec;
};

struct RefusalCase {
    const char* name;
    const char* pkcheckExit;
    int32_t status;
    bool box;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class PolkitRefusal : public PolkitBackEnd, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PolkitRefusal, PkcheckAnswersBecomeTheSystemStatuses)
{
    const ScopedEnv answer("PL_PKCHECK_EXIT", GetParam().pkcheckExit);
    EXPECT_EQ(GlobalAuthorization::GetStandardPreAuthorization(), GetParam().status);
    EXPECT_EQ(Args("pkcheck"), (QStringList{"--action-id", "com.brellix.purgelane.opsrunner", "--process", OurProcess(),
                                            "--allow-user-interaction"}));
    // Each script run creates its .args file, so the absence of this one proves that pkexec was
    // not called.
    EXPECT_FALSE(QFile::exists(dir("pkexec.args"))) << "nothing runs without rights";
    if (GetParam().box)
        EXPECT_EQ(boxes.messages, QStringList{"\"Pre-Authorization\" has failed.\r\rValid authorization could not be "
                                              "obtained."});
    else
        EXPECT_TRUE(boxes.messages.isEmpty());
    EXPECT_FALSE(GlobalAuthorization::SavedAuth());
}

// Exit code 3, the dismissed dialog, is the one refusal here that shows no box: the user already
// knows. The others map to a status of their own and are announced.
INSTANTIATE_TEST_SUITE_P(Authorization, PolkitRefusal,
                         ::testing::Values(RefusalCase{"NotAuthorized", "1", -60005, true},
                                           RefusalCase{"NoAgent", "2", -60007, true},
                                           RefusalCase{"Dismissed", "3", -60006, false},
                                           RefusalCase{"Broken", "127", -60008, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PolkitBackEnd, TheProofRunsWhoamiThroughPkexec)
{
    const int32_t status = GlobalAuthorization::GetStandardPreAuthorization();
    EXPECT_EQ(Args("pkexec"), (QStringList{"--disable-internal-agent", "/usr/bin/whoami"}));
    // The stand-in pkexec elevates nothing: the proof holds only when we are root.
    EXPECT_EQ(status, RunningAsRoot() ? 0 : -60005);
    EXPECT_TRUE(boxes.messages.isEmpty());
    // Expected whether or not the proof gave root: pkcheck answered 0 in both cases, and the
    // rights are held from then on.
    ASSERT_TRUE(GlobalAuthorization::SavedAuth());
    EXPECT_TRUE(GlobalAuthorization::SavedAuthForm().startsWith("polkit:" + OurProcess()));

    // A second request re-uses the held rights, asking polkit without a dialog first.
    QFile::remove(dir("pkcheck.args"));
    // The argument file was removed first, so what Args() reads below can only come from this
    // second request.
    EXPECT_EQ(GlobalAuthorization::DoStandardAuth("Again", false, true, true, false, "/usr/bin/whoami", std::nullopt),
              0);
    EXPECT_EQ(Args("pkcheck").mid(0, 4),
              (QStringList{"--action-id", "com.brellix.purgelane.opsrunner", "--process", OurProcess()}));
}

struct PkexecCase {
    const char* name;
    const char* pkexecExit;  // empty: pkexec runs the helper
    QString record;          // empty: the erase runs
};

void PrintTo(const PkexecCase& c, std::ostream* os)
{
    *os << c.name;
}

class PolkitErase : public PolkitBackEnd, public ::testing::WithParamInterface<PkexecCase> {};

TEST_P(PolkitErase, RunsTheInstalledHelperThroughPkexec)
{
    if (!RunningAsRoot()) GTEST_SKIP() << "the installed helper must be root's (CI runs as root)";
    TrustedInstall install;
    ASSERT_TRUE(install.ok()) << install.error.toStdString();
    ASSERT_EQ(GlobalAuthorization::GetStandardPreAuthorization(), 0);

    const QString a = WriteFile(dir("items/a b.txt"), "a");
    auto worker = MakeEraseWorker({a});
    // Set only after the pre-authorization, which runs whoami through the same pkexec script and
    // would fail with 126 or 127.
    const ScopedEnv answer("PL_PKEXEC_EXIT", GetParam().pkexecExit);
    EraseDriver driver;
    ASSERT_TRUE(driver.Run(worker, true));
    // The script overwrites its argument file on each call, so this shows the erase and no longer
    // the whoami proof. The last argument is the command file that the helper is to read.
    EXPECT_EQ(Args("pkexec"),
              (QStringList{"--disable-internal-agent", install.helper(), worker->FSuspendCommandInfoDict.path()}));
    if (GetParam().record.isEmpty()) {
        EXPECT_TRUE(worker->ErrorMessages.empty());
        EXPECT_FALSE(Exists(a));
    } else {
        ASSERT_EQ(worker->ErrorMessages.size(), 1u);
        EXPECT_EQ(worker->ErrorMessages[0].ErrorMessage, GetParam().record);
        EXPECT_TRUE(Exists(a));
    }
    // Holds for the refused runs too: rights do not outlive the erase they were obtained for.
    EXPECT_FALSE(GlobalAuthorization::SavedAuth());
}

// The empty exit code fails the script's -n test, so the helper really runs and erases the file.
// The codes 126 and 127 come back as the same statuses that pkcheck's 3 and 1 give.
INSTANTIATE_TEST_SUITE_P(
    Authorization, PolkitErase,
    ::testing::Values(PkexecCase{"Runs", "", {}},
                      PkexecCase{"Dismissed", "126", "Could not exectue helper tool. Error Code: -60006"},
                      PkexecCase{"NotAuthorized", "127", "Could not exectue helper tool. Error Code: -60005"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
