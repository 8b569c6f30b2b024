// One scan reads each bundle's Info.plist once and shares it: the application
// records, the Launch Services index and the prefetch helpers all take it from the
// scan's cache, and what changes on disk while the scan runs is read again.
#include "scan/BundleInfoCache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include <optional>

#include "core/convert/CoreFoundationExtension.h"
#include "core/convert/UniversalExtension.h"
#include "core/files/FolderItemExtension.h"
#include "scan/BundleObject.h"
#include "scan/InstalledApplicationBRX.h"
#include "scan/LaunchServices.h"
#include "scan/PrefetchQueue.h"
#include "scan/SharedEngine.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/ByteNamed.h"
#include "tests/fixtures/InfoPlistShapes.h"
#include "tests/scan/ScanFixtures.h"

using fixtures::AppBundle;
using scantest::ScanHome;
using scantest::ScanSystemRoot;

namespace {

// Gives an empty string when the identifier is absent or is not a string, so the tests can state
// "no dictionary" and "no identifier" as one expected value.
QString identifierIn(const CFObject& info)
{
    const CFObject id = info.Value(QStringLiteral("CFBundleIdentifier"));
    return id.GetKind() == CFObject::Kind::String ? id.StringValue() : QString();
}

void setModified(const QString& path, time_t seconds)
{
    // Access and modification time are both set, in whole seconds, without touching the file's
    // contents.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Follows the read counter through every user of the cache. A's record makes it 1, the helpers'
// first need of B makes it 2, and building the index must leave it at 2.
TEST(BundleInfoCache, OneReadIsSharedByTheRecordsTheIndexAndTheHelpers)
{
    ScanHome home;
    ScanSystemRoot root;
    const QString a =
        AppBundle(root.path() + "/Applications", "A.app").identifier("com.example.a").name("Alpha").create();
    const QString b = AppBundle(root.path() + "/Applications", "B.app").identifier("com.example.b").create();

    BundleInfoCache cache;
    // Makes the cache the current one until the end of the test. The record below is not handed
    // the cache and finds it only through this.
    const BundleInfoCache::Scope scope(&cache);
    const InstalledApplicationBRX recordA(FolderItem(a), true, true, InstalledApplicationBRX::Size::NotNeeded);
    EXPECT_EQ(recordA.BundleID, "com.example.a");
    EXPECT_EQ(recordA.Name, "Alpha");
    // The identifier and the name both came from a single read.
    EXPECT_EQ(cache.Reads(), 1);

    // The prefetch helpers of this thread use its cache.
    {
        // Eight items alternate between the bundles, odd ones A and even ones B. A is already
        // cached and B is wanted four times, so the whole queue may add just one read.
        PrefetchQueue<QString> ids(
            8,
            [&](size_t i) {
                const auto bundle = BundleObject::FromFolder(FolderItem(i % 2 ? a : b));
                return bundle ? bundle->BundleIdentifier() : QString();
            },
            4);
        // The items are taken in rising order, and each result must belong to its own index
        // although helpers may work on several at once.
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(ids.Take(i), i % 2 ? "com.example.a" : "com.example.b") << i;
    }
    EXPECT_EQ(cache.Reads(), 2);

    // The index has to learn the identifiers of the same two bundles, and the unchanged counter
    // afterwards shows that it took them from the cache.
    LaunchServices::BundleIdentifierIndex index;
    index.Build();
    EXPECT_EQ(index.ApplicationForBundleID("com.example.a").path(), a);
    EXPECT_EQ(index.ApplicationForBundleID("com.example.b").path(), b);
    EXPECT_EQ(cache.Reads(), 2);

    // Outside the scope nothing is kept.
    BundleInfoCache* const none = nullptr;
    {
        // A null scope hides the outer cache for this block. The lookup inside still gives the
        // right identifier but goes to the disk, so the outer counter does not move.
        const BundleInfoCache::Scope outside(none);
        EXPECT_EQ(BundleInfoCache::Current(), nullptr);
        EXPECT_EQ(identifierIn(BundleInfoCache::InfoDictionary(FolderItem(a))), "com.example.a");
    }
    // The end of the inner scope brings the outer cache back instead of leaving none.
    EXPECT_EQ(BundleInfoCache::Current(), &cache);
    EXPECT_EQ(cache.Reads(), 2);
}

// Looks up one bundle through a chain of changes on disk and counts the reads. Nothing tells the
// cache about a change, so it has to notice each one itself at the next lookup.
TEST(BundleInfoCache, WhatChangedOnDiskIsReadAgainAndNothingElse)
{
    ScanHome home;
    ScanSystemRoot root;
    const QString apps = root.path() + "/Applications";
    // Never changed, so it shows at the end whether changes to A cost other bundles their entries.
    const QString steady = AppBundle(apps, "Steady.app").identifier("com.example.steady").create();
    const QString a = AppBundle(apps, "A.app").identifier("com.example.aaaa").create();
    const QString info = a + "/Contents/Info.plist";

    // The steps build on each other: each one starts from the disk state its predecessor left, so
    // their order matters. The step that alters only the time expects the same identifier as
    // before but still costs a read.
    struct Step {
        const char* what;
        std::function<void()> change;
        QString want;  // the identifier read afterwards; empty: no Info dictionary
    };
    const Step steps[] = {
        {"nothing changed", [] {}, "com.example.aaaa"},
        {"rewritten with another size", [&] { AppBundle(apps, "A.app").identifier("com.example.longer").create(); },
         "com.example.longer"},
        {"replaced by another file of the same size",
         [&] {
             // The replacement is built in another folder and then moved over the old file, so the
             // path stays the same while the file behind it is a different one.
             const QString other =
                 AppBundle(root.path() + "/Elsewhere", "A.app").identifier("com.example.other").create();
             ASSERT_EQ(::rename(QFile::encodeName(other + "/Contents/Info.plist").constData(),
                                QFile::encodeName(info).constData()),
                       0);
         },
         "com.example.other"},
        {"only its time changed", [&] { setModified(info, 1000000000); }, "com.example.other"},
        {"removed", [&] { ASSERT_TRUE(QFile::remove(info)); }, ""},
        {"damaged", [&] { AppBundle(apps, "A.app").rawInfoPlist("<plist><dict><key>x").create(); }, ""},
        {"mended", [&] { AppBundle(apps, "A.app").identifier("com.example.mended").create(); }, "com.example.mended"},
    };

    BundleInfoCache cache;
    // The cache is asked directly here, so no scope is needed. This lookup is the first read.
    EXPECT_EQ(identifierIn(cache.Lookup(FolderItem(steady))), "com.example.steady");
    int reads = cache.Reads();
    for (const Step& step : steps) {
        // The change is made just before the lookup, with no pause and no call to the cache in
        // between.
        step.change();
        EXPECT_EQ(identifierIn(cache.Lookup(FolderItem(a))), step.want) << step.what;
        // Asked again without a change: from the cache.
        const int afterFirst = cache.Reads();
        EXPECT_EQ(identifierIn(cache.Lookup(FolderItem(a))), step.want) << step.what;
        // This also holds for the removed and the damaged file: a lookup that gives no dictionary
        // must not lead to a second read either.
        EXPECT_EQ(cache.Reads(), afterFirst) << step.what;
        // The count runs 2 after the first step, then 3, 4 and 5 for the rewrite, the replacement
        // and the new time, still 5 for the removal, 6 for the damage and 7 for the mending.
        reads = afterFirst;
    }
    // Each bundle read once at first, then A once per change but its removal (a
    // missing file is not read).
    EXPECT_EQ(reads, 2 + 5);
    // Still answered from the entry made before all the steps.
    EXPECT_EQ(identifierIn(cache.Lookup(FolderItem(steady))), "com.example.steady");
    EXPECT_EQ(cache.Reads(), reads);
}

// Puts in the place of Info.plist whatever cannot give a dictionary and expects nil both from the
// disk and from the cache.
TEST(BundleInfoCache, WhatIsNoInfoDictionaryGivesNilWithOrWithoutACache)
{
    ScanHome home;
    ScanSystemRoot root;
    const QString apps = root.path() + "/Applications";
    struct Case {
        const char* what;
        // Builds the case on disk and returns the path to look up. It runs inside the loop, so
        // each case is made just before it is used.
        std::function<QString()> make;
    };
    const Case cases[] = {
        {"no Info.plist", [&] { return AppBundle(apps, "None.app").noInfoPlist().create(); }},
        {"not a property list", [&] { return AppBundle(apps, "Garbage.app").rawInfoPlist("garbage <<<").create(); }},
        {"an array at its root",
         [&] {
             return AppBundle(apps, "Array.app")
                 .rawInfoPlist("<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>")
                 .create();
         }},
        {"empty",
         [&] {
             // A normal bundle is made first and its Info.plist then cut to zero bytes by opening
             // it with Truncate. The file is closed when the function returns.
             const QString path = AppBundle(apps, "Empty.app").create();
             QFile info(path + "/Contents/Info.plist");
             EXPECT_TRUE(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
             return path;
         }},
        {"a folder in its place",
         [&] {
             // The bundle is made without an Info.plist so that its name is free for the folder.
             const QString path = AppBundle(apps, "Folder.app").noInfoPlist().create();
             QDir().mkpath(path + "/Contents/Info.plist");
             return path;
         }},
        {"a pipe in its place",
         [&] {
             const QString path = AppBundle(apps, "Pipe.app").noInfoPlist().create();
             // Opening a pipe for reading normally waits for a writer, and none ever comes. A
             // reader that did not check the kind of file first would hang the test here.
             EXPECT_EQ(::mkfifo(QFile::encodeName(path + "/Contents/Info.plist").constData(), 0600), 0);
             return path;
         }},
        {"a plain file, no bundle",
         [&] {
             // Opening for writing is enough to create the file. Its path has nothing below it, so
             // there is no Contents folder to look into.
             QFile f(apps + "/tool");
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             return f.fileName();
         }},
    };
    BundleInfoCache cache;
    for (const Case& c : cases) {
        const FolderItem bundle(c.make());
        // No scope is active in this test, so the static call works without a cache. The same
        // bundle then goes through the cache and must give the same answer.
        EXPECT_TRUE(BundleInfoCache::InfoDictionary(bundle).IsNil()) << c.what << " (no cache)";
        EXPECT_TRUE(cache.Lookup(bundle).IsNil()) << c.what;
        const int reads = cache.Reads();
        EXPECT_TRUE(cache.Lookup(bundle).IsNil()) << c.what;
        // Having no dictionary is an answer too, and asking again must not cost another read.
        EXPECT_EQ(cache.Reads(), reads) << c.what << ": read again";
    }
    // A UTF-16 Info.plist with its mark reads as the bundle facts always read one.
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
        "<string>com.example.wide</string></dict></plist>";
    // The mark FF FE announces the low byte first, so each ASCII character is followed by a zero
    // byte: "<" becomes 3C 00.
    QByteArray wide("\xFF\xFE", 2);
    for (const char ch : xml) wide.append(ch).append('\0');
    const QString utf16 = AppBundle(apps, "Wide.app").rawInfoPlist(wide).create();
    EXPECT_EQ(identifierIn(cache.Lookup(FolderItem(utf16))), "com.example.wide");
}

// Every reader of the program reads a bundle's Info.plist by the one rule the profile
// tool reads by too, whatever bytes the bundle's name holds: a link is followed, only
// a regular file of at most 16 MiB is read (never a pipe, a device or a file without
// end), and one that stands there but gives no dictionary is told from none at all.
// A bundle of the first kind has an identifier nobody can learn.
TEST(BundleInfoCache, EveryReaderKnowsABundleByTheOneRuleHoweverItsInfoPlistIsStored)
{
    using Reads = fixtures::InfoPlistShape::Reads;
    using Status = InfoPlistFile::Status;
    ScanHome home;
    ScanSystemRoot root;
    const QString apps = root.path() + "/Applications";
    // Counts across both loops, so every bundle gets a name of its own: Knob1 and Knob2 for the
    // first shape, Knob3 and Knob4 for the second.
    int n = 0;
    for (const fixtures::InfoPlistShape& shape : fixtures::InfoPlistShapes())
        for (const bool byteName : {false, true}) {
            SCOPED_TRACE(std::string(shape.what) + (byteName ? ", a name that is not UTF-8" : ", a UTF-8 name"));
            const QString made = AppBundle(apps, QString("Knob%1.app").arg(++n)).create();
            // The shape is laid while the bundle still has its UTF-8 name, because a QString path
            // cannot carry the byte the other name contains. Renaming comes last.
            shape.Lay(made, "com.knob.app", "Knob");
            // Lives until the end of the pass, since all the readers below use the renamed path.
            std::optional<fixtures::ByteNamed> renamed;
            // The name is split after \xF6 because a following "b" would be read as one more hex
            // digit of the escape.
            if (byteName)
                renamed.emplace(made,
                                "Kn\xF6"
                                "b" +
                                    QByteArray::number(n) + ".app");
            // The renamed bundle is reached by its raw bytes; going through QString would lose the
            // name.
            const FolderItem bundle = renamed ? FolderItem::FromNativePath(renamed->nativePath()) : FolderItem(made);
            // Whatever is neither unreadable nor missing counts as read, but an identifier is
            // expected only when the shape gives a dictionary.
            const Status want = shape.reads == Reads::Unreadable ? Status::Unreadable
                                : shape.reads == Reads::Missing  ? Status::Missing
                                                                 : Status::Read;
            const QString identifier = shape.reads == Reads::Dictionary ? "com.knob.app" : "";
            const bool unreadable = want == Status::Unreadable;

            // Starts as Read so that an expected Unreadable or Missing can only come from the call
            // itself.
            Status status = Status::Read;
            // The readers up to the record run before a scope exists and so without a cache. Those
            // after it share one, and both groups must agree.
            EXPECT_EQ(identifierIn(BundleInfoCache::InfoDictionary(bundle, &status)), identifier);
            EXPECT_EQ(int(status), int(want));
            EXPECT_EQ(FolderItemExtension::BundleIDBRX(bundle), identifier);
            const InstalledApplicationBRX record(bundle, false, true, InstalledApplicationBRX::Size::NotNeeded);
            // The record stays valid without an identifier; BundleIDUnreadable is what tells a
            // file that gave nothing from one that is not there.
            EXPECT_TRUE(record.Valid());
            EXPECT_EQ(record.BundleID, identifier);
            EXPECT_EQ(record.BundleIDUnreadable, unreadable);

            // A new cache for each pass, so no entry or count carries over from another shape.
            BundleInfoCache cache;
            const BundleInfoCache::Scope scope(&cache);
            // Fills the cache, so the lookup further down has to answer from the stored entry.
            const std::optional<BundleObject> object = BundleObject::FromFolder(bundle);
            ASSERT_TRUE(object);
            EXPECT_EQ(object->BundleIdentifier(), identifier);
            EXPECT_EQ(object->InfoUnreadable(), unreadable);
            const int reads = cache.Reads();
            // Reset so that the cached answer has to deliver the status again, not just the
            // dictionary.
            status = Status::Read;
            EXPECT_EQ(identifierIn(cache.Lookup(bundle, &status)), identifier);
            EXPECT_EQ(int(status), int(want)) << "from the cache";
            EXPECT_EQ(cache.Reads(), reads) << "read again";
        }
}

TEST(BundleInfoCache, ProfileEntriesReadAsTheWholeConvertedEntryReads)
{
    // Only the keys a record reads are converted; keys that differ in letter case
    // and repeated keys must still give what the whole entry converted gives.
    ScanHome home;
    ScanSystemRoot root;
    const QString editor =
        AppBundle(root.path() + "/Applications", "Editor.app").identifier("com.example.editor").create();
    const QString head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array><dict>";
    // Each text is the inside of one application entry. In the third, "path" and "Path" name
    // different places, so the test shows that both ways of reading choose the same one.
    const QString entries[] = {
        "<key>path</key><string>" + editor + "</string><key>has64BitIntelCode</key><string>yes</string>",
        "<key>PATH</key><string>" + editor + "</string><key>Runtime_Environment</key><string>arch_x86</string>",
        "<key>path</key><string>/nowhere/X.app</string><key>Path</key><string>" + editor +
            "</string><key>lastModified</key><date>2012-01-01T00:00:00Z</date>",
        "<key>spprefpane_bundlePath</key><string>" + editor +
            "</string><key>SPPrefPane_has64BitIntelCode</key><true/><key>OBTAINED_FROM</key><string>MAC_APP_STORE</"
            "string>",
        "<key>app_store</key><string>yes</string><key>obtained_from</key><string>unknown</string>",
    };
    for (const QString& body : entries) {
        const QString xml = head + "<key>_items</key><array><dict>" + body + "</dict></array></dict></array></plist>";
        // The slow way: the whole document is converted, then the first element of its root array,
        // then the first of that element's _items. The record made from it is the yardstick for
        // the quick way.
        const Variant whole =
            CoreFoundationExtension::ValueAsFWBRX(UniversalExtension::ToCFArrayBRX(xml)).ArrayPtr()->Items().at(0);
        const Variant items = UniversalExtension::LookupVariantBRX(whole.DictionaryPtr(), "_items");
        const InstalledApplicationBRX want(items.ArrayPtr()->Items().at(0).DictionaryPtr());
        const std::vector<InstalledApplicationBRXPtr> got = SharedEngine::ParseSystemProfile(xml, FolderItem());
        // Whether an entry counts at all is also taken from the yardstick. The assertion must be
        // fatal because got[0] is used below.
        ASSERT_EQ(got.size(), want.Valid() ? 1u : 0u) << body.toStdString();
        if (got.empty()) continue;
        EXPECT_EQ(got[0]->File.path(), want.File.path()) << body.toStdString();
        EXPECT_EQ(got[0]->Has64Bit, want.Has64Bit) << body.toStdString();
        EXPECT_EQ(got[0]->RuntimeEnvironment, want.RuntimeEnvironment) << body.toStdString();
        EXPECT_EQ(got[0]->FromAppStore, want.FromAppStore) << body.toStdString();
        // Compared with a fixed value, so two records that agree on an empty identifier would
        // still fail.
        EXPECT_EQ(got[0]->BundleID, "com.example.editor");
    }
}

}  // namespace
