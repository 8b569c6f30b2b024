#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "rules/RemovalRules.h"
#include "rules/TR9RemItem_PrefsKey.h"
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
