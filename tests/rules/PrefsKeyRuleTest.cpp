#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include "core/prefs/PreferenceStore.h"
#include "platform/core/values/Utf8Name.h"
#include "rules/RemovalRules.h"
#include "rules/TR9RemItem_PrefsKey.h"
#include "tests/fixtures/FileSizeLimit.h"
#include "tests/rules/RulesFixtures.h"

using namespace rulestest;

namespace {

CFObject dictionaryOf(std::initializer_list<std::pair<QString, CFObject>> entries)
{
    CFObject d = CFObject::NewMutableDictionary();
    for (const auto& [key, value] : entries) d.Set(key, value);
    return d;
}

// A dictionary with a data and a date value beside the key the tests remove.
CFObject sample(const QString& key)
{
    return dictionaryOf({{key, CFObject::NewString("remove me")},
                         {"Blob", CFObject::NewData(QByteArray("\x00\x01\xfe\xff", 4))},
                         {"When", CFObject::NewDate(331383845.0)},
                         {"Name", CFObject::NewString("kept")}});
}

QString writePlist(const QString& relative, const CFObject& dictionary, bool binary)
{
    const QString path = WriteHomeFile(relative, binary ? dictionary.Binary() : dictionary.XML());
    ::chmod(QFile::encodeName(path).constData(), 0640);
    return path;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList describe(const std::vector<TRFoundItemPtr>& items)
{
    QStringList lines;
    for (const TRFoundItemPtr& item : items) {
        if (item->Type == 1)
            lines << QString("1 %1 %2 %3")
                         .arg(item->SourcePrefs->Domain.replace(Home(), "~"), item->SourcePrefs->Key)
                         .arg(item->SourcePrefs->DomainIsPath);
        else
            lines << "0 " + item->SourceFile->UnixPath().replace(Home(), "~");
    }
    return lines;
}

}  // namespace

TEST(PrefsKeyRule, SevenWaysToResolve)
{
    writePlist("Library/Preferences/com.example.rk1.plist", sample("RuleKeyShared"), false);
    writePlist("Library/Preferences/com.example.rk2.plist", sample("RuleKeyShared"), true);
    writePlist("Library/Preferences/com.example.rk3.plist", sample("Unrelated"), false);
    // A folder of this case's own: the home lasts the whole run, and other cases
    // leave files in Configs.
    writePlist("Listed/one.plist", sample("PathKey"), false);
    writePlist("Listed/two.plist", sample("Other"), true);
    WriteHomeFile("Listed/three.plist", "not a property list");
    struct Case {
        QString domain, key;
        bool asPath;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"", "", false, {}},
        {"", "", true, {}},
        {"", "RuleKeyShared", true, {}},
        {"", "RuleKeyShared", false, {"1 com.example.rk1 RuleKeyShared 0", "1 com.example.rk2 RuleKeyShared 0"}},
        {"com.example.rk3",
         "",
         false,
         {"1 com.example.rk3 Unrelated 0", "1 com.example.rk3 Blob 0", "1 com.example.rk3 When 0",
          "1 com.example.rk3 Name 0"}},
        {"com.example.missing", "", false, {}},
        {"~/Listed/*", "", true, {"0 ~/Listed/one.plist", "0 ~/Listed/three.plist", "0 ~/Listed/two.plist"}},
        {"com.example.rk2", "RuleKeyShared", false, {"1 com.example.rk2 RuleKeyShared 0"}},
        {"com.example.rk2", "Nope", false, {}},
        {"~/Listed/*", "PathKey", true, {"1 ~/Listed/one.plist PathKey 1"}},
    };
    for (const Case& c : cases) {
        auto rule = TR9RemItem_PrefsKey::Create();
        rule->Domain = c.domain;
        rule->Key = c.key;
        rule->AsPath = c.asPath;
        rule->Resolve();
        EXPECT_EQ(describe(*rule->FoundItems), c.expected) << qPrintable(c.domain + " / " + c.key);
    }
    EXPECT_TRUE(TR9RemItem_PrefsKey::GetKeyForDomain("", "com.example.rk1").IsNil());
    EXPECT_TRUE(TR9RemItem_PrefsKey::GetKeyForDomain("Name", "").IsNil());
    EXPECT_EQ(TR9RemItem_PrefsKey::GetKeyForDomain("Name", "com.example.rk1").StringValue(), "kept");
    const std::optional<Dictionary> whole = TR9RemItem_PrefsKey::GetDictionaryForDomain("com.example.rk1");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->Value("Name").StringValue(), "kept");
    EXPECT_FALSE(TR9RemItem_PrefsKey::GetDictionaryForDomain("com.example.missing"));
}

