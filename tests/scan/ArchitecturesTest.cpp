// The architectures of an application's executable, read from the stand-in file
// tool's output.
#include <gtest/gtest.h>

#include <QDir>

#include "scan/InstalledApplicationBRX.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/ExecutableImage.h"
#include "tests/fixtures/Leftovers.h"
#include "tests/scan/ScanFixtures.h"

using fixtures::AppBundle;
using fixtures::ExecutableImage;
using fixtures::Leftovers;
using scantest::ScanHome;
using Cpu = ExecutableImage::Cpu;

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// ScanHome, constructed before SetUp selects the bundle.
class Architectures : public ::testing::Test {
protected:
    void SetUp() override { scantest::UseBuiltBundle(); }
    ScanHome m_home;
};

// Writes each kind of executable into a real bundle and asks for its architectures with the
// runtime fallback off, so the list can come only from the file's own contents.
TEST_F(Architectures, EachExecutableKindGivesItsList)
{
    struct Case {
        // Serves as the trace label and as a folder in the bundle's path, which puts the
        // misleading words of some rows into the path the tool prints.
        const char* folder;
        QByteArray bytes;
        QStringList expected;
        // Kept apart from the list: the "pef" row expects no architecture at all and yet a classic
        // application.
        bool classic;
    };
    const std::vector<Case> cases = {
        {"i386", ExecutableImage::machO(Cpu::I386), {"i386"}, false},
        {"x86_64", ExecutableImage::machO(Cpu::X86_64), {"x86_64"}, false},
        {"ppc", ExecutableImage::machO(Cpu::PPC), {"ppc"}, false},
        {"arm64", ExecutableImage::machO(Cpu::ARM64), {"arm64"}, false},
        {"fat i386 ppc", ExecutableImage::fat({Cpu::I386, Cpu::PPC}), {"i386", "ppc"}, false},
        {"fat x86_64 arm64", ExecutableImage::fat({Cpu::X86_64, Cpu::ARM64}), {"x86_64", "arm64"}, false},
        {"ppc7400", ExecutableImage::machORaw(18, 10, ExecutableImage::kExecute, false, true), {"ppc7400"}, false},
        {"pef", ExecutableImage::pef(), {}, true},
        {"script", ExecutableImage::shellScript(), {}, false},
        {"empty", QByteArray(), {}, false},
        // Headers that lie about their architecture count.
        {"huge count", ExecutableImage::fatHeader(0xFFFFFFFF, {}), {}, false},
        {"short table", ExecutableImage::fatHeader(3, {{7, 3, 4096, 4096}}), {}, false},
        // A path that names "with" or " executable " must not hide or fake an entry.
        {"Apps with Extras", ExecutableImage::machO(Cpu::X86_64), {"x86_64"}, false},
        {"My executable tools", ExecutableImage::machO(Cpu::I386), {"i386"}, false},
        {"(for architecture x)", ExecutableImage::machO(Cpu::PPC), {"ppc"}, false},
        {"universal binary with", ExecutableImage::fat({Cpu::I386, Cpu::X86_64}), {"i386", "x86_64"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // All bundles are called App.app; the folder of the row keeps them from overwriting each
        // other.
        const QString path =
            AppBundle(m_home.at(QString("Applications/") + c.folder), "App.app").executable(c.bytes).create();
        InstalledApplicationBRX app(FolderItem(path), true, true);
        ASSERT_TRUE(app.Valid());
        EXPECT_EQ(app.GetArchitectures(false), c.expected);
        EXPECT_EQ(app.IsClassicMacOSApp, c.classic);
    }
}

// Covers the two ways to have no executable: a folder that never had one, and a bundle that lost
// it after the record was made.
TEST_F(Architectures, NothingToReadGivesAnEmptyList)
{
    InstalledApplicationBRX folder(FolderItem(m_home.folder("NotABundle")), true, true);
    EXPECT_TRUE(folder.ExecutableFile.isNull());
    EXPECT_TRUE(folder.GetArchitectures(true).isEmpty());
    EXPECT_FALSE(folder.IsClassicMacOSApp);

    // An executable that went away after loading.
    const AppBundle bundle(m_home.at("Applications"), "Gone.app");
    bundle.create();
    // The record finds its executable while being constructed, so ExecutableFile stays set after
    // the file is removed below.
    InstalledApplicationBRX gone(FolderItem(bundle.path()), true, true);
    ASSERT_FALSE(gone.ExecutableFile.isNull());
    ASSERT_TRUE(QFile::remove(bundle.executablePath()));
    // With the fallback on, this runtime would supply an Intel entry. Passing false must keep the
    // list empty even though a runtime is known.
    gone.RuntimeEnvironment = "arch_x86";
    EXPECT_TRUE(gone.GetArchitectures(false).isEmpty());
}

TEST_F(Architectures, RuntimeFallbackOnlyWhenAskedAndEmpty)
{
    // One row is a runtime name and the 64-bit flag that picks between its two names: "arch_ppc"
    // gives "ppc64" with the flag and "ppc" without. A runtime that is not recognised gives an
    // empty list.
    struct Case {
        QString runtime;
        bool has64;
        QStringList expected;
        bool classic;
    };
    const std::vector<Case> cases = {
        {"arch_ppc", true, {"ppc64"}, false},
        {"arch_ppc", false, {"ppc"}, false},
        {"arch_x86", true, {"x86_64"}, false},
        {"arch_x86", false, {"i386"}, false},
        {"classic", false, {"ppc"}, true},
        {"arch_arm", true, {}, false},
        {"", true, {}, false},
    };
    // A shell script has no architecture for the tool to report, so the fallback alone decides.
    // One bundle serves all rows because what varies is set on the record.
    const QString path = AppBundle(m_home.at("Applications"), "Script.app").shellScript().create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runtime.toStdString());
        InstalledApplicationBRX app(FolderItem(path), true, true);
        // Set after construction, so the classic flag expected below has to be worked out by
        // GetArchitectures itself.
        app.RuntimeEnvironment = c.runtime;
        app.Has64Bit = c.has64;
        EXPECT_EQ(app.GetArchitectures(true), c.expected);
        EXPECT_EQ(app.IsClassicMacOSApp, c.classic);
        // A second record with the same runtime shows that nothing is filled in unless the caller
        // asks.
        InstalledApplicationBRX off(FolderItem(path), true, true);
        off.RuntimeEnvironment = c.runtime;
        EXPECT_TRUE(off.GetArchitectures(false).isEmpty());
    }
    // The tool's answer wins over the fallback.
    const QString thin = AppBundle(m_home.at("Applications"), "Thin.app").machO(Cpu::I386).create();
    // The file says i386 and the runtime says PowerPC. The result holds i386 alone, so the two
    // sources are not merged.
    InstalledApplicationBRX app(FolderItem(thin), true, true);
    app.RuntimeEnvironment = "arch_ppc";
    EXPECT_EQ(app.GetArchitectures(true), QStringList({"i386"}));
}

