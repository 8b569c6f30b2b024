// Administrator rights: the pre-authorization and its messages through the test
// back end (cancel, refusal, missing tool or service), and erases with rights as
// root through the direct back end from a root-owned installed helper.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "core/files/FolderItemExtension.h"
#include "erase/gui/GlobalAuthorization.h"
#include "platform/core/auth/PrivilegedHelper.h"
#include "platform/core/values/SystemLog.h"
#include "tests/erase/EraseDriver.h"
#include "tests/erase/EraseTestSupport.h"
#include "ui/window/GlobalLocalization.h"

namespace {

// Builds the expected text with the program's own templates, so a comparison checks which message
// was chosen and which values went into it, not its wording.
QString Filled(const QString& templ, const QStringList& values)
{
    return GlobalLocalization::LocalizeBRX(templ, values);
}

// The saved authorization and the bundle override are reached through static calls and would carry
// over from test to test. Both are therefore reset on the way in and on the way out, whatever the
// test before left behind.
class Rights : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalAuthorization::ReleaseSavedAuth();
        FolderItemExtension::SetApplicationBundleOverride(BundleDir());
    }
    void TearDown() override
    {
        GlobalAuthorization::ReleaseSavedAuth();
        FolderItemExtension::SetApplicationBundleOverride({});
    }
    // As members, the catcher and the log capture are in place before SetUp runs and still there
    // during TearDown, so a box opened in either cannot block the run.
    BoxCatcher boxes;
    SystemLog::Capture log;
};

// --- the test back end ------------------------------------------------------------

struct PreAuthCase {
    // Also becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    const char* simulate;
    int32_t status;
    QString box;  // empty: no box at all
};

// Found by googletest through the argument's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const PreAuthCase& c, std::ostream* os)
{
    *os << c.name;
}

class PreAuthorization : public Rights, public ::testing::WithParamInterface<PreAuthCase> {};

