/*
 * Exercises preference loading, typed reads and writes, and saving, with each test standing for
 * one or more runs of the program. HasInitialized() is the shared flag that lets Load act once per
 * run; clearing it while the temporary home stays in place plays a restart over the same stored
 * values. Folder results are compared with paths in that home or with the applications folder of
 * the temporary system root.
 */
#include <gtest/gtest.h>
#include <QDir>

#include "core/prefs/CorePreferences.h"
#include "core/refs/CorePreferencesLoad.h"
#include "core/refs/SmartFolderItemBRX.h"
#include "tests/fixtures/SystemRoot.h"
#include "tests/fixtures/TempHome.h"

using namespace CorePreferences;

namespace {

// Each case is a fresh run: a new home, a new system root, preferences not loaded.
class PreferenceLoadTest : public ::testing::Test {
protected:
    // The flag outlives the test object: left true by an earlier test, it would make this test's
    // first Load do nothing.
    void SetUp() override { HasInitialized() = false; }
    void TearDown() override { HasInitialized() = false; }
    fixtures::TempHome m_home;
    fixtures::SystemRoot m_root;
};

}  // namespace

TEST_F(PreferenceLoadTest, FirstLoadRegistersDefaultsAndTheApplicationsFolder)
{
    EXPECT_FALSE(GetPrefsBoolValue("CheckUpdatesAtStartup"));  // nothing answers before Load
    EXPECT_TRUE(GetPrefsFileValue("UnsupportedStartFolder").isNull());
    Load();
    EXPECT_TRUE(GetPrefsBoolValue("CheckUpdatesAtStartup"));
    EXPECT_TRUE(GetPrefsBoolValue("WebNoticesCheckEnabled"));
    EXPECT_TRUE(GetPrefsBoolValue("EnableLiveSearch"));
    EXPECT_FALSE(GetPrefsBoolValue("ShowDebugMenu"));
    EXPECT_EQ(GetPrefsNumberValue("ProxyPort"), 80);
    EXPECT_EQ(GetPrefsStrValue("SoftwareUpdateLastMsg"), QString("Not checked."));
    EXPECT_EQ(GetPrefsNumberValue("EraserErasureMode"), 0);
    // Qt compares a null QString equal to an empty one, so this holds for either.
    EXPECT_EQ(GetPrefsStrValue("ProxyAddress"), QString());
    EXPECT_TRUE(GetPrefsBoolValue("NSApplicationShowExceptions"));
    // The marker that the first-run folder was assigned; while it stays stored, a later run's Load
    // keeps the user's folder.
    EXPECT_TRUE(GetPrefsBoolValue("AssignedDefaultFolders"));
    EXPECT_EQ(GetPrefsFileValue("UnsupportedStartFolder").path(), m_root.applications());
}

TEST_F(PreferenceLoadTest, LaterLoadsKeepWhatTheUserChose)
{
    Load();
    const QString chosen = m_home.makeDir("My Apps");
    SetPrefsValue("UnsupportedStartFolder", FolderItem(chosen));
    SetPrefsDefaultValue("RegisteredLater", Variant(true));
    Load();  // a second Load in the same run does nothing
    // Would be false if the second Load had dropped defaults registered since the first.
    EXPECT_TRUE(GetPrefsBoolValue("RegisteredLater"));

    HasInitialized() = false;  // the next run
    Load();
    EXPECT_EQ(GetPrefsFileValue("UnsupportedStartFolder").path(), chosen);

    // Taking the marker away brings the first-run folder back.
    SetPrefsValue("AssignedDefaultFolders", false, true);
    // Without this reset, Load would return early and the chosen folder would remain.
    HasInitialized() = false;
    Load();
    EXPECT_EQ(GetPrefsFileValue("UnsupportedStartFolder").path(), m_root.applications());
}

TEST_F(PreferenceLoadTest, FileValues)
{
    Load();
    const QString folder = m_home.makeDir("Keep");
    SetPrefsValue("SomeFolder", FolderItem(folder));
    auto ref = GetPrefsSmartFileValue("SomeFolder");
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->GetFile().path(), folder);

    // A renamed folder is still found through the stored reference.
    ASSERT_TRUE(QDir(m_home.path()).rename("Keep", "Kept"));
    EXPECT_EQ(GetPrefsFileValue("SomeFolder").path(), m_home.path() + "/Kept");

    // A stored folder whose whole tree is gone no longer resolves: nil, as no folder chosen.
    const QString deep = m_home.makeDir("Tree/Deep");
    SetPrefsValue("Gone", FolderItem(deep));
    ASSERT_TRUE(QDir(m_home.path() + "/Tree").removeRecursively());
    EXPECT_TRUE(GetPrefsFileValue("Gone").isNull());
    // The stored reference outlives its target, so this getter still returns an object, while
    // GetPrefsFileValue answers nil.
    ASSERT_NE(GetPrefsSmartFileValue("Gone"), nullptr);
    EXPECT_FALSE(GetPrefsSmartFileValue("Gone")->GetFileExists());

    // A path with no folder behind it stores empty data, replacing the earlier reference to
    // "Kept", so here even the smart getter gives null.
    SetPrefsValue("SomeFolder", FolderItem(m_home.path() + "/missing"));
    EXPECT_TRUE(GetPrefsBinaryValue("SomeFolder").isEmpty());
    EXPECT_TRUE(GetPrefsFileValue("SomeFolder").isNull());
    EXPECT_EQ(GetPrefsSmartFileValue("SomeFolder"), nullptr);

    SetPrefsValue("Other", SmartFolderItemBRX::Create(FolderItem(m_home.path() + "/Kept")));
    EXPECT_EQ(GetPrefsFileValue("Other").path(), m_home.path() + "/Kept");
    SetPrefsValue("Other", std::shared_ptr<SmartFolderItemBRX>());
    EXPECT_TRUE(GetPrefsBinaryValue("Other").isEmpty());
}

TEST_F(PreferenceLoadTest, SaveRecordsTheVersionAndTheProduct)
{
    Load();
    // Load alone leaves LastSKU unwritten, so the value checked at the end comes from Save.
    EXPECT_FALSE(AppHasKeyBRX(CFPreferencesMBS(), kApplicationDomain, "LastSKU"));
    Save();
    Save();
    EXPECT_FALSE(GetPrefsStrValue("LastVersion").isEmpty());
    EXPECT_EQ(GetPrefsStrValue("LastSKU"), QString("Purgelane"));
}
