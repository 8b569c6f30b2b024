/*
 * Runs the preference getters and setters against real property-list files in a temporary home.
 * The fixture resets the shared PreferenceStore around each test and registers four defaults, so
 * what a getter returns can be traced to a file, a default or the empty value. Files are written
 * through the setters or by hand, and a test resets the store again when the next read has to come
 * from disk. Further tests capture the system log to count failure messages, cut a write short
 * with a file size limit, and share the preferences with a second process and between threads.
 */
#include <gtest/gtest.h>
#include <QFile>

#include <atomic>
#include <thread>
#include <vector>

#include "core/prefs/CorePreferences.h"
#include "core/prefs/PreferenceStore.h"
#include "platform/core/values/SystemLog.h"
#include "tests/core/prefs/PrefsChild.h"
#include "tests/fixtures/FileSizeLimit.h"
#include "tests/fixtures/TempHome.h"

namespace {

// Wraps the body in the smallest property list the tests need. The body goes in unescaped, so
// callers pass finished XML.
QByteArray PlistXML(const QString& body)
{
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n").toUtf8();
}

// A fresh home, an empty cache and the loaded state, with the defaults Load
// registers for the keys these tests use.
class CorePreferencesTest : public ::testing::Test {
protected:
    // The store is one instance for the whole process, so the reset comes first, or values cached
    // by an earlier test would show up here. The empty table must be installed before the defaults
    // are set, because installing replaces whatever is registered. DefaultsTable counts on exactly
    // these four keys.
    void SetUp() override
    {
        PreferenceStore::Instance().ResetForTesting();
        CorePreferences::InstallEmptyPreferenceDefaults();
        CorePreferences::SetPrefsDefaultValue("CheckUpdatesAtStartup", true);
        CorePreferences::SetPrefsDefaultValue("ShowDebugMenu", false);
        CorePreferences::SetPrefsDefaultValue("ProxyPort", int32_t(80));
        CorePreferences::SetPrefsDefaultValue("SoftwareUpdateLastMsg", "Not checked.");
        CorePreferences::HasInitialized() = true;
    }
    void TearDown() override { PreferenceStore::Instance().ResetForTesting(); }

    QString OwnFile() const { return home.preferences() + "/com.brellix.Purgelane.plist"; }
    // Goes past the store and straight to the disk. The tests call it after a reset and before
    // their first read, so that read is the one that meets the new file.
    void WriteOwnFile(const QByteArray& bytes) const
    {
        home.writeFile("Library/Preferences/com.brellix.Purgelane.plist", bytes);
    }

    // Built before SetUp and destroyed after TearDown, so both resets happen while the folder
    // still exists.
    fixtures::TempHome home;
};

}  // namespace

TEST_F(CorePreferencesTest, BeforeLoadEveryGetterIsEmpty)
{
    WriteOwnFile(
        PlistXML("<dict><key>SoftwareUpdateLastMsg</key><string>stored</string>"
                 "<key>CheckUpdatesAtStartup</key><true/><key>ProxyPort</key><integer>8080</integer>"
                 "<key>Blob</key><data>AAE=</data><key>WindowMain</key><dict><key>x</key><integer>1</integer>"
                 "</dict></dict>"));
    // With the flag off, neither the file nor the defaults count: ProxyPort gives 0, not the
    // stored 8080 or the registered 80, and CheckUpdatesAtStartup gives false although both say
    // true.
    CorePreferences::HasInitialized() = false;
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateLastMsg"), "");
    EXPECT_FALSE(CorePreferences::GetPrefsBoolValue("CheckUpdatesAtStartup"));
    EXPECT_EQ(CorePreferences::GetPrefsNumberValue("ProxyPort"), 0.0);
    EXPECT_TRUE(CorePreferences::GetPrefsBinaryValue("Blob").isEmpty());
    EXPECT_FALSE(CorePreferences::GetPrefsDictionaryValue("WindowMain").has_value());
    // Setters already write.
    CorePreferences::SetPrefsValue("LastVersion", QString("1.0"));
    CorePreferences::HasInitialized() = true;
    // The value written while the getters were still closed is there, and the keys from the file
    // written by hand are too, so the setter added to the file's contents and did not replace
    // them.
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("LastVersion"), "1.0");
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateLastMsg"), "stored");
    EXPECT_EQ(CorePreferences::GetPrefsNumberValue("ProxyPort"), 8080.0);
    // The length is given because the first byte is zero; without it the literal would end there
    // and make an empty array.
    EXPECT_EQ(CorePreferences::GetPrefsBinaryValue("Blob"), QByteArray("\x00\x01", 2));
    EXPECT_EQ(CorePreferences::GetPrefsDictionaryValue("WindowMain")->Value("x").Int32Value(), 1);
}

