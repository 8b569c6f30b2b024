// Another application's property-list file that a rule edits keeps every other key
// it had, also when it holds a string whose bytes are not UTF-8.
#include <gtest/gtest.h>
#include <QFile>

#include "rules/RemovalRules.h"
#include "rules/TR9RemItem_PrefsKey.h"
#include "tests/rules/RulesFixtures.h"

using namespace rulestest;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(PropertyListWriteBack, AStringThatIsNotUtf8KeepsTheFileReadable)
{
    // {"Key": 1, "B": the byte 0xFF}, binary; the rule takes "Key" out. Written back,
    // "B" once became a string that no reader takes, and the file read as nothing.
    QFile fixture(QStringLiteral(PURGELANE_SOURCE_DIR "/tests/fixtures/hostile-files/P8-nonutf8-string.bplist"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray original = fixture.readAll();
    RemovalRules::InstallHooks();
    for (const bool asPath : {true, false}) {
        SCOPED_TRACE(asPath ? "a file named by its path" : "a preference domain");
        const QString domain = QString("com.example.nonutf8.%1").arg(asPath);
        const QString path = WriteHomeFile(
            asPath ? "Configs/" + domain + ".plist" : "Library/Preferences/" + domain + ".plist", original);
        TRFoundItem item(asPath ? path : domain, "Key", asPath);
        std::vector<ErrorMessageBRX> records;
        bool needsAdmin = true;
        EXPECT_TRUE(item.Execute(records, needsAdmin));
        EXPECT_TRUE(records.empty()) << qPrintable(Lines(records).join('\n'));

        const QByteArray written = ReadAll(path);
        EXPECT_TRUE(written.startsWith("bplist"));
        const CFObject after = CFObject::FromData(written);
        EXPECT_EQ(after.Keys(), QStringList({"B"}));
        EXPECT_EQ(after.Value("B").StringValue(), QString::fromLatin1("\xff"));
    }
}