// The key goes; everything else of the file, its format and mode stay as they were.
TEST(PrefsKeyRule, ExecuteRemovesOnlyTheKey)
{
    RemovalRules::InstallHooks();
    for (const bool binary : {false, true}) {
        for (const bool asPath : {false, true}) {
            const QString name = QString("com.example.exec%1%2").arg(binary).arg(asPath);
            const QString path = asPath ? writePlist("Configs/" + name + ".plist", sample("Gone"), binary)
                                        : writePlist("Library/Preferences/" + name + ".plist", sample("Gone"), binary);
            TRFoundItem item(asPath ? path : name, "Gone", asPath);
            std::vector<ErrorMessageBRX> records;
            bool needsAdmin = true;
            EXPECT_TRUE(item.Execute(records, needsAdmin)) << qPrintable(name);
            EXPECT_FALSE(needsAdmin);
            EXPECT_TRUE(records.empty()) << qPrintable(Lines(records).join('\n'));

            const QByteArray bytes = bytesOf(path);
            EXPECT_EQ(bytes.startsWith("bplist"), binary) << qPrintable(name);
            const CFObject after = CFObject::FromData(bytes);
            CFObject expected = sample("Gone");
            expected.Remove("Gone");
            EXPECT_TRUE(after.Equals(expected)) << bytes.toStdString();
            EXPECT_EQ(after.Value("Blob").DataValue(), QByteArray("\x00\x01\xfe\xff", 4));
            EXPECT_EQ(after.Value("When").AbsoluteTime(), 331383845.0);
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0640u);

            // Executing again finds nothing to remove.
            EXPECT_TRUE(item.Execute(records, needsAdmin));
            EXPECT_TRUE(records.empty());
            EXPECT_EQ(bytesOf(path), bytes);
        }
    }
}

TEST(PrefsKeyRule, ExecuteEdgeCases)
{
    const QString garbage = WriteHomeFile("Configs/garbage.plist", "<plist><dict><key>Gone</key>");
    const QString gone = Home() + "/Configs/deleted.plist";
    struct Case {
        QString domain, key;
        bool isPath;
        bool result;
        QStringList records;
    };
    const std::vector<Case> cases = {
        {"com.a", "", false, false, {"1|Missing domain or key in Execute method.|com.a -> |-1"}},
        {"", "k", true, false, {"1|Missing domain or key in Execute method.| -> k|-1"}},
        {"com.example.never", "k", false, true, {}},
        {gone, "Gone", true, true, {}},
        {garbage, "Gone", true, true, {}},
    };
    for (const Case& c : cases) {
        TRFoundItem item(c.domain, c.key, c.isPath);
        std::vector<ErrorMessageBRX> records;
        EXPECT_EQ(TR9RemItem_PrefsKey::Execute(item, records), c.result) << qPrintable(c.domain);
        EXPECT_EQ(Lines(records), c.records);
    }
    EXPECT_EQ(bytesOf(garbage), "<plist><dict><key>Gone</key>");
    EXPECT_FALSE(QFile::exists(gone));
}

namespace {

// An XML list of the keys, as their bytes, in their order; the i-th holds the value.
QByteArray xmlOfKeys(const std::vector<std::pair<QByteArray, QByteArray>>& pairs)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : pairs) xml += "\t<key>" + key + "</key>\n\t" + value + "\n";
    return xml + "</dict>\n</plist>\n";
}