TEST_F(CorePreferencesTest, EverySetterReadsBackThroughItsGetter)
{
    // The literal is split because a hex escape takes every hex digit that follows: joined, \x9F
    // and "e" would be read as one escape.
    CorePreferences::SetPrefsValue("Text", QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                                             "e"));
    CorePreferences::SetPrefsValue("Flag", true, false);
    CorePreferences::SetPrefsValue("Off", false, false);
    CorePreferences::SetPrefsValue("Number", -2.75, false);
    // 12 characters of text, a zero byte and 0xFF make 14. The explicit length keeps the zero byte
    // from cutting the value off at 12. The text looks like XML, yet it must come back as plain
    // bytes.
    CorePreferences::SetPrefsBinaryValue("Bytes", QByteArray("<xml a=\"1\"/>\x00\xFF", 14));
    Dictionary window;
    window.SetValue("Left", int32_t(10));
    window.SetValue("Title", "Main");
    // A dictionary inside a dictionary, to show that nesting survives the trip through the file.
    window.SetValue("Nested", Dictionary{{"Visible", true}});
    CorePreferences::SetPrefsDictionaryValue("WindowMain", window);

    PreferenceStore::Instance().ResetForTesting();  // read back from the file itself
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("Text"), QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                                                           "e"));
    EXPECT_TRUE(CorePreferences::GetPrefsBoolValue("Flag"));
    EXPECT_FALSE(CorePreferences::GetPrefsBoolValue("Off"));
    EXPECT_EQ(CorePreferences::GetPrefsNumberValue("Number"), -2.75);
    EXPECT_EQ(CorePreferences::GetPrefsBinaryValue("Bytes"), QByteArray("<xml a=\"1\"/>\x00\xFF", 14));
    const std::optional<Dictionary> read = CorePreferences::GetPrefsDictionaryValue("WindowMain");
    // Stops the test here if nothing was read, since the lines below dereference the optional.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Value("Left").Int32Value(), 10);
    EXPECT_EQ(read->Value("Title").StringValue(), "Main");
    ASSERT_NE(read->Value("Nested").DictionaryPtr(), nullptr);
    EXPECT_TRUE(read->Value("Nested").DictionaryPtr()->Value("Visible").BooleanValue());
}

