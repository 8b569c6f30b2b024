#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>

#include "rules/RemovalRules.h"
#include "rules/TR9RemItem_CustomOperation.h"
#include "tests/fixtures/BinaryPlist.h"
#include "tests/fixtures/TempHome.h"
#include "tests/fixtures/UnprivilegedProbe.h"
#include "tests/rules/RulesFixtures.h"

using namespace rulestest;

namespace {

// Writes a fixture property list as the domain's file, as XML or binary.
QString installDomain(const QString& domain, const QString& fixture, bool binary)
{
    const CFObject dictionary = CFObject::FromData(FixtureBytes(fixture));
    EXPECT_EQ(dictionary.GetKind(), CFObject::Kind::Dictionary) << fixture.toStdString();
    const QString path =
        WriteHomeFile("Library/Preferences/" + domain + ".plist", binary ? dictionary.Binary() : dictionary.XML());
    ::chmod(QFile::encodeName(path).constData(), 0604);
    return path;
}

CFObject readDomainFile(const QString& path, bool expectBinary)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.startsWith("bplist"), expectBinary) << path.toStdString();
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    return CFObject::FromData(bytes);
}

size_t resolvedCount(const QString& operation)
{
    auto rule = TR9RemItem_CustomOperation::Create();
    rule->CommandID = operation;
    rule->Resolve();
    for (const TRFoundItemPtr& item : *rule->FoundItems) {
        EXPECT_EQ(item->Type, 3);
        EXPECT_EQ(item->SourceCustomCommandUID, operation);
    }
    return rule->FoundItems->size();
}

QStringList execute(const QString& operation)
{
    RemovalRules::InstallHooks();
    TRFoundItem item;
    item.Type = 3;
    item.SourceCustomCommandUID = operation;
    std::vector<ErrorMessageBRX> records;
    bool needsAdmin = true;
    EXPECT_TRUE(item.Execute(records, needsAdmin));
    EXPECT_FALSE(needsAdmin);
    return Lines(records);
}

}  // namespace