// Each key's bytes and its value as the XML form writes it.
std::vector<std::pair<QByteArray, QByteArray>> entriesOf(const QByteArray& file)
{
    std::vector<std::pair<QByteArray, QByteArray>> out;
    for (const auto& [key, value] : CFObject::FromData(file).EntriesWithKeyBytes()) out.emplace_back(key, value.XML());
    return out;
}

// What a rule for every key of the domain lists, in the listing's order.
std::vector<TRFoundItemPtr> listDomain(const QString& domain)
{
    auto rule = TR9RemItem_PrefsKey::Create();
    rule->Domain = domain;
    rule->Resolve();
    return *rule->FoundItems;
}

// Keys whose bytes are not UTF-8 beside the valid keys they read like, a byte-order
// mark first among both.
const std::vector<std::pair<QByteArray, QByteArray>> kByteKeys = {
    {"abc\xFF", "<string>not UTF-8</string>"},
    {"abc", "<integer>2</integer>"},
    {"abc\xEF\xBF\xBD", "<string>U+FFFD spelled validly</string>"},
    {"\xEF\xBB\xBF"
     "abc",
     "<data>AAH+/w==</data>"},
    {"abc\xFE", "<real>1.5</real>"},
    {"\xEF\xBB\xBF"
     "abc\xFF",
     "<true/>"},
    {"abc?", "<date>2011-07-04T10:24:05Z</date>"},
};

}  // namespace

// Each key of a domain is listed once, and the listed item removes that key and no
// other, whatever its bytes: "abc\xff" and "abc\xfe" were listed as the valid
// "abc\ufffd", so that removing them took that key instead and left them.
TEST(PrefsKeyRule, AKeyThatIsNotUtf8IsListedOnceAndRemovedByItsBytes)
{
    RemovalRules::InstallHooks();
    const QString domain = QStringLiteral("com.example.keybytes");
    const QByteArray original = xmlOfKeys(kByteKeys);
    const QString preferences = WriteHomeFile("Library/Preferences/" + domain + ".plist", original);
    PreferenceStore::Instance().ResetForTesting();

    const std::vector<TRFoundItemPtr> listed = listDomain(domain);
    ASSERT_EQ(listed.size(), kByteKeys.size());
    QSet<QString> names;
    for (size_t i = 0; i < listed.size(); ++i) {
        const QByteArray& bytes = kByteKeys[i].first;
        const QString key = listed[i]->SourcePrefs->Key;
        SCOPED_TRACE(bytes.toHex().toStdString());
        EXPECT_EQ(EncodeKeyName(key), bytes);
        if (IsUtf8Name(bytes)) {
            EXPECT_EQ(key, DecodeUtf8Name(bytes));  // as before, a mark kept
        }
        // People read U+FFFD for what is not UTF-8.
        EXPECT_EQ(listed[i]->GetEnglishName(),
                  "App \"" + domain + "\" setting \"" + ShownKeyName(DecodeKeyName(bytes)) + "\"");
        EXPECT_FALSE(listed[i]->GetEnglishName().contains(QChar(0xDCFF)));
        names.insert(key);
    }
    EXPECT_EQ(names.size(), qsizetype(kByteKeys.size())) << "a key listed under another's name";

    const auto originalEntries = entriesOf(original);
    ASSERT_EQ(originalEntries.size(), kByteKeys.size());
    for (const bool asPath : {false, true}) {
        for (size_t i = 0; i < kByteKeys.size(); ++i) {
            SCOPED_TRACE(
                QString("%1 %2").arg(asPath).arg(QString::fromLatin1(kByteKeys[i].first.toHex())).toStdString());
            WriteHomeFile("Library/Preferences/" + domain + ".plist", original);
            const QString path = asPath ? WriteHomeFile("Configs/keybytes.plist", original) : preferences;
            PreferenceStore::Instance().ResetForTesting();
            TRFoundItem item(asPath ? path : domain, listDomain(domain).at(i)->SourcePrefs->Key, asPath);
            std::vector<ErrorMessageBRX> records;
            EXPECT_TRUE(TR9RemItem_PrefsKey::Execute(item, records));
            EXPECT_TRUE(records.empty()) << qPrintable(Lines(records).join('\n'));
            auto expected = originalEntries;
            expected.erase(expected.begin() + qsizetype(i));
            EXPECT_EQ(entriesOf(bytesOf(path)), expected);
            // Gone: removing it again finds nothing to remove.
            EXPECT_TRUE(TR9RemItem_PrefsKey::Execute(item, records));
            EXPECT_TRUE(records.empty());
        }
    }
}