// A key is removed by an empty string, empty bytes, no dictionary, or the remove flag of the
// boolean and number setters. After the removal a getter falls back on the registered default, or
// on the empty value where there is none.
TEST_F(CorePreferencesTest, EmptyValuesAndRemoveFlagsRemoveTheKey)
{
    CorePreferences::SetPrefsValue("SoftwareUpdateLastMsg", QString("Up to date."));
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateLastMsg"), "Up to date.");
    CorePreferences::SetPrefsValue("SoftwareUpdateLastMsg", QString());
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateLastMsg"), "Not checked.");

    // False is stored first, against a default of true, to show that a stored false counts as a
    // value. The next call passes the same false with the remove flag set, and the getter returns
    // to true: with the flag, the value passed is not stored.
    CorePreferences::SetPrefsValue("CheckUpdatesAtStartup", false, false);
    EXPECT_FALSE(CorePreferences::GetPrefsBoolValue("CheckUpdatesAtStartup"));
    CorePreferences::SetPrefsValue("CheckUpdatesAtStartup", false, true);
    EXPECT_TRUE(CorePreferences::GetPrefsBoolValue("CheckUpdatesAtStartup"));

    CorePreferences::SetPrefsValue("ProxyPort", 3128.0, false);
    EXPECT_EQ(CorePreferences::GetPrefsNumberValue("ProxyPort"), 3128.0);
    // The 1.0 is ignored because the flag is set, and the default of 80 shows again.
    CorePreferences::SetPrefsValue("ProxyPort", 1.0, true);
    EXPECT_EQ(CorePreferences::GetPrefsNumberValue("ProxyPort"), 80.0);

    CorePreferences::SetPrefsBinaryValue("Blob", "x");
    CorePreferences::SetPrefsBinaryValue("Blob", QByteArray());
    EXPECT_TRUE(CorePreferences::GetPrefsBinaryValue("Blob").isEmpty());

    CorePreferences::SetPrefsDictionaryValue("WindowMain", Dictionary{{"a", 1}});
    CorePreferences::SetPrefsDictionaryValue("WindowMain", std::nullopt);
    EXPECT_FALSE(CorePreferences::GetPrefsDictionaryValue("WindowMain").has_value());

    // The getters cannot tell a removed key from one that was stored with its default value.
    // AppHasKeyBRX can, as it does not count defaults: three of these keys have one and still must
    // be reported as missing.
    const CFPreferencesMBS prefs;
    for (const char* key : {"SoftwareUpdateLastMsg", "CheckUpdatesAtStartup", "ProxyPort", "Blob", "WindowMain"})
        EXPECT_FALSE(CorePreferences::AppHasKeyBRX(prefs, CorePreferences::kApplicationDomain, key)) << key;
}

TEST_F(CorePreferencesTest, StoredValuesOfOtherTypes)
{
    // A file edited by hand or by another program, with types the getters do not expect.
    CFObject dict = CFObject::NewMutableDictionary();
    // The same text "abc" is stored under a key with a default and under one without. The first
    // reads as the default 80, the second as 0, while the text "3" is converted to the number 3.
    dict.Set("ProxyPort", CFObject::NewString("abc"));
    dict.Set("EraserErasureMode", CFObject::NewString("3"));
    dict.Set("Unregistered", CFObject::NewString("abc"));
    dict.Set("ShowDebugMenu", CFObject::NewDate(0));
    dict.Set("CheckUpdatesAtStartup", CFObject::NewMutableArray());
    dict.Set("WindowMain", CFObject::NewString("not a dictionary"));
    dict.Set("SoftwareUpdateLastMsg", CFObject::NewMutableDictionary());
    dict.Set("ProxyAddress", CFObject::NewInteger(42));
    dict.Set("Flag", CFObject::NewBoolean(true));
    // Written in the binary format; other tests here use XML, and the getters have to read both.
    WriteOwnFile(dict.Binary());

    EXPECT_EQ(CorePreferences::GetPrefsNumberValue("ProxyPort"), 80.0);  // not a number: the default
    EXPECT_EQ(CorePreferences::GetPrefsNumberValue("EraserErasureMode"), 3.0);
    EXPECT_EQ(CorePreferences::GetPrefsNumberValue("Unregistered"), 0.0);
    EXPECT_FALSE(CorePreferences::GetPrefsBoolValue("ShowDebugMenu"));
    // An array under a boolean key reads as false even though the registered default is true.
    // Unlike the number getter, the boolean getter does not fall back on the default when the type
    // is wrong.
    EXPECT_FALSE(CorePreferences::GetPrefsBoolValue("CheckUpdatesAtStartup"));
    EXPECT_FALSE(CorePreferences::GetPrefsDictionaryValue("WindowMain").has_value());
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateLastMsg"), "");  // a dictionary has no text
    // Numbers and booleans are converted to text, the boolean as "True" with a capital letter.
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("ProxyAddress"), "42");
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("Flag"), "True");

    // A dictionary default stands in for a stored value that is no dictionary.
    CorePreferences::SetPrefsDefaultValue("WindowMain", Dictionary{{"Left", 5}});
    // The text stored under WindowMain is still in the file; only the new default has changed the
    // answer from nothing to a dictionary.
    ASSERT_TRUE(CorePreferences::GetPrefsDictionaryValue("WindowMain").has_value());
    EXPECT_EQ(CorePreferences::GetPrefsDictionaryValue("WindowMain")->Value("Left").Int32Value(), 5);
}

