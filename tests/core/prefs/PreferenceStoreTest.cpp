#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <plist/plist.h>

#include "core/prefs/CFPreferencesMBS.h"
#include "core/prefs/PreferenceStore.h"
#include "platform/core/values/SystemLog.h"
#include "platform/core/values/Utf8Name.h"
#include "tests/core/prefs/PrefsChild.h"
#include "tests/fixtures/BinaryPlist.h"
#include "tests/fixtures/FileSizeLimit.h"
#include "tests/fixtures/TempHome.h"

namespace {

const QString kDomain = QStringLiteral("com.example.Store");

QString CurrentUser()
{
    return CFPreferencesMBS::kCFPreferencesCurrentUser();
}
QString AnyHost()
{
    return CFPreferencesMBS::kCFPreferencesAnyHost();
}

// How often a dictionary file holds a key, read with libplist itself (which keeps
// every copy), whatever the file's format.
int KeyCopies(const QByteArray& file, const char* key)
{
    plist_t root = nullptr;
    plist_from_memory(file.constData(), uint32_t(file.size()), &root);
    if (!root) return -1;
    int copies = 0;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(root, &it);
    for (;;) {
        char* name = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root, it, &name, &value);
        if (!name) break;
        if (std::strcmp(name, key) == 0) ++copies;
        std::free(name);
    }
    std::free(it);
    plist_free(root);
    return copies;
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray PlistXML(const QString& body)
{
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n").toUtf8();
}

// A fresh home and an empty cache for each test.
class PreferenceStoreTest : public ::testing::Test {
protected:
    void SetUp() override { PreferenceStore::Instance().ResetForTesting(); }
    void TearDown() override { PreferenceStore::Instance().ResetForTesting(); }