// A binary list cannot carry a key that is not UTF-8 as it is: written as its
// Latin-1 reading, "abc\xff" became "abc\u00ff", the very key being removed beside
// it. Such a file is not written back at all and stays as it was, byte for byte; the
// removal fails with its record each time it is tried, also again in the same process
// (the store kept what it merged rather than what it wrote, and the second try
// answered done with the key still there). A file named by its path tells of it by
// its record alone.
TEST(PrefsKeyRule, ABinaryListThatCannotBeWrittenBackExactlyIsLeftAsItIs)
{
    RemovalRules::InstallHooks();
    const QString domain = QStringLiteral("com.example.latin1");
    const QByteArray latin1 = "abc\xFF";
    const QByteArray utf8 = "abc\xC3\xBF";  // "abc\u00ff"
    const QByteArray original = BinaryOfKeys({{latin1, false}, {utf8, true}, {"Keep", false}});
    ASSERT_EQ(CFObject::FromData(original).Count(), 3);
    struct Case {
        QByteArray removed;
        bool asPath;
        bool result;
        QStringList records;          // at each try
        QList<QByteArray> keysAfter;  // as the file holds them; empty: the file as it was
    };
    const Case cases[] = {
        {latin1, false, true, {}, {utf8, "Keep"}},
        {latin1, true, true, {}, {utf8, "Keep"}},
        {utf8, false, false, {"1|Could not sync preferences to disk.|%1|-1"}, {}},
        {utf8, true, true, {"1|Could not save preferences to disk.|%1|-1"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.asPath).arg(QString::fromLatin1(c.removed.toHex())).toStdString());
        const QString path = WriteHomeFile(
            c.asPath ? "Configs/" + domain + ".plist" : "Library/Preferences/" + domain + ".plist", original);
        PreferenceStore::Instance().ResetForTesting();
        const QString key = DecodeKeyName(c.removed);
        TRFoundItem item(c.asPath ? path : domain, key, c.asPath);
        QStringList expected;
        for (const QString& record : c.records) expected << record.arg(c.asPath ? path : domain);
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt);
            std::vector<ErrorMessageBRX> records;
            EXPECT_EQ(TR9RemItem_PrefsKey::Execute(item, records), c.result);
            EXPECT_EQ(Lines(records), expected);
            const QByteArray written = bytesOf(path);
            if (c.keysAfter.isEmpty()) {
                EXPECT_EQ(written, original);
            } else {
                EXPECT_TRUE(written.startsWith("bplist"));
                QList<QByteArray> keys;
                for (const auto& [k, value] : CFObject::FromData(written).EntriesWithKeyBytes()) keys << k;
                EXPECT_EQ(keys, c.keysAfter);
            }
            if (!c.asPath && c.keysAfter.isEmpty()) {
                // Still listed: a removal that failed does not hide the key.
                QStringList listed;
                for (const TRFoundItemPtr& found : listDomain(domain)) listed << found->SourcePrefs->Key;
                EXPECT_TRUE(listed.contains(key));
            }
        }
    }
}