TEST_F(CorePreferencesTest, DamagedFileGivesDefaults)
{
    // A binary header with its body cut short, XML that stops after the opening tag, and bytes of
    // neither format.
    for (const QByteArray& bytes : {QByteArray("bplist00\xd1\x01\x02", 11),
                                    QByteArray("<?xml version=\"1.0\"?><plist>"), QByteArray("garbage")}) {
        // Drops what the previous round cached, so that this round's file is really read.
        PreferenceStore::Instance().ResetForTesting();
        WriteOwnFile(bytes);
        // Has to start before the first getter, because that read is the one that reports the
        // damage. The three reads below then share a single line.
        SystemLog::Capture log;
        EXPECT_TRUE(CorePreferences::GetPrefsBoolValue("CheckUpdatesAtStartup"));
        EXPECT_EQ(CorePreferences::GetPrefsNumberValue("ProxyPort"), 80.0);
        EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateLastMsg"), "Not checked.");
        EXPECT_EQ(log.lines().size(), 1);  // reported once, not at every read
    }
}

TEST_F(CorePreferencesTest, BooleanAndNumberGettersTakeADomain)
{
    // The domain NSGlobalDomain is kept in .GlobalPreferences.plist; the other domains used here
    // are files named after the domain.
    home.writeFile("Library/Preferences/.GlobalPreferences.plist",
                   PlistXML("<dict><key>AppleKeyboardUIMode</key><integer>3</integer></dict>"));
    home.writeFile("Library/Preferences/com.other.App.plist",
                   PlistXML("<dict><key>Enabled</key><true/><key>ProxyPort</key><real>1.5</real></dict>"));
    EXPECT_EQ(CorePreferences::GetPrefsNumberValue("AppleKeyboardUIMode", "NSGlobalDomain"), 3.0);
    // Without a domain only our own is searched: the 3 in the global file is not found, and with
    // no default registered the answer is 0.
    EXPECT_EQ(CorePreferences::GetPrefsNumberValue("AppleKeyboardUIMode"), 0.0);
    EXPECT_TRUE(CorePreferences::GetPrefsBoolValue("Enabled", "com.other.App"));
    // The value stored in the named domain wins over our default of 80 for the same key.
    EXPECT_EQ(CorePreferences::GetPrefsNumberValue("ProxyPort", "com.other.App"), 1.5);
    // Defaults are looked up by key alone, whatever the domain.
    EXPECT_EQ(CorePreferences::GetPrefsNumberValue("ProxyPort", "NSGlobalDomain"), 80.0);
    CorePreferences::SetPrefsValue("Switch", true, false);
    // For the getters an empty domain stands for our own. The comparison would also hold if both
    // reads gave false, so the line after it pins the value to true.
    EXPECT_EQ(CorePreferences::GetPrefsBoolValue("Switch", ""),
              CorePreferences::GetPrefsBoolValue("Switch", "com.brellix.Purgelane"));
    EXPECT_TRUE(CorePreferences::GetPrefsBoolValue("Switch", "com.brellix.Purgelane"));
}

