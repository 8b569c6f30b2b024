// The authorization layer's own rules: which programs may run with rights, and that
// a held form re-creates rights only in the process that obtained them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "core/files/SystemFolders.h"
#include "erase/gui/GlobalAuthorization.h"
#include "platform/core/auth/Authorization.h"
#include "platform/core/auth/HelperProcess.h"
#include "platform/core/auth/PrivilegedHelper.h"
#include "platform/core/process/ToolPaths.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "tests/erase/EraseTestSupport.h"

namespace {

// One path to judge. The arrange function runs inside the test and not when the table is built, so
// each case changes an installation of its own.
struct TrustCase {
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // only letters, digits or underscores.
    const char* name;
    // Changes the trusted installation (or names another path); returns the path to check.
    std::function<QString(const TrustedInstall&, const SharedTempDir&)> arrange;
    bool trusted;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of TrustCase.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const TrustCase& c, std::ostream* os)
{
    *os << c.name;
}

class Trust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(Trust, OnlyRootOwnedPathsCount)
{
    if (!RunningAsRoot()) GTEST_SKIP() << "root-owned files can only be laid out by root";
    TrustedInstall install;
    ASSERT_TRUE(install.ok()) << install.error.toStdString();
    SharedTempDir dir;
    const QString path = GetParam().arrange(install, dir);
    QString why;
    // The reason is streamed into the failure message, and a refusal must also give one; for a
    // trusted path its content is not checked.
    EXPECT_EQ(PrivilegedHelper::IsTrustedForAdministrator(path, &why), GetParam().trusted) << why.toStdString();
    if (!GetParam().trusted) {
        EXPECT_FALSE(why.isEmpty());
    }
}

void Mode(const QString& path, mode_t mode)
{
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Two cases are trusted, the untouched helper and a system tool. The others each break one
// condition: a relative path, a path with "..", a missing file, a folder in place of a program, or
// a wrong mode, place, owner or link.
INSTANTIATE_TEST_SUITE_P(
    Authorization, Trust,
    ::testing::Values(
        TrustCase{"Installed", [](const TrustedInstall& i, const SharedTempDir&) { return i.helper(); }, true},
        TrustCase{"SystemTool", [](const TrustedInstall&, const SharedTempDir&) { return QString("/usr/bin/whoami"); },
                  true},
        TrustCase{"Relative", [](const TrustedInstall&, const SharedTempDir&) { return QString("usr/bin/whoami"); },
                  false},
        TrustCase{"DotDot",
                  [](const TrustedInstall& i, const SharedTempDir&) { return i.root() + "/lib/../lib/purgelane"; },
                  false},
        TrustCase{"Missing", [](const TrustedInstall& i, const SharedTempDir&) { return i.root() + "/nothing"; },
                  false},
        TrustCase{"AFolder", [](const TrustedInstall& i, const SharedTempDir&) { return i.root() + "/lib"; }, false},
        TrustCase{"WorldWritableFile",
                  [](const TrustedInstall& i, const SharedTempDir&) {
                      // 0757 gives others the right to write, while the folders above the file
                      // stay as they were.
                      Mode(i.helper(), 0757);
                      return i.helper();
                  },
                  false},
        TrustCase{"GroupWritableFolder",
                  [](const TrustedInstall& i, const SharedTempDir&) {
                      // The program itself is unchanged here; a folder above it that its group may
                      // write is enough for a refusal, since the file in it could be replaced.
                      Mode(i.root() + "/lib", 0775);
                      return i.helper();
                  },
                  false},
        TrustCase{"StickyTemporaryFolder",
                  [](const TrustedInstall& i, const SharedTempDir& d) {
                      const QString copy = d("opsrunner");
                      QFile::copy(i.helper(), copy);
                      // The copy has an ordinary program's mode, so the folder it lies in is what
                      // makes the difference.
                      Mode(copy, 0755);
                      return copy;  // /tmp is writable by everybody
                  },
                  false},
        TrustCase{"FileOfAUser",
                  [](const TrustedInstall& i, const SharedTempDir&) {
                      Chown(i.helper(), kNobody);
                      return i.helper();
                  },
                  false},
        TrustCase{"LinkedFolder",
                  [](const TrustedInstall& i, const SharedTempDir&) {
                      // The link leads to the very same helper, so the refusal is for the way the
                      // path takes and not for the file at its end.
                      QFile::link(i.root() + "/lib", i.root() + "/linked");
                      return i.root() + "/linked/purgelane/Purgelane.app/Contents/Resources/Tools/opsrunner/opsrunner";
                  },
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Authorization, AHeldFormServesOnlyTheProcessThatObtainedIt)
{
    // Both variables are set before the first Authorization is made, and they hold until the end
    // of the test.
    const ScopedEnv backend(Authorization::kBackendVariable, "unprivileged");
    const ScopedEnv simulate(Authorization::kSimulateVariable, "");
    Authorization first;
    EXPECT_TRUE(first.ExternalForm().isEmpty()) << "nothing held yet";
    ASSERT_TRUE(first.NewAuthorization());
    first.SimpleAuthorize();
    ASSERT_TRUE(first.Authorized());
    const QString form = first.ExternalForm();
    ASSERT_FALSE(form.isEmpty());

    Authorization again;
    // A second object in the same process accepts the text and can then be authorized in its own
    // right.
    EXPECT_TRUE(again.NewAuthorizationFromExternalForm(form));
    again.Authorize({"com.brellix.Purgelane"}, Authorization::kFlagExtendRights);
    EXPECT_TRUE(again.Authorized());

    // The same text naming another process, or another back end, re-creates nothing.
    QString otherProcess = form;
    // The form holds the process id followed by a comma: with id 4242, "4242," becomes "4243,".
    // Were the id not in the text, nothing would change and the form would be accepted, so the
    // check below would fail.
    otherProcess.replace(QString::number(::getpid()) + ",", QString::number(::getpid() + 1) + ",");
    Authorization other;
    EXPECT_FALSE(other.NewAuthorizationFromExternalForm(otherProcess));
    EXPECT_FALSE(other.NewAuthorizationFromExternalForm(QString(form).replace("unprivileged:", "polkit:")));
    // Neither form gave this object a reference, so asking for rights must end with the invalid
    // reference status.
    other.Authorize({"com.brellix.Purgelane"}, Authorization::kFlagExtendRights);
    EXPECT_FALSE(other.Authorized());
    EXPECT_EQ(other.LastError(), Authorization::kStatusInvalidRef);

    // Closed, the rights are gone.
    first.Close();
    EXPECT_FALSE(first.Authorized());
    EXPECT_TRUE(first.ExternalForm().isEmpty());
}

// A program running as root follows none of our variables: not the test back end,
// which would run any program without the trusted-location check, and not the
// bundle, system-root or other path variables, which would point it at a user's
// programs and folders. (The test programs trust them only because CI runs them as
// root on fixtures; here they are distrusted as in any program we ship.)
TEST(Authorization, RootIgnoresTheTestBackEndAndPathVariables)
{
    if (!RunningAsRoot()) GTEST_SKIP() << "the rule is root's (CI runs as root)";
    SharedTempDir dir;
    const QString bundle = dir("user/Fake.app");
    QDir().mkpath(bundle + "/Contents/Resources/Tools/opsrunner");
    // The script's only effect is to create this file, so its existence afterwards tells whether
    // the program ran.
    const QString marker = dir("ran-as-root");
    const QString program = bundle + "/Contents/Resources/Tools/opsrunner/opsrunner";
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n");
    script.close();
    ::chmod(QFile::encodeName(program).constData(), 0755);
    // User id 65534 stands for an ordinary owner here: the folder and the program must not belong
    // to root, or the location check would have less to refuse.
    ASSERT_EQ(::chown(QFile::encodeName(dir("user")).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chown(QFile::encodeName(program).constData(), 65534, 65534), 0);

    const ScopedEnv backend(Authorization::kBackendVariable, "unprivileged");
    const ScopedEnv simulate(Authorization::kSimulateVariable, "");
    const ScopedEnv app("PURGELANE_APP_DIR", QFile::encodeName(bundle));
    const ScopedEnv root("PURGELANE_SYSTEM_ROOT", QFile::encodeName(dir("user")));
    // An empty override, so that the bundle path comes from the variable set above, as the check
    // for the trusted state shows.
    ToolPaths::SetApplicationBundleOverride(QString());

    // With the variables trusted (as the test programs do), the test back end would
    // run the user's program as root.
    EnvironmentTrust::TrustForTesting(true);
    // This half shows that the variables take effect when trusted. Without it the checks below
    // could pass merely because the variables were set wrongly.
    EXPECT_EQ(Authorization::CurrentBackend(), Authorization::Backend::Unprivileged);
    EXPECT_EQ(ToolPaths::ApplicationBundlePath(), bundle);

    EnvironmentTrust::TrustForTesting(false);
    // Puts the trust back however the test is left, also through a failed ASSERT, because the
    // setting is shared by the tests of this program.
    struct Restore {
        ~Restore() { EnvironmentTrust::TrustForTesting(true); }
    } restore;
    EXPECT_EQ(Authorization::CurrentBackend(), Authorization::Backend::AlreadyRoot);
    EXPECT_NE(ToolPaths::ApplicationBundlePath(), bundle);
    EXPECT_EQ(SystemFolders::SystemRoot(), QString());
    // Although asked about the user's program, the function answers with the installed helper's
    // path.
    EXPECT_EQ(Authorization::PrivilegedHelperPath(program), PrivilegedHelper::InstalledHelperPath());

    Authorization auth;
    EXPECT_EQ(auth.GetBackend(), Authorization::Backend::AlreadyRoot);
    ASSERT_TRUE(auth.NewAuthorization());
    auth.SimpleAuthorize();
    ASSERT_TRUE(auth.Authorized());
    // The rights are held at this point, so the failure status comes from refusing this program
    // and not from missing rights.
    auth.Execute(program, {}, true);
    EXPECT_EQ(auth.LastError(), Authorization::kStatusToolExecuteFailure);
    while (!auth.EOFStream()) auth.ReadStream(1024);
    // The output is read to its end and the object closed before the marker is looked for, which
    // gives a wrongly started program time to leave its trace.
    auth.Close();
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the user's program ran as root";
}

TEST(Authorization, ExecuteReadsTheWholeOutputAndTheExitStatus)
{
    const ScopedEnv backend(Authorization::kBackendVariable, "unprivileged");
    const ScopedEnv simulate(Authorization::kSimulateVariable, "");
    Authorization auth;
    auth.Execute("/bin/echo", {"too early"}, true);
    EXPECT_EQ(auth.LastError(), Authorization::kStatusInvalidRef) << "nothing runs without rights";

    ASSERT_TRUE(auth.NewAuthorization());
    auth.SimpleAuthorize();
    // The shell writes 100000 letters and ends with status 7. That is more than a Linux pipe holds
    // by default, 65536 bytes, so the program can finish only while the loop below reads.
    auth.Execute("/bin/sh", {"-c", "head -c 100000 /dev/zero | tr '\\0' x; exit 7"}, true);
    ASSERT_EQ(auth.LastError(), 0);
    QByteArray out;
    while (!auth.EOFStream()) {
        const QByteArray chunk = auth.ReadStream(1024);
        // The argument is an upper limit and a chunk may be shorter, so the loop ends on EOFStream
        // and not on a short read.
        EXPECT_LE(chunk.size(), 1024);
        out += chunk;
    }
    EXPECT_EQ(out, QByteArray(100000, 'x'));
    EXPECT_EQ(auth.ToolExitStatus(60000), 7);

    // The same object is used again after a finished run, and the new failure must replace the
    // earlier status of 0.
    auth.Execute("/no/such/program", {}, true);
    EXPECT_EQ(auth.LastError(), Authorization::kStatusToolExecuteFailure);
}

// Why rights were not had, in words: each status the pre-authorization gives names
// its cause, and polkit's failure to answer tells an action that polkit cannot know
// (nothing installed) from a service that did not answer.
TEST(AuthorizationFailure, EachStatusIsExplained)
{
    SharedTempDir dir;
    const ScopedEnv backend(Authorization::kBackendVariable, "polkit");
    // The content is minimal because the cases differ only in whether the path they name exists.
    const QString action = WriteFile(dir("com.brellix.purgelane.policy"), "<policyconfig/>");
    struct Case {
        int32_t status;
        bool actionInstalled;
        const char* says;
    };
    // The internal status appears twice with the same number; only the presence of the action file
    // decides which of the two texts is given. The plain 7 has no named constant and is quoted in
    // the text as it is.
    const Case cases[] = {
        {Authorization::kStatusInteractionNotAllowed, true, "No polkit authentication agent is running"},
        {Authorization::kStatusDenied, true, "polkit refused the rights"},
        {Authorization::kStatusInternal, false, "Install it as root (cmake --install)"},
        {Authorization::kStatusInternal, true, "(polkitd) is not running or did not answer"},
        {Authorization::kStatusToolExecuteFailure, true, "could not be run with them through pkexec"},
        {Authorization::kStatusInvalidRef, true, "no longer valid"},
        {7, true, "ended with status 7"},
    };
    for (const Case& c : cases) {
        // Has to be set before the reason is asked for, since the text depends on it.
        GlobalAuthorization::SetPolkitActionFileForTesting(c.actionInstalled ? action : dir("missing.policy"));
        const QString reason = GlobalAuthorization::FailureReason(c.status);
        EXPECT_TRUE(reason.contains(c.says)) << c.status << ": " << reason.toStdString();
    }
    // The setting outlives this test, so it is cleared for those that follow.
    GlobalAuthorization::SetPolkitActionFileForTesting({});
}

TEST(HelperProcess, NonBlockingReadsHandOverEverythingExactlyOnce)
{
    HelperProcess p;
    // The pauses create moments with no data while the output is still open. The shell then closes
    // its output and lives a little longer, so the end of the output and the end of the process
    // come apart.
    ASSERT_TRUE(p.Start("/bin/sh", {"-c", "printf abc; sleep 0.2; printf def; exec >&-; sleep 0.1; exit 4"}));
    p.SetNonBlocking();
    QByteArray all;
    while (!p.AtEnd()) {
        // May well return nothing during a pause; only AtEnd tells an empty moment from the end.
        all += p.ReadAvailable();
        ::usleep(5000);
    }
    // One more read after the end, for anything that arrived between the last read and the check.
    // The exact comparison shows both lost and repeated bytes.
    all += p.ReadAvailable();
    EXPECT_EQ(all, "abcdef");
    EXPECT_EQ(p.WaitForExit(60000), 4);

    HelperProcess missing;
    // The failed start is reported by Start itself, with the system's error number kept for the
    // caller, and not only later through an exit status.
    EXPECT_FALSE(missing.Start("/no/such/program", {}));
    EXPECT_EQ(missing.LaunchErrno(), ENOENT);
}

}  // namespace