// A write that fails leaves the key where it was, for a key that is not UTF-8 too
// (it read as absent and answered success). A preference domain's removal fails with
// its record; a file named by its path tells of it by its record alone. Tried again
// once the disk takes the write, the key is found and removed: the failed removal
// did not stay behind hiding it.
TEST(PrefsKeyRule, AWriteThatFailsIsReportedAndTriedAgain)
{
    RemovalRules::InstallHooks();
    const QString domain = QStringLiteral("com.example.fullDisk");
    const QByteArray original = xmlOfKeys({{"abc\xFF", "<integer>1</integer>"},
                                           {"abc", "<integer>2</integer>"},
                                           {"Big", "<string>" + QByteArray(100000, 'x') + "</string>"}});
    for (const bool asPath : {false, true}) {
        for (const QByteArray& removed : {QByteArray("abc\xFF"), QByteArray("abc")}) {
            SCOPED_TRACE(QString("%1 %2").arg(asPath).arg(QString::fromLatin1(removed.toHex())).toStdString());
            const QString path = WriteHomeFile(
                asPath ? "Configs/" + domain + ".plist" : "Library/Preferences/" + domain + ".plist", original);
            PreferenceStore::Instance().ResetForTesting();
            TRFoundItem item(asPath ? path : domain, DecodeKeyName(removed), asPath);

            // The file-size limit makes the write fail part-way, as a full disk would.
            fixtures::FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.ok());
            std::vector<ErrorMessageBRX> records;
            const bool result = TR9RemItem_PrefsKey::Execute(item, records);
            limit.Lift();

            EXPECT_EQ(result, asPath);
            EXPECT_EQ(Lines(records), QStringList{asPath ? "1|Could not save preferences to disk.|" + path + "|-1"
                                                         : "1|Could not sync preferences to disk.|" + domain + "|-1"});
            EXPECT_EQ(bytesOf(path), original);

            records.clear();
            EXPECT_TRUE(TR9RemItem_PrefsKey::Execute(item, records));
            EXPECT_TRUE(records.empty()) << qPrintable(Lines(records).join('\n'));
            auto expected = entriesOf(original);
            expected.erase(std::find_if(expected.begin(), expected.end(),
                                        [&](const auto& entry) { return entry.first == removed; }));
            EXPECT_EQ(entriesOf(bytesOf(path)), expected);
        }
    }
}

// Another application's file holding a value that cannot be read (an integer past
// 2^64) beside the key to remove: written back from what was read, it would lose
// that value, so it is not written at all and stays as it was, byte for byte. It
// read as damaged and the removal answered done, with the key still there.
TEST(PrefsKeyRule, AFileWithAValueThatCannotBeReadIsNotWrittenBack)
{
    RemovalRules::InstallHooks();
    const QString domain = QStringLiteral("com.example.outOfRange");
    const QByteArray original = xmlOfKeys({{"Gone", "<string>remove me</string>"},
                                           {"Huge", "<integer>99999999999999999999</integer>"},
                                           {"Kept", "<integer>42</integer>"}});
    for (const bool asPath : {false, true}) {
        SCOPED_TRACE(asPath ? "a file named by its path" : "a preference domain");
        const QString path = WriteHomeFile(
            asPath ? "Configs/" + domain + ".plist" : "Library/Preferences/" + domain + ".plist", original);
        PreferenceStore::Instance().ResetForTesting();
        if (!asPath) {
            // Reading it reads everything else.
            QStringList listed;
            for (const TRFoundItemPtr& found : listDomain(domain)) listed << found->SourcePrefs->Key;
            EXPECT_EQ(listed, (QStringList{"Gone", "Kept"}));
        }
        TRFoundItem item(asPath ? path : domain, "Gone", asPath);
        std::vector<ErrorMessageBRX> records;
        EXPECT_EQ(TR9RemItem_PrefsKey::Execute(item, records), asPath);
        EXPECT_EQ(Lines(records), QStringList{asPath ? "1|Could not save preferences to disk.|" + path + "|-1"
                                                     : "1|Could not sync preferences to disk.|" + domain + "|-1"});
        EXPECT_EQ(bytesOf(path), original);
        EXPECT_FALSE(QFile::exists(path + ".corrupt"));
    }
}

