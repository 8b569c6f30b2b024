/*
 * Checks the application-wide helpers: version comparison, the emulated system version taken from
 * an environment variable, the debug flag that follows the preference file, the bundle name and
 * quitting. Bundle name and quitting depend on the running process, so they need one of their own.
 * RunChild starts this program, or a copy of it, with a command in an environment variable,
 * SystemChildProcess.Run carries the command out and prints a marked line, and the parent looks
 * for that line in the output.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <iostream>

#include "core/prefs/CorePreferences.h"
#include "core/prefs/PreferenceStore.h"
#include "core/system/EmulatedSystemVersion.h"
#include "core/system/GlobalMethods.h"
#include "tests/fixtures/ScopedEnv.h"
#include "tests/fixtures/TempHome.h"

namespace {

using fixtures::ScopedEnv;

// Runs a copy of this test program (or the program itself) as the child below.
struct ChildResult {
    // Stays -1 when the child cannot be started, runs out of time or crashes, so a check for 0
    // covers these cases too.
    int exitCode = -1;
    QString output;
};

// Blocks until the child ends, for at most 60 seconds. The program is a parameter because the
// bundle name depends on where the executable lies.
ChildResult RunChild(const QString& program, const QString& command)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PURGELANE_SYSTEM_CHILD", command);
    process.setProcessEnvironment(environment);
    process.start(program, {"--gtest_filter=SystemChildProcess.Run"});
    ChildResult result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess object is destroyed.
        process.waitForFinished();
        return result;
    }
    // Qt's exit code means nothing after a crash, so it is used only for a normal exit.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    return result;
}

}  // namespace

// The child's side; does nothing in a normal run.
TEST(SystemChildProcess, Run)
{
    const QString command = qEnvironmentVariable("PURGELANE_SYSTEM_CHILD");
    if (command.isEmpty()) GTEST_SKIP() << "runs only as the second process of a system test";
    if (command == u"bundle-name") {
        std::cout << "BUNDLE=" << GlobalMethods::GetBundleName().toStdString() << std::endl;
    } else if (command == u"force-quit") {
        // A plain quit() does nothing in Qt while no event loop runs, so the request has to be
        // kept until exec() starts. If it were lost, exec() would not return and the parent's time
        // limit would end the child.
        GlobalMethods::ForceQuit();
        // Asked before the event loop runs, as a failing start-up stage does.
        const int code = QCoreApplication::exec();
        std::cout << "QUIT=" << code << std::endl;
    }
}

TEST(CompareVersions, Table)
{
    // The first three parts are compared as numbers from left to right, and a missing part counts
    // as 0. For "1.10" against "1.9" the first parts are equal and 10 is greater than 9, so the
    // result is 1, where a comparison of texts would say the opposite.
    struct Case {
        const char* a;
        const char* b;
        int32_t expected;
    } const cases[] = {
        {"1.2.3", "1.2.3", 0},
        {"1.2.4", "1.2.3", 1},
        {"1.2.3", "1.2.4", -1},
        {"1.2", "1.2.0", 0},
        {"1.10", "1.9", 1},
        {"2", "10.0", -1},
        {"3.0.0.9", "3.0.0.1", 0},  // a fourth part never counts
        {"", "0", 0},
        {"0.0.1", "", 1},
        {"", "", 0},
        {"10.99", "10.8.5", 1},
        {"10.8", "10.8.5", -1},
        {"2.0b3", "2.0", 0},   // each part is the number at its start
        {"1..2", "1.0.2", 0},  // an empty part is 0
        {"v2", "1", -1},       // text that does not start with a number is 0
        {"-1", "0", -1},
        {"1.2.3", "1.3", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(GlobalMethods::CompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(GlobalMethodsSmallHelpers, PluralizeAndFontSize)
{
    EXPECT_EQ(GlobalMethods::PluralizeBRX(1, " item", " items"), " item");
    // Only exactly 1 takes the singular: zero and -1 are plural.
    for (int32_t count : {0, 2, -1, 1000})
        EXPECT_EQ(GlobalMethods::PluralizeBRX(count, " item", " items"), " items") << count;
    EXPECT_EQ(GlobalMethods::Win32FixFontSize("Lucida Grande", 13), 13);
    EXPECT_EQ(GlobalMethods::Win32FixFontSize("", 0), 0);
    EXPECT_EQ(GlobalMethods::GetMenuBarHeight(), 0);
}

TEST(GlobalMethodsSmallHelpers, AppleScriptIsNotAvailable)
{
    // The start value shows that a failing call replaces the caller's text with a non-empty one
    // instead of leaving it.
    QString result = "stale";
    EXPECT_FALSE(GlobalMethods::ExecuteAppleScript("on run\rreturn 1\rend run", result));
    EXPECT_FALSE(result.isEmpty());
    EXPECT_NE(result, "stale");
}

TEST(EmulatedSystem, OneSettingFeedsCodeAndText)
{
    {
        ScopedEnv none(EmulatedSystemVersion::kEnvironmentVariable, "");
        EXPECT_EQ(EmulatedSystemVersion::VersionText(), "10.8.5");
        // The hexadecimal digits spell the version: 10, 8, 5 gives 0x1085. The decimal arguments
        // below work the same way, 4192 being 0x1060 and 4208 being 0x1070.
        EXPECT_EQ(EmulatedSystemVersion::GestaltSystemVersion(), 0x1085);
        EXPECT_TRUE(GlobalMethods::IsAtLeastOS(4192));  // 10.6
        EXPECT_TRUE(GlobalMethods::IsAtLeastOS(4208));  // 10.7
        EXPECT_TRUE(GlobalMethods::IsAtLeastOS(0x1085));
        // One step above the current code, so this pins the exact edge of "at least".
        EXPECT_FALSE(GlobalMethods::IsAtLeastOS(0x1086));
        EXPECT_FALSE(GlobalMethods::IsAtLeastOS(0x1090));
        EXPECT_TRUE(GlobalMethods::IsAtLeastOS(0));
    }
    // The code has two digits for the first part and one each for the others. In 10.12.6 the 12
    // does not fit one digit, and the last digit becomes 9 as well, giving 0x1099 and not 0x1096.
    // An 11.x version gets that same highest value, so it still counts as newer than 10.8.
    struct Case {
        const char* setting;
        const char* text;
        int32_t code;
    } const cases[] = {
        {"10.6", "10.6.0", 0x1060},
        {"10.7.5", "10.7.5", 0x1075},
        {" 10.9.2 ", "10.9.2", 0x1092},
        {"10.12.6", "10.12.6", 0x1099},  // BCD digits stop at 9, as the real service's did
        {"11.2.1", "11.2.1", 0x1099},
        {"9.2.2", "9.2.2", 0x0922},
        {"banana", "10.8.5", 0x1085},  // unreadable: the default
        {"10", "10.8.5", 0x1085},
        {"0.1", "10.8.5", 0x1085},
    };
    for (const Case& c : cases) {
        // Lasts for one pass of the loop. The new setting is seen at once, so the version must be
        // read again at each call.
        ScopedEnv setting(EmulatedSystemVersion::kEnvironmentVariable, c.setting);
        EXPECT_EQ(EmulatedSystemVersion::VersionText(), c.text) << c.setting;
        EXPECT_EQ(EmulatedSystemVersion::GestaltSystemVersion(), c.code) << c.setting;
    }
    // 10.6.8 gives 0x1068, which lies between 0x1060 and 0x1070, so the first check passes and the
    // second fails.
    ScopedEnv older(EmulatedSystemVersion::kEnvironmentVariable, "10.6.8");
    EXPECT_TRUE(GlobalMethods::IsAtLeastOS(4192));
    EXPECT_FALSE(GlobalMethods::IsAtLeastOS(4208));
    // The same setting decides the minimum-system comparison a scan makes.
    EXPECT_EQ(GlobalMethods::CompareVersions("10.7", EmulatedSystemVersion::VersionText()), 1);
}

TEST(DebuggingEnabled, FollowsThePreferenceFileAtEveryCall)
{
    fixtures::TempHome home;
    // The store is one shared instance and may still hold what an earlier test loaded from another
    // home.
    PreferenceStore::Instance().ResetForTesting();
    const QString file = "Library/Preferences/com.brellix.Purgelane.plist";
    auto plist = [](const char* value) {
        return QByteArray(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>ShowDebugMenu</key>") +
               value + "</dict></plist>\n";
    };
    home.writeFile(file, plist("<true/>"));

    // Before the preferences are loaded: false, and a defaults table now exists.
    CorePreferences::HasInitialized() = false;
    // The file already says true, so this false comes from the preferences not being loaded.
    EXPECT_FALSE(GlobalMethods::DebuggingEnabledBRX());
    EXPECT_TRUE(CorePreferences::dPreferenceDefaults().has_value());

    CorePreferences::HasInitialized() = true;
    EXPECT_TRUE(GlobalMethods::DebuggingEnabledBRX());
    // Edited from outside, in place and at once; each call sees the file as it is.
    home.writeFile(file, plist("<false/>"));
    // The writes follow each other closely, so a cache that relied on a coarse file time could
    // miss one.
    EXPECT_FALSE(GlobalMethods::DebuggingEnabledBRX());
    home.writeFile(file, plist("<true/>"));
    EXPECT_TRUE(GlobalMethods::DebuggingEnabledBRX());
    // A binary file written by another tool counts the same.
    CFObject dict = CFObject::NewMutableDictionary();
    dict.Set("ShowDebugMenu", CFObject::NewBoolean(false));
    home.writeFile(file, dict.Binary());
    EXPECT_FALSE(GlobalMethods::DebuggingEnabledBRX());
    dict.Set("ShowDebugMenu", CFObject::NewBoolean(true));
    home.writeFile(file, dict.Binary());
    EXPECT_TRUE(GlobalMethods::DebuggingEnabledBRX());
    // Removed: the default, false.
    ASSERT_TRUE(QFile::remove(home.path() + "/" + file));
    EXPECT_FALSE(GlobalMethods::DebuggingEnabledBRX());
    // Leaves nothing of this temporary home in the shared store for later tests.
    PreferenceStore::Instance().ResetForTesting();
}

TEST(BundleName, FromTheMainBundleOrPurgelane)
{
    // This test program is no bundle.
    EXPECT_EQ(GlobalMethods::GetBundleName(), "Purgelane");

    fixtures::TempHome home;
    // The bundle is found from the place of the executable, so the copy needs the usual layout:
    // the program in Contents/MacOS and Info.plist in Contents.
    const QString contents = home.makeDir("Fake.app/Contents");
    QDir().mkpath(contents + "/MacOS");
    const QString copy = contents + "/MacOS/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    CFObject info = CFObject::NewMutableDictionary();
    // The two escaped bytes are one UTF-8 letter. The escape ends before "me" because m is not a
    // hexadecimal digit.
    info.Set("CFBundleName", CFObject::NewString(QString::fromUtf8("Fake N\xC3\xA4me")));
    home.writeFile("Fake.app/Contents/Info.plist", info.XML());
    ChildResult named = RunChild(copy, "bundle-name");
    ASSERT_EQ(named.exitCode, 0) << named.output.toStdString();
    EXPECT_TRUE(named.output.contains(QString::fromUtf8("BUNDLE=Fake N\xC3\xA4me\n"))) << named.output.toStdString();

    CFObject unnamed = CFObject::NewMutableDictionary();
    // A readable Info.plist without CFBundleName. This and the damaged file below must both lead
    // to the built-in name, and each run is a new process, so no name is left over from the one
    // before.
    unnamed.Set("CFBundleIdentifier", CFObject::NewString("com.example.fake"));
    home.writeFile("Fake.app/Contents/Info.plist", unnamed.XML());
    ChildResult fallback = RunChild(copy, "bundle-name");
    ASSERT_EQ(fallback.exitCode, 0);
    EXPECT_TRUE(fallback.output.contains("BUNDLE=Purgelane\n")) << fallback.output.toStdString();

    home.writeFile("Fake.app/Contents/Info.plist", "not a plist");
    ChildResult damaged = RunChild(copy, "bundle-name");
    EXPECT_TRUE(damaged.output.contains("BUNDLE=Purgelane\n")) << damaged.output.toStdString();
}

TEST(ForceQuit, EndsTheEventLoopEvenWhenAskedBeforeItRuns)
{
    ChildResult result = RunChild(QCoreApplication::applicationFilePath(), "force-quit");
    // Zero shows that the child got past exec() and finished by itself, as a child stopped by the
    // time limit reports -1.
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains("QUIT=0\n")) << result.output.toStdString();
}
