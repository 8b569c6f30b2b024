// Loading an application record from a file item or a system-profile entry, and
// what damaged bundles give.
#include "scan/InstalledApplicationBRX.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "core/convert/CoreFoundationExtension.h"
#include "platform/core/values/CFObject.h"
#include "platform/core/values/Dictionary.h"
#include "scan/BundleInfoCache.h"
#include "scan/LaunchServices.h"
#include "scan/PlistValues.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/ByteNamed.h"
#include "tests/fixtures/ExecutableImage.h"
#include "tests/fixtures/Leftovers.h"
#include "tests/scan/ScanFixtures.h"
#include "tests/scan/UsersLocale.h"

using fixtures::AppBundle;
using fixtures::ExecutableImage;
using fixtures::Leftovers;
using scantest::ScanHome;
using scantest::ScanSystemRoot;
using Cpu = ExecutableImage::Cpu;

namespace {

// Builds one bundle whose Info.plist values all differ from one another, loads it as a file item
// with the filter on, and compares field by field. Because no two keys share a value, a field
// filled from the wrong key shows up as a mismatch; keep new values distinct for the same reason.
TEST(InstalledApplicationLoad, BundleFactsFromItsInfoDictionary)
{
    ScanHome home;
    ScanSystemRoot root;
    const QString path = AppBundle(root.path() + "/Applications", "Editor.app")
                             .identifier("com.example.editor")
                             .name("Editor Pro")
                             .shortVersion("2.1")
                             .version("512.3")
                             .minimumSystemVersion("10.6.8")
                             .info("CFBundleDevelopmentRegion", "English")
                             .info("CFBundleSignature", "EDIT")
                             .info("LSRequiresIPhoneOS", true)
                             .fat({Cpu::I386, Cpu::PPC})
                             .create();
    const InstalledApplicationBRX app(FolderItem(path), true, true);
    EXPECT_TRUE(app.Valid());
    EXPECT_EQ(app.File.path(), path);
    EXPECT_TRUE(app.IsBundle);
    EXPECT_EQ(app.BundleID, "com.example.editor");
    EXPECT_EQ(app.Name, "Editor Pro");
    EXPECT_EQ(app.ShortVersion, "2.1");
    // Version is the whole number that CFBundleVersion begins with, so "512.3" gives 512 and, in
    // the damaged bundles further down, "12abc" gives 12. The readable version stays text in
    // ShortVersion and comes from its own key.
    EXPECT_EQ(app.Version, 512);
    EXPECT_EQ(app.MinimumSystemVersion, "10.6.8");
    EXPECT_EQ(app.DevelopmentRegion, "English");
    EXPECT_EQ(app.MacCreator, "EDIT");
    // The chain above sets no package type, so "APPL" is what AppBundle writes into Info.plist
    // unasked. Where the plist is replaced or left out, as in the damaged cases below, MacType is
    // empty.
    EXPECT_EQ(app.MacType, "APPL");
    EXPECT_TRUE(app.RequiresiOS);
    EXPECT_EQ(app.ExecutableFile.path(), path + "/Contents/MacOS/Editor");
    // The internal folders follow the bundle's layout and not any key. Two are easily confused:
    // private frameworks are in Contents/Frameworks, while the shared ones are in
    // Contents/SharedFrameworks.
    EXPECT_EQ(app.InternalResourceFolder.path(), path + "/Contents/Resources");
    EXPECT_EQ(app.InternalSupportFolder.path(), path + "/Contents/SharedSupport");
    EXPECT_EQ(app.InternalSharedFrameworksFolder.path(), path + "/Contents/SharedFrameworks");
    EXPECT_EQ(app.InternalPrivateFrameworksFolder.path(), path + "/Contents/Frameworks");
    EXPECT_EQ(app.InternalPluginsFolder.path(), path + "/Contents/PlugIns");
    EXPECT_TRUE(app.IsNativeCarbonOrCocoaApp);
    EXPECT_FALSE(app.IsClassicMacOSApp);
    // BundleSize is a double, and whole byte counts of this magnitude are held exactly in one, so
    // comparing for equality needs no tolerance. The size covers the whole bundle folder and not
    // the executable alone.
    EXPECT_EQ(app.BundleSize, double(Leftovers::sizeOf(path)));
    // This record comes from a file item. Has64Bit and RuntimeEnvironment are facts a
    // system-profile entry states, as the profile tests show, so here they keep their empty
    // values.
    EXPECT_FALSE(app.Has64Bit);
    EXPECT_TRUE(app.RuntimeEnvironment.isEmpty());
    // Loading a record does not search for leftovers; RelatedFiles stays empty until FindRelated
    // is called.
    EXPECT_TRUE(app.RelatedFiles.empty());
}

// Puts the same bundle under each parent folder in turn and loads it twice, with the filter and
// without. A refused item is not an empty one: it still has File, IsBundle and BundleSize, so a
// caller must ask Valid() and not judge by whether File is set.
TEST(InstalledApplicationLoad, FilterRefusesSystemFoldersAndHiddenPlacesKeepingFileFacts)
{
    ScanHome home;
    ScanSystemRoot root;
    struct Case {
        QString parent;
        bool valid;
    };
    // The temporary root stands for "/", so each parent is judged by what follows it. The two
    // .hidden cases show that a hidden folder anywhere above the bundle refuses it, not just the
    // one directly holding it. The Applications folder of the home is accepted like the system's.
    const std::vector<Case> cases = {
        {root.path() + "/Applications", true},
        {root.path() + "/Applications/Games", true},
        {root.path() + "/Library/PreferencePanes", false},
        {root.path() + "/System/Library/CoreServices", false},
        {root.path() + "/LibraryExtras", false},  // a plain prefix test on the text
        {root.path() + "/Applications/.hidden", false},
        {root.path() + "/Applications/.hidden/deeper/still", false},
        {home.at("Applications"), true},
    };
    for (const Case& c : cases) {
        const QString path = AppBundle(c.parent, "Tool.app").create();
        const InstalledApplicationBRX app(FolderItem(path), true, true);
        EXPECT_EQ(app.Valid(), c.valid) << c.parent.toStdString();
        EXPECT_EQ(app.File.path(), path);
        EXPECT_TRUE(app.IsBundle);
        // The size is measured for refused items too, so refusing an item does not spare the walk
        // through its folder.
        EXPECT_GT(app.BundleSize, 0);
        // The bundle facts are read only when loading succeeds.
        EXPECT_EQ(app.BundleID.isEmpty(), !c.valid);
        EXPECT_EQ(app.Name.isEmpty(), !c.valid);
        // Without the filter, anything that exists loads.
        EXPECT_TRUE(InstalledApplicationBRX(FolderItem(path), false, true).Valid());
    }
    // Here the folder is an accepted one and the bundle's own name begins with the dot, which the
    // cases above do not cover: the filter looks at the last part of the path as well as at the
    // folders above it.
    const QString hiddenApp = AppBundle(root.path() + "/Applications", ".Secret.app").create();
    EXPECT_FALSE(InstalledApplicationBRX(FolderItem(hiddenApp), true, true).Valid());
}

// Goes through what a path can point at: the executable inside a bundle, a lone executable, an
// ordinary folder, a path with nothing there and a null item. The first three give valid records
// that differ in IsBundle and ExecutableFile; the last two give invalid ones.
TEST(InstalledApplicationLoad, ExecutablePlainFilesFoldersAndMissingItems)
{
    ScanHome home;
    ScanSystemRoot root;
    const AppBundle bundle(root.path() + "/Applications", "Viewer.app");
    const QString path = bundle.create();
    // Given the executable, the record climbs to the bundle around it: File is the bundle's path
    // and not the path passed in, and BundleSize is that of the whole bundle. Code that compares
    // File with what it handed over must allow for this.
    const InstalledApplicationBRX fromExecutable(FolderItem(bundle.executablePath()), true, true);
    EXPECT_TRUE(fromExecutable.Valid());
    EXPECT_TRUE(fromExecutable.IsBundle);
    EXPECT_EQ(fromExecutable.File.path(), path);
    EXPECT_EQ(fromExecutable.BundleSize, double(Leftovers::sizeOf(path)));
    // "Viewer" without its extension shows that the name came from the bundle's Info.plist; the
    // fallback to the file name would have given "Viewer.app".
    EXPECT_EQ(fromExecutable.Name, "Viewer");

    const QString plain = Leftovers::file(root.path() + "/Applications/Tool", ExecutableImage::machO(Cpu::X86_64));
    const InstalledApplicationBRX plainApp(FolderItem(plain), true, true);
    EXPECT_TRUE(plainApp.Valid());
    EXPECT_FALSE(plainApp.IsBundle);
    // Outside a bundle the file is its own executable, so the executable's format can still be
    // examined and the native flag is set. There is no Info.plist to read, which leaves the
    // identifier and the short version empty on a valid record.
    EXPECT_EQ(plainApp.ExecutableFile, plainApp.File);
    EXPECT_EQ(plainApp.Name, "Tool");
    EXPECT_TRUE(plainApp.BundleID.isEmpty());
    EXPECT_TRUE(plainApp.ShortVersion.isEmpty());
    EXPECT_TRUE(plainApp.IsNativeCarbonOrCocoaApp);
    EXPECT_EQ(plainApp.BundleSize, 4096);

    const QString folder = home.folder("Stuff");
    // An ordinary folder loads as valid although nothing in it can be run. Code that needs an
    // application must check IsBundle or ExecutableFile besides Valid().
    const InstalledApplicationBRX folderApp(FolderItem(folder), true, true);
    EXPECT_TRUE(folderApp.Valid());
    EXPECT_FALSE(folderApp.IsBundle);
    EXPECT_TRUE(folderApp.ExecutableFile.isNull());
    EXPECT_EQ(folderApp.Name, "Stuff");

    const InstalledApplicationBRX missing(FolderItem(home.at("none.app")), true, true);
    EXPECT_FALSE(missing.Valid());
    // For a path with nothing behind it File is null and does not repeat the path asked for,
    // unlike an item the filter refuses, which keeps its File. The two kinds of invalid record can
    // be told apart by this.
    EXPECT_TRUE(missing.File.isNull());
    EXPECT_FALSE(InstalledApplicationBRX(FolderItem(), true, true).Valid());
}

// Removes both keys from an otherwise whole bundle. Name falls back to the file name with its
// extension, "Plain.app", while BundleID stays empty because a made-up identifier could match
// another application's files. A valid record may therefore have no identifier.
TEST(InstalledApplicationLoad, NameFallsBackToTheFileNameIdentifierDoesNot)
{
    ScanHome home;
    const QString path = AppBundle(home.at("Applications"), "Plain.app")
                             .removeInfo("CFBundleName")
                             .removeInfo("CFBundleIdentifier")
                             .create();
    const InstalledApplicationBRX app(FolderItem(path), true, true);
    EXPECT_TRUE(app.Valid());
    EXPECT_EQ(app.Name, "Plain.app");
    EXPECT_TRUE(app.BundleID.isEmpty());
}

// Damaged Info.plist files: each gives the empty values, never a crash, and the
// executable and internal folders still come from the bundle's layout.
TEST(InstalledApplicationLoad, DamagedInfoPlistsGiveEmptyValues)
{
    ScanHome home;
    // 50 MiB is 52428800 bytes, which 13107200 values of four bytes fill exactly, so no zero bytes
    // are left at the end. The fixed seed gives the same bytes in every run, which keeps a failure
    // repeatable.
    QByteArray garbage(50 * 1024 * 1024, '\0');
    QRandomGenerator rng(7);
    rng.fillRange(reinterpret_cast<quint32*>(garbage.data()), garbage.size() / 4);
    // Each key holds a kind its reader does not expect. The number 42 reads as the text "42",
    // while an array or a dictionary reads as no text at all; so the name is "42", the identifier
    // and short version are empty, and the executable's name falls back to the bundle's. The text
    // "no" reads as false.
    QVariantMap wrongTypes{{"CFBundleName", 42},
                           {"CFBundleIdentifier", QStringList{"com.a", "com.b"}},
                           {"CFBundleExecutable", QVariantMap{{"x", 1}}},
                           {"CFBundleVersion", "12abc"},
                           {"CFBundleShortVersionString", QVariantMap{{"y", "z"}}},
                           {"LSMinimumSystemVersion", true},
                           {"LSRequiresIPhoneOS", "no"}};
    struct Case {
        const char* name;
        // Runs before create(), so it changes what will be written and does not touch a bundle
        // already on the disk.
        std::function<void(AppBundle&)> damage;
        QString expectedName;
        int32_t expectedVersion;
    };
    // The missing and empty cases differ: the first has no Info.plist, the second has one of zero
    // length, which opens and then parses to nothing. Only the last case is a readable dictionary,
    // which is why it alone expects a name and a version that are not the fallbacks.
    const std::vector<Case> cases = {
        {"missing", [](AppBundle& b) { b.noInfoPlist(); }, "Broken.app", 0},
        {"empty", [](AppBundle& b) { b.noInfoPlist().file("Contents/Info.plist", QByteArray()); }, "Broken.app", 0},
        {"array",
         [](AppBundle& b) {
             // Well-formed XML whose root is an array: parsing succeeds, and it is the check for a
             // dictionary at the root that must turn this into empty values.
             b.rawInfoPlist(
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist "
                 "version=\"1.0\"><array><string>a</string></array></plist>");
         },
         "Broken.app", 0},
        {"truncated xml",
         [](AppBundle& b) { b.rawInfoPlist("<?xml version=\"1.0\"?><plist><dict><key>CFBundleName</key>"); },
         "Broken.app", 0},
        {"garbage", [&](AppBundle& b) { b.rawInfoPlist(garbage); }, "Broken.app", 0},
        {"binary with wrong types", [&](AppBundle& b) { b.rawInfoPlist(AppBundle::plistBytes(wrongTypes, true)); },
         "42", 12},
    };
    for (const Case& c : cases) {
        // Every case gets a folder of its own named after it, since all bundles are called
        // Broken.app and would otherwise be written over one another. The shared name lets one set
        // of expected values serve them all.
        AppBundle bundle(home.at(QString("Applications/") + c.name), "Broken.app");
        c.damage(bundle);
        const QString path = bundle.create();
        const InstalledApplicationBRX app(FolderItem(path), true, true);
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(app.Valid());
        EXPECT_TRUE(app.IsBundle);
        EXPECT_EQ(app.Name, c.expectedName);
        EXPECT_EQ(app.Version, c.expectedVersion);
        EXPECT_TRUE(app.BundleID.isEmpty());
        EXPECT_TRUE(app.ShortVersion.isEmpty());
        EXPECT_FALSE(app.RequiresiOS);
        EXPECT_TRUE(app.MacType.isEmpty());
        // The executable falls back to the bundle's own name, inside Contents/MacOS.
        EXPECT_EQ(app.ExecutableFile.path(), path + "/Contents/MacOS/Broken");
        EXPECT_EQ(app.InternalResourceFolder.path(), path + "/Contents/Resources");
    }
}

// Names an executable by a path, or by something that is no file name, and builds the bundle
// without an executable. The record must then hold no executable at all, neither a file elsewhere
// nor a path to nothing.
TEST(InstalledApplicationLoad, ExecutableNameNeverLeavesTheBundle)
{
    ScanHome home;
    // This is the file "../../../evil" would reach: from Odd.app/Contents/MacOS the three steps up
    // lead to Contents, Odd.app and Applications. It is a PEF image, so following the name would
    // also turn IsClassicMacOSApp true, which the loop checks.
    const QString outside = Leftovers::file(home.at("Applications/evil"), ExecutableImage::pef());
    for (const QString& name : {QString("../../../evil"), QString("/etc/passwd"), QString(".."), QString("")}) {
        const QString path =
            AppBundle(home.at("Applications"), "Odd.app").info("CFBundleExecutable", name).noExecutable().create();
        const InstalledApplicationBRX app(FolderItem(path), true, true);
        EXPECT_TRUE(app.ExecutableFile.isNull())
            << name.toStdString() << " " << app.ExecutableFile.path().toStdString();
        EXPECT_FALSE(app.IsClassicMacOSApp);
        // The next round builds Odd.app at the same path again; removing it first keeps anything
        // of this round's bundle from carrying over.
        QDir(path).removeRecursively();
    }
    (void)outside;
}

// A bundle whose name holds a byte that is not UTF-8, beside one whose name reads the
// same with U+FFFD in its place. Nothing of the first is read by its path's text,
// which names the second: its Info.plist is read by its bytes (its own identifier,
// never the neighbour's minimum system), and its executable is not handed to the
// file-type tool, which takes a path as text.
TEST(InstalledApplicationLoad, ABundleWhosePathIsNotTextIsNeverReadAsItsNeighbour)
{
    scantest::UseBuiltBundle();
    ScanHome home;
    ScanSystemRoot root;
    const QString apps = root.path() + "/Applications";
    // Neither name is UTF-8: 0xE9 opens a sequence of three bytes but a full stop follows it, and
    // 0xFF occurs nowhere in UTF-8. Both a broken sequence and an impossible byte are covered.
    for (const QByteArray& name : {QByteArray("Caf\xE9.app"), QByteArray("Z\xFF.app")}) {
        // Percent encoding keeps the odd byte visible in a failure message, as in "Caf%E9.app",
        // where printing it as text would show the same as the neighbour's name.
        SCOPED_TRACE(name.toPercentEncoding().toStdString());
        // AppBundle takes its name as text, so the bundle is first made under a plain one and then
        // given its bytes. From here on it can be reached only through nativePath(); shownName()
        // is the text that leads to the neighbour.
        const fixtures::ByteNamed bytes(AppBundle(apps, "Bytes.app")
                                            .identifier("com.example.bytes")
                                            .executableName("Tool")
                                            .machO(Cpu::PPC)
                                            .create(),
                                        name);
        // The neighbour differs in identifier, in processor and in stating a minimum system, which
        // the first bundle does not. Whichever part were read through the text path, one of the
        // checks below would show the neighbour's value.
        const QString neighbour = AppBundle(apps, bytes.shownName())
                                      .identifier("com.example.neighbour")
                                      .executableName("Tool")
                                      .minimumSystemVersion("10.99")
                                      .machO(Cpu::X86_64)
                                      .create();
        InstalledApplicationBRX app(FolderItem::FromNativePath(bytes.nativePath()), true, true);
        EXPECT_TRUE(app.Valid());
        EXPECT_EQ(app.File.nativePath(), bytes.nativePath());
        EXPECT_EQ(app.BundleID, "com.example.bytes");
        EXPECT_EQ(app.MinimumSystemVersion, QString());
        // Set by hand so that the record surely has an executable, and one that exists as a PPC
        // image. The empty list on the next line then comes from the path not being text and not
        // from a missing file.
        app.ExecutableFile = FolderItem::FromNativePath(bytes.nativePath() + "/Contents/MacOS/Tool");
        EXPECT_EQ(app.GetArchitectures(false), QStringList());

        // The neighbour, read as itself.
        InstalledApplicationBRX other(FolderItem(neighbour), true, true);
        EXPECT_EQ(other.BundleID, "com.example.neighbour");
        // The counterpart to the empty list above: the same call on a path that is text does give
        // an architecture, so the tool itself works in this run.
        EXPECT_EQ(other.GetArchitectures(false), QStringList{"x86_64"});
    }
}

// Loads records from profile entries, whose facts come from two sources: the entry's own keys, and
// the bundle its path leads to. The entries cover both path keys at once, the pane's alone, no
// path, a path in the home, and a null entry.
TEST(InstalledApplicationProfile, EntriesSetTheProfileFactsAndLoadTheirPath)
{
    ScanHome home;
    ScanSystemRoot root;
    const QString app = AppBundle(root.path() + "/Applications", "A.app").create();
    const QString pane = AppBundle(root.path() + "/Library/PreferencePanes", "P.prefPane").create();

    // With both path keys present "path" wins over the pane's. The 64-bit flag is given as the
    // text "yes" here and as a boolean in the next entry, and both must read as true. The store is
    // recognised by the value of obtained_from.
    const Dictionary both{{"path", app},
                          {"spprefpane_bundlePath", pane},
                          {"has64BitIntelCode", "yes"},
                          {"runtime_environment", "arch_x86"},
                          {"obtained_from", "MAC_APP_STORE"}};
    const InstalledApplicationBRX a(&both);
    EXPECT_TRUE(a.Valid());
    EXPECT_EQ(a.File.path(), app);
    EXPECT_TRUE(a.Has64Bit);
    EXPECT_EQ(a.RuntimeEnvironment, "arch_x86");
    EXPECT_TRUE(a.FromAppStore);

    const Dictionary paneEntry{
        {"spprefpane_bundlePath", pane}, {"spprefpane_has64BitIntelCode", true}, {"app_store", "no"}};
    const InstalledApplicationBRX p(&paneEntry);
    // The filter applies to profile entries as well, though this constructor takes no argument for
    // it. As with file items, the refused record keeps its path, size and stated facts.
    EXPECT_FALSE(p.Valid());  // under the system's Library
    EXPECT_EQ(p.File.path(), pane);
    EXPECT_TRUE(p.IsBundle);
    EXPECT_GT(p.BundleSize, 0);
    EXPECT_TRUE(p.Has64Bit);
    EXPECT_FALSE(p.FromAppStore);

    // Without a path nothing can be loaded, yet the facts the entry states are kept. FromAppStore
    // or RuntimeEnvironment being set is thus no sign that the record is valid.
    const Dictionary neither{{"app_store", "yes"}, {"runtime_environment", "classic"}};
    const InstalledApplicationBRX n(&neither);
    EXPECT_FALSE(n.Valid());
    EXPECT_TRUE(n.File.isNull());
    EXPECT_TRUE(n.FromAppStore);
    EXPECT_EQ(n.RuntimeEnvironment, "classic");

    // The leading "~" must be replaced by the home folder before the path is used. The bundle may
    // be made after the dictionary, because the path is looked up only when the record is built.
    const Dictionary tilde{{"path", "~/Applications/H.app"}};
    AppBundle(home.at("Applications"), "H.app").create();
    EXPECT_TRUE(InstalledApplicationBRX(&tilde).Valid());
    // The cast names the constructor that takes a dictionary, since a bare nullptr has no such
    // type. A null entry gives an invalid record and is not dereferenced.
    EXPECT_FALSE(InstalledApplicationBRX(static_cast<const Dictionary*>(nullptr)).Valid());
}

// A profile entry of the given pairs as libplist's node (the caller frees it), or
// nullptr where the pairs make no dictionary.
plist_t ProfileEntryNode(const QString& pairs)
{
    // The pairs are pasted into the document as they are, so text values must be escaped by
    // whoever builds them; a stray "&" would spoil the whole entry. Raw elements such as <integer>
    // or <data> can be passed for the same reason.
    const CFObject entry = CFObject::FromData(
        ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + pairs + "</dict></plist>")
            .toUtf8());
    // The copy is needed because entry is destroyed on return. Callers assert that the result is
    // not null before they read from it, so a mistyped test entry stops the test there.
    return entry.GetKind() == CFObject::Kind::Dictionary ? entry.CopyNode() : nullptr;
}

