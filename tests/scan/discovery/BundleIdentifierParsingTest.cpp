// Reverse-DNS names of files, folders and bare texts, and the companion identifiers
// of a few products.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "core/files/FolderItemExtension.h"
#include "scan/ThreadFindOrphans.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/Leftovers.h"

namespace {

using fixtures::Leftovers;

// Kind decides what the parser is handed. File, Folder and Bundle make a real item on disk under
// the case's name, while Text makes none, so the parser has only the bare text to go by.
enum class Kind { File, Folder, Bundle, Text };

// One row of expectations. ok is the return value, and identifier and product are the two output
// texts. A row with ok false expects both texts empty, so a refusal has to clear them as well.
struct ParseCase {
    Kind kind;
    const char* name;
    bool ok;
    const char* identifier;
    const char* product;
};

// Two part counts explain most rows. In "uk.co.vendor.product.plist" both "uk" and "co" belong to
// the domain, "vendor" follows, and "product" is left as the product. In "com.co.product.plist"
// the same rule makes "product" the vendor, so the product comes out empty although the identifier
// is complete. Trailing markers such as "debug" and "savedState" are dropped before the parts are
// shared out.
const ParseCase kCases[] = {
    {Kind::File, "com.vendor.product.plist", true, "com.vendor.product", "product"},
    {Kind::File, "com.vendor.product.agent.plist", true, "com.vendor.product.agent", "product.agent"},
    {Kind::File, "uk.co.vendor.product.plist", true, "uk.co.vendor.product", "product"},
    {Kind::Folder, "com.vendor.product.savedState", true, "com.vendor.product", "product"},
    {Kind::File, "com.vendor.product.LSSharedFileList.plist", true, "com.vendor.product", "product"},
    {Kind::File, "com.vendor.product.debug.plist", true, "com.vendor.product", "product"},
    {Kind::File, "widget-com.vendor.product.plist", true, "com.vendor.product", "product"},
    {Kind::File, "WIDGET-com.vendor.product.plist", true, "com.vendor.product", "product"},
    {Kind::Bundle, "com.vendor.Tool.app", true, "com.vendor.Tool", "Tool"},
    // A folder that is no bundle keeps its last part.
    {Kind::Folder, "com.vendor.Tool.cache", true, "com.vendor.Tool.cache", "Tool.cache"},
    // Three parts are too few for any item, folders without an extension included.
    {Kind::Folder, "com.vendor.product", false, "", ""},
    {Kind::File, "com.vendor.plist", false, "", ""},
    {Kind::Text, "com.vendor.product", true, "com.vendor.product", "product"},
    {Kind::Text, "com.vendor", false, "", ""},
    {Kind::Text, "com.vendor.product.savedState", true, "com.vendor.product", "product"},
    // The property-list case: a first part that is no domain.
    {Kind::File, "Vendor.Product.Settings.plist", true, "", "Vendor.Product.Settings"},
    {Kind::File, "Vendor.Product.Settings.PLIST", true, "", "Vendor.Product.Settings"},
    {Kind::File, "Vendor.Product.Settings.txt", false, "", ""},
    {Kind::File, "x.y.z.LSSharedFileList.plist", false, "", ""},
    {Kind::File, "Vendor.Product.Settings.debug.plist", false, "", ""},
    {Kind::Text, "Vendor.Product.plist", false, "", ""},
    // Letter case: the table matches any case, the texts keep theirs.
    {Kind::File, "COM.Vendor.product.plist", true, "COM.Vendor.product", "product"},
    {Kind::File, "com.vendor.savedState.plist", true, "com.vendor", ""},
    {Kind::File, "com.co.product.plist", true, "com.co.product", ""},
    {Kind::Text, "org.example.tool", true, "org.example.tool", "tool"},
    {Kind::Text, "xn.example.tool", true, "xn.example.tool", "tool"},
    // Nothing after the domain: no one-part identifier such as "com".
    {Kind::File, "com.savedState.debug.plist", false, "", ""},
    {Kind::Text, "com.co.debug", false, "", ""},
    {Kind::Text, "debug.savedState.debug", false, "", ""},
    {Kind::File, "savedState.debug.savedState.plist", false, "", ""},
    // Not a domain ("ss" is not in the table), and no property list.
    {Kind::Text, "ss.vendor.product", false, "", ""},
    {Kind::Text, "an.vendor.product", true, "an.vendor.product", "product"},
    // Empty parts: an empty vendor is left out of the identifier, others are kept.
    {Kind::File, "com..tool.agent.plist", true, "com.tool.agent", "tool.agent"},
    {Kind::Text, "com.vendor..x", true, "com.vendor..x", ".x"},
    {Kind::Text, "com.vendor.", true, "com.vendor.", ""},
    // The domain test upper-cases as text does: the long s ("\u017F") becomes "S".
    {Kind::Text, "\u017Fe.vendor.product", true, "\u017Fe.vendor.product", "product"},
    {Kind::Text, "museum.vendor.product", true, "museum.vendor.product", "product"},
    {Kind::Text, "museums.vendor.product", false, "", ""},
};

// Runs the whole table through GetFileBundleID and checks the return value and both outputs for
// every row, the refused ones included.
TEST(BundleIdentifierParsing, NamesOfFilesFoldersBundlesAndTexts)
{
    // All items of the table can share one folder because no two rows that make an item spell
    // their name the same way. Rows of kind Text put nothing on disk.
    QTemporaryDir dir;
    for (const ParseCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The names are UTF-8, which matters for the long s: its two bytes must become one
        // character here. Read as Latin-1 they would be two characters and the row would no longer
        // test the upper-casing.
        const QString name = QString::fromUtf8(c.name);
        // Starts as a null item and stays null for Text, which is what the call below uses to
        // choose the text it passes.
        FolderItem item;
        switch (c.kind) {
            case Kind::File:
                item = FolderItem(Leftovers::file(dir.path() + "/" + name, 3));
                break;
            case Kind::Folder:
                item = FolderItem(Leftovers::folder(dir.path() + "/" + name));
                break;
            case Kind::Bundle:
                item = FolderItem(fixtures::AppBundle(dir.path(), name).create());
                break;
            case Kind::Text:
                break;
        }
        // Both outputs start with a text that no row expects, so a path through the parser that
        // returns without writing them shows up as a failure.
        QString identifier = "stale", product = "stale";
        // For an item the text argument is a decoy. Its first part, "ignored", is no domain, so
        // parsing it in place of the item's name could not give the results that the successful
        // rows expect.
        const bool ok = ThreadFindOrphans::GetFileBundleID(item, item.isNull() ? name : QString("ignored.a.b.c"),
                                                           identifier, product);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(identifier, QString::fromUtf8(c.identifier));
        EXPECT_EQ(product, QString::fromUtf8(c.product));
    }
}

// Holds no expected values of its own: GetFileBundleID is the measure, and the table test above is
// what pins that one down. A change to the parsing rules has to be made in both parsers, or some
// name here will differ for at least one of the four kinds.
TEST(BundleIdentifierParsing, TheScansByteParserGivesWhatTheTextParserGives)
{
    // The leftover scan parses plain ASCII names as bytes; every answer must be the one
    // GetFileBundleID gives the same name as a file, a folder, a bundle and a bare text.
    const char* const names[] = {"com.vendor.product.plist",
                                 "com.vendor.product.agent.plist",
                                 "uk.co.vendor.product.plist",
                                 "com.vendor.product.savedState",
                                 "com.vendor.product.LSSharedFileList.plist",
                                 "com.vendor.product.debug.plist",
                                 "widget-com.vendor.product.plist",
                                 "WIDGET-com.vendor.product.plist",
                                 "widget-.x.y.plist",
                                 "widget-widget-com.a.b.plist",
                                 "com.vendor.Tool.app",
                                 "com.vendor.Tool.cache",
                                 "com.vendor.product",
                                 "com.vendor.plist",
                                 "Vendor.Product.Settings.plist",
                                 "Vendor.Product.Settings.PLIST",
                                 "Vendor.Product.Settings.txt",
                                 "x.y.z.LSSharedFileList.plist",
                                 "Vendor.Product.Settings.debug.plist",
                                 "a.b.c.plist.savedState",
                                 "COM.Vendor.product.plist",
                                 "COM.CO.VENDOR.APP.PLIST",
                                 "com.vendor.savedState.plist",
                                 "com.co.product.plist",
                                 "com.co.co.x.plist",
                                 "co.uk.vendor.app.plist",
                                 "com.savedState.debug.plist",
                                 "savedState.debug.savedState.plist",
                                 "com.a.b.SAVEDSTATE",
                                 "com.a.b.Debug.plist",
                                 "com.a.b.savedstate.savedState",
                                 "com.a.b.debug.savedState.LSSharedFileList.plist",
                                 "LSSharedFileList.com.a.b.plist",
                                 "com..tool.agent.plist",
                                 "com..x.y",
                                 "com...plist",
                                 "com.vendor..x",
                                 "com.vendor..x.y.z",
                                 "com.vendor.",
                                 "com.a.b.c.",
                                 "....",
                                 ".com.a.b.plist",
                                 "a..plist",
                                 "com.a .b.plist",
                                 "com.vendor.app-beta.plist",
                                 "museum.vendor.product",
                                 "museums.vendor.product",
                                 "travel.a.b.c",
                                 "xxx.y.z.plist",
                                 "ss.vendor.product",
                                 "an.vendor.product",
                                 "xn.example.tool",
                                 "uk.co",
                                 "uk.co.x",
                                 "uk.co.x.plist",
                                 "com.a.b"};
    // Hides the Kind of the enclosing namespace within this test. Its number names the folder for
    // the items and appears in the failure trace, where 0 is File, 1 Folder, 2 Bundle and 3 Text.
    enum class Kind { File, Folder, Bundle, Text };
    QTemporaryDir dir;
    for (const Kind kind : {Kind::File, Kind::Folder, Kind::Bundle, Kind::Text}) {
        // Each kind gets its own parent because the same name is made once as a file, once as a
        // folder and once as a bundle. In a shared folder the second of them would meet the first
        // under the same path.
        const QString parent = dir.path() + "/" + QString::number(int(kind));
        QDir().mkpath(parent);
        for (const char* n : names) {
            // The byte parser takes n itself and the other one this text. Latin-1 maps each ASCII
            // byte to the same character, so both see the same name.
            const QString name = QString::fromLatin1(n);
            SCOPED_TRACE(std::string(n) + " as kind " + std::to_string(int(kind)));
            FolderItem item;
            if (kind == Kind::File) item = FolderItem(Leftovers::file(parent + "/" + name, 1));
            if (kind == Kind::Folder) item = FolderItem(Leftovers::folder(parent + "/" + name));
            if (kind == Kind::Bundle) item = FolderItem(fixtures::AppBundle(parent, name).create());
            QString identifier, product;
            const bool ok = ThreadFindOrphans::GetFileBundleID(
                item, kind == Kind::Text ? name : QString("ignored.a.b.c"), identifier, product);
            // Counts how often the byte parser calls back with its question about the item. It is
            // declared inside the loop, so the limit below holds for each name by itself.
            int asked = 0;
            ThreadFindOrphans::AsciiParts parts;
            // The byte parser gets no item, only the name, whether it belongs to one, and a
            // callback. The callback answers true for a file or a bundle and false for a plain
            // folder. That is the difference between "com.vendor.Tool.app" as a bundle, which
            // loses its last part, and "com.vendor.Tool.cache" as a folder, which keeps it.
            const bool bytesOk = ThreadFindOrphans::ParseAsciiName(
                n, kind != Kind::Text,
                [&] {
                    ++asked;
                    return !item.isFolder() || FolderItemExtension::IsBundleBRX(item);
                },
                parts);
            // The texts below are compared even when both parsers refuse the name, so they must
            // also agree on what a refusal leaves in the outputs.
            EXPECT_EQ(bytesOk, ok);
            EXPECT_EQ(QString::fromStdString(parts.Identifier()), identifier);
            // Converted by pointer and length, so the comparison does not rely on a zero byte
            // after the product.
            EXPECT_EQ(QString::fromLatin1(parts.product.data(), qsizetype(parts.product.size())), product);
            // The answer can cost a look at the disk, so the parser may ask once at most. Zero is
            // fine for a name that is settled without it.
            EXPECT_LE(asked, 1);
        }
    }
}

// The file name alone is refused, while the text alone would be accepted, as the table above shows
// for the same text. A false result therefore proves that the text is not used as a fallback when
// the item's name gives nothing.
TEST(BundleIdentifierParsing, WithAFileItemItsNameIsParsedAndTheTextIgnored)
{
    QTemporaryDir dir;
    const FolderItem file(Leftovers::file(dir.path() + "/readme.txt", 1));
    QString identifier, product;
    EXPECT_FALSE(ThreadFindOrphans::GetFileBundleID(file, "com.vendor.product", identifier, product));
}

TEST(BundleIdentifierParsing, TopLevelDomainTable)
{
    // The exact count catches an entry added to or lost from the table that neither list below
    // happens to name.
    EXPECT_EQ(ThreadFindOrphans::TopLevelDomainCount(), 273);
    // The mixed spellings "ORG" and "Museum" check that the lookup ignores letter case.
    for (const char* present : {"com", "ORG", "Museum", "xxx", "uk", "an", "tp", "eu", "su", "ac", "cw", "sx", "mc",
                                "rs", "tr", "xn", "zw", "ad"})
        EXPECT_TRUE(ThreadFindOrphans::IsTopLevelDomain(present)) << present;
    // The empty text and "c" must be refused too. "c" begins "com" and several other entries, so a
    // lookup that accepted a mere beginning would fail here.
    for (const char* absent : {"ss", "bl", "bq", "eh", "mf", "um", "app", "apple", "vendor", "", "c"})
        EXPECT_FALSE(ThreadFindOrphans::IsTopLevelDomain(absent)) << absent;
}

// PopulateExtraInstalled extends both lists in place. The second case gives its identifier in
// other capitals than the added ones, so the match must ignore case while the installed spelling
// is kept.
TEST(BundleIdentifierParsing, CompanionIdentifiersOfKnownProducts)
{
    struct Case {
        QStringList installed;
        QStringList wantIds;
        QStringList wantNames;
    };
    const Case cases[] = {
        {{"com.parallels.desktop.console"},
         {"com.parallels.desktop.console", "com.parallels.Parallels"},
         {"Parallels"}},
        {{"COM.MACPAW.CleanMyMac2"},
         {"COM.MACPAW.CleanMyMac2", "com.macpaw.CleanMyMac2.KnowledgeBase",
          "com.macpaw.CleanMyMac2Helper.scheduledScan"},
         {"CleanMyMac2..KnowledgeBase", "CleanMyMac2.CleanMyMac2Helper.scheduledScan"}},
        {{"com.vendor.app"}, {"com.vendor.app"}, {}},
    };
    for (const Case& c : cases) {
        // Works on a copy that already holds the installed identifiers. They must stay in front,
        // with the companions appended after them, because the list comparison below depends on
        // order.
        QStringList ids = c.installed;
        QStringList names;
        ThreadFindOrphans::PopulateExtraInstalled(ids, names);
        EXPECT_EQ(ids, c.wantIds);
        EXPECT_EQ(names, c.wantNames);
    }
}

}  // namespace
