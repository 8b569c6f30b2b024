#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "core/prefs/PreferenceStore.h"
#include "platform/core/values/Utf8Name.h"
#include "rules/RemovalRules.h"
#include "rules/TR9RemItem_PrefsKey.h"
#include "tests/fixtures/BinaryPlist.h"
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
    writePlist("Configs/one.plist", sample("PathKey"), false);
    writePlist("Configs/two.plist", sample("Other"), true);
    WriteHomeFile("Configs/three.plist", "not a property list");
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
        {"~/Configs/*", "", true, {"0 ~/Configs/one.plist", "0 ~/Configs/three.plist", "0 ~/Configs/two.plist"}},
        {"com.example.rk2", "RuleKeyShared", false, {"1 com.example.rk2 RuleKeyShared 0"}},
        {"com.example.rk2", "Nope", false, {}},
        {"~/Configs/*", "PathKey", true, {"1 ~/Configs/one.plist PathKey 1"}},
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

namespace {

// A binary list of 8-bit keys (bytes as they are) and UTF-16 keys, each holding the
// integer of its place.
QByteArray binaryOfKeys(const QList<std::pair<QByteArray, bool>>& keys)
{
    using namespace fixtures::bplist;
    QList<QByteArray> objects{Marker(0xD, uint64_t(keys.size()))};
    QList<uint64_t> keyRefs, valueRefs;
    for (const auto& [key, utf16] : keys) {
        keyRefs.append(uint64_t(objects.size()));
        if (utf16) {
            const QString text = QString::fromUtf8(key);
            QByteArray units;
            for (const QChar c : text) AppendBE(units, c.unicode(), 2);
            objects.append(Marker(0x6, uint64_t(text.size())) + units);
        } else {
            objects.append(String8(key));
        }
    }
    for (int i = 0; i < keys.size(); ++i) {
        valueRefs.append(uint64_t(objects.size()));
        objects.append(QByteArray("\x10", 1) + char(i + 1));
    }
    objects[0] += Refs(keyRefs, 1) + Refs(valueRefs, 1);
    return List(objects, 1);
}

}  // namespace

// A removal is done only when the file read back from disk is without the key. A
// binary list writes a key that is not UTF-8 as its Latin-1 reading: "abc\xff" comes
// back as "abcÿ", so removing "abcÿ" beside it leaves "abcÿ" in the file, and that
// answered success.
TEST(PrefsKeyRule, AKeyStillOnDiskAfterTheWriteIsAFailure)
{
    RemovalRules::InstallHooks();
    const QString domain = QStringLiteral("com.example.latin1");
    const QByteArray latin1 = "abc\xFF";
    const QByteArray utf8 = "abc\xC3\xBF";  // "abcÿ"
    const QByteArray original = binaryOfKeys({{latin1, false}, {utf8, true}, {"Keep", false}});
    ASSERT_EQ(CFObject::FromData(original).Count(), 3);
    struct Case {
        QByteArray removed;
        bool result;
        QStringList records;
        QList<QByteArray> keysAfter;  // as the file holds them
    };
    const Case cases[] = {
        {latin1, true, {}, {utf8, "Keep"}},
        {utf8, false, {"1|The key is still in the preferences on disk.|%1 -> abc\u00ff|-1"}, {utf8, "Keep"}},
    };
    for (const bool asPath : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QString("%1 %2").arg(asPath).arg(QString::fromLatin1(c.removed.toHex())).toStdString());
            const QString path = WriteHomeFile(
                asPath ? "Configs/" + domain + ".plist" : "Library/Preferences/" + domain + ".plist", original);
            PreferenceStore::Instance().ResetForTesting();
            const QString key = DecodeKeyName(c.removed);
            if (!asPath) {
                // The listing names it so.
                QStringList listed;
                for (const TRFoundItemPtr& item : listDomain(domain)) listed << item->SourcePrefs->Key;
                EXPECT_TRUE(listed.contains(key));
            }
            TRFoundItem item(asPath ? path : domain, key, asPath);
            std::vector<ErrorMessageBRX> records;
            EXPECT_EQ(TR9RemItem_PrefsKey::Execute(item, records), c.result);
            QStringList expected;
            for (const QString& record : c.records) expected << record.arg(asPath ? path : domain);
            EXPECT_EQ(Lines(records), expected);
            const QByteArray written = bytesOf(path);
            EXPECT_TRUE(written.startsWith("bplist"));
            QList<QByteArray> keys;
            for (const auto& [k, value] : CFObject::FromData(written).EntriesWithKeyBytes()) keys << k;
            EXPECT_EQ(keys, c.keysAfter);
        }
    }
}

// A write that fails leaves the key where it was: the removal fails with its record,
// for a key that is not UTF-8 too (it read as absent and answered success), and for
// a file named by its path (it answered success beside its record).
TEST(PrefsKeyRule, AWriteThatFailsIsAFailure)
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
            const bool removedOk = TR9RemItem_PrefsKey::Execute(item, records);
            limit.Lift();

            EXPECT_FALSE(removedOk);
            EXPECT_EQ(Lines(records), QStringList{asPath ? "1|Could not save preferences to disk.|" + path + "|-1"
                                                         : "1|Could not sync preferences to disk.|" + domain + "|-1"});
            EXPECT_EQ(bytesOf(path), original);
        }
    }
    PreferenceStore::Instance().ResetForTesting();  // the removal waits no longer
}