// Reads each entry by two routes, through a converted dictionary and straight from its nodes, and
// compares the two records. The table holds no expected values, as the dictionary's record is the
// expectation; a change that alters both routes alike passes here and must be caught by the tests
// with fixed values.
TEST(InstalledApplicationProfile, ANamesOnlyRecordReadFromTheEntrysNodesIsTheOneItsDictionaryGives)
{
    // The leftover scan reads the few keys a names-only record keeps straight from the
    // profile entry; each record must be the one the entry's converted dictionary gives.
    ScanHome home;
    ScanSystemRoot root;
    const QString apps = root.path() + "/Applications";
    const QString app = AppBundle(apps, "A.app").identifier("org.info.a").name("Info Name").create();
    const QString other = AppBundle(apps, "B.app").identifier("org.info.b").create();
    AppBundle(home.at("Applications"), "H.app").identifier("org.info.h").create();
    const QString plain = Leftovers::file(apps + "/tool", 10);
    // Escaping lets a path or name with "&" or "<" stand in the XML. Both values go into one arg()
    // call, which replaces in a single pass, so a "%1" inside a value would be left alone.
    const auto text = [](const char* key, const QString& value) {
        return QString("<key>%1</key><string>%2</string>").arg(QLatin1String(key), value.toHtmlEscaped());
    };
    const struct {
        const char* what;
        QString entry;  // what the entry's <dict> holds
    } cases[] = {
        {"a path and both names",
         text("path", app) + text("CFBundleIdentifier", "com.stated") + text("CFBundleName", "S")},
        {"keys in other letter case",
         text("PATH", app) + text("cfbundleidentifier", "com.x") + text("CFBUNDLENAME", "U")},
        {"the last of keys that fold alike", text("path", other) + text("Path", app) + text("CFBundleName", "N") +
                                                 text("cfBundleName", "M") + text("CFBundleIdentifier", "x.y")},
        {"an identifier without a name", text("path", app) + text("CFBundleIdentifier", "com.only")},
        {"a name without an identifier", text("path", app) + text("CFBundleName", "Only")},
        {"the pane's path",
         text("spprefpane_bundlePath", other) + text("CFBundleIdentifier", "p") + text("CFBundleName", "P")},
        {"both paths", text("spprefpane_bundlePath", other) + text("path", app)},
        {"no path", text("CFBundleIdentifier", "a.b") + text("CFBundleName", "c")},
        {"values of other kinds",
         text("path", app) + "<key>CFBundleIdentifier</key><integer>42</integer><key>CFBundleName</key><true/>"},
        {"a date and a real", text("path", app) + "<key>CFBundleName</key><date>2020-01-02T03:04:05Z</date>"
                                                  "<key>CFBundleIdentifier</key><real>1.5</real>"},
        {"a path that is no text", "<key>path</key><data>" + QString::fromLatin1(app.toUtf8().toBase64()) + "</data>"},
        {"empty names", text("path", app) + text("CFBundleIdentifier", "") + text("CFBundleName", "")},
        {"a path in the home", text("path", "~/Applications/H.app") + text("CFBundleName", "H")},
        {"a plain file", text("path", plain) + text("CFBundleIdentifier", "f") + text("CFBundleName", "F")},
        {"a bundle that is not there", text("path", apps + "/None.app")},
    };
    // What the scan converted of each entry before: every key a record of any size reads.
    static const PlistValues::KeySet kEntryKeys({"has64BitIntelCode", "spprefpane_has64BitIntelCode",
                                                 "runtime_environment", "app_store", "obtained_from", "path",
                                                 "spprefpane_bundlePath", "CFBundleIdentifier", "CFBundleName"});
    // Counts the valid records, because two invalid ones agree trivially. At least 10 of the 15
    // entries must load, or the comparison would prove little.
    int valid = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plist_t node = ProfileEntryNode(c.entry);
        ASSERT_NE(node, nullptr);
        const Dictionary converted = PlistValues::OfKeys(node, kEntryKeys);
        const InstalledApplicationBRX fromDictionary(&converted, InstalledApplicationBRX::Size::NamesOnly);
        const InstalledApplicationBRX fromNodes(InstalledApplicationBRX::ProfileNamesOf(node));
        // Both records are built by now, so the node can go before the checks; the records must
        // not point into it. Freeing it here also means no check below can leave it behind.
        plist_free(node);
        EXPECT_EQ(fromNodes.Valid(), fromDictionary.Valid());
        EXPECT_EQ(fromNodes.File.path(), fromDictionary.File.path());
        EXPECT_EQ(fromNodes.BundleID, fromDictionary.BundleID);
        EXPECT_EQ(fromNodes.Name, fromDictionary.Name);
        EXPECT_EQ(fromNodes.IsBundle, fromDictionary.IsBundle);
        valid += fromNodes.Valid() ? 1 : 0;
    }
    EXPECT_GE(valid, 10);
}

