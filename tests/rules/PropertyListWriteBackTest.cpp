// Another application's property-list file that a rule edits keeps every other key
// it had; one holding a string whose bytes are not UTF-8, which the binary form
// other readers take cannot carry, is not written back at all.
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

TEST(PropertyListWriteBack, AStringThatIsNotUtf8LeavesTheBinaryFileAsItIs)
{
    // {"Key": 1, "B": the byte 0xFF}, binary; the rule takes "Key" out. Written back,
    // "B" once became a string that no reader takes, and the file read as nothing;
    // then the Latin-1 reading of its byte, another string. The file now stays as it
    // is, and the removal says it could not be written.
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
        EXPECT_EQ(item.Execute(records, needsAdmin), asPath);
        EXPECT_EQ(Lines(records), QStringList{asPath ? "1|Could not save preferences to disk.|" + path + "|-1"
                                                     : "1|Could not sync preferences to disk.|" + domain + "|-1"});
        EXPECT_EQ(ReadAll(path), original);
    }
}