// A file is read one way whoever reads it: the rule by its path, the preference
// store and every other reader hand its bytes as they stand to the one reading. A
// UTF-16 file declared ISO-8859-1 was decoded twice by the path's reader ("café"
// became "cafÃ©"), so that the removal of another key wrote the changed string into
// the other application's file and answered done. Each file here either reads as it
// is, and loses only the key removed, or is left byte for byte as it was.
TEST(PrefsKeyRule, AFileIsReadOneWayByEveryForm)
{
    RemovalRules::InstallHooks();
    const QString cafe = QStringLiteral("caf\u00e9");
    const auto text = [&](const char* prolog, const QByteArray& name, const QByteArray& extra = QByteArray()) {
        return QString::fromUtf8(QByteArray(prolog) +
                                 "<plist version=\"1.0\"><dict><key>Gone</key><string>x</string>"
                                 "<key>Name</key><string>" +
                                 name + "</string>" + extra + "</dict></plist>\n");
    };
    const auto utf16 = [](const QString& s) {
        QByteArray out("\xFF\xFE");
        for (const QChar c : s) out += char(c.unicode() & 0xFF), out += char(c.unicode() >> 8);
        return out;
    };
    const char* latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
    const struct {
        const char* what;
        QByteArray bytes;
        bool removed;  // false: the file stays as it was
    } cases[] = {
        {"a UTF-16 mark, Latin-1 declared", utf16(text(latin1, cafe.toUtf8())), true},
        {"a UTF-8 mark, Latin-1 declared", "\xEF\xBB\xBF" + text(latin1, cafe.toUtf8()).toUtf8(), true},
        {"a style sheet naming Latin-1",
         text("<?xml-stylesheet href=\"s.xsl\" encoding=\"ISO-8859-1\"?>\n", cafe.toUtf8()).toUtf8(), true},
        {"a lone surrogate after a UTF-16 mark", utf16(text("", "a").replace('a', QChar(0xDC00))), false},
        {"8-bit bytes declared ASCII",
         QByteArray("<?xml version=\"1.0\" encoding=\"US-ASCII\"?><plist version=\"1.0\"><dict><key>Gone</key>"
                    "<string>x</string><key>Name</key><string>caf\xE9</string></dict></plist>"),
         false},
        {"a date no calendar has", text("", cafe.toUtf8(), "<key>When</key><date>2021-02-31T00:00:00Z</date>").toUtf8(),
         false},
        {"base64 with padding inside", text("", cafe.toUtf8(), "<key>Blob</key><data>MD=Ew</data>").toUtf8(), true},
        {"the last copy of a key unreadable", text("", cafe.toUtf8(), "<key>Name</key><integer>x</integer>").toUtf8(),
         false},
        {"a string holding a NUL", text("", cafe.toUtf8(), "<key>Odd</key><string>a&#0;b</string>").toUtf8(), false},
    };
    for (const auto& c : cases) {
        for (const bool asPath : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (asPath ? ", by its path" : ", as a domain"));
            const QString domain = QStringLiteral("com.example.oneReading.%1").arg(asPath);
            const QString path = WriteHomeFile(
                asPath ? "Configs/" + domain + ".plist" : "Library/Preferences/" + domain + ".plist", c.bytes);
            PreferenceStore::Instance().ResetForTesting();
            TRFoundItem item(asPath ? path : domain, "Gone", asPath);
            std::vector<ErrorMessageBRX> records;
            TR9RemItem_PrefsKey::Execute(item, records);
            const CFObject after = CFObject::FromData(bytesOf(path));
            if (!c.removed) {
                EXPECT_EQ(bytesOf(path), c.bytes);
                continue;
            }
            EXPECT_TRUE(records.empty()) << Lines(records).join('\n').toStdString();
            ASSERT_EQ(after.GetKind(), CFObject::Kind::Dictionary);
            EXPECT_FALSE(after.HasKey("Gone"));
            EXPECT_EQ(after.Value("Name").StringValue(), cafe);
            if (after.HasKey("Blob")) {
                EXPECT_EQ(after.Value("Blob").DataValue(), QByteArray("010"));
            }
        }
    }
}