// Office: the recent-file keys go (markers in any letter case and anywhere in the
// name), everything else of the domain stays, in its own format.
TEST(PreferenceCleaners, OfficeRecentFiles)
{
    for (const bool binary : {false, true}) {
        fixtures::TempHome home;
        const QString path = installDomain("com.microsoft.office", "office.plist", binary);
        const CFObject before = CFObject::FromData(FixtureBytes("office.plist"));
        EXPECT_EQ(resolvedCount("MSOffice2008+2011Recent"), 1u);
        EXPECT_TRUE(execute("MSOffice2008+2011Recent").isEmpty());
        const CFObject after = readDomainFile(path, binary);
        EXPECT_EQ(after.Keys(), (QStringList{"14\\Toolbar Settings\\XCEL", "LastRun", "UserName"}));
        for (const QString& key : after.Keys())
            EXPECT_TRUE(after.Value(key).Equals(before.Value(key))) << qPrintable(key);
        EXPECT_EQ(after.Value("14\\Toolbar Settings\\XCEL").DataValue(), QByteArray::fromBase64("q83v"));
        EXPECT_EQ(resolvedCount("MSOffice2008+2011Recent"), 0u);

        // Nothing left to remove: the file is not touched again.
        const QByteArray cleaned = [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        EXPECT_TRUE(execute("MSOffice2008+2011Recent").isEmpty());
        QFile again(path);
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(again.readAll(), cleaned);
    }
    fixtures::TempHome empty;
    EXPECT_EQ(resolvedCount("MSOffice2008+2011Recent"), 0u);
    EXPECT_TRUE(execute("MSOffice2008+2011Recent").isEmpty());
    EXPECT_FALSE(QFile::exists(empty.preferences() + "/com.microsoft.office.plist"));
}

// Acrobat: "RecentFiles" goes from the "AVGeneral" of numeric entries only; the
// three domains are cleaned independently.
TEST(PreferenceCleaners, AcrobatRecentFiles)
{
    for (const bool binary : {false, true}) {
        fixtures::TempHome home;
        EXPECT_EQ(resolvedCount("Acrobat9"), 0u);
        const QString pro = installDomain("com.adobe.Acrobat.Pro", "acrobat_no_recent.plist", binary);
        EXPECT_EQ(resolvedCount("Acrobat9"), 0u);
        const QString reader = installDomain("com.adobe.Reader", "acrobat.plist", binary);
        EXPECT_EQ(resolvedCount("Acrobat9"), 1u);

        EXPECT_TRUE(execute("Acrobat9").isEmpty());
        EXPECT_EQ(resolvedCount("Acrobat9"), 0u);
        const CFObject before = CFObject::FromData(FixtureBytes("acrobat.plist"));
        const CFObject after = readDomainFile(reader, binary);
        CFObject expected = before.Copy();
        CFObject nine = expected.Value("9");
        CFObject general = nine.Value("AVGeneral");
        general.Remove("RecentFiles");
        nine.Set("AVGeneral", general);
        expected.Set("9", nine);
        EXPECT_TRUE(after.Equals(expected)) << after.XML().toStdString();
        EXPECT_EQ(after.Value("Blob").DataValue(), QByteArray::fromBase64("3q2+7w=="));
        EXPECT_EQ(after.Value("Stamp").AbsoluteTime(), before.Value("Stamp").AbsoluteTime());
        EXPECT_TRUE(after.Value("AVGeneral").HasKey("RecentFiles"));  // outside the numeric entries
        EXPECT_TRUE(readDomainFile(pro, binary).Equals(CFObject::FromData(FixtureBytes("acrobat_no_recent.plist"))));
        EXPECT_FALSE(QFile::exists(home.preferences() + "/com.adobe.Acrobat.Pro_x86_9.0.plist"));
    }
}

// A domain of 2,000 numbered entries, each with its list: every list goes, every
// entry keeps its place and the rest of its "AVGeneral". (bench_acrobat shows the
// time growing with the entries, not with their square.)
TEST(PreferenceCleaners, AcrobatDomainOfManyEntries)
{
    fixtures::TempHome home;
    QFile hostile(PURGELANE_SOURCE_DIR "/tests/fixtures/hostile-files/P7-acrobat-domain-2000-entries.xml");
    ASSERT_TRUE(hostile.open(QIODevice::ReadOnly));
    const QString path = WriteHomeFile("Library/Preferences/com.adobe.Acrobat.Pro.plist", hostile.readAll());
    EXPECT_EQ(resolvedCount("Acrobat9"), 1u);
    EXPECT_TRUE(execute("Acrobat9").isEmpty());
    EXPECT_EQ(resolvedCount("Acrobat9"), 0u);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const CFObject after = CFObject::FromData(file.readAll());
    const auto entries = after.Entries();
    ASSERT_EQ(entries.size(), 2000u);
    for (size_t i = 0; i < entries.size(); ++i) {
        ASSERT_EQ(entries[i].first, QString::number(i));
        const CFObject general = entries[i].second.Value("AVGeneral");
        ASSERT_EQ(general.GetKind(), CFObject::Kind::Dictionary) << i;
        EXPECT_EQ(general.Count(), 0) << i;
    }
}

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QByteArray> keysOf(const QByteArray& file)
{
    QList<QByteArray> keys;
    for (const auto& [key, value] : CFObject::FromData(file).EntriesWithKeyBytes()) keys << key;
    return keys;
}

}  // namespace