// Feeds tool output straight to the parser, with neither a process nor a file involved.
TEST(ArchitectureParsing, ToolOutputLines)
{
    const QString p = "/A/B.app/Contents/MacOS/B";
    // In the universal row the heading line adds nothing, and the second line gives "ppc7400" from
    // its brackets although its end says "ppc". The last row shows that only the word after the
    // first "executable" counts.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {p + ": Mach-O executable i386\n", {"i386"}},
        {p + ": Mach-O 64-bit executable x86_64", {"x86_64"}},
        {p + ": Mach-O universal binary with 2 architectures\n" + p +
             " (for architecture ppc7400):\tMach-O executable ppc\n" + p +
             " (for architecture i386):\tMach-O executable i386\n",
         {"ppc7400", "i386"}},
        {p + ": header for PowerPC PEF executable", {}},
        {p + ": POSIX shell script text executable", {}},
        {p + ": empty", {}},
        {"", {}},
        {p + ": Mach-O executable ppc executable i386", {"ppc"}},
    };
    for (const auto& [output, expected] : cases)
        EXPECT_EQ(InstalledApplicationBRX::ParseFileToolOutput(output, p), expected) << output.toStdString();
    // The tool writes control characters of a name as octal escapes.
    EXPECT_EQ(InstalledApplicationBRX::PrintedToolPath("/a\nb/c\td"), "/a\\012b/c\\011d");
    // Once the line break is taken literally, the rest of this name looks like a line of tool
    // output. The parser gets the raw path next to output holding the escaped one, so it must
    // escape the path itself to recognise its prefix.
    const QString odd = "/a\nwith executable x/B";
    EXPECT_EQ(InstalledApplicationBRX::ParseFileToolOutput(
                  InstalledApplicationBRX::PrintedToolPath(odd) + ": Mach-O executable arm64", odd),
              QStringList({"arm64"}));
}

// Runs the same concern through the whole chain: a real folder with a line break in its name, the
// tool, and the parsing of its answer.
TEST_F(Architectures, NamesWithNewlinesReachTheToolIntact)
{
    const QString path = AppBundle(m_home.at("Applications/line\nbreak with"), "App.app").machO(Cpu::ARM64).create();
    InstalledApplicationBRX app(FolderItem(path), true, true);
    EXPECT_EQ(app.GetArchitectures(false), QStringList({"arm64"}));
}

}  // namespace