// Checks both reading routes against fixed values, then builds records from the same entries in
// the sizes that need the bundle, which must come out invalid.
TEST(InstalledApplicationProfile, AnEntryWithoutAPathNamesAnInstalledApplicationByWhatItStates)
{
    // The profile tool states no path for a bundle whose path is not UTF-8: a record of
    // names only counts that application by its identifier and name, and makes no file
    // of the name it is shown by ("Caf\uFFFD" would name a neighbour). A record that
    // needs the bundle itself has none.
    ScanHome home;
    ScanSystemRoot root;
    const QString replacement(QChar::ReplacementCharacter);
    // A real bundle stands at exactly the path the shown name would form. If a record made a file
    // of that name it would find this one, and the check for a null File would fail.
    AppBundle(root.path() + "/Applications", "Caf" + replacement + ".app").identifier("com.example.neighbour").create();
    const auto text = [](const char* key, const QString& value) {
        return QString("<key>%1</key><string>%2</string>").arg(QLatin1String(key), value.toHtmlEscaped());
    };
    // An entry that states no identifier, not even "", is of a bundle whose identifier
    // the tool could not read: nobody can learn it.
    const struct {
        const char* what;
        QString entry;
        // One stated identifier or name is enough for a valid record: the identifier alone gives
        // one with an empty Name. The last entry holds only a version, which names nobody, and is
        // invalid.
        bool valid;
        const char* identifier;
        // CFBundleName is preferred, and the shown _name steps in when it is empty or absent. In
        // the first case the two differ, "Café" against the form with U+FFFD, which proves the
        // order.
        QString name;
        bool identifierUnreadable;
    } cases[] = {
        {"both names",
         text("_name", "Caf" + replacement) + text("CFBundleIdentifier", "com.example.cafe") +
             text("CFBundleName", QString::fromUtf8("Caf\xC3\xA9")),
         true, "com.example.cafe", QString::fromUtf8("Caf\xC3\xA9"), false},
        {"an empty name",
         text("_name", "Caf" + replacement) + text("CFBundleIdentifier", "com.example.cafe") + text("CFBundleName", ""),
         true, "com.example.cafe", "Caf" + replacement, false},
        {"no identifier and no name",
         text("_name", "Caf" + replacement) + text("CFBundleIdentifier", "") + text("CFBundleName", ""), true, "",
         "Caf" + replacement, false},
        {"the shown name alone", text("_name", "Caf" + replacement), true, "", "Caf" + replacement, true},
        {"an identifier alone", text("CFBundleIdentifier", "com.example.cafe"), true, "com.example.cafe", "", false},
        {"nothing", text("version", "1.0"), false, "", "", true},
    };
    static const PlistValues::KeySet kKeys({"_name", "CFBundleIdentifier", "CFBundleName", "version"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plist_t node = ProfileEntryNode(c.entry);
        ASSERT_NE(node, nullptr);
        // The dictionary holds its own values, so it can still be read for the record below after
        // the node is freed.
        const Dictionary converted = PlistValues::OfKeys(node, kKeys);
        const InstalledApplicationBRX fromNodes(InstalledApplicationBRX::ProfileNamesOf(node));
        plist_free(node);
        const InstalledApplicationBRX fromDictionary(&converted, InstalledApplicationBRX::Size::NamesOnly);
        for (const InstalledApplicationBRX* record : {&fromNodes, &fromDictionary}) {
            EXPECT_EQ(record->Valid(), c.valid);
            EXPECT_TRUE(record->File.isNull()) << record->File.path().toStdString();
            EXPECT_EQ(record->BundleID, c.identifier);
            EXPECT_EQ(record->Name, c.name);
            EXPECT_EQ(record->BundleIDUnreadable, c.identifierUnreadable);
        }
        // These sizes need a bundle on the disk, and the entry gives no path to one. The same
        // entry that counts as an application by its names is therefore no valid record here, and
        // its File stays null.
        for (const auto size : {InstalledApplicationBRX::Size::Measured, InstalledApplicationBRX::Size::NotNeeded}) {
            const InstalledApplicationBRX whole(&converted, size);
            EXPECT_FALSE(whole.Valid());
            EXPECT_TRUE(whole.File.isNull());
        }
    }
}

// The profile tool read each bundle's Info.plist; the record reads its path again
// later, when the bundle may be moved aside (an updater at work) and read as gone or
// as holding no Info.plist. What the tool stated stands then; where it could state no
// identifier (it could not read one), a record that now reads none cannot know it.
TEST(InstalledApplicationProfile, WhatTheToolStatedStandsWhereTheBundleReadsOtherwiseNow)
{
    ScanHome home;
    ScanSystemRoot root;
    const QString apps = root.path() + "/Applications";
    // Three states a path can be in when it is read again: a bundle without its Info.plist, an
    // intact bundle, and an ordinary file standing where the bundle was.
    const QString bare = AppBundle(apps, "Bare.app").noInfoPlist().create();
    const QString read = AppBundle(apps, "Read.app").identifier("org.read").create();
    const QString plain = Leftovers::file(apps + "/Swapped", 10);
    const auto text = [](const char* key, const QString& value) {
        return QString("<key>%1</key><string>%2</string>").arg(QLatin1String(key), value.toHtmlEscaped());
    };
    // What the entry states is used where the bundle gives no identifier. With nothing stated, an
    // identifier found on the disk is taken, "org.read" here, and if there is none either the
    // record is marked unreadable. An identifier stated as empty counts as stated, so that record
    // is not marked.
    const struct {
        const char* what;
        QString entry;
        const char* identifier;
        bool identifierUnreadable;
    } cases[] = {
        {"both stated, the path a file now",
         text("path", plain) + text("CFBundleIdentifier", "org.stated") + text("CFBundleName", "Stated"), "org.stated",
         false},
        {"the identifier stated, the name not, no Info.plist now",
         text("path", bare) + text("CFBundleIdentifier", "org.stated"), "org.stated", false},
        {"nothing stated, no Info.plist now", text("path", bare), "", true},
        {"nothing stated, the path a file now", text("path", plain), "", true},
        // As it reads now, where that holds an identifier.
        {"nothing stated, an identifier now", text("path", read), "org.read", false},
        {"both stated as none", text("path", bare) + text("CFBundleIdentifier", "") + text("CFBundleName", ""), "",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plist_t node = ProfileEntryNode(c.entry);
        ASSERT_NE(node, nullptr);
        const InstalledApplicationBRX record(InstalledApplicationBRX::ProfileNamesOf(node));
        plist_free(node);
        // The record stays valid even where its path now leads to an ordinary file, so an
        // application being replaced is still counted as installed.
        EXPECT_TRUE(record.Valid());
        EXPECT_EQ(record.BundleID, c.identifier);
        EXPECT_EQ(record.BundleIDUnreadable, c.identifierUnreadable);
    }
}

TEST(InstalledApplicationProfile, AKeyThatBeginsWithAByteOrderMarkIsAnotherKey)
{
    // Read as text, "\ufeffCFBundleIdentifier" lost its mark and, standing after the
    // real key, gave its value for it. Every reader of the keys, on the same entry.
    ScanHome home;
    ScanSystemRoot root;
    // The UTF-8 bytes of U+FEFF. They are put before the keys as bytes, so the mark is sure to be
    // in the entry and cannot be lost while the test builds it.
    const QByteArray bom("\xEF\xBB\xBF");
    const QString app = AppBundle(root.path() + "/Applications", "A.app").create();
    const QString other = AppBundle(root.path() + "/Applications", "B.app").create();
    // The marked keys come last and hold different values. A reader that dropped the mark and let
    // the last of equal keys win would give B.app, "com.other.b" and "Other", so all three fields
    // reveal it.
    const CFObject entry = CFObject::NewDictionary({{"path", CFObject::NewString(app)},
                                                    {"CFBundleIdentifier", CFObject::NewString("com.real.a")},
                                                    {"CFBundleName", CFObject::NewString("Real")},
                                                    {bom + "path", CFObject::NewString(other)},
                                                    {bom + "CFBundleIdentifier", CFObject::NewString("com.other.b")},
                                                    {bom + "CFBundleName", CFObject::NewString("Other")}});
    // The Info.plist of a bundle holding the same keys.
    CFObject info = CFObject::NewDictionary({{"CFBundleIdentifier", CFObject::NewString("com.real.a")},
                                             {"CFBundleName", CFObject::NewString("Real")},
                                             {bom + "CFBundleIdentifier", CFObject::NewString("com.other.b")},
                                             {bom + "CFBundleName", CFObject::NewString("Other")}});
    const QString bundle = AppBundle(root.path() + "/Applications", "C.app").rawInfoPlist(info.XML()).create();

    static const PlistValues::KeySet kKeys({"path", "CFBundleIdentifier", "CFBundleName"});
    plist_t node = entry.CopyNode();
    const Dictionary some = PlistValues::OfKeys(node, kKeys);
    // The two counts belong together: picking three keys finds just the unmarked ones, and
    // converting everything keeps all six apart. A count of 3 in the second would mean that marked
    // and unmarked keys had been merged.
    EXPECT_EQ(some.Count(), 3);
    const Variant whole = CoreFoundationExtension::ValueAsFWBRX(entry);
    ASSERT_NE(whole.DictionaryPtr(), nullptr);
    EXPECT_EQ(whole.DictionaryPtr()->Count(), 6);
    static const PlistValues::KeySet kIdentifier({"CFBundleIdentifier"});
    // The node found here is not freed on its own, and its value is copied out while the whole
    // entry is still alive.
    const plist_t identifier = PlistValues::NodeOf(node, kIdentifier);
    ASSERT_NE(identifier, nullptr);
    EXPECT_EQ(CFObject::CopyOfNode(identifier).StringValue(), "com.real.a");
    // The records are all made here, before the entry is freed. The path column exists because the
    // last reader loads C.app itself, while the others follow the entry's path to A.app.
    const struct {
        const char* reader;
        InstalledApplicationBRX record;
        QString path;
    } records[] = {
        {"OfKeys", InstalledApplicationBRX(&some, InstalledApplicationBRX::Size::NamesOnly), app},
        {"ValueAsFWBRX", InstalledApplicationBRX(whole.DictionaryPtr(), InstalledApplicationBRX::Size::NamesOnly), app},
        {"ProfileNamesOf (NodesOf)", InstalledApplicationBRX(InstalledApplicationBRX::ProfileNamesOf(node)), app},
        {"the bundle's Info.plist",
         InstalledApplicationBRX(FolderItem(bundle), true, true, InstalledApplicationBRX::Size::NotNeeded), bundle},
    };
    plist_free(node);
    for (const auto& r : records) {
        SCOPED_TRACE(r.reader);
        EXPECT_EQ(r.record.File.path(), r.path);
        EXPECT_EQ(r.record.BundleID, "com.real.a");
        EXPECT_EQ(r.record.Name, "Real");
    }
}

// Stores names as real numbers and reads them under several locales. The text must have a decimal
// point in each, and it must be short: 10.9 has no exact binary form, yet has to read as "10.9"
// without trailing digits.
TEST(InstalledApplicationProfile, NamesStatedAsNumbersAreTheSameTextInEveryLocale)
{
    // Names are matched against the Library's file names: a German user's "10,9"
    // matched nothing the application left.
    ScanHome home;
    ScanSystemRoot root;
    const QString app = AppBundle(root.path() + "/Applications", "A.app").create();
    // The same number held in a bundle's own Info.plist, to cover the reader of files too. Its
    // identifier is removed, so that reader is expected to give an empty one.
    const QString bundle = AppBundle(root.path() + "/Applications", "B.app")
                               .info("CFBundleName", 10.9)
                               .removeInfo("CFBundleIdentifier")
                               .create();
    const CFObject entry = CFObject::NewDictionary({{"path", CFObject::NewString(app)},
                                                    {"CFBundleIdentifier", CFObject::NewReal(1.5)},
                                                    {"CFBundleName", CFObject::NewReal(10.9)}});
    static const PlistValues::KeySet kKeys({"path", "CFBundleIdentifier", "CFBundleName"});
    plist_t node = entry.CopyNode();
    for (const QLocale& locale : scantest::LocalesThatDifferInNumbers()) {
        // Holds the locale for one round. The conversion and the records come after it inside the
        // loop, since a number may turn into text at either step; anything converted before the
        // loop would not test the locale.
        scantest::UsersLocale users(locale);
        const Dictionary some = PlistValues::OfKeys(node, kKeys);
        const struct {
            const char* reader;
            InstalledApplicationBRX record;
            QString identifier;
        } records[] = {
            {"OfKeys", InstalledApplicationBRX(&some, InstalledApplicationBRX::Size::NamesOnly), "1.5"},
            {"ProfileNamesOf (NodesOf)", InstalledApplicationBRX(InstalledApplicationBRX::ProfileNamesOf(node)), "1.5"},
            {"the bundle's Info.plist",
             InstalledApplicationBRX(FolderItem(bundle), true, true, InstalledApplicationBRX::Size::NotNeeded), ""},
        };
        for (const auto& r : records) {
            SCOPED_TRACE(std::string(r.reader) + " in " + locale.name().toStdString());
            EXPECT_EQ(r.record.BundleID, r.identifier);
            EXPECT_EQ(r.record.Name, "10.9");
        }
    }
    // One node serves all locales and is freed after the last round; freeing it inside the loop
    // would leave the next round reading a dead node.
    plist_free(node);
}

// The two flags are decided by the executable's bytes. They are checked first on LaunchServices
// and then on a record loaded from the same bundle, so a failure in the second part alone points
// to the record.
TEST(LaunchServicesStandIn, FlagsFromTheExecutableFormat)
{
    ScanHome home;
    struct Case {
        QByteArray bytes;
        bool classic, native;
    };
    // Classic and native are not opposites: a PEF image is classic and a Mach-O image, single or
    // fat, is native, while a script, an empty file and a fat header given an empty list are
    // neither. No case is both.
    const std::vector<Case> cases = {
        {ExecutableImage::pef(), true, false},
        {ExecutableImage::machO(Cpu::I386), false, true},
        {ExecutableImage::machO(Cpu::PPC), false, true},
        {ExecutableImage::fat({Cpu::X86_64, Cpu::ARM64}), false, true},
        {ExecutableImage::fat({Cpu::I386}, true), false, true},
        {ExecutableImage::shellScript(), false, false},
        {QByteArray(), false, false},
        {ExecutableImage::fatHeader(0xFFFFFFFF, {}), false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The counter names the bundle and moves on at once, so the number in a failure message is
        // one higher than the name: "3" belongs to L2.app.
        const QString path =
            AppBundle(home.at("Applications"), QString("L%1.app").arg(n++)).executable(c.bytes).create();
        const auto info = LaunchServices::GetItemInfo(FolderItem(path));
        // A path with nothing there gives an empty result, as the last line of the test checks, so
        // the result has to be tested before it is read.
        ASSERT_TRUE(info);
        EXPECT_EQ(info->IsClassic, c.classic) << n;
        EXPECT_EQ(info->IsNativeApplication, c.native) << n;
        const InstalledApplicationBRX app(FolderItem(path), true, true);
        EXPECT_EQ(app.IsClassicMacOSApp, c.classic) << n;
        EXPECT_EQ(app.IsNativeCarbonOrCocoaApp, c.native) << n;
    }
    EXPECT_FALSE(LaunchServices::GetItemInfo(FolderItem(home.at("missing"))));
}

// Launch Services knows every application on the disk: in the application folders,
// inside other bundles, in the system's Library and System and the user's Library,
// in a hidden folder, and one an application folder holds by a link, where that
// leads.
TEST(LaunchServicesStandIn, BundleIdentifierIndexOfEveryApplicationTheSystemKnows)
{
    ScanHome home;
    ScanSystemRoot root;
    const QString a = AppBundle(root.path() + "/Applications", "A.app").identifier("com.example.a").create();
    AppBundle(root.path() + "/Applications/Utilities", "B.app").identifier("com.example.b").create();
    const QString mine = AppBundle(home.at("Applications"), "C.app").identifier("com.example.c").create();
    const QString hidden =
        AppBundle(root.path() + "/Applications/.hidden", "D.app").identifier("com.example.d").create();
    // This application is inside A.app, so it is found only if the walk goes on into a bundle it
    // has already recorded.
    const QString starter =
        AppBundle(a + "/Contents/Library/LoginItems", "Starter.app").identifier("com.example.starter").create();
    const QString clock =
        AppBundle(root.path() + "/System/Applications", "Clock.app").identifier("com.example.clock").create();
    const QString updater = AppBundle(root.path() + "/Library/Application Support/Vendor", "Updater.app")
                                .identifier("com.example.updater")
                                .create();
    const QString tool =
        AppBundle(home.at("Library/Application Support/Tools"), "Tool.app").identifier("com.example.tool").create();
    // The bundle itself is in a folder of the root that holds no other application here, and is
    // reached through the link made next. The index must give this path and not the link's.
    const QString linked = AppBundle(root.path() + "/opt", "Linked.app").identifier("com.example.linked").create();
    fixtures::Leftovers::symlink(root.path() + "/Applications/Linked.app", linked);
    LaunchServices::BundleIdentifierIndex index;
    // Making an index does not fill it; Build does the walk, and lookups come after it.
    index.Build();
    // Asked for in other letter case than the bundle states, since identifiers are matched without
    // regard to case.
    EXPECT_EQ(index.ApplicationForBundleID("COM.example.A").path(), a);
    EXPECT_FALSE(index.ApplicationForBundleID("com.example.b").isNull());
    EXPECT_EQ(index.ApplicationForBundleID("com.example.c").path(), mine);
    EXPECT_EQ(index.ApplicationForBundleID("com.example.d").path(), hidden);
    EXPECT_EQ(index.ApplicationForBundleID("com.example.starter").path(), starter);
    EXPECT_EQ(index.ApplicationForBundleID("com.example.clock").path(), clock);
    EXPECT_EQ(index.ApplicationForBundleID("com.example.updater").path(), updater);
    EXPECT_EQ(index.ApplicationForBundleID("com.example.tool").path(), tool);
    EXPECT_EQ(index.ApplicationForBundleID("com.example.linked").path(), linked);
    EXPECT_TRUE(index.ApplicationForBundleID("").isNull());
    // A, B, C, D, Starter, Clock, Updater, Tool and Linked make nine; the linked application
    // counts once, not once for the link and once for its target.
    EXPECT_EQ(index.Count(), 9);

    // Applications whose identifiers the caller holds already are not read again.
    LaunchServices::BundleIdentifierIndex partial;
    partial.Build({a, mine});
    EXPECT_TRUE(partial.ApplicationForBundleID("com.example.a").isNull());
    EXPECT_FALSE(partial.ApplicationForBundleID("com.example.b").isNull());
    EXPECT_TRUE(partial.ApplicationForBundleID("com.example.c").isNull());
    // Nine less the two passed in. Starter is inside A.app and is still counted, so passing over
    // an application must not pass over what it contains.
    EXPECT_EQ(partial.Count(), 7);
}

TEST(LaunchServicesStandIn, AnApplicationWhoseNameBeginsWithAByteOrderMarkIsIndexedAsItself)
{
    // The walk read "\ufeffB.app" as "B.app": B was found twice and this one never,
    // nor anything in a folder whose name begins with the mark.
    ScanHome home;
    ScanSystemRoot root;
    const QString mark(QChar(0xFEFF));
    const QString apps = root.path() + "/Applications";
    const QString plain = AppBundle(apps, "B.app").identifier("com.example.b").create();
    const QString marked = AppBundle(apps, mark + "B.app").identifier("com.example.marked").create();
    // Here the mark begins the name of a folder, so the walk has to open the folder by its exact
    // name to meet the application inside.
    const QString inside = AppBundle(apps + "/" + mark + "Tools", "T.app").identifier("com.example.t").create();
    LaunchServices::BundleIdentifierIndex index;
    index.Build();
    EXPECT_EQ(index.ApplicationForBundleID("com.example.b").path(), plain);
    EXPECT_EQ(index.ApplicationForBundleID("com.example.marked").path(), marked);
    EXPECT_EQ(index.ApplicationForBundleID("com.example.t").path(), inside);
    // Three different identifiers, each once: the two bundles called B.app apart from the mark
    // stay separate entries.
    EXPECT_EQ(index.Count(), 3);
}

TEST(LaunchServicesStandIn, AnApplicationWhosePathIsNotUtf8IsIndexedAsItself)
{
    // Read as text, "Caf\xE9.app" named its neighbour "Caf\uFFFD.app": the neighbour's
    // Info.plist was read for it, and an application in "Dir\xFF" was never met. An
    // application the caller holds already (by its path as text) is not either one.
    ScanHome home;
    ScanSystemRoot root;
    const QString apps = root.path() + "/Applications";
    const QString replacement(QChar::ReplacementCharacter);
    const QString neighbour =
        AppBundle(apps, "Caf" + replacement + ".app").identifier("com.example.neighbour").create();
    const fixtures::ByteNamed cafe(AppBundle(apps, "Made.app").identifier("com.example.cafe").create(), "Caf\xE9.app");
    AppBundle(apps + "/Folder", "In.app").identifier("com.example.in").create();
    // The folder gets its bytes after In.app was made inside it, so the application's own name is
    // plain text while its path is not.
    const fixtures::ByteNamed folder(apps + "/Folder", "Dir\xFF");
    // The index may read each Info.plist directly or through a scan's cache, and a cache keyed by
    // the path's text would confuse the two cafés. Both ways must give the same index.
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "through a scan's cache" : "read at once");
        // A new cache for each round keeps one round's results out of the next. It is declared
        // before the scope that uses it, so the scope ends first.
        BundleInfoCache cache;
        const BundleInfoCache::Scope scope(cached ? &cache : nullptr);
        LaunchServices::BundleIdentifierIndex index;
        index.Build();
        EXPECT_EQ(index.ApplicationForBundleID("com.example.cafe").nativePath(), cafe.nativePath());
        EXPECT_EQ(index.ApplicationForBundleID("com.example.neighbour").path(), neighbour);
        // Compared as bytes, because the text form of this path would show U+FFFD and lead
        // nowhere.
        EXPECT_EQ(index.ApplicationForBundleID("com.example.in").nativePath(), folder.nativePath() + "/In.app");
        EXPECT_EQ(index.Count(), 3);

        LaunchServices::BundleIdentifierIndex partial;
        // The path passed in reads the same as the shown form of the other café. Leaving out
        // applications by that text would drop both; only the neighbour may go, which leaves two
        // of the three.
        partial.Build({neighbour});
        EXPECT_EQ(partial.ApplicationForBundleID("com.example.cafe").nativePath(), cafe.nativePath());
        EXPECT_TRUE(partial.ApplicationForBundleID("com.example.neighbour").isNull());
        EXPECT_EQ(partial.Count(), 2);
    }
}

}  // namespace