// Office: a recent-file key whose name is not UTF-8 goes by its bytes like any other.
// It was removed by its name read as text (U+FFFD for the byte), which named no key:
// the key stayed and the cleaner answered done. A binary domain that cannot be
// written back as it is (a key not UTF-8 stays in it) is left byte for byte, and the
// cleaner says so each time it runs.
TEST(PreferenceCleaners, OfficeRecentKeysGoByTheirBytes)
{
    const QByteArray recent = "14\\File MRU\\XCEL\xFF";
    const QByteArray recentUtf8 = "2008\\File Aliases\\R\xC3\xA9sum\xC3\xA9";
    const QByteArray other = "Caf\xE9 Settings";
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>" +
                           recent + "</key><data>AAEC</data>\n<key>" + recentUtf8 +
                           "</key><integer>1</integer>\n<key>" + other +
                           "</key><string>x</string>\n<key>LastRun</key><integer>2</integer>\n</dict>\n</plist>\n";
    const struct {
        const char* what;
        QByteArray file;
        QStringList records;          // at each run
        QList<QByteArray> keysAfter;  // empty: the file as it was
    } cases[] = {
        {"XML", xml, {}, {other, "LastRun"}},
        {"binary", BinaryOfKeys({{recent, false}, {recentUtf8, true}, {"LastRun", false}}), {}, {"LastRun"}},
        {"binary keeping a key that is not UTF-8",
         BinaryOfKeys({{recent, false}, {other, false}}),
         {"1|Could not sync preferences to disk.|com.microsoft.office|-1"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempHome home;
        const QString path = WriteHomeFile("Library/Preferences/com.microsoft.office.plist", c.file);
        EXPECT_EQ(resolvedCount("MSOffice2008+2011Recent"), 1u);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            EXPECT_EQ(execute("MSOffice2008+2011Recent"), c.records);
            if (c.keysAfter.isEmpty())
                EXPECT_EQ(bytesOf(path), c.file);
            else
                EXPECT_EQ(keysOf(bytesOf(path)), c.keysAfter);
        }
        EXPECT_EQ(resolvedCount("MSOffice2008+2011Recent"), c.keysAfter.isEmpty() ? 1u : 0u);
    }
}

// Acrobat: a binary domain that cannot be written back as it is (a key that is not
// UTF-8 beside the entries) is left byte for byte, and the cleaner says so each time
// it runs. It was written with that key renamed to its Latin-1 reading, and the
// cleaner answered done.
TEST(PreferenceCleaners, AcrobatDomainThatCannotBeWrittenBackIsLeftAsItIs)
{
    using namespace fixtures::bplist;
    // {"9": {"AVGeneral": {"RecentFiles": ["/a.pdf"]}}, "caf\xe9": 1}
    const QByteArray original =
        List({Marker(0xD, 2) + Refs({1, 2}, 1) + Refs({3, 4}, 1), String8("9"), String8("caf\xE9"),
              Marker(0xD, 1) + Refs({5}, 1) + Refs({6}, 1), QByteArray("\x10\x01", 2), String8("AVGeneral"),
              Marker(0xD, 1) + Refs({7}, 1) + Refs({8}, 1), String8("RecentFiles"), Marker(0xA, 1) + Refs({9}, 1),
              String8("/a.pdf")},
             1);
    fixtures::TempHome home;
    const QString path = WriteHomeFile("Library/Preferences/com.adobe.Reader.plist", original);
    ASSERT_EQ(keysOf(original), (QList<QByteArray>{"9", "caf\xE9"}));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(resolvedCount("Acrobat9"), 1u);
        EXPECT_EQ(execute("Acrobat9"), QStringList{"1|Could not sync preferences to disk.|com.adobe.Reader|-1"});
        EXPECT_EQ(bytesOf(path), original);
    }
}

// Runs as an unprivileged user whose preferences folder cannot be written: each
// cleaner reports the domain it could not write, and goes on with the others.
TEST(UnprivilegedProbe, PreferenceCleanersCannotWrite)
{
    if (!fixtures::InUnprivilegedProbe()) GTEST_SKIP() << "runs in the probe only";
    fixtures::TempHome home;
    installDomain("com.microsoft.office", "office.plist", false);
    installDomain("com.adobe.Acrobat.Pro_x86_9.0", "acrobat.plist", true);
    installDomain("com.adobe.Reader", "acrobat.plist", false);
    ::chmod(QFile::encodeName(home.preferences()).constData(), 0555);
    ASSERT_NE(::access(QFile::encodeName(home.preferences()).constData(), W_OK), 0);
    EXPECT_EQ(execute("MSOffice2008+2011Recent"),
              QStringList{"1|Could not sync preferences to disk.|com.microsoft.office|-1"});
    EXPECT_EQ(execute("Acrobat9"),
              (QStringList{"1|Could not sync preferences to disk.|com.adobe.Acrobat.Pro_x86_9.0|-1",
                           "1|Could not sync preferences to disk.|com.adobe.Reader|-1"}));
    ::chmod(QFile::encodeName(home.preferences()).constData(), 0755);
    std::printf("PROBE preference cleaners done\n");
}

TEST(PreferenceCleaners, CannotWriteAsAnotherUser)
{
    const QByteArray out = fixtures::RunTestAsNobody("UnprivilegedProbe.PreferenceCleanersCannotWrite");
    EXPECT_TRUE(out.contains("PROBE preference cleaners done")) << out.toStdString();
}