TEST_F(CorePreferencesTest, AnyDomainOperations)
{
    const CFPreferencesMBS prefs;
    const QString other = "com.other.App";
    EXPECT_FALSE(CorePreferences::AppHasKeyBRX(prefs, other, "Key"));
    // A missing key gives a nil Variant, which a caller can tell apart from a stored zero or empty
    // text.
    EXPECT_TRUE(CorePreferences::AppGetKeyBRX(prefs, other, "Key").IsNil());
    EXPECT_TRUE(CorePreferences::AppSetKeyBRX(prefs, other, "Key", Variant(int32_t(7))));
    EXPECT_TRUE(CorePreferences::AppHasKeyBRX(prefs, other, "Key"));
    // The integer keeps its 32-bit type on the way back and is not widened.
    EXPECT_EQ(CorePreferences::AppGetKeyBRX(prefs, other, "Key").GetType(), Variant::Type::Int32);
    EXPECT_EQ(CorePreferences::AppGetKeyBRX(prefs, other, "Key").Int32Value(), 7);
    // The set has already created the file, with no separate synchronisation.
    EXPECT_TRUE(QFile::exists(home.preferences() + "/com.other.App.plist"));
    // A value without a property-list form removes the key.
    EXPECT_TRUE(CorePreferences::AppSetKeyBRX(prefs, other, "Key", Variant(int64_t(1) << 40)));
    // The set above returned true although it removed the key, so a true result does not mean that
    // the value is now stored.
    EXPECT_FALSE(CorePreferences::AppHasKeyBRX(prefs, other, "Key"));
    // Puts the key back so that the removal below has something to remove.
    EXPECT_TRUE(CorePreferences::AppSetKeyBRX(prefs, other, "Key", Variant("v")));
    EXPECT_TRUE(CorePreferences::AppRemoveKeyBRX(prefs, other, "Key"));
    EXPECT_FALSE(CorePreferences::AppHasKeyBRX(prefs, other, "Key"));

    // The empty domain means the any-application (global) domain for synchronising.
    home.writeFile("Library/Preferences/.GlobalPreferences.plist",
                   PlistXML("<dict><key>AppleKeyboardUIMode</key><integer>2</integer></dict>"));
    // Capturing starts only now, so the empty log at the end speaks for the two synchronisations
    // alone.
    SystemLog::Capture log;
    EXPECT_TRUE(CorePreferences::SynchronizeBRX(prefs, "", false, true));
    EXPECT_TRUE(CorePreferences::SynchronizeBRX(prefs, "", false, false));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(CorePreferencesTest, FailedSynchronisationIsLogged)
{
    const CFPreferencesMBS prefs;
    {
        SystemLog::Capture log;
        // As a file name this domain would lead out of the Preferences folder. The set is refused
        // and logs the same line as a failed write to disk.
        EXPECT_FALSE(CorePreferences::AppSetKeyBRX(prefs, "../escape", "Key", Variant("v")));
        EXPECT_EQ(log.lines(),
                  QStringList{"CFPreferencesMBS: Failed to synchronize preferences between RAM and disk."});
    }
    // A write of our own domain that fails part-way (the file-size limit stands in
    // for a full disk): one line from the setter, then two from Synchronize.
    CorePreferences::SetPrefsValue("Small", QString("kept"));
    // A second capture, started after the small value was written, so that the list below holds
    // only the lines caused by the limit.
    SystemLog::Capture log;
    fixtures::FileSizeLimit limit(2048);
    ASSERT_TRUE(limit.ok());
    // 50,000 characters take at least as many bytes, far above the limit of 2,048, so the file
    // cannot be written whole.
    CorePreferences::SetPrefsValue("Large", QString(50000, u'y'));
    CorePreferences::Synchronize();
    // The limit has to go before the next Synchronize, which must succeed.
    limit.Lift();
    EXPECT_EQ(log.lines(), (QStringList{"CFPreferencesMBS: Failed to synchronize preferences between RAM and disk.",
                                        "CFPreferencesMBS: Failed to synchronize preferences between RAM and disk.",
                                        "NSUserDefaultsMBS: Failed to synchronize preferences between RAM and disk."}));
    // Nothing was lost: the next synchronisation writes the change.
    CorePreferences::Synchronize();
    // The reset makes the two reads below come from disk. They show that the change refused
    // earlier was kept in memory and written later, and that the small value outlived the failed
    // write.
    PreferenceStore::Instance().ResetForTesting();
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("Large").size(), 50000);
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("Small"), "kept");
}

