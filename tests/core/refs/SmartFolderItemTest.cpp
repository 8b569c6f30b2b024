/*
 * Takes a folder or file through its life as a stored reference. SmartFolderItemBRX::Create fills
 * a set of locators from a path or item, GetXML writes them as text, and Create on that text
 * followed by GetFile has to find the item again, even after a rename or a deletion. SandboxBRX
 * makes and resolves the bookmark part of that text and keeps static state: a registry of opened
 * bookmarks, a cached system test and the access functions. That state outlives a test, so the
 * fixture resets it. One test starts this program a second time, so that the text is resolved
 * without anything this process remembers.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <cstdio>

#include "core/prefs/CorePreferences.h"
#include "core/refs/SandboxBRX.h"
#include "core/refs/SmartFolderItemBRX.h"
#include "core/system/EmulatedSystemVersion.h"
#include "core/xml/XMLData.h"
#include "platform/core/values/SystemLog.h"
#include "tests/fixtures/TempHome.h"

namespace {

class SmartFolderItemTest : public ::testing::Test {
protected:
    void SetUp() override { SandboxBRX::ResetForTesting(); }
    // RegistryAndAccessLines installs lambdas that hold references to its local counters. They
    // must be dropped here, because those counters are gone once the test body returns.
    void TearDown() override { SandboxBRX::SetSecurityScopeFunctions(nullptr, nullptr); }
    fixtures::TempHome m_home;
};

// Element names expected in a stored reference. They are written even when a locator is empty, so
// the tests ask for presence and value separately.
const char* kElements[] = {"rel_data",  "abs_path",         "url_path",         "shell_path",
                           "unix_path", "backup_file_name", "mac_bookmark_data"};

}  // namespace

TEST_F(SmartFolderItemTest, NilForEmptyTextAndNilItem)
{
    // Only empty text and a nil item give a null pointer. Text that is not empty but names nothing
    // still gives an object, as TextThatNamesNothingGivesEmptyReference checks.
    EXPECT_EQ(SmartFolderItemBRX::Create(QString()), nullptr);
    EXPECT_EQ(SmartFolderItemBRX::Create(FolderItem()), nullptr);
}

TEST_F(SmartFolderItemTest, PathRoundTripsThroughXML)
{
    // The ampersand and quotes would break unescaped XML, the brackets, spaces and accented
    // letters test the URL encoding, and the path must survive both.
    const QString folder = m_home.makeDir("Stuff [old] & \"quoted\" ünï");
    auto ref = SmartFolderItemBRX::Create(folder);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->GetFile().path(), folder);
    EXPECT_TRUE(ref->GetFileExists());
    EXPECT_EQ(ref->GetFileKind(), QString("Folder"));

    const QString xml = ref->GetXML();
    const XMLData parsed = XMLData::CreateFromString(xml, false);
    ASSERT_TRUE(parsed.Exists());
    EXPECT_EQ(parsed.GetElementName(), QString("root"));
    for (const char* e : kElements) EXPECT_TRUE(parsed.HasValue(e)) << e;
    // Values are stored URL-encoded, so the decoded string is what equals the path.
    EXPECT_EQ(parsed.GetURLDecodedString("unix_path", "", false), folder);
    EXPECT_TRUE(parsed.GetURLDecodedString("mac_bookmark_data", "", false).contains("_bookmark:01"));

    // The same overload that took a plain path above now gets XML, and has to tell the two apart
    // by itself.
    auto again = SmartFolderItemBRX::Create(xml);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetFile().path(), folder);
    EXPECT_EQ(again->LocateRelativeData, ref->LocateRelativeData);
}

TEST_F(SmartFolderItemTest, TextThatNamesNothingGivesEmptyReference)
{
    auto ref = SmartFolderItemBRX::Create(QString("relative/nothing"));
    ASSERT_NE(ref, nullptr);
    EXPECT_TRUE(ref->GetFile().isNull());
    EXPECT_EQ(ref->GetFileDisplayName(), QString("unknown"));
    EXPECT_EQ(ref->GetFileKind(), QString("unknown"));
    const XMLData parsed = XMLData::CreateFromString(ref->GetXML(), false);
    for (const char* e : kElements) {
        // Both checks are needed: GetRawString would return its default, also empty, for an
        // element that is absent.
        EXPECT_TRUE(parsed.HasValue(e)) << e;
        EXPECT_EQ(parsed.GetRawString(e, ""), QString()) << e;
    }
}

TEST_F(SmartFolderItemTest, MissingItemWithExistingFolderBecomesLastFile)
{
    const QString path = m_home.path() + "/Documents/not-yet.txt";
    auto ref = SmartFolderItemBRX::Create(path);
    ASSERT_NE(ref, nullptr);
    // The path of a missing item is held only as the last file. The path locators stay empty, and
    // the name goes into BackupFileName, which is enough for a display name and a kind.
    EXPECT_EQ(ref->LastFileForTesting().path(), path);
    EXPECT_EQ(ref->BackupFileName, QString("not-yet.txt"));
    EXPECT_TRUE(ref->LocateMacBookmarkData.contains("_bookmark:02"));  // no bookmark for what is not there
    EXPECT_TRUE(ref->LocateAbsolutePath.isEmpty());
    EXPECT_TRUE(ref->LocateUNIXPath.isEmpty());
    EXPECT_FALSE(ref->GetFileExists());
    EXPECT_EQ(ref->GetFileDisplayName(), QString("not-yet.txt"));
    // What the name says of a file that is not there yet.
    EXPECT_NE(ref->GetFileKind(), QString("unknown"));
    EXPECT_FALSE(ref->GetFileKind().isEmpty());
}

TEST_F(SmartFolderItemTest, DisplayNameShowsAColonOfTheNameAsASlash)
{
    const QString path = m_home.writeFile("Documents/Q1:Q2 report.txt", "x");
    auto ref = SmartFolderItemBRX::Create(FolderItem(path));
    ASSERT_NE(ref, nullptr);
    // Only the displayed text swaps the character. BackupFileName keeps the name as it is on disk,
    // since it has to match a real file.
    EXPECT_EQ(ref->GetFileDisplayName(), QString("Q1/Q2 report.txt"));
    EXPECT_EQ(ref->BackupFileName, QString("Q1:Q2 report.txt"));
}

TEST_F(SmartFolderItemTest, OtherRootNameAndNulLocators)
{
    const QString folder = m_home.makeDir("Target");
    // The root is not called "root", abs_path decodes to a text with a NUL character inside, and
    // "extra" is an unknown element. None of them may keep the good unix_path from being used.
    const QString xml = "<other><unix_path>" + QString(QUrl::toPercentEncoding(folder)) +
                        "</unix_path><abs_path>%2Fnowhere%00%2Fx</abs_path><extra>1</extra></other>";
    auto ref = SmartFolderItemBRX::Create(xml);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->GetFile().path(), folder);
}

TEST_F(SmartFolderItemTest, RenamedFolderIsFoundByItsBookmarkInAnotherProcess)
{
    const QString folder = m_home.makeDir("Original Name");
    const QString xml = SmartFolderItemBRX::Create(folder)->GetXML();
    // Only the last path component changes, so the stored unix_path still ends in "Original Name",
    // where nothing exists any more.
    ASSERT_TRUE(QDir(m_home.path()).rename("Original Name", "New Name"));

    // A second process reads the stored text and resolves it.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The environment carries the XML, and the filter below limits the second process to the one
    // test that reads it.
    env.insert("PURGELANE_REF_XML", xml);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SmartFolderItemChild.*"});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    // The newline is part of the expected text, so a longer path that merely starts with this one
    // does not match.
    EXPECT_TRUE(out.contains("RESOLVED:" + m_home.path() + "/New Name\n")) << out.toStdString();

    // And in this process: every locator now names the new place.
    auto ref = SmartFolderItemBRX::Create(xml);
    EXPECT_EQ(ref->GetFile().path(), m_home.path() + "/New Name");
    EXPECT_EQ(ref->LocateUNIXPath, m_home.path() + "/New Name");
    EXPECT_EQ(ref->BackupFileName, QString("New Name"));
}

// Uses no fixture, so it makes no temporary home of its own and looks at the folder the parent
// process prepared. It asserts nothing: the parent judges the printed line.
TEST(SmartFolderItemChild, ResolveFromEnvironment)
{
    const QByteArray xml = qgetenv("PURGELANE_REF_XML");
    if (xml.isEmpty()) GTEST_SKIP() << "run by RenamedFolderIsFoundByItsBookmarkInAnotherProcess";
    auto ref = SmartFolderItemBRX::Create(QString::fromUtf8(xml));
    // The temporary byte array behind constData() lives until the whole printf call has ended, so
    // the pointer stays valid.
    std::printf("RESOLVED:%s\n", ref ? ref->GetFile().path().toUtf8().constData() : "nil");
}

TEST_F(SmartFolderItemTest, LostItemKeepsLastLocatorsAndCopiesAreIndependent)
{
    const QString file = m_home.writeFile("Documents/a.txt", "x");
    auto ref = SmartFolderItemBRX::Create(FolderItem(file));
    auto copy = ref->DuplicateMe();
    EXPECT_EQ(copy->GetFile(), ref->GetFile());
    // Taken while the file still exists, so the comparison after the removal shows that a failed
    // update left the locators alone.
    const QString before = ref->GetXML();
    ASSERT_TRUE(QFile::remove(file));
    ref->UpdateFromFile(FolderItem(file));  // a missing item changes nothing now
    EXPECT_EQ(ref->GetXML(), before);
    EXPECT_FALSE(ref->GetFileExists());

    const QString other = m_home.writeFile("Documents/b.txt", "y");
    // Moves the copy to b.txt. If the two objects shared their locators, the original's path would
    // change from a.txt as well.
    copy->UpdateFromFile(FolderItem(other));
    EXPECT_EQ(copy->GetFile().path(), other);
    EXPECT_EQ(ref->LocateUNIXPath, file);
}

TEST_F(SmartFolderItemTest, StoredReferenceWhoseItemIsGone)
{
    // Stored, then read back by a fresh reference (as a later run does).
    const QString folder = m_home.makeDir("Projects/Old Folder");
    // The temporary reference is dropped at once and only its text is kept, so later answers
    // cannot come from a remembered last file.
    const QString xml = SmartFolderItemBRX::Create(FolderItem(folder))->GetXML();

    // The item alone is gone: its old place is still a place, where it may come back.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    auto ref = SmartFolderItemBRX::Create(xml);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->GetFile().path(), folder);
    EXPECT_FALSE(ref->GetFileExists());
    EXPECT_EQ(ref->GetFileDisplayName(), QString("Old Folder"));
    // The kind is asked of the item without an existence test: a name without an
    // extension says nothing.
    EXPECT_EQ(ref->GetFileKind(), QString());

    // Its folder is gone too (a deleted tree, a volume not mounted): nil, and the
    // stored locators are kept as they were, bookmark included, not replaced by
    // those of a place that is not there.
    ASSERT_TRUE(QDir(m_home.path() + "/Projects").removeRecursively());
    // Read from the XML again instead of reusing the object above, which has already looked the
    // item up once.
    ref = SmartFolderItemBRX::Create(xml);
    ASSERT_NE(ref, nullptr);
    EXPECT_TRUE(ref->GetFile().isNull());
    EXPECT_FALSE(ref->GetFileExists());
    EXPECT_EQ(ref->GetFileDisplayName(), QString("Old Folder"));
    // Compared after GetFile has run, so this also shows that a failed lookup writes nothing back.
    EXPECT_EQ(ref->GetXML(), xml);
    EXPECT_TRUE(ref->LocateMacBookmarkData.contains("_bookmark:01"));
}

TEST_F(SmartFolderItemTest, RelativeDataOnlyResolvesWhenAskedToResolveExtensively)
{
    const QString folder = m_home.makeDir("Only Data");
    auto full = SmartFolderItemBRX::Create(FolderItem(folder));
    // Starts from an empty reference and copies a single locator, so no other one can supply the
    // answer.
    auto ref = std::make_shared<SmartFolderItemBRX>();
    ref->LocateRelativeData = full->LocateRelativeData;
    CorePreferences::HasInitialized() = true;
    // Turned on for the log line expected below. DebuggingEnabledBRX answers false until
    // HasInitialized is set, whatever this preference says.
    CorePreferences::SetPrefsValue("ShowDebugMenu", true, false);
    {
        SystemLog::Capture log;
        EXPECT_TRUE(ref->GetFile().isNull());
        // The attempt is logged although it yields nil here. The same data gives the folder once
        // the extensive setting is on.
        EXPECT_TRUE(log.contains("Restoring file from relative data"));
    }
    CorePreferences::SetPrefsValue("ResolveFileLocationsExtensively", true, false);
    EXPECT_EQ(ref->GetFile().path(), folder);
    // Preferences are shared by the whole process, so both settings are switched off again for the
    // tests that follow.
    CorePreferences::SetPrefsValue("ResolveFileLocationsExtensively", false, true);
    CorePreferences::SetPrefsValue("ShowDebugMenu", false, true);
}

TEST_F(SmartFolderItemTest, BookmarkTexts)
{
    const QString folder = m_home.makeDir("Marked");
    const QString url = SandboxBRX::URLPathOf(FolderItem(folder));
    // A text is a file URL, then the marker "_bookmark:", two hexadecimal digits for the kind, and
    // the data. When the marker part cannot be used, the URL in front of it decides.
    struct Case {
        QString text;
        QString expected;
    } cases[] = {
        {url, folder},                       // no marker: the URL alone
        {url + "_bookmark:03AAAA", folder},  // unknown kind
        {url + "_bookmark:zzAAAA", folder},  // not hexadecimal
        {url + "_bookmark:01", folder},      // kind 1 without data
        // Data that resolves nothing: the URL's item, which need not exist ...
        {"file://" + m_home.path() + "/gone_bookmark:01QUJD", m_home.path() + "/gone"},
        // ... but whose folder must.
        {"file:///nowhere/at/all_bookmark:01QUJD", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A nil item has an empty path, which is how the last case recognises nil.
        EXPECT_EQ(SandboxBRX::RestoreFileFromBookmarkData(c.text, FolderItem()).path(), c.expected);
    }

    // Long data never carries a line break.
    const QString deep = m_home.makeDir(QString(60, 'd') + "/" + QString(60, 'e') + "/" + QString(60, 'f'));
    const QString text = SandboxBRX::CreateBookmarkDataBRX(FolderItem(deep), FolderItem());
    EXPECT_FALSE(text.contains('\n'));
    EXPECT_FALSE(text.contains('\r'));
    // Three names of 60 characters and two slashes add 182 characters to the path. This makes sure
    // the text really is long, as a short one would hardly be wrapped anyway.
    EXPECT_GT(text.size(), 200);
}

TEST_F(SmartFolderItemTest, SystemsBefore1073WriteKind02AndReadKind01ByItsURLAlone)
{
    const QString folder = m_home.makeDir("Before");
    // Has to be made before the version setting changes, because an older system would write kind
    // 02 and there would be no kind-01 text to read.
    const QString kind01 = SandboxBRX::CreateBookmarkDataBRX(FolderItem(folder), FolderItem());
    ASSERT_TRUE(kind01.contains("_bookmark:01"));
    ASSERT_TRUE(QDir(m_home.path()).rename("Before", "After"));

    // The system test is made once per run: a later change of the setting is not seen.
    SandboxBRX::ResetForTesting();
    qputenv(EmulatedSystemVersion::kEnvironmentVariable, "10.7.2");
    EXPECT_FALSE(SandboxBRX::useSecutiryScopedBookmarks());
    // 10.8.5 would normally answer true. It stays false because the call under 10.7.2 has already
    // fixed the answer until the next reset.
    qputenv(EmulatedSystemVersion::kEnvironmentVariable, "10.8.5");
    EXPECT_FALSE(SandboxBRX::useSecutiryScopedBookmarks());

    const QString after = m_home.path() + "/After";
    EXPECT_TRUE(SandboxBRX::CreateBookmarkDataBRX(FolderItem(after), FolderItem()).contains("_bookmark:02"));
    // A kind-01 text is not resolved on such a system: its URL names the old place.
    EXPECT_EQ(SandboxBRX::RestoreFileFromBookmarkData(kind01, FolderItem()).path(), folder);
    // Going by the URL alone opens no bookmark, so the registry stays empty.
    EXPECT_EQ(SandboxBRX::OpenBookmarkCount(), 0);

    // The cached answer and the setting must both be cleared before the next question. The same
    // text then leads to the new name instead of the old one.
    SandboxBRX::ResetForTesting();
    qunsetenv(EmulatedSystemVersion::kEnvironmentVariable);
    EXPECT_TRUE(SandboxBRX::useSecutiryScopedBookmarks());
    EXPECT_EQ(SandboxBRX::RestoreFileFromBookmarkData(kind01, FolderItem()).path(), after);
}

TEST_F(SmartFolderItemTest, RegistryAndAccessLines)
{
    const QString folder = m_home.makeDir("Scoped");
    const FolderItem item(folder);
    const QString text = SandboxBRX::CreateBookmarkDataBRX(item, FolderItem());
    ASSERT_TRUE(text.contains("_bookmark:01"));

    int starts = 0, stops = 0;
    SandboxBRX::SetSecurityScopeFunctions(
        [&](const QString&) {
            ++starts;
            return true;
        },
        [&](const QString&) { ++stops; });
    {
        // No registry entry yet: no access is opened.
        SystemLog::Capture log;
        SandboxBRX::CreateBookmarkDataBRX(item, FolderItem());
        EXPECT_EQ(starts, 0);
        EXPECT_FALSE(log.contains("Access opened "));
    }
    SandboxBRX::RestoreFileFromBookmarkData(text, FolderItem());
    SandboxBRX::RestoreFileFromBookmarkData(text, FolderItem());
    // Restoring the same text twice adds one entry, not two.
    EXPECT_EQ(SandboxBRX::OpenBookmarkCount(), 1);
    {
        SystemLog::Capture log;
        SandboxBRX::CreateBookmarkDataBRX(item, FolderItem());
        // With the folder now registered, making a bookmark for it is enclosed in one start and
        // one stop.
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(stops, 1);
        const QStringList lines = log.lines();
        // An ASSERT, since the lines below index the list and must not run on a shorter one.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[0].startsWith("Access opened \"" + SandboxBRX::URLPathOf(item) + "\" ("));
        EXPECT_TRUE(lines[1].startsWith("Access closed \""));
    }
    // A start that fails gives no token and no closing line.
    SandboxBRX::SetSecurityScopeFunctions([&](const QString&) { return false; }, [&](const QString&) { ++stops; });
    SystemLog::Capture log;
    SandboxBRX::CreateBookmarkDataBRX(item, FolderItem());
    // The new stop function raises the same counter, so 1 is still the count from the successful
    // access above.
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(SmartFolderItemTest, XMLReaderFileGetters)
{
    const QString folder = m_home.makeDir("From Feed");
    const QString inner = SmartFolderItemBRX::Create(FolderItem(folder))->GetXML();
    // The inner XML is percent-encoded so that the feed holds it as one text value. Left as it is,
    // its tags would become child elements of the file element.
    const QString doc =
        "<feed><file>" + QString(QUrl::toPercentEncoding(inner)) + "</file><nothing>relative%20name</nothing></feed>";
    const XMLData xml = XMLData::CreateFromString(doc, false);
    ASSERT_TRUE(xml.Exists());

    auto ref = xml.GetSmartFile("file", nullptr);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->GetFile().path(), folder);
    EXPECT_EQ(xml.GetFile("file", FolderItem()).path(), folder);

    // Nothing found: the default. Found but naming nothing: nil, not the default.
    const FolderItem fallback(m_home.path());
    EXPECT_EQ(xml.GetFile("missing", fallback), fallback);
    EXPECT_TRUE(xml.GetFile("nothing", fallback).isNull());
    auto def = SmartFolderItemBRX::Create(FolderItem(m_home.path()));
    // Compares pointers: the very object passed as the default comes back, not an equal one.
    EXPECT_EQ(xml.GetSmartFile("missing", def), def);
}
