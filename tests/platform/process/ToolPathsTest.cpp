#include "platform/core/process/ToolPaths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/fixtures/ScopedEnv.h"

namespace {

using fixtures::ScopedEnv;

struct LocalCase {
    const char* macPath;
    const char* here;
};

TEST(ToolPaths, RealToolsAndChownMapToTheirDebianPrograms)
{
    const LocalCase cases[] = {
        {"/bin/rm", "/bin/rm"},
        {"/usr/bin/uname", "/usr/bin/uname"},
        {"/usr/bin/whoami", "/usr/bin/whoami"},
        {"/bin/sh", "/bin/sh"},
        {"/usr/bin/touch", "/usr/bin/touch"},
        {"/bin/chmod", "/bin/chmod"},
        {"/usr/sbin/chown", "/bin/chown"},
    };
    for (const LocalCase& c : cases) {
        EXPECT_EQ(ToolPaths::LocalToolPath(c.macPath), QString(c.here)) << c.macPath;
        EXPECT_TRUE(QFile::exists(c.here)) << c.here << " is missing on this machine";
    }
}

TEST(ToolPaths, StandInsComeFromTheBundlesToolsFolder)
{
    ScopedEnv app("PURGELANE_APP_DIR", "/opt/x/Purgelane.app");
    const LocalCase cases[] = {
        {"/usr/bin/file", "/opt/x/Purgelane.app/Contents/Resources/Tools/file"},
        {"/usr/sbin/system_profiler", "/opt/x/Purgelane.app/Contents/Resources/Tools/system_profiler"},
        {"/usr/bin/srm", "/opt/x/Purgelane.app/Contents/Resources/Tools/srm"},
    };
    for (const LocalCase& c : cases) EXPECT_EQ(ToolPaths::LocalToolPath(c.macPath), QString(c.here)) << c.macPath;
}

TEST(ToolPaths, PathsOutsideTheTableRunAsTheyStand)
{
    for (const char* p : {"/usr/local/bin/thing", "/tmp/script.sh", "/usr/bin/File", "/usr/bin/file/", ""})
        EXPECT_EQ(ToolPaths::LocalToolPath(p), QString(p)) << p;
}

TEST(ToolPaths, StandInWithoutABundleResolvesToNothing)
{
    // The test program lives outside any bundle.
    ScopedEnv app("PURGELANE_APP_DIR", QByteArray());
    EXPECT_EQ(ToolPaths::ApplicationBundlePath(), QString());
    EXPECT_EQ(ToolPaths::LocalToolPath("/usr/bin/srm"), QString());
    EXPECT_EQ(ToolPaths::LocalToolPath("/bin/rm"), QString("/bin/rm"));
}

TEST(ToolPaths, BundleIsTheNearestAppFolderAboveTheExecutable)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QDir root(tmp.path());
    ASSERT_TRUE(root.mkpath("Outer.app/Contents/Resources/Tools/opsrunner"));
    ASSERT_TRUE(root.mkpath("Outer.app/Contents/MacOS"));
    ASSERT_TRUE(root.mkpath("NoContents.app/bin"));
    const QString outer = tmp.path() + "/Outer.app";

    EXPECT_EQ(ToolPaths::BundlePathContaining(outer + "/Contents/MacOS/Purgelane"), outer);
    EXPECT_EQ(ToolPaths::BundlePathContaining(outer + "/Contents/Resources/Tools/opsrunner/opsrunner"), outer);
    // A folder named like a bundle but without Contents is not one.
    EXPECT_EQ(ToolPaths::BundlePathContaining(tmp.path() + "/NoContents.app/bin/tool"), QString());
    EXPECT_EQ(ToolPaths::BundlePathContaining(QString()), QString());
}

TEST(ToolPaths, EnvironmentOverrideIsCleanedUp)
{
    ScopedEnv app("PURGELANE_APP_DIR", "/opt/y//Purgelane.app/");
    EXPECT_EQ(ToolPaths::ApplicationBundlePath(), QString("/opt/y/Purgelane.app"));
    EXPECT_EQ(ToolPaths::BundledToolsFolder(), QString("/opt/y/Purgelane.app/Contents/Resources/Tools"));
}

// A tool is given the home the program works in: a HOME that is not text is not
// followed by the program, and a tool that followed it (the profiler's catalog of the
// home's applications) would list another home's files than the program reads. A
// relative one is the working folder's, for the program and the tool alike.
TEST(ToolPaths, AToolIsGivenTheProgramsHome)
{
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_TRUE(account && account->pw_dir);
    const struct {
        QByteArray home;
        QByteArray given;
    } cases[] = {{"/tmp/plain-home", "/tmp/plain-home"},
                 {"/tmp/../tmp//plain-home/", "/tmp/plain-home"},
                 {"/tmp/Caf\xE9", account->pw_dir},
                 {"relative/home", QFile::encodeName(QDir::currentPath()) + "/relative/home"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home.toPercentEncoding("/").constData());
        const ScopedEnv home("HOME", c.home);
        QList<QByteArray> homes;
        for (const QByteArray& entry : ToolPaths::ToolEnvironment())
            if (entry.startsWith("HOME=")) homes << entry.mid(5);
        EXPECT_EQ(homes, QList<QByteArray>{c.given});
    }
}

// A tool is given the system root the program works in, as the kernel reaches it,
// and none where the program takes "/" or refuses the variable: a tool that read the
// variable as it came would walk another folder than the program.
TEST(ToolPaths, AToolIsGivenTheProgramsSystemRoot)
{
    const struct {
        QByteArray root;
        QList<QByteArray> given;
    } cases[] = {
        {"/tmp/plain-root", {"/tmp/plain-root"}},
        {"/tmp/../tmp//plain-root/", {"/tmp/plain-root"}},
        {"/", {}},
        {"/tmp/R\xE9", {}},
        {"/tmp/missing-folder/../root", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root.toPercentEncoding("/").constData());
        const ScopedEnv root("PURGELANE_SYSTEM_ROOT", c.root);
        QList<QByteArray> roots;
        for (const QByteArray& entry : ToolPaths::ToolEnvironment())
            if (entry.startsWith("PURGELANE_SYSTEM_ROOT=")) roots << entry.mid(22);
        EXPECT_EQ(roots, c.given);
    }
}

}  // namespace