// Each way to fail has to give its own status and box, and must leave neither an authorization nor
// its external form behind. Cancelling is the silent one: the status is returned, but no box is
// shown.
TEST_P(PreAuthorization, FailuresAreReportedAndNothingIsHeld)
{
    const PreAuthCase& c = GetParam();
    const ScopedEnv backend(Authorization::kBackendVariable, "unprivileged");
    const ScopedEnv simulate(Authorization::kSimulateVariable, c.simulate);
    EXPECT_EQ(GlobalAuthorization::GetStandardPreAuthorization(), c.status);
    if (c.box.isEmpty())
        EXPECT_TRUE(boxes.messages.isEmpty()) << boxes.messages.join("|").toStdString();
    else
        EXPECT_EQ(boxes.messages, QStringList{c.box});
    EXPECT_FALSE(GlobalAuthorization::SavedAuth());
    EXPECT_TRUE(GlobalAuthorization::SavedAuthForm().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Rights, PreAuthorization,
    ::testing::Values(
        PreAuthCase{"Cancelled", "cancel", -60006, {}},
        PreAuthCase{"Refused", "refuse", -60005,
                    "\"Pre-Authorization\" has failed.\r\rValid authorization could not be obtained."},
        PreAuthCase{"NoService", "unavailable", -3,
                    "Failed to execute \"Pre-Authorization\" as the authorization framework was not loaded.\r\r"
                    "It is possible we need to update or code, or that your installation of Mac OS X is corrupt."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Rights, MissingToolIsReportedBeforeAnyRequest)
{
    // Even without an authorization service: the tool is checked first.
    const ScopedEnv backend(Authorization::kBackendVariable, "unprivileged");
    const ScopedEnv simulate(Authorization::kSimulateVariable, "unavailable");
    // Starts out filled, to show that a call which fails early still clears the caller's string.
    QString output = "stale";
    // An unavailable service gives -3 as well, so the status cannot tell which check came first.
    // The text of the box can: it names the tool.
    EXPECT_EQ(GlobalAuthorization::DoStandardAuthWithResult("Clean Up", output, true, true, true, false,
                                                            "/no/such/tool", QStringList{"x"}),
              -3);
    EXPECT_TRUE(output.isEmpty());
    EXPECT_EQ(boxes.messages,
              QStringList{"Failed to execute \"Clean Up\" as a required tool was not found!\r\r/no/such/tool"});
    EXPECT_FALSE(GlobalAuthorization::SavedAuth());
}

// Covers both sides of the worker flag, the last true before the tool's path: without held rights
// the call fails, and with them it runs the tool. Neither may open a box, so the reason for the
// failure comes back in the output string instead.
TEST_F(Rights, AWorkerIsNeverAskedAndNeedsHeldRights)
{
    const ScopedEnv backend(Authorization::kBackendVariable, "unprivileged");
    QString output;
    EXPECT_EQ(GlobalAuthorization::DoStandardAuthWithResult("Op", output, true, true, true, true, "/usr/bin/whoami",
                                                            std::nullopt),
              -3);
    EXPECT_EQ(output, "Authorization expired or initially invalid.");
    EXPECT_TRUE(boxes.messages.isEmpty());

    // With rights held, the worker is served by them, still without a word.
    ASSERT_EQ(GlobalAuthorization::DoStandardAuth("Op", false, true, true, false, "/bin/true", std::nullopt), 0);
    EXPECT_EQ(GlobalAuthorization::DoStandardAuthWithResult("Op", output, true, true, true, true, "/bin/echo",
                                                            QStringList{"from", "worker"}),
              0);
    // echo ends its line with a line feed, which is trimmed before the text is handed back.
    EXPECT_EQ(output, "from worker");
    EXPECT_TRUE(boxes.messages.isEmpty());
}

// Four successful calls in a row, each with its own box. Only "Echo" both produces text and asks
// to show it, so it alone gets the message with a result; the others share the one without.
TEST_F(Rights, SuccessMessagesAndHeldAuthorization)
{
    const ScopedEnv backend(Authorization::kBackendVariable, "unprivileged");
    QString output;
    ASSERT_EQ(GlobalAuthorization::DoStandardAuthWithResult("Echo", output, true, true, true, false, "/bin/echo",
                                                            QStringList{"  hello there  "}),
              0);
    EXPECT_EQ(output, "hello there");
    const auto first = GlobalAuthorization::SavedAuth();
    ASSERT_TRUE(first);
    EXPECT_FALSE(GlobalAuthorization::SavedAuthForm().isEmpty());

    // Output of blanks only counts as none; without "include output" the output is not shown.
    ASSERT_EQ(GlobalAuthorization::DoStandardAuth("Blank", true, true, true, false, "/bin/echo", QStringList{"   "}),
              0);
    // The third flag is false here: echo does print "x", but the box must not mention it.
    ASSERT_EQ(GlobalAuthorization::DoStandardAuth("Quiet", true, true, false, false, "/bin/echo", QStringList{"x"}), 0);
    // No arguments at all leaves echo with a bare line end, which counts as no output too.
    ASSERT_EQ(GlobalAuthorization::DoStandardAuth("Nil", true, true, true, false, "/bin/echo", std::nullopt), 0);
    EXPECT_EQ(boxes.messages,
              (QStringList{Filled(GlobalAuthorization::kLocal_ExecuteWithResult(), {"Echo", "hello there"}),
                           Filled(GlobalAuthorization::kLocal_ExecuteWithoutErrors(), {"Blank"}),
                           Filled(GlobalAuthorization::kLocal_ExecuteWithoutErrors(), {"Quiet"}),
                           Filled(GlobalAuthorization::kLocal_ExecuteWithoutErrors(), {"Nil"})}));
    // Filled() takes its text from the same template as the program, so one message is also
    // compared with literal words.
    EXPECT_TRUE(boxes.messages.first().startsWith("\"Echo\" has finished executing and returned a result.\r\r"));
    // Every success replaced the held authorization.
    EXPECT_NE(GlobalAuthorization::SavedAuth(), first);
}

// A tool that fails to start says nothing against the authorization, so the rights stay held after
// the first failure. The erase that follows meets the same failure and gives them up at its end,
// whatever its outcome.
TEST_F(Rights, AToolThatCannotStartKeepsTheRightsAndFailsTheErase)
{
    const ScopedEnv backend(Authorization::kBackendVariable, "unprivileged");
    ASSERT_EQ(GlobalAuthorization::DoStandardAuth("Op", false, true, true, false, "/bin/true", std::nullopt), 0);
    // Set only after the rights were obtained, because the call above has to run its tool
    // successfully to leave an authorization behind.
    const ScopedEnv simulate(Authorization::kSimulateVariable, "execute-fail");
    EXPECT_EQ(GlobalAuthorization::DoStandardAuth("Run It", false, true, true, false, "/bin/true", std::nullopt),
              -60031);
    // The first call asked for no message on success, so this failure is the only box.
    EXPECT_EQ(boxes.messages, QStringList{Filled(GlobalAuthorization::kLocal_ExecuteError(), {"Run It", "-60031"})});
    EXPECT_TRUE(GlobalAuthorization::SavedAuth());
    EXPECT_FALSE(GlobalAuthorization::SavedAuthForm().isEmpty());

    SharedTempDir dir;
    const QString a = WriteFile(dir("a"), "a");
    const QString b = WriteFile(dir("b"), "b");
    auto worker = MakeEraseWorker({a, b});
    EraseDriver driver;
    // Run returns true although neither item can be erased: it tells that the worker came to its
    // end, and the outcome is in ErrorMessages.
    ASSERT_TRUE(driver.Run(worker, true));
    // One record per item, in the order given: the second carries the name "b" in its details.
    ASSERT_EQ(worker->ErrorMessages.size(), 2u);
    EXPECT_EQ(worker->ErrorMessages[0].ErrorMessage, "Could not exectue helper tool. Error Code: -60031");
    EXPECT_EQ(worker->ErrorMessages[1].ErrorDetails, "b");
    EXPECT_TRUE(Exists(a));
    EXPECT_TRUE(Exists(b));
    // The erase pane lets go of the rights when the erase ends.
    EXPECT_FALSE(GlobalAuthorization::SavedAuth());
    EXPECT_TRUE(GlobalAuthorization::SavedAuthForm().isEmpty());
}

// The back end grants without elevation, so what counts is who runs the test. As root, whoami
// answers with root's name and the pre-authorization holds, where the same back end gives -60005
// to an ordinary user.
TEST_F(Rights, EraseWithRightsThroughTheTestBackEnd)
{
    const ScopedEnv backend(Authorization::kBackendVariable, "unprivileged");
    if (!RunningAsRoot()) GTEST_SKIP() << "whoami proves rights only as root";
    ASSERT_EQ(GlobalAuthorization::GetStandardPreAuthorization(), 0);
    EXPECT_TRUE(boxes.messages.isEmpty());
    SharedTempDir dir;
    const QString a = WriteFile(dir("x/a file"), "a");
    // The folder is named rather than the file, so the erase has to remove the content first.
    auto worker = MakeEraseWorker({dir("x")});
    EraseDriver driver;
    ASSERT_TRUE(driver.Run(worker, true));
    EXPECT_TRUE(worker->ErrorMessages.empty());
    EXPECT_FALSE(Exists(dir("x")));
    EXPECT_FALSE(GlobalAuthorization::SavedAuth());
}

// Relies on SetUp having released the saved authorization. The erase must neither ask for rights
// by itself nor run without them: it ends with one record, and the file stays.
TEST_F(Rights, AnEraseWithoutHeldRightsIsNotRun)
{
    SharedTempDir dir;
    const QString a = WriteFile(dir("a"), "a");
    auto worker = MakeEraseWorker({a});
    EraseDriver driver;
    ASSERT_TRUE(driver.Run(worker, true));
    ASSERT_EQ(worker->ErrorMessages.size(), 1u);
    EXPECT_EQ(worker->ErrorMessages[0].ErrorMessage, "Could not exectue helper tool. Error Code: -60002");
    EXPECT_TRUE(Exists(a));
}

// --- as root: the direct back end ------------------------------------------------

class RootRights : public Rights {
protected:
    // The order matters. TrustedInstall is a member and was already built, but without root it
    // only sets its error, so the root check has to come before ok(), or an ordinary user would
    // see a failure instead of a skip.
    void SetUp() override
    {
        Rights::SetUp();
        if (!RunningAsRoot()) GTEST_SKIP() << "the direct back end needs root (CI runs as root)";
        // Guards against an environment that selects the test back end, which would leave these
        // tests checking the wrong path.
        ASSERT_EQ(Authorization::CurrentBackend(), Authorization::Backend::AlreadyRoot);
        ASSERT_TRUE(install.ok()) << install.error.toStdString();
    }
    TrustedInstall install;
};

TEST_F(RootRights, PreAuthorizationAndEraseFromTheInstalledHelper)
{
    ASSERT_EQ(GlobalAuthorization::GetStandardPreAuthorization(), 0);
    EXPECT_TRUE(boxes.messages.isEmpty());
    ASSERT_TRUE(GlobalAuthorization::SavedAuth());
    // Shows that the rights come from the direct back end, not from a simulated grant.
    EXPECT_EQ(GlobalAuthorization::SavedAuth()->GetBackend(), Authorization::Backend::AlreadyRoot);

    SharedTempDir dir;
    // The quote, the blank and the brackets mean something to a shell or a pattern. The name has
    // to reach the helper literally, or the file would stay.
    const QString a = WriteFile(dir("items/quote'd [a].txt"), "a");
    const QString tree = WriteFile(dir("items/tree/deep/b"), "b");
    // Lies beside the erased items and is not named, so it must survive.
    const QString keep = WriteFile(dir("items/keep"), "k");
    auto worker = MakeEraseWorker({a, dir("items/tree")});
    EraseDriver driver;
    ASSERT_TRUE(driver.Run(worker, true));
    EXPECT_TRUE(worker->ErrorMessages.empty());
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(dir("items/tree")));
    EXPECT_EQ(ReadFile(keep), "k");
    EXPECT_FALSE(GlobalAuthorization::SavedAuth());
}

TEST_F(RootRights, SecureModeRunsTheInstalledStandIn)
{
    ASSERT_EQ(GlobalAuthorization::GetStandardPreAuthorization(), 0);
    SharedTempDir dir;
    const QString a = WriteFile(dir("a"), QByteArray(5000, 'S'));
    // Names a tool and its options, where the other tests take the defaults of MakeEraseWorker.
    // TrustedInstall has put a copy of srm into the installed bundle. What is checked is the
    // result: no records, and the file gone.
    auto worker = MakeEraseWorker({a}, "/usr/bin/srm", {"-r", "-f", "-s"});
    EraseDriver driver;
    ASSERT_TRUE(driver.Run(worker, true));
    EXPECT_TRUE(worker->ErrorMessages.empty());
    EXPECT_FALSE(Exists(a));
}

struct UntrustedCase {
    const char* name;
    // Called in the test's body, once the installation stands, so it may damage that installation
    // before it returns the path to use.
    std::function<QString(const TrustedInstall&, const SharedTempDir&)> helper;
};

void PrintTo(const UntrustedCase& c, std::ostream* os)
{
    *os << c.name;
}

// Every case gets a fixture of its own and with it a new installation, so a changed mode or owner
// does not reach the next case.
class UntrustedHelper : public RootRights, public ::testing::WithParamInterface<UntrustedCase> {};

// A helper that fails the trust check must not run even while valid rights are held. The erase
// then ends with one record and the file stays.
TEST_P(UntrustedHelper, IsNeverStartedWithRights)
{
    SharedTempDir dir;
    // Replaces the path set by TrustedInstall, whose destructor clears whichever path is set by
    // then.
    PrivilegedHelper::SetInstalledHelperPathForTesting(GetParam().helper(install, dir));
    // Succeeds in spite of the bad helper, because the pre-authorization proves the rights with
    // whoami; the helper is looked at when the erase starts it.
    ASSERT_EQ(GlobalAuthorization::GetStandardPreAuthorization(), 0);
    const QString a = WriteFile(dir("victim"), "v");
    auto worker = MakeEraseWorker({a});
    EraseDriver driver;
    ASSERT_TRUE(driver.Run(worker, true));
    ASSERT_EQ(worker->ErrorMessages.size(), 1u);
    EXPECT_EQ(worker->ErrorMessages[0].ErrorMessage, "Could not exectue helper tool. Error Code: -60031");
    EXPECT_TRUE(Exists(a));
    // A tool that merely fails to start gives -60031 too. The log line is what shows that the
    // helper was refused.
    EXPECT_TRUE(log.contains("Refused to run a program with administrator rights"));
}

QString CopyHelperTo(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile::copy(BuiltHelper(), path);
    ::chmod(QFile::encodeName(path).constData(), 0755);
    return path;
}

// Most cases start from the accepted installation and spoil one thing, so a refusal points at that
// one condition.
INSTANTIATE_TEST_SUITE_P(RootRights, UntrustedHelper,
                         ::testing::Values(UntrustedCase{"NotInstalled",
                                                         [](const TrustedInstall& i, const SharedTempDir&) {
                                                             return i.root() + "/no/such/opsrunner";
                                                         }},
                                           UntrustedCase{"InAWorldWritableTree",
                                                         [](const TrustedInstall&, const SharedTempDir& d) {
                                                             // The copy is root's and has mode 0755; the fault
                                                             // lies further up, in /tmp, where everyone may
                                                             // write. The check has to look at the folders above
                                                             // as well.
                                                             return CopyHelperTo(d("tools/opsrunner"));
                                                         }},
                                           UntrustedCase{"GroupWritable",
                                                         [](const TrustedInstall& i, const SharedTempDir&) {
                                                             ::chmod(QFile::encodeName(i.helper()).constData(), 0775);
                                                             // From 0755 to 0775 only the group's write bit is
                                                             // added.
                                                             return i.helper();
                                                         }},
                                           UntrustedCase{"OwnedByAUser",
                                                         [](const TrustedInstall& i, const SharedTempDir&) {
                                                             Chown(i.helper(), kNobody);
                                                             return i.helper();
                                                         }},
                                           UntrustedCase{"FolderOwnedByAUser",
                                                         [](const TrustedInstall& i, const SharedTempDir&) {
                                                             // The helper itself is still root's, but whoever
                                                             // owns its folder could put another file in its
                                                             // place.
                                                             Chown(QFileInfo(i.helper()).path(), kNobody);
                                                             return i.helper();
                                                         }},
                                           UntrustedCase{"ALink",
                                                         [](const TrustedInstall& i, const SharedTempDir&) {
                                                             // The link lies in root's folder and leads to the
                                                             // good helper, so being a link is all that can be
                                                             // held against it.
                                                             const QString link = i.root() + "/opsrunner-link";
                                                             QFile::link(i.helper(), link);
                                                             return link;
                                                         }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The commands hold paths, and a path can lead elsewhere by the time it is used. With rights,
// following the swapped folder would erase a file that the user could never have touched, so the
// helper has to notice the link and leave the item alone.
TEST_F(RootRights, AParentSwappedForALinkAfterTheCommandsWereBuiltLeavesTheOtherTreeAlone)
{
    ASSERT_EQ(GlobalAuthorization::GetStandardPreAuthorization(), 0);
    SharedTempDir dir;
    // The user's folder, where the user may do anything, and a tree the user cannot touch.
    QDir().mkpath(dir("home/Library/Caches/com.example.app"));
    // mkpath ran as root, so each level is handed over by itself; Chown does not descend.
    for (const char* d : {"home", "home/Library", "home/Library/Caches", "home/Library/Caches/com.example.app"})
        Chown(dir(d), kNobody);
    const QString planned = WriteFile(dir("home/Library/Caches/com.example.app/cache.db"), "cache");
    // The end of the path matches the planned file's on purpose. After the swap,
    // "home/Library/Caches/com.example.app/cache.db" leads to "system/com.example.app/cache.db",
    // so an erase that follows links would hit exactly this file.
    const QString precious = WriteFile(dir("system/com.example.app/cache.db"), "precious");
    // Has to come before the swap, so that the commands are built while the path still leads to
    // the user's own file.
    auto worker = MakeEraseWorker({planned});

    // Between building the commands and running them, the user swaps the parent.
    ASSERT_EQ(::rename(QFile::encodeName(dir("home/Library/Caches")).constData(),
                       QFile::encodeName(dir("home/Library/Caches.old")).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(dir("system")).constData(),
                        QFile::encodeName(dir("home/Library/Caches")).constData()),
              0);
    // Needs the link flag: a plain chown would follow the link and give the "system" folder to the
    // user.
    Chown(dir("home/Library/Caches"), kNobody, true);

    EraseDriver driver;
    ASSERT_TRUE(driver.Run(worker, true));
    EXPECT_EQ(ReadFile(precious), "precious");
    // Leaving the other tree alone is not enough: the skipped item has to be reported, once.
    ASSERT_EQ(worker->ErrorMessages.size(), 1u);
    EXPECT_TRUE(worker->ErrorMessages[0].ErrorMessage.startsWith("Not erased:"))
        << worker->ErrorMessages[0].ErrorMessage.toStdString();
    // The planned file moved along with its folder and stays as well, since the command named only
    // the old path.
    EXPECT_EQ(ReadFile(dir("home/Library/Caches.old/com.example.app/cache.db")), "cache");
}

}  // namespace
