// The erase command chosen by the erasure-mode preference.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/prefs/CorePreferences.h"
#include "records/CoreEngine.h"
#include "records/CoreEngineWhitelabel.h"

namespace {

// These lists must stay above kModes, which copies them: objects at namespace scope in one file
// are initialised in the order they are written.
const QStringList kNormal{"-r", "-f"};
const QStringList kSecure{"-r", "-f", "-s"};
const QStringList kMilitary{"-r", "-f", "-m"};

// An empty path with empty args means that the mode has no tool.
struct ModeCase {
    double mode;
    const char* path;
    QStringList args;
};

// Modes match by exact value, with no rounding or clamping: 1.0000001 is not mode 1 and yields no
// command. Negative zero compares equal to 0, so it still selects /bin/rm.
const ModeCase kModes[] = {
    {0, "/bin/rm", kNormal},
    {1, "/usr/bin/srm", kSecure},
    {2, "/usr/bin/srm", kMilitary},
    {-0.0, "/bin/rm", kNormal},
    {3, "", {}},
    {5, "", {}},
    {-1, "", {}},
    {0.5, "", {}},
    {1.0000001, "", {}},
    {1.9999999, "", {}},
    {1e9, "", {}},
};

TEST(CoreEngine, CommandForEachMode)
{
    for (const ModeCase& c : kModes) {
        EXPECT_EQ(CoreEngine::RMCmdPathForMode(c.mode).toStdString(), c.path) << c.mode;
        EXPECT_EQ(CoreEngine::RMArgsForMode(c.mode), c.args) << c.mode;
    }
    // NaN compares unequal to every number, itself included, so it must fall through to the empty
    // path.
    EXPECT_TRUE(CoreEngine::RMCmdPathForMode(std::numeric_limits<double>::quiet_NaN()).isEmpty());
}

// Preferences are shared by the whole process, so the fixture clears the mode and the defaults
// both before and after each test. Otherwise a stored mode would leak into whichever test runs
// next.
class CoreEnginePreference : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_wasInitialized = CorePreferences::HasInitialized().load();
        CorePreferences::HasInitialized() = true;
        CorePreferences::InstallEmptyPreferenceDefaults();
        // With remove set, the stored value is dropped, so each test begins with nothing stored.
        CorePreferences::SetPrefsValue("EraserErasureMode", 0.0, /*remove=*/true);
    }
    void TearDown() override
    {
        CorePreferences::SetPrefsValue("EraserErasureMode", 0.0, /*remove=*/true);
        CorePreferences::InstallEmptyPreferenceDefaults();
        CorePreferences::HasInitialized() = m_wasInitialized;
    }
    bool m_wasInitialized = false;
};

// Each call reads the stored preference afresh.
TEST_F(CoreEnginePreference, FollowsTheStoredMode)
{
    for (const ModeCase& c : kModes) {
        CorePreferences::SetPrefsValue("EraserErasureMode", c.mode, false);
        EXPECT_EQ(CoreEngine::GetRMCmdPath().toStdString(), c.path) << c.mode;
        EXPECT_EQ(CoreEngine::GetRMArgs(), c.args) << c.mode;
    }
}

TEST_F(CoreEnginePreference, NothingStoredReadsAsNormalErase)
{
    EXPECT_EQ(CoreEngine::GetRMCmdPath().toStdString(), "/bin/rm");
    EXPECT_EQ(CoreEngine::GetRMArgs(), kNormal);
}

// The registered default 2 selects the -m arguments while nothing is stored; storing 1 then takes
// precedence and gives the -s arguments.
TEST_F(CoreEnginePreference, RegisteredDefaultIsUsedUntilAValueIsStored)
{
    CorePreferences::SetPrefsDefaultValue("EraserErasureMode", Variant(2.0));
    EXPECT_EQ(CoreEngine::GetRMCmdPath().toStdString(), "/usr/bin/srm");
    EXPECT_EQ(CoreEngine::GetRMArgs(), kMilitary);
    CorePreferences::SetPrefsValue("EraserErasureMode", 1.0, false);
    EXPECT_EQ(CoreEngine::GetRMArgs(), kSecure);
}

// How the panes build a command from the mode: the item's path comes last.
TEST_F(CoreEnginePreference, ItemPathFollowsTheModeArguments)
{
    CorePreferences::SetPrefsValue("EraserErasureMode", 1.0, false);
    QStringList args = CoreEngine::GetRMArgs();
    args.append("/Users/me/Library/Caches/com.example.app");
    EXPECT_EQ(CoreEngine::GetRMCmdPath().toStdString(), "/usr/bin/srm");
    EXPECT_EQ(args, QStringList({"-r", "-f", "-s", "/Users/me/Library/Caches/com.example.app"}));
    // Each call gives a new list: the caller's append does not leak into the next.
    EXPECT_EQ(CoreEngine::GetRMArgs(), kSecure);
}

// The empty name, blanks, brackets and the extension all come back as given.
TEST(CoreEngineWhitelabel, HelperNamesAreShippedUnchanged)
{
    for (const char* name : {"", "cleanup.sh", "Some Helper [2].sh"})
        EXPECT_EQ(CoreEngineWhitelabel::ConvertHelperToolFileName(name).toStdString(), name);
}

}  // namespace