TEST_F(CorePreferencesTest, DefaultsTable)
{
    // Registering a key a second time replaces its default; the count of 4 further down confirms
    // that no second entry was added.
    CorePreferences::SetPrefsDefaultValue("SoftwareUpdateLastMsg", "Replaced.");
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateLastMsg"), "Replaced.");
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("softwareupdatelastmsg"), "Replaced.");  // keys ignore case
    // Defaults never reach the file.
    CorePreferences::SetPrefsValue("Other", QString("x"));
    // Storing another key has put our file on disk; its raw bytes are searched for the text of one
    // default and the key of another.
    const QByteArray file = [&] {
        QFile f(OwnFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_FALSE(file.contains("Replaced."));
    EXPECT_FALSE(file.contains("CheckUpdatesAtStartup"));
    // Ensure keeps an existing table; Install replaces it.
    CorePreferences::EnsurePreferenceDefaults();
    EXPECT_EQ(CorePreferences::dPreferenceDefaults()->Count(), 4);
    CorePreferences::InstallEmptyPreferenceDefaults();
    EXPECT_EQ(CorePreferences::dPreferenceDefaults()->Count(), 0);
    // With the table emptied the port is 0: the 80 came from the registered default and is not
    // built into the getter.
    EXPECT_EQ(CorePreferences::GetPrefsNumberValue("ProxyPort"), 0.0);
}

TEST_F(CorePreferencesTest, DictionaryAsPropertyListText)
{
    // The checks look for single pieces of the XML, so the order of the keys and the white space
    // between them are left open. They do fix the element types, integer for 3 and string for
    // "Main".
    const QString xml = CorePreferences::FWDictToNativeStr(Dictionary{{"Left", 3}, {"Title", "Main"}});
    EXPECT_TRUE(xml.startsWith("<?xml")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<key>Left</key>"));
    EXPECT_TRUE(xml.contains("<integer>3</integer>"));
    EXPECT_TRUE(xml.contains("<string>Main</string>"));
}

TEST_F(CorePreferencesTest, AnotherProcessSeesOurPreferencesAndWeSeeTheirs)
{
    CorePreferences::SetPrefsValue("FromParent", QString("one"));
    // This read comes before the child runs on purpose: our store has now looked the key up and
    // found nothing. The last line must still give "two" without a reset, so the store has to
    // notice that another process changed the file.
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("FromChild"), "");
    // The child gets the same home and therefore works on the same file. It prints the value we
    // stored and then stores one of its own.
    const prefs_child::Result result =
        prefs_child::Run(home.path(), {"prefs-get:FromParent", "prefs-set:FromChild=two"});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains("FromParent=one\n")) << result.output.toStdString();
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("FromChild"), "two");
}

TEST_F(CorePreferencesTest, ThreadsReadAndWriteAtOnce)
{
    // Scanning workers read while the main thread writes; nothing may be lost or torn.
    constexpr int kThreads = 4;
    constexpr int kKeys = 25;
    std::vector<std::thread> threads;
    // Failed reads are counted here from all threads and checked once, after they have ended.
    std::atomic<int> badReads{0};
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing its variable
        // while the thread runs.
        threads.emplace_back([t, &badReads] {
            for (int i = 0; i < kKeys; ++i) {
                const QString key = QString("T%1K%2").arg(t).arg(i);
                CorePreferences::SetPrefsValue(key, QString::number(i));
                // No other thread writes this key, so the value just set must come back at once.
                if (CorePreferences::GetPrefsStrValue(key) != QString::number(i)) ++badReads;
                // Reads of keys the other threads are writing.
                const QString other =
                    CorePreferences::GetPrefsStrValue(QString("T%1K%2").arg((t + 1) % kThreads).arg(i));
                // The neighbour, which is thread 0 for thread 3, may not have reached this key
                // yet, so empty is allowed. If there is a value it must be the whole one: for T2K7
                // that is "7".
                if (!other.isEmpty() && other != QString::number(i)) ++badReads;
                if (CorePreferences::GetPrefsNumberValue("ProxyPort") != 80.0) ++badReads;
            }
        });
    }
    // All writers must have ended before the counter is read and the store is reset.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(badReads.load(), 0);
    // Reads all 4 × 25 = 100 keys back from the file. If one thread's write had overwritten
    // another's, a key would come back empty here even though the reads during the run looked
    // right.
    PreferenceStore::Instance().ResetForTesting();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kKeys; ++i)
            EXPECT_EQ(CorePreferences::GetPrefsStrValue(QString("T%1K%2").arg(t).arg(i)), QString::number(i));
}