    QString DomainFile() const { return home.preferences() + "/" + kDomain + ".plist"; }
    CFObject Get(const QString& key) const { return prefs.CopyValue(key, kDomain, CurrentUser(), AnyHost()); }
    void Set(const QString& key, const CFObject& value) const
    {
        prefs.SetValue(key, value, kDomain, CurrentUser(), AnyHost());
    }
    bool Sync() const { return prefs.Synchronize(kDomain, CurrentUser(), AnyHost()); }
    QStringList FilesInPreferences() const
    {
        return QDir(home.preferences()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    fixtures::TempHome home;
    CFPreferencesMBS prefs;
};

}  // namespace

TEST_F(PreferenceStoreTest, FilePerDomainUserAndHost)
{
    const QString host = PreferenceStore::HostIdentifier();
    EXPECT_FALSE(host.isEmpty());
    EXPECT_FALSE(host.contains(u'/'));
    qputenv("PURGELANE_SYSTEM_ROOT", (home.path() + "/sys/").toUtf8());
    struct Case {
        QString domain, user, host, expected;
    } const cases[] = {
        {kDomain, CurrentUser(), AnyHost(), home.preferences() + "/com.example.Store.plist"},
        {kDomain, CurrentUser(), CFPreferencesMBS::kCFPreferencesCurrentHost(),
         home.preferences() + "/ByHost/com.example.Store." + host + ".plist"},
        {"NSGlobalDomain", CurrentUser(), AnyHost(), home.preferences() + "/.GlobalPreferences.plist"},
        {CFPreferencesMBS::kCFPreferencesAnyApplication(), CurrentUser(), AnyHost(),
         home.preferences() + "/.GlobalPreferences.plist"},
        {kDomain, CFPreferencesMBS::kCFPreferencesAnyUser(), AnyHost(),
         home.path() + "/sys/Library/Preferences/com.example.Store.plist"},
        // Names that could reach outside the folder are refused.
        {"", CurrentUser(), AnyHost(), ""},
        {".", CurrentUser(), AnyHost(), ""},
        {"..", CurrentUser(), AnyHost(), ""},
        {"../../.ssh/config", CurrentUser(), AnyHost(), ""},
        {"/etc/passwd", CurrentUser(), AnyHost(), ""},
        {QString("a") + QChar(0) + "b", CurrentUser(), AnyHost(), ""},
        {kDomain, "someoneelse", AnyHost(), ""},
        {kDomain, CurrentUser(), "otherhost", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreferenceStore::FilePathFor(c.domain, c.user, c.host), c.expected) << c.domain.toStdString();
    qunsetenv("PURGELANE_SYSTEM_ROOT");
}

// A system root whose bytes are not text names no file: "" in its place would be
// the machine's own /Library/Preferences. The user's own file stays where it is.
TEST_F(PreferenceStoreTest, ARefusedSystemRootNamesNoFile)
{
    qputenv("PURGELANE_SYSTEM_ROOT", QFile::encodeName(home.path()) + "/R\xE9");
    EXPECT_EQ(PreferenceStore::FilePathFor(kDomain, CFPreferencesMBS::kCFPreferencesAnyUser(), AnyHost()), "");
    EXPECT_EQ(PreferenceStore::FilePathFor(kDomain, CurrentUser(), AnyHost()),
              home.preferences() + "/com.example.Store.plist");
    qunsetenv("PURGELANE_SYSTEM_ROOT");
}

TEST_F(PreferenceStoreTest, RefusedDomainNeitherReadsNorWrites)
{
    home.writeFile("outside.plist", PlistXML("<dict><key>k</key><string>v</string></dict>"));
    const QString sneaky = "../../outside";
    EXPECT_TRUE(prefs.CopyValue("k", sneaky, CurrentUser(), AnyHost()).IsNil());
    prefs.SetValue("k", CFObject::NewString("x"), sneaky, CurrentUser(), AnyHost());
    EXPECT_FALSE(prefs.Synchronize(sneaky, CurrentUser(), AnyHost()));
    EXPECT_EQ(ReadFile(home.path() + "/outside.plist"), PlistXML("<dict><key>k</key><string>v</string></dict>"));
}

TEST_F(PreferenceStoreTest, WritesReadableXMLAndReadsItBack)
{
    Set("text", CFObject::NewString(QString::fromUtf8("caf\xC3\xA9")));
    Set("real", CFObject::NewReal(0.1 + 0.2));
    Set("flag", CFObject::NewBoolean(true));
    Set("data", CFObject::NewData(QByteArray("\x00\x01\xFF", 3)));
    // Waiting changes are visible before they are written.
    EXPECT_EQ(Get("text").StringValue(), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_FALSE(QFileInfo::exists(DomainFile()));
    ASSERT_TRUE(Sync());

    const QByteArray bytes = ReadFile(DomainFile());
    EXPECT_TRUE(bytes.startsWith("<?xml")) << "preference files are written as XML";
    EXPECT_EQ(QFileInfo(DomainFile()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);

    // A fresh cache reads the file itself.
    PreferenceStore::Instance().ResetForTesting();
    EXPECT_EQ(Get("text").StringValue(), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_DOUBLE_EQ(Get("real").DoubleValue(), 0.1 + 0.2);
    EXPECT_TRUE(Get("flag").BooleanValue());
    EXPECT_EQ(Get("data").DataValue(), QByteArray("\x00\x01\xFF", 3));
    EXPECT_TRUE(Get("missing").IsNil());

    // Removing a key rewrites the file without it.
    prefs.SetMultiple(CFObject(), {"text", "missing"}, kDomain, CurrentUser(), AnyHost());
    EXPECT_TRUE(Get("text").IsNil());
    ASSERT_TRUE(Sync());
    PreferenceStore::Instance().ResetForTesting();
    EXPECT_TRUE(Get("text").IsNil());
    EXPECT_TRUE(Get("flag").BooleanValue());
    // Only the preference file itself is left in the folder.
    EXPECT_EQ(FilesInPreferences(), QStringList{kDomain + ".plist"});
}

// Changes are written into the file's own order: a changed key keeps its place, a
// removed one goes, new ones follow; the keys nobody touched stay as they were.
TEST_F(PreferenceStoreTest, ChangesKeepTheFilesOrder)
{
    QDir().mkpath(home.preferences());
    QFile f(DomainFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        PlistXML("<dict><key>d</key><integer>4</integer><key>b</key><integer>2</integer>"
                 "<key>c</key><integer>3</integer><key>a</key><integer>1</integer></dict>"));
    f.close();
    Set("c", CFObject::NewString("three"));
    Set("b", CFObject());
    Set("f", CFObject::NewBoolean(true));
    Set("e", CFObject::NewBoolean(false));
    const QStringList expected{"d", "c", "a", "e", "f"};
    EXPECT_EQ(prefs.CopyDictionary(kDomain, CurrentUser(), AnyHost()).Keys(), expected);  // before it is written
    const CFObject listed = prefs.CopyKeyList(kDomain, CurrentUser(), AnyHost());
    QStringList listedKeys;
    for (int i = 0; i < listed.Count(); ++i) listedKeys << listed.ItemAt(i).StringValue();
    EXPECT_EQ(listedKeys, expected);
    ASSERT_TRUE(Sync());
    const CFObject written = CFObject::FromData(ReadFile(DomainFile()));
    EXPECT_EQ(written.Keys(), expected);
    EXPECT_EQ(written.Value("c").StringValue(), "three");
    EXPECT_EQ(written.Value("d").IntegerValue(), 4);
}

TEST_F(PreferenceStoreTest, SynchronizingNothingCreatesNoFile)
{
    EXPECT_TRUE(Sync());
    Set("k", CFObject());  // removing a key that is not there
    EXPECT_TRUE(Sync());
    EXPECT_FALSE(QFileInfo::exists(DomainFile()));
}

TEST_F(PreferenceStoreTest, SettingAValueItAlreadyHasLeavesTheFileAlone)
{
    Set("flag", CFObject::NewBoolean(true));
    ASSERT_TRUE(Sync());
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(DomainFile()).constData(), &before), 0);

    Set("flag", CFObject::NewBoolean(true));
    ASSERT_TRUE(Sync());
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(DomainFile()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "an unchanged domain is not written again";

    // Changed on disk meanwhile, the same setting is a change again and is written.
    {
        QFile f(DomainFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(PlistXML("<dict><key>flag</key><false/></dict>"));
    }
    Set("flag", CFObject::NewBoolean(true));
    ASSERT_TRUE(Sync());
    PreferenceStore::Instance().ResetForTesting();
    EXPECT_TRUE(Get("flag").BooleanValue());
}

TEST_F(PreferenceStoreTest, BinaryFilesAreRead)
{
    CFObject dict = CFObject::NewMutableDictionary();
    dict.Set("ShowDebugMenu", CFObject::NewBoolean(true));
    dict.Set("Count", CFObject::NewInteger(7));
    home.writeFile("Library/Preferences/" + kDomain + ".plist", dict.Binary());
    EXPECT_TRUE(Get("ShowDebugMenu").BooleanValue());
    EXPECT_EQ(Get("Count").IntegerValue(), 7);
}

TEST_F(PreferenceStoreTest, EditsFromOutsideAreSeenAtTheNextRead)
{
    // Rewritten in place, same size, many times in quick succession: timestamps
    // alone cannot tell these apart.
    for (int i = 0; i < 10; ++i) {
        home.writeFile("Library/Preferences/" + kDomain + ".plist",
                       PlistXML(QString("<dict><key>n</key><integer>%1</integer></dict>").arg(i)));
        EXPECT_EQ(Get("n").IntegerValue(), i);
    }
    // Replaced by another file; then removed.
    const QString other =
        home.writeFile("replacement.plist", PlistXML("<dict><key>n</key><integer>42</integer></dict>"));
    ASSERT_TRUE(QFile::remove(DomainFile()));
    EXPECT_TRUE(Get("n").IsNil());
    ASSERT_TRUE(QFile::rename(other, DomainFile()));
    EXPECT_EQ(Get("n").IntegerValue(), 42);
}

TEST_F(PreferenceStoreTest, WriteKeepsKeysChangedOutsideMeanwhile)
{
    home.writeFile("Library/Preferences/" + kDomain + ".plist",
                   PlistXML("<dict><key>a</key><string>1</string></dict>"));
    EXPECT_EQ(Get("a").StringValue(), "1");  // cached now
    // Another program adds a key behind our back ...
    home.writeFile("Library/Preferences/" + kDomain + ".plist",
                   PlistXML("<dict><key>a</key><string>1</string><key>b</key><string>2</string></dict>"));
    // ... and our change to another key must not undo it.
    Set("c", CFObject::NewString("3"));
    ASSERT_TRUE(Sync());
    PreferenceStore::Instance().ResetForTesting();
    EXPECT_EQ(Get("a").StringValue(), "1");
    EXPECT_EQ(Get("b").StringValue(), "2");
    EXPECT_EQ(Get("c").StringValue(), "3");
}

TEST_F(PreferenceStoreTest, DamagedFilesReadAsEmptyAndAreReportedOnce)
{
    CFObject dict = CFObject::NewMutableDictionary();
    dict.Set("ShowDebugMenu", CFObject::NewBoolean(true));
    dict.Set("Name", CFObject::NewString("some longer text to cut"));
    const QByteArray binary = dict.Binary();
    const QByteArray xml = dict.XML();
    CFObject array = CFObject::NewMutableArray();
    array.Append(CFObject::NewString("x"));

    struct Case {
        const char* what;
        QByteArray bytes;
    } const cases[] = {
        {"empty file", QByteArray()},
        {"plain text", "ShowDebugMenu = YES"},
        {"binary cut short", binary.left(binary.size() / 2)},
        {"binary header only", binary.left(8)},
        {"xml cut short", xml.left(xml.size() - 20)},
        {"xml with a broken tag", PlistXML("<dict><key>ShowDebugMenu</key><true></dict>")},
        {"array at the top (binary)", array.Binary()},
        {"string at the top", PlistXML("<string>x</string>")},
        {"zeros", QByteArray(4096, '\0')},
    };
    for (const Case& c : cases) {
        PreferenceStore::Instance().ResetForTesting();
        home.writeFile("Library/Preferences/" + kDomain + ".plist", c.bytes);
        SystemLog::Capture log;
        EXPECT_TRUE(Get("ShowDebugMenu").IsNil()) << c.what;
        EXPECT_TRUE(Get("Name").IsNil()) << c.what;
        EXPECT_EQ(log.lines().size(), 1) << c.what;
        EXPECT_TRUE(log.contains(DomainFile())) << c.what;
    }
}

TEST_F(PreferenceStoreTest, APipeInTheFilesPlaceIsReportedAndLeftAlone)
{
    // Read at once as empty (never waited on), reported once, and never replaced.
    const QString file = DomainFile();
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    SystemLog::Capture log;
    EXPECT_TRUE(Get("ShowDebugMenu").IsNil());
    EXPECT_TRUE(Get("Name").IsNil());
    EXPECT_EQ(log.lines(), QStringList{"Preferences: the file \"" + file +
                                       "\" could not be read (not a regular file); its settings are not used."});
    Set("k", CFObject::NewString("v"));
    EXPECT_FALSE(Sync());
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(PreferenceStoreTest, EveryTruncationOfAFileIsSurvived)
{
    CFObject dict = CFObject::NewMutableDictionary();
    dict.Set("ShowDebugMenu", CFObject::NewBoolean(true));
    CFObject inner = CFObject::NewMutableDictionary();
    inner.Set("x", CFObject::NewReal(1.5));
    inner.Set("when", CFObject::NewDate(1000));
    dict.Set("WindowMain", inner);
    CFObject list = CFObject::NewMutableArray();
    list.Append(CFObject::NewData("abc"));
    list.Append(CFObject::NewInteger(-3));
    dict.Set("List", list);
    SystemLog::Capture log;
    for (const QByteArray& whole : {dict.Binary(), dict.XML()}) {
        for (qsizetype length = 0; length < whole.size(); ++length) {
            home.writeFile("Library/Preferences/" + kDomain + ".plist", whole.left(length));
            PreferenceStore::Instance().ResetForTesting();
            const CFObject value = Get("ShowDebugMenu");  // must not crash; nil or the value
            EXPECT_TRUE(value.IsNil() || value.BooleanValue());
        }
    }
}

TEST_F(PreferenceStoreTest, OwnDamagedFileIsKeptAsideWhenReplaced)
{
    // Our own domain starts afresh; what it held stays beside it.
    const QString own = QStringLiteral("com.brellix.Purgelane");
    const QString file = home.preferences() + "/" + own + ".plist";
    const QByteArray damaged = "<?xml version=\"1.0\"?><plist><dict><key>Old";
    home.writeFile("Library/Preferences/" + own + ".plist", damaged);
    SystemLog::Capture log;
    prefs.SetValue("k", CFObject::NewString("v"), own, CurrentUser(), AnyHost());
    ASSERT_TRUE(prefs.Synchronize(own, CurrentUser(), AnyHost()));
    EXPECT_EQ(ReadFile(file + ".corrupt"), damaged);
    PreferenceStore::Instance().ResetForTesting();
    EXPECT_EQ(prefs.CopyValue("k", own, CurrentUser(), AnyHost()).StringValue(), "v");
}

TEST_F(PreferenceStoreTest, FailedWriteLeavesTheOldFileWhole)
{
    Set("small", CFObject::NewString("old"));
    ASSERT_TRUE(Sync());
    const QByteArray before = ReadFile(DomainFile());
    ASSERT_FALSE(before.isEmpty());

    // The file-size limit makes the write fail part-way, as a full disk would.
    fixtures::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    Set("big", CFObject::NewString(QString(100000, u'x')));
    const bool synced = Sync();
    limit.Lift();

    EXPECT_FALSE(synced);
    EXPECT_EQ(ReadFile(DomainFile()), before) << "the old file must stay exactly as it was";
    EXPECT_EQ(FilesInPreferences(), QStringList{kDomain + ".plist"}) << "no temporary file may be left behind";
    // The change is not lost: it is still seen here and written by the next synchronisation.
    EXPECT_EQ(Get("big").StringValue().size(), 100000);
    ASSERT_TRUE(Sync());
    PreferenceStore::Instance().ResetForTesting();
    EXPECT_EQ(Get("big").StringValue().size(), 100000);
    EXPECT_EQ(Get("small").StringValue(), "old");
}

TEST_F(PreferenceStoreTest, AnotherProcessSeesOurWritesAndWeSeeTheirs)
{
    Set("fromParent", CFObject::NewString("hello"));
    ASSERT_TRUE(Sync());
    EXPECT_TRUE(Get("fromChild").IsNil());  // cached: the domain has been read

    const prefs_child::Result result =
        prefs_child::Run(home.path(), {"get:" + kDomain + ":fromParent", "set:" + kDomain + ":fromChild=world"});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains("fromParent=hello\n")) << result.output.toStdString();

    EXPECT_EQ(Get("fromChild").StringValue(), "world");
    EXPECT_EQ(Get("fromParent").StringValue(), "hello");
}

TEST_F(PreferenceStoreTest, ProcessesWritingAtOnceLoseNothing)
{
    const int perProcess = 40;
    auto first = prefs_child::Start(home.path(), {QString("setmany:%1:a:%2").arg(kDomain).arg(perProcess)});
    auto second = prefs_child::Start(home.path(), {QString("setmany:%1:b:%2").arg(kDomain).arg(perProcess)});
    // This process writes at the same time too.
    for (int i = 0; i < perProcess; ++i) {
        Set("c" + QString::number(i), CFObject::NewInteger(i));
        ASSERT_TRUE(Sync());
    }
    const prefs_child::Result r1 = prefs_child::Finish(*first);
    const prefs_child::Result r2 = prefs_child::Finish(*second);
    ASSERT_EQ(r1.exitCode, 0) << r1.output.toStdString();
    ASSERT_EQ(r2.exitCode, 0) << r2.output.toStdString();

    PreferenceStore::Instance().ResetForTesting();
    for (const char* prefix : {"a", "b", "c"})
        for (int i = 0; i < perProcess; ++i)
            EXPECT_EQ(Get(prefix + QString::number(i)).IntegerValue(), i) << prefix << i;
    EXPECT_EQ(FilesInPreferences(), QStringList{kDomain + ".plist"});
}

// A file that holds one key twice (a binary list may): the last copy is the value,
// a change replaces it, and the file written back holds the key once, so the old
// value never comes back after a restart.
TEST_F(PreferenceStoreTest, KeyHeldTwiceKeepsTheUsersChange)
{
    QFile fixture(QStringLiteral(PURGELANE_SOURCE_DIR "/tests/fixtures/hostile-files/P4-duplicate-key.bplist"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    home.writeFile("Library/Preferences/" + kDomain + ".plist", fixture.readAll());
    EXPECT_EQ(Get("FuzzWritten").StringValue(), "old");

    Set("FuzzWritten", CFObject::NewString("new"));
    ASSERT_TRUE(Sync());
    EXPECT_EQ(KeyCopies(ReadFile(DomainFile()), "FuzzWritten"), 1);

    PreferenceStore::Instance().ResetForTesting();  // as after a restart
    EXPECT_EQ(Get("FuzzWritten").StringValue(), "new");
}

namespace {

QByteArray Fixture(const QString& name)
{
    QFile f(QStringLiteral(PURGELANE_SOURCE_DIR "/tests/fixtures/hostile-files/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST_F(PreferenceStoreTest, ABinaryFileThatCannotBeWrittenBackAsItIsStaysAsItIs)
{
    // Another application's binary domain holding strings or keys whose bytes are not
    // UTF-8: the binary form other readers take cannot carry them, and written as
    // their Latin-1 reading, a key could become another one the file holds. The
    // change is refused and keeps waiting; the file stays byte for byte, and every
    // value still reads.
    const struct {
        const char* file;
        QList<QPair<QString, int>> integers;  // values read before and after
    } cases[] = {
        {"P8-nonutf8-string.bplist", {{"Key", 1}}},
        {"P9-two-nonutf8-keys.bplist", {{"Key", 1}, {DecodeKeyName("a\xe9"), 2}, {DecodeKeyName("a\xe8"), 3}}},
        {"P9-nonutf8-mixed.bplist", {{"Key", 1}, {DecodeKeyName("\xc3\x28"), 7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        PreferenceStore::Instance().ResetForTesting();
        const QByteArray original = Fixture(c.file);
        ASSERT_FALSE(original.isEmpty());
        home.writeFile("Library/Preferences/" + kDomain + ".plist", original);
        for (const auto& [key, value] : c.integers) EXPECT_EQ(Get(key).IntegerValue(), value) << key.toStdString();

        Set("Added", CFObject::NewInteger(2));
        EXPECT_FALSE(Sync());
        EXPECT_EQ(ReadFile(DomainFile()), original);
        EXPECT_EQ(FilesInPreferences(), QStringList{kDomain + ".plist"});
        EXPECT_EQ(Get("Added").IntegerValue(), 2);  // waiting
        for (const auto& [key, value] : c.integers) EXPECT_EQ(Get(key).IntegerValue(), value) << key.toStdString();
    }
}

TEST_F(PreferenceStoreTest, OurOwnBinaryFileWithATextThatIsNotUtf8KeepsEveryChange)
{
    // Our own domain, made binary by another program with such a text: every change
    // answered failed and nothing was written, so no setting survived a restart. It
    // is written as XML, which keeps the text as its bytes for our reader, with a
    // line in the log; every other value stays.
    const QString own = QStringLiteral("com.brellix.Purgelane");
    const QString file = home.preferences() + "/" + own + ".plist";
    const auto get = [&](const QString& key) { return prefs.CopyValue(key, own, CurrentUser(), AnyHost()); };
    for (const char* fixture : {"P8-nonutf8-string.bplist", "P9-two-nonutf8-keys.bplist"}) {
        SCOPED_TRACE(fixture);
        PreferenceStore::Instance().ResetForTesting();
        const QByteArray original = Fixture(fixture);
        ASSERT_FALSE(original.isEmpty());
        home.writeFile("Library/Preferences/" + own + ".plist", original);
        const CFObject before = CFObject::FromData(original);
        ASSERT_EQ(before.GetKind(), CFObject::Kind::Dictionary);

        SystemLog::Capture log;
        prefs.SetValue("Added", CFObject::NewInteger(2), own, CurrentUser(), AnyHost());
        EXPECT_TRUE(prefs.Synchronize(own, CurrentUser(), AnyHost()));
        EXPECT_TRUE(log.contains(file));
        EXPECT_FALSE(ReadFile(file).startsWith("bplist"));
        EXPECT_FALSE(QFile::exists(file + ".corrupt"));

        // As after a restart: the change and every value the file held, as it held them.
        PreferenceStore::Instance().ResetForTesting();
        EXPECT_EQ(get("Added").IntegerValue(), 2);
        const CFObject after = CFObject::FromData(ReadFile(file));
        std::vector<std::pair<QByteArray, QByteArray>> held, kept;
        for (const auto& [key, value] : before.EntriesWithKeyBytes()) held.emplace_back(key, value.XML());
        for (const auto& [key, value] : after.EntriesWithKeyBytes())
            if (key != "Added") kept.emplace_back(key, value.XML());
        EXPECT_EQ(kept, held);
    }
}

TEST_F(PreferenceStoreTest, KeysThatWouldBecomeOneAreNotWritten)
{
    // An 8-bit "caf\xe9" beside a UTF-16 "café": written back, both would read as
    // "café". The write is refused and the file stays as it was; the change waits.
    const QByteArray original = Fixture("P9-nonutf8-clash.bplist");
    ASSERT_FALSE(original.isEmpty());
    home.writeFile("Library/Preferences/" + kDomain + ".plist", original);

    Set("Added", CFObject::NewInteger(2));
    EXPECT_FALSE(Sync());
    EXPECT_EQ(ReadFile(DomainFile()), original);
    EXPECT_EQ(Get("Added").IntegerValue(), 2);
    EXPECT_EQ(Get(QString::fromUtf8("caf\xc3\xa9")).StringValue(), "utf8 twin");
}

TEST_F(PreferenceStoreTest, DatesBeforeTheYear1000AreWrittenWithFourDigitYears)
{
    // libplist wrote the year as "%Y": the year 1 as "1-01-01...", which other readers
    // refuse, so that after one write-back the whole domain read as nothing. (A date
    // in a month no calendar has is a value that cannot be read: see
    // AValueThatCannotBeReadCostsThatValueAlone.)
    const struct {
        const char* file;
        const char* written;
        double seconds;
    } cases[] = {
        {"P11-date-year-1.plist", "0001-01-01T00:00:00Z", -63113904000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        PreferenceStore::Instance().ResetForTesting();
        home.writeFile("Library/Preferences/" + kDomain + ".plist", Fixture(c.file));
        EXPECT_EQ(Get("Keep").StringValue(), "v");

        Set("Added", CFObject::NewInteger(2));
        ASSERT_TRUE(Sync());
        const QByteArray written = ReadFile(DomainFile());
        EXPECT_TRUE(written.contains(QByteArray("<date>") + c.written + "</date>")) << written.constData();

        PreferenceStore::Instance().ResetForTesting();  // as after a restart
        EXPECT_EQ(Get("Keep").StringValue(), "v");
        EXPECT_EQ(Get("Added").IntegerValue(), 2);
        EXPECT_EQ(Get("D").AbsoluteTime(), c.seconds);
        EXPECT_FALSE(QFile::exists(DomainFile() + ".corrupt"));
    }
}

namespace {

// The bits of a value as it is kept: a date's seconds, a real, an integer; NaN equals
// NaN here, and 0 differs from -0.
QByteArray ValueBits(const CFObject& value)
{
    QByteArray bits = value.TypeDescription().toUtf8() + (value.IsFloat() ? "/real:" : ":");
    double d = 0;
    if (value.GetKind() == CFObject::Kind::Date)
        d = value.AbsoluteTime();
    else if (value.IsFloat())
        d = value.DoubleValue();
    else if (value.GetKind() == CFObject::Kind::Number)
        return bits + QByteArray::number(qint64(value.Int64Value()));
    else
        return bits + value.XML();
    return bits + QByteArray(reinterpret_cast<const char*>(&d), sizeof d).toHex();
}

}  // namespace

TEST_F(PreferenceStoreTest, EveryValueOfAnotherApplicationsFileIsKeptThroughAWriteBack)
{
    // Valid lists that the guard once refused as damaged: the next write replaced the
    // file with one holding the new key alone. Each is another application's domain,
    // changed by one key and written back in its own form.
    const double distantPast = -63114076800.0;  // 0000-12-30 00:00:00 GMT
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* file;
        std::vector<std::pair<QString, QByteArray>> values;
        const char* text;  // in the written file
    } cases[] = {
        {"P12-distant-past.bplist",
         {{"keep1", ValueBits(CFObject::NewString("important"))},
          {"keep2", ValueBits(CFObject::NewInteger(42))},
          {"when", ValueBits(CFObject::NewDate(distantPast))}},
         nullptr},
        {"P12-distant-past.xml.plist",
         {{"keep1", ValueBits(CFObject::NewString("important"))},
          {"keep2", ValueBits(CFObject::NewInteger(42))},
          {"when", ValueBits(CFObject::NewDate(distantPast))}},
         "<date>0000-12-30T00:00:00Z</date>"},
        {"P13-extreme-values.bplist",
         {{"big", ValueBits(CFObject::NewReal(1e19))},
          {"dmax", ValueBits(CFObject::NewReal(std::numeric_limits<double>::max()))},
          {"imax", ValueBits(CFObject::NewInteger(std::numeric_limits<int64_t>::max()))},
          {"imin", ValueBits(CFObject::NewInteger(std::numeric_limits<int64_t>::min()))},
          {"inf", ValueBits(CFObject::NewReal(infinity))},
          {"keep", ValueBits(CFObject::NewString("x"))},
          {"nan", ValueBits(CFObject::NewReal(std::numeric_limits<double>::quiet_NaN()))},
          {"ninf", ValueBits(CFObject::NewReal(-infinity))}},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        PreferenceStore::Instance().ResetForTesting();
        const QByteArray original = Fixture(c.file);
        ASSERT_FALSE(original.isEmpty());
        home.writeFile("Library/Preferences/" + kDomain + ".plist", original);
        SystemLog::Capture log;
        for (const auto& [key, bits] : c.values) EXPECT_EQ(ValueBits(Get(key)), bits) << key.toStdString();

        Set("Added", CFObject::NewInteger(7));
        ASSERT_TRUE(Sync());
        const QByteArray written = ReadFile(DomainFile());
        EXPECT_EQ(written.startsWith("bplist"), original.startsWith("bplist"));
        if (c.text) {
            EXPECT_TRUE(written.contains(c.text)) << written.constData();
        }
        PreferenceStore::Instance().ResetForTesting();
        const CFObject after = CFObject::FromData(written);
        ASSERT_EQ(after.Count(), int(c.values.size()) + 1);
        for (const auto& [key, bits] : c.values) EXPECT_EQ(ValueBits(after.Value(key)), bits) << key.toStdString();
        EXPECT_EQ(Get("Added").IntegerValue(), 7);
        EXPECT_FALSE(QFile::exists(DomainFile() + ".corrupt"));
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join("\n").toStdString();
    }
}

TEST_F(PreferenceStoreTest, AnotherApplicationsDamagedFileIsNeverReplaced)
{
    // A file we read as damaged may hold what its application reads whole; the change
    // is refused and keeps waiting, and nothing is written beside it.
    const QByteArray damaged = "<?xml version=\"1.0\"?><plist><dict><key>Old";
    home.writeFile("Library/Preferences/" + kDomain + ".plist", damaged);
    SystemLog::Capture log;
    Set("k", CFObject::NewString("v"));
    EXPECT_FALSE(Sync());
    EXPECT_EQ(ReadFile(DomainFile()), damaged);
    EXPECT_EQ(FilesInPreferences(), QStringList{kDomain + ".plist"});
    EXPECT_EQ(Get("k").StringValue(), "v");  // still waiting
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().front().contains("it is not changed")) << log.lines().front().toStdString();

    // Once the file reads again, the change is written over what it holds.
    home.writeFile("Library/Preferences/" + kDomain + ".plist",
                   PlistXML("<dict><key>Old</key><string>kept</string></dict>"));
    EXPECT_TRUE(Sync());
    PreferenceStore::Instance().ResetForTesting();
    EXPECT_EQ(Get("Old").StringValue(), "kept");
    EXPECT_EQ(Get("k").StringValue(), "v");
}

TEST_F(PreferenceStoreTest, AKeyIsReachedOnlyByItsOwnBytes)
{
    // "\ufeffabc" begins with a byte-order mark, which QString::fromUtf8 drops: a
    // change to "abc" reached both keys, and one to "\ufeffabc" neither.
    const QString bom = QString(QChar(0xFEFF)) + "abc";
    struct Step {
        QString key;
        CFObject value;   // nil removes
        int abc, bomAbc;  // what the keys hold afterwards; 0 for absent
    };
    const Step steps[] = {
        {"abc", CFObject(), 0, 2},
        {"abc", CFObject::NewInteger(10), 10, 2},
        {bom, CFObject::NewInteger(20), 10, 20},
        {bom, CFObject(), 10, 0},
    };
    home.writeFile("Library/Preferences/" + kDomain + ".plist", Fixture("P14-bom-key.bplist"));
    ASSERT_EQ(Get(bom).Int64Value(), 2);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key.size());
        Set(step.key, step.value);
        ASSERT_TRUE(Sync());
        PreferenceStore::Instance().ResetForTesting();
        const CFObject file = CFObject::FromData(ReadFile(DomainFile()));
        EXPECT_EQ(file.Value("abc").Int64Value(), step.abc);
        EXPECT_EQ(file.HasKey("abc"), step.abc != 0);
        EXPECT_EQ(file.Value(bom).Int64Value(), step.bomAbc);
        EXPECT_EQ(file.HasKey(bom), step.bomAbc != 0);
        EXPECT_EQ(file.Value("other").Int64Value(), 3);
        EXPECT_EQ(Get(bom).Int64Value(), step.bomAbc);
    }
}

TEST_F(PreferenceStoreTest, AKeyThatIsNotUtf8IsListedAndRemovedByItsBytes)
{
    // Keys whose bytes are not UTF-8 were listed as text with U+FFFD in their place:
    // "abc\xff" and "abc\xfe" as the valid "abc\ufffd", so that no change reached them
    // and a removal by the listed name took that other key.
    const QList<QByteArray> keys = {"abc\xFF",
                                    "abc",
                                    "abc\xEF\xBF\xBD",
                                    "\xEF\xBB\xBF"
                                    "abc",
                                    "abc\xFE",
                                    "\xEF\xBB\xBF"
                                    "abc\xFF"};
    QByteArray file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>";
    for (int i = 0; i < keys.size(); ++i)
        file += "<key>" + keys[i] + "</key><integer>" + QByteArray::number(i) + "</integer>";
    file += "</dict>\n</plist>\n";
    for (const QByteArray& removed : keys) {
        SCOPED_TRACE(removed.toHex().toStdString());
        PreferenceStore::Instance().ResetForTesting();
        home.writeFile("Library/Preferences/" + kDomain + ".plist", file);

        const CFObject listed = prefs.CopyKeyList(kDomain, CurrentUser(), AnyHost());
        QList<QByteArray> listedBytes;
        for (int i = 0; i < listed.Count(); ++i) listedBytes << listed.ItemAt(i).StringBytes();
        ASSERT_EQ(listedBytes, keys);

        const QString name = DecodeKeyName(removed);
        EXPECT_EQ(Get(name).Int64Value(), keys.indexOf(removed));
        Set(name, CFObject());
        ASSERT_TRUE(Sync());
        QList<QByteArray> left;
        for (const auto& [key, value] : CFObject::FromData(ReadFile(DomainFile())).EntriesWithKeyBytes()) {
            EXPECT_EQ(value.Int64Value(), keys.indexOf(key)) << key.toHex().toStdString();
            left << key;
        }
        QList<QByteArray> expected = keys;
        expected.removeAll(removed);
        EXPECT_EQ(left, expected);
    }
}

namespace {

// A binary list {"Name": "kept", "Wide": the UID 2^64+5 in 9 bytes, "Count": 42}.
QByteArray WideUidFile()
{
    using namespace fixtures::bplist;
    const QByteArray wide = QByteArray("\x88\x01", 2) + QByteArray(7, '\0') + "\x05";
    return List({Marker(0xD, 3) + Refs({1, 2, 3, 4, 5, 6}, 1), String8("Name"), String8("Wide"), String8("Count"),
                 String8("kept"), wide, QByteArray("\x10\x2A", 2)},
                1);
}

}  // namespace

// A file holding a value that cannot be read (an integer past 2^64, a date in a
// month no calendar has) beside others: it read as damaged, so that every setting was
// gone, and our own file was moved aside at the next write with all of them. Now
// the rest reads; another application's file is not written back without the value
// (the change is refused and the file stays byte for byte), and our own keeps every
// other key, the value dropped with a line in the log that names the file.
TEST_F(PreferenceStoreTest, AValueThatCannotBeReadCostsThatValueAlone)
{
    const struct {
        const char* what;
        QByteArray file;
        QString unreadable;
        std::vector<std::pair<QString, CFObject>> others;
    } cases[] = {
        {"an integer past 2^64",
         PlistXML("<dict><key>Name</key><string>kept</string><key>Huge</key><integer>99999999999999999999</integer>"
                  "<key>Count</key><integer>42</integer></dict>"),
         "Huge",
         {{"Name", CFObject::NewString("kept")}, {"Count", CFObject::NewInteger(42)}}},
        {"a date in month 19", Fixture("P11-date-before-year-0.plist"), "D", {{"Keep", CFObject::NewString("v")}}},
        // 2^64+5 in a UID of 9 bytes: it read as 5, and a change wrote 5 back.
        {"a UID past 2^64",
         WideUidFile(),
         "Wide",
         {{"Name", CFObject::NewString("kept")}, {"Count", CFObject::NewInteger(42)}}},
    };
    for (const auto& c : cases) {
        for (const bool own : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (own ? ", our own domain" : ", another application's domain"));
            PreferenceStore::Instance().ResetForTesting();
            const QString domain = own ? QStringLiteral("com.brellix.Purgelane") : kDomain;
            const QString file = home.preferences() + "/" + domain + ".plist";
            home.writeFile("Library/Preferences/" + domain + ".plist", c.file);
            const auto get = [&](const QString& key) { return prefs.CopyValue(key, domain, CurrentUser(), AnyHost()); };
            SystemLog::Capture log;
            for (const auto& [key, value] : c.others) EXPECT_TRUE(get(key).Equals(value)) << key.toStdString();
            EXPECT_TRUE(get(c.unreadable).IsNil());
            ASSERT_EQ(log.lines().size(), 1);
            EXPECT_TRUE(log.lines().front().contains(file)) << log.lines().front().toStdString();

            prefs.SetValue("Added", CFObject::NewInteger(7), domain, CurrentUser(), AnyHost());
            EXPECT_EQ(prefs.Synchronize(domain, CurrentUser(), AnyHost()), own);
            EXPECT_FALSE(QFile::exists(file + ".corrupt"));
            if (!own) {
                EXPECT_EQ(ReadFile(file), c.file);
                EXPECT_EQ(log.lines().size(), 1);
                continue;
            }
            const CFObject written = CFObject::FromData(ReadFile(file));
            QStringList keys;
            for (const auto& [key, value] : c.others) {
                keys << key;
                EXPECT_TRUE(written.Value(key).Equals(value)) << key.toStdString();
            }
            EXPECT_EQ(written.Keys(), keys << "Added");
            ASSERT_EQ(log.lines().size(), 2);
            EXPECT_TRUE(log.lines().back().contains(file)) << log.lines().back().toStdString();
        }
    }
}

// After a write, a read gives what the file holds, not what was handed to the
// write: a date past the year 9999, which the XML form writes as the last date it
// has, read back from the cache as the later date, until the program started again.
TEST_F(PreferenceStoreTest, AReadAfterAWriteGivesWhatTheFileHolds)
{
    const double farFuture = 4.0e11;  // about the year 14,700
    Set("When", CFObject::NewDate(farFuture));
    ASSERT_EQ(Get("When").AbsoluteTime(), farFuture);  // waiting: as handed over
    ASSERT_TRUE(Sync());
    const double onDisk = CFObject::FromData(ReadFile(DomainFile())).Value("When").AbsoluteTime();
    EXPECT_LT(onDisk, farFuture);
    EXPECT_EQ(Get("When").AbsoluteTime(), onDisk);
    PreferenceStore::Instance().ResetForTesting();
    EXPECT_EQ(Get("When").AbsoluteTime(), onDisk);
}

// What a removal checks once it has written: the keys the file holds now. Right
// after our own write the store answers from what it wrote; a file changed since by
// another writer (in the same second, at the same size) is read again, one that no
// longer reads cannot tell, and one that is gone holds nothing.
TEST_F(PreferenceStoreTest, TheCheckAfterAWriteSeesTheFileAsItIsNow)
{
    home.writeFile("Library/Preferences/" + kDomain + ".plist",
                   PlistXML("<dict><key>a</key><string>1</string><key>b</key><string>2</string></dict>"));
    Set("a", CFObject());
    ASSERT_TRUE(Sync());
    auto& store = PreferenceStore::Instance();
    const QStringList asked{"a", "b"};
    EXPECT_EQ(store.KeysOnDisk(DomainFile(), asked), QStringList{"b"});

    const struct {
        const char* what;
        QByteArray file;  // empty: removed
        std::optional<QStringList> held;
    } steps[] = {
        {"a written back by another writer", PlistXML("<dict><key>a</key><string>1</string></dict>"), {{"a"}}},
        {"the same size, b back instead", PlistXML("<dict><key>b</key><string>1</string></dict>"), {{"b"}}},
        {"damaged", "<?xml version=\"1.0\"?><plist><dict><key>a", std::nullopt},
        {"removed", QByteArray(), QStringList()},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.file.isEmpty())
            ASSERT_TRUE(QFile::remove(DomainFile()));
        else
            home.writeFile("Library/Preferences/" + kDomain + ".plist", step.file);
        EXPECT_EQ(store.KeysOnDisk(DomainFile(), asked), step.held);
    }
}
